#pragma once

// A throwaway RSA key made by the openssl tool, with its numbers as decimal
// text (the form Crypt takes keys in), for the tests of raw RSA.

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include "core/test_support.h"

namespace testsupport {

struct RsaKeyText
{
    std::string n, e, d, p, q;
};

// One "label:\n    00:c3:..." section of `openssl rsa -text`, as decimal.
inline std::string sectionAsDecimal(const std::string& dump, const std::string& label)
{
    std::istringstream lines(dump);
    std::string line, hex;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.rfind(label, 0) == 0) {
            inside = true;
            continue;
        }
        if (inside && !line.empty() && line[0] != ' ')
            break;
        if (inside) {
            for (const char c : line) {
                if (std::isxdigit(static_cast<unsigned char>(c)))
                    hex += c;
            }
        }
    }
    BIGNUM* bn = nullptr;
    if (hex.empty() || !BN_hex2bn(&bn, hex.c_str()))
        return {};
    char* dec = BN_bn2dec(bn);
    std::string result = dec;
    OPENSSL_free(dec);
    BN_free(bn);
    return result;
}

// Writes a new 1024-bit key to keyFile and reads its numbers back; nothing
// when the tool fails.
inline std::optional<RsaKeyText> makeRsaTestKey(const std::string& keyFile)
{
    if (std::system(("openssl genrsa -out '" + keyFile + "' 1024 2>/dev/null").c_str()) != 0)
        return std::nullopt;
    const auto dump = commandOutput("openssl rsa -in '" + keyFile + "' -text -noout");
    if (!dump)
        return std::nullopt;
    const std::string exponent = "publicExponent: ";
    const size_t at = dump->find(exponent);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t start = at + exponent.size();
    RsaKeyText key;
    key.e = dump->substr(start, dump->find(' ', start) - start);
    key.n = sectionAsDecimal(*dump, "modulus:");
    key.d = sectionAsDecimal(*dump, "privateExponent:");
    key.p = sectionAsDecimal(*dump, "prime1:");
    key.q = sectionAsDecimal(*dump, "prime2:");
    if (key.n.empty() || key.e.empty() || key.d.empty() || key.p.empty() || key.q.empty())
        return std::nullopt;
    return key;
}

// A PEM public key (SubjectPublicKeyInfo) of any modulus and exponent given
// as decimal text, written by OpenSSL, which checks neither; empty on failure.
inline std::string pemOfPublicKey(const std::string& modulus, const std::string& exponent)
{
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    BN_dec2bn(&n, modulus.c_str());
    BN_dec2bn(&e, exponent.c_str());
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    if (n && e && build && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) &&
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e))
        params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    BIO* out = BIO_new(BIO_s_mem());
    std::string pem;
    if (params && context && out && EVP_PKEY_fromdata_init(context) > 0 &&
        EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) > 0 && PEM_write_bio_PUBKEY(out, key)) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(out, &data);
        pem.assign(data, size_t(size));
    }
    BIO_free(out);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(e);
    BN_free(n);
    return pem;
}

} // namespace testsupport
