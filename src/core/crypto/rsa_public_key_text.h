#pragma once

#include <optional>
#include <string>
#include <string_view>

// The game server's RSA public key as a server operator hands it over: a PEM
// public key (SubjectPublicKeyInfo or PKCS#1), or the modulus alone on the
// first line as a decimal number or as the hexadecimal digits that
// `openssl rsa -noout -modulus` prints (with or without its "Modulus="), the
// exponent then being 65537. Only keys of 512 to 4096 bits are taken.

inline constexpr int kRsaPublicKeyMinBits = 512;
inline constexpr int kRsaPublicKeyMaxBits = 4096;

// The key's numbers as decimal text, the form Crypt sets them in.
struct RsaPublicKeyNumbers
{
    std::string modulus;
    std::string exponent;
};

// The key, or a refusal that says what the text holds instead.
struct RsaPublicKeyReading
{
    std::optional<RsaPublicKeyNumbers> key;
    std::string refusal;
};

RsaPublicKeyReading readRsaPublicKeyText(std::string_view text);
