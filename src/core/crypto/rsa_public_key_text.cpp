/*
 * Turns a text into the modulus and exponent of an RSA public key, both as decimal text, or into a
 * refusal in words. A PEM begin mark anywhere sends the text through firstPemBlock and
 * decodePublicKey; without one, numberOf strips the first line and readNumber converts its digits.
 * Both paths end in modulusProblem and decimalOf, so they keep the same limits and give the same
 * form. No state is kept between calls.
 */
#include "core/crypto/rsa_public_key_text.h"

#include <algorithm>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/crypto/openssl_handles.h"
#include "core/stdext/string.h"

namespace {

// Stops before the label, so a PEM block of another kind also reaches readPem, whose refusal can
// then name what it holds.
constexpr std::string_view kPemBegin = "-----BEGIN ";
constexpr const char* kSpkiLabel = "PUBLIC KEY";
constexpr const char* kPkcs1Label = "RSA PUBLIC KEY";
// What `openssl rsa -noout -modulus` writes before the digits.
constexpr std::string_view kModulusPrefix = "Modulus=";
constexpr std::string_view kHexPrefix = "0x";
constexpr const char* kDefaultExponent = "65537";
// Longer numbers are refused before they are converted: no key has this
// many digits (a 4096-bit modulus has 1234 decimal digits).
constexpr size_t kMaxNumberDigits = 2048;

RsaPublicKeyReading refused(std::string text)
{
    return {std::nullopt, std::move(text)};
}

std::string sizeRefusal(int bits)
{
    return "a modulus of " + std::to_string(bits) + " bits, not a key of " + std::to_string(kRsaPublicKeyMinBits) +
           " to " + std::to_string(kRsaPublicKeyMaxBits) + " bits";
}

std::string decimalOf(const BIGNUM* bn)
{
    const OsslPtr<char> text(BN_bn2dec(bn));
    return text ? std::string(text.get()) : std::string();
}

// The size and parity checks both key forms share; the refusal, or nothing.
std::optional<std::string> modulusProblem(const BIGNUM* modulus)
{
    // Counted from the highest set bit, so leading zeros do not help: 128 hexadecimal digits
    // beginning with 7 make 511 bits and are refused.
    const int bits = BN_num_bits(modulus);
    if (bits < kRsaPublicKeyMinBits || bits > kRsaPublicKeyMaxBits)
        return sizeRefusal(bits);
    if (!BN_is_odd(modulus))
        return "its modulus is even, which no RSA modulus is";
    return std::nullopt;
}

// The first PEM block: its label ("PUBLIC KEY", "RSA PRIVATE KEY", ...) and
// the DER bytes it holds.
struct PemBlock
{
    std::string label;
    std::string der;
};

std::optional<PemBlock> firstPemBlock(std::string_view text)
{
    // The BIO reads the caller's memory in place; passing the length means the view needs no
    // terminating zero.
    const OsslPtr<BIO> input(BIO_new_mem_buf(text.data(), int(text.size())));
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long size = 0;
    // The three buffers are allocated only on success, so the early return has nothing to free.
    if (!input || PEM_read_bio(input.get(), &name, &header, &data, &size) != 1)
        return std::nullopt;
    // DER may hold zero bytes, so the string is built from the size. All is copied before the
    // buffers are freed.
    PemBlock block{name, std::string(reinterpret_cast<const char*>(data), size_t(size))};
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    return block;
}

// A DER public key in the structure its PEM label names.
OsslPtr<EVP_PKEY> decodePublicKey(const PemBlock& block)
{
    // readPem lets only two labels through, so anything but the PKCS#1 one is SubjectPublicKeyInfo
    // here.
    const char* structure = block.label == kPkcs1Label ? "type-specific" : "SubjectPublicKeyInfo";
    EVP_PKEY* key = nullptr;
    const OsslPtr<OSSL_DECODER_CTX> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&key, "DER", structure, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
    const auto* data = reinterpret_cast<const unsigned char*>(block.der.data());
    size_t size = block.der.size();
    // The decoder lowers size by what it consumed, so a remainder means extra bytes after the key,
    // and the text is refused. A key may already have been made by then, hence the free, which
    // accepts null.
    if (!decoder || OSSL_DECODER_from_data(decoder.get(), &data, &size) != 1 || size != 0) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return OsslPtr<EVP_PKEY>(key);
}

RsaPublicKeyReading readPem(std::string_view text)
{
    const std::optional<PemBlock> block = firstPemBlock(text);
    if (!block)
        return refused("its PEM text is damaged or holds no RSA public key");
    // Searched for within the label, so "RSA PRIVATE KEY" and "ENCRYPTED PRIVATE KEY" match too.
    // It must come before the general label check, which would refuse them without the advice.
    if (block->label.find("PRIVATE KEY") != std::string::npos)
        return refused("it is a private key, which a client never holds: give it the public half "
                       "(openssl rsa -in key.pem -pubout -out rsa-public-key.pem)");
    if (block->label != kSpkiLabel && block->label != kPkcs1Label)
        return refused("its PEM text holds a " + block->label + ", not a public key");
    const OsslPtr<EVP_PKEY> key = decodePublicKey(*block);
    if (!key)
        return refused("its PEM text is damaged or holds no RSA public key");
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    // Given a null pointer, each call allocates a number that the caller owns. A failure shows as
    // a pointer still null, tested once both have owners.
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &e);
    const BnPtr modulus(n);
    const BnPtr exponent(e);
    if (!modulus || !exponent)
        return refused("its PEM text is damaged or holds no RSA public key");
    if (const auto problem = modulusProblem(modulus.get()))
        return refused(*problem);
    return {RsaPublicKeyNumbers{decimalOf(modulus.get()), decimalOf(exponent.get())}, {}};
}

