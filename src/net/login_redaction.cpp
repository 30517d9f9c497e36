/*
 * Makes a JSON body fit for a log: it is parsed, the tree is walked to overwrite the values under
 * secret keys, and the result is printed again in compact form. Keys match on a word found
 * anywhere in them, header names only as a whole. The nesting is measured before parsing because
 * the walk recurses once per level. Text that does not parse skips the walk and comes out as a
 * marked, bounded prefix.
 */
#include "net/login_redaction.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace loginredaction {

namespace {

constexpr std::array<std::string_view, 5> kSensitiveHeaders{"authorization", "proxy-authorization", "cookie",
                                                            "set-cookie", "x-auth-token"};
// Sought inside the lower-cased key, so the words must be lower case here; "token" also catches
// "AuthToken".
constexpr std::array<std::string_view, 3> kRequestSecrets{"password", "token", "session"};
constexpr std::array<std::string_view, 4> kResponseSecrets{"password", "token", "session", "cookie"};

template<size_t N>
bool containsAny(const std::string& key, const std::array<std::string_view, N>& parts)
{
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view part) { return key.find(part) != std::string::npos; });
}

bool isSecretKey(const std::string& key, Rules rules)
{
    const std::string lower = toLowerCopy(key);
    return rules == Rules::Request ? containsAny(lower, kRequestSecrets) : containsAny(lower, kResponseSecrets);
}

// The deepest nesting of arrays and objects, brackets inside strings aside.
int nestingDepth(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            // An unmatched closer can take this below zero, but the parser rejects such text
            // anyway.
            --depth;
        }
    }
    return deepest;
}

} // namespace

nlohmann::json parseJson(const std::string& text)
{
    if (nestingDepth(text) > kMaxJsonDepth)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

std::string toLowerCopy(std::string_view text)
{
    std::string lower(text);
    // std::tolower is undefined for a negative char, hence the cast to unsigned char.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool isSensitiveHeaderKey(std::string_view name)
{
    const std::string lower = toLowerCopy(name);
    return std::find(kSensitiveHeaders.begin(), kSensitiveHeaders.end(), lower) != kSensitiveHeaders.end();
}

void sanitizeJson(nlohmann::json& value, Rules rules)
{
    if (value.is_object()) {
        // A secret member is replaced whole, without descending: {"session":{"id":7}} becomes
        // {"session":"***"}.
        for (auto& [key, member] : value.items()) {
            if (isSecretKey(key, rules))
                member = std::string(kMask);
            else
                sanitizeJson(member, rules);
        }
    } else if (value.is_array()) {
        for (auto& element : value)
            sanitizeJson(element, rules);
    }
}

std::string sanitizeHttpBody(const std::string& body, Rules rules)
{
    if (body.empty())
        return {};
    auto value = parseJson(body);
    if (!value.is_discarded()) {
        sanitizeJson(value, rules);
        // Masking keeps every string the body held intact, so the dump fails
        // only on text that was never UTF-8; such bytes are replaced.
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // A body of exactly 2048 bytes is shown whole; from 2049 on it is cut and ends in dots.
    if (body.size() > kMaxUnparsedBody)
        return fmt::format("[unparsed-body] {}...", std::string_view(body).substr(0, kMaxUnparsedBody));
    return fmt::format("[unparsed-body] {}", body);
}

} // namespace loginredaction
