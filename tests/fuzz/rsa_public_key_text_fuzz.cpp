// The server key's reader: a key it takes is an odd modulus of 512 to 4096
// bits in decimal, the same key OpenSSL's own PEM and DER readers find in a
// PEM text, and the same key again when written back in each form it reads
// (decimal, printed hexadecimal, PEM); it never takes a private key; and it
// gives a reason exactly when it takes nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "core/crypto/rsa_public_key_text.h"
#include "fuzz_check.h"

namespace {

struct Free
{
    void operator()(BIGNUM* bn) const { BN_free(bn); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
    void operator()(OSSL_PARAM_BLD* bld) const { OSSL_PARAM_BLD_free(bld); }
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
    void operator()(char* text) const { OPENSSL_free(text); }
    void operator()(unsigned char* data) const { OPENSSL_free(data); }
};
template<typename T>
using Owned = std::unique_ptr<T, Free>;

Owned<BIGNUM> decimal(const std::string& text)
{
    BIGNUM* bn = nullptr;
    BN_dec2bn(&bn, text.c_str());
    return Owned<BIGNUM>(bn);
}

std::string hexOf(const BIGNUM* bn)
{
    const Owned<char> text(BN_bn2hex(bn));
    return text ? std::string(text.get()) : std::string();
}

std::string decimalOf(const BIGNUM* bn)
{
    const Owned<char> text(BN_bn2dec(bn));
    return text ? std::string(text.get()) : std::string();
}

std::string modulusOf(const EVP_PKEY* key)
{
    BIGNUM* n = nullptr;
    if (!key || EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) != 1)
        return {};
    const Owned<BIGNUM> owned(n);
    return decimalOf(n);
}

// The key OpenSSL's PEM block reader and DER decoders find in the first
// block (SubjectPublicKeyInfo or PKCS#1); its modulus, or empty.
std::string openSslModulus(std::string_view text)
{
    const Owned<BIO> input(BIO_new_mem_buf(text.data(), int(text.size())));
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long size = 0;
    if (!input || PEM_read_bio(input.get(), &name, &header, &data, &size) != 1)
        return {};
    const Owned<char> ownedName(name);
    const Owned<char> ownedHeader(header);
    const Owned<unsigned char> ownedData(data);
    const unsigned char* at = data;
    const std::string label = name;
    EVP_PKEY* key =
        label == "RSA PUBLIC KEY" ? d2i_PublicKey(EVP_PKEY_RSA, nullptr, &at, size) : d2i_PUBKEY(nullptr, &at, size);
    const Owned<EVP_PKEY> owned(key);
    return modulusOf(key);
}

// A PEM public key of the numbers, written by OpenSSL.
std::string pemOf(const RsaPublicKeyNumbers& numbers)
{
    const Owned<BIGNUM> n = decimal(numbers.modulus);
    const Owned<BIGNUM> e = decimal(numbers.exponent);
    const Owned<OSSL_PARAM_BLD> build(OSSL_PARAM_BLD_new());
    if (!n || !e || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return {};
    const Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(build.get()));
    const Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return {};
    const Owned<EVP_PKEY> owned(key);
    const Owned<BIO> out(BIO_new(BIO_s_mem()));
    if (!out || !PEM_write_bio_PUBKEY(out.get(), key))
        return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, size_t(size));
}

void checkSameKey(const std::string& text, const RsaPublicKeyNumbers& numbers, std::string_view form)
{
    const RsaPublicKeyReading again = readRsaPublicKeyText(text);
    fuzz::check(again.key && again.key->modulus == numbers.modulus && again.key->exponent == numbers.exponent,
                std::string("a key written back as ") + std::string(form) + " reads as another");
}

void checkTakenKey(std::string_view text, const RsaPublicKeyNumbers& numbers, bool pem)
{
    const Owned<BIGNUM> n = decimal(numbers.modulus);
    const Owned<BIGNUM> e = decimal(numbers.exponent);
    fuzz::check(n && decimalOf(n.get()) == numbers.modulus, "the modulus is no decimal number in its plain form");
    fuzz::check(e && decimalOf(e.get()) == numbers.exponent, "the exponent is no decimal number in its plain form");
    const int bits = BN_num_bits(n.get());
    fuzz::check(bits >= kRsaPublicKeyMinBits && bits <= kRsaPublicKeyMaxBits, "a key of a refused size is taken");
    fuzz::check(BN_is_odd(n.get()), "an even modulus is taken");
    if (pem)
        fuzz::check(openSslModulus(text) == numbers.modulus, "OpenSSL finds another key in the PEM text");
    else
        fuzz::check(numbers.exponent == "65537", "a modulus alone gets another exponent than 65537");
    checkSameKey(numbers.modulus + "\n", numbers, "decimal");
    checkSameKey("Modulus=" + hexOf(n.get()) + "\n", numbers, "printed hexadecimal");
    checkSameKey(pemOf(numbers), numbers, "PEM");
}

// A text whose one PEM block is labelled as a private key.
bool holdsOnlyAPrivateKey(std::string_view text)
{
    const std::string_view begin = "-----BEGIN ";
    const size_t at = text.find(begin);
    if (at == std::string_view::npos || text.find(begin, at + 1) != std::string_view::npos)
        return false;
    const std::string_view label = text.substr(at, text.find("-----", at + begin.size()) - at);
    return label.find("PRIVATE KEY") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = fuzz::textOf(data, size);
    const RsaPublicKeyReading reading = readRsaPublicKeyText(text);
    fuzz::check(reading.key.has_value() == reading.refusal.empty(), "a reading without a key gives no reason");
    if (holdsOnlyAPrivateKey(text))
        fuzz::check(!reading.key, "a private key is taken");
    if (reading.key)
        checkTakenKey(text, *reading.key, text.find("-----BEGIN ") != std::string_view::npos);
    return 0;
}