// The first line without the blanks around it and the prefixes that the
// openssl tool and hexadecimal notation put before the digits; whether the
// text says it is hexadecimal.
std::string_view numberOf(std::string_view text, bool& saysHex)
{
    // Only the very first line counts: a text that begins with a line feed gives an empty line,
    // which readNumber refuses.
    std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank(line.back()))
        line.remove_suffix(1);
    saysHex = false;
    // The order matters: "Modulus=0xC5" loses both prefixes and leaves "C5", while "0xModulus=C5"
    // keeps "Modulus=" and fails the digit check.
    for (const std::string_view prefix : {kModulusPrefix, kHexPrefix}) {
        if (line.starts_with(prefix)) {
            line.remove_prefix(prefix.size());
            saysHex = true;
        }
    }
    return line;
}

RsaPublicKeyReading readNumber(std::string_view text)
{
    bool saysHex = false;
    const std::string_view digits = numberOf(text, saysHex);
    // Digits 0 to 9 without a prefix count as decimal, so a hexadecimal modulus that happens to
    // have no letters needs its prefix.
    const bool decimal = !saysHex && !digits.empty() && std::all_of(digits.begin(), digits.end(), stdext::is_digit);
    const bool hex = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return stdext::is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!decimal && !hex)
        return refused("its first line holds no decimal or hexadecimal number alone");
    // Hexadecimal digits may begin with zeros; "00C5" passes here.
    if (decimal && digits.front() == '0')
        return refused("its number starts with a zero");
    if (digits.size() > kMaxNumberDigits)
        return refused("a number of " + std::to_string(digits.size()) + " digits, longer than any key of " +
                       std::to_string(kRsaPublicKeyMaxBits) + " bits");
    // The conversions need a terminated string, which a view does not promise.
    const std::string owned(digits);
    BIGNUM* bn = nullptr;
    const int read = decimal ? BN_dec2bn(&bn, owned.c_str()) : BN_hex2bn(&bn, owned.c_str());
    const BnPtr modulus(bn);
    // Both conversions return how many characters they used, so any other count means failure or a
    // partial read.
    if (!modulus || read != int(owned.size()))
        return refused("its first line holds no decimal or hexadecimal number alone");
    if (const auto problem = modulusProblem(modulus.get()))
        return refused(*problem);
    return {RsaPublicKeyNumbers{decimalOf(modulus.get()), kDefaultExponent}, {}};
}

} // namespace

RsaPublicKeyReading readRsaPublicKeyText(std::string_view text)
{
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return refused("it holds no key");
    if (text.find(kPemBegin) != std::string_view::npos)
        return readPem(text);
    return readNumber(text);
}
