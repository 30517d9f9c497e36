#pragma once

// A throwaway RSA key made by the openssl tool, with its numbers as decimal
// text (the form Crypt takes keys in), for the tests of raw RSA.

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include <openssl/bn.h>
#include <openssl/crypto.h>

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

} // namespace testsupport
