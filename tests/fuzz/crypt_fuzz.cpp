// Cryptographic helpers: base64 agrees with OpenSSL's block encoder and
// decoder and round-trips; UUID texts parse as the documented rule says and
// write back in the one canonical form; masking with a key twice gives the
// text back.
//
// The input is the text throughout; its first byte also says how long the
// masking key is, taken from the bytes after it.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "core/crypto/crypt.h"
#include "fuzz_check.h"

namespace {

constexpr size_t kMaxKeyLength = 16;

bool isBase64Symbol(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Whole four-symbol blocks of the alphabet, of which only the last may end in
// one or two '='.
bool isStrictBase64(std::string_view text, size_t& padding)
{
    padding = 0;
    if (text.size() % 4 != 0)
        return false;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    return std::all_of(text.begin(), text.end() - std::ptrdiff_t(padding), isBase64Symbol);
}

void checkBase64(std::string_view text)
{
    const std::string plain(text);
    const std::string encoded = g_crypt.base64Encode(plain);
    std::vector<unsigned char> reference(plain.size() / 3 * 4 + 5);
    const int encodedLength =
        EVP_EncodeBlock(reference.data(), reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    fuzz::check(encoded == std::string_view(reinterpret_cast<const char*>(reference.data()), size_t(encodedLength)),
                "base64 encoding differs from OpenSSL's");
    fuzz::check(g_crypt.base64Decode(encoded) == plain, "base64 does not decode back to the text");

    // OpenSSL's decoder reads '=' as zero bits and keeps the bytes they make,
    // and forgives blanks around the text: it is the reference for strict texts only.
    const std::string decoded = g_crypt.base64Decode(text);
    size_t padding = 0;
    if (!isStrictBase64(text, padding)) {
        fuzz::check(decoded.empty(), "malformed base64 decodes to something");
        return;
    }
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 1);
    const int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    fuzz::check(length == int(text.size() / 4 * 3), "OpenSSL refuses a strict base64 text");
    fuzz::check(decoded == std::string_view(reinterpret_cast<const char*>(bytes.data()), size_t(length) - padding),
                "base64 decoding differs from OpenSSL's");
}

// 32 hexadecimal digits of either case, hyphens anywhere, optionally in braces.
std::optional<Crypt::Uuid> modelUuid(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, text.size() - 2);
    std::string digits;
    for (const char c : text) {
        if (c == '-')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (digits.size() != 32)
        return std::nullopt;
    Crypt::Uuid uuid{};
    for (size_t i = 0; i < uuid.size(); ++i)
        uuid[i] = uint8_t(std::stoi(digits.substr(i * 2, 2), nullptr, 16));
    return uuid;
}

void checkUuid(std::string_view text)
{
    const auto parsed = Crypt::parseUUID(text);
    fuzz::check(parsed == modelUuid(text), "UUID parsing differs from the rule");
    if (!parsed)
        return;
    const std::string written = Crypt::uuidToString(*parsed);
    fuzz::check(written.size() == 36 && written[8] == '-' && written[13] == '-' && written[18] == '-' &&
                    written[23] == '-',
                "a UUID is written other than in the 8-4-4-4-12 form");
    fuzz::check(Crypt::parseUUID(written) == parsed, "a written UUID parses back differently");
}

void checkXor(std::string_view text, std::string_view key)
{
    std::string masked(text);
    g_crypt.xorCrypt(masked, std::string(key));
    for (size_t i = 0; i < masked.size(); ++i) {
        const char expected = key.empty() ? text[i] : char(text[i] ^ key[i % key.size()]);
        fuzz::check(masked[i] == expected, "masking differs from repeating the key");
    }
    g_crypt.xorCrypt(masked, std::string(key));
    fuzz::check(masked == text, "masking twice does not give the text back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = fuzz::textOf(data, size);
    checkBase64(text);
    checkUuid(text);
    if (size > 0)
        checkXor(text, text.substr(1, std::min<size_t>(data[0] % (kMaxKeyLength + 1), size - 1)));
    return 0;
}
