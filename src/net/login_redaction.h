#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// What the web login's exchange log shows of a request or a reply: JSON
// bodies with every password, token, session and cookie value replaced by
// "***", other bodies cut to a bounded prefix, and sensitive headers masked.
namespace loginredaction {

inline constexpr std::string_view kMask = "***";
inline constexpr size_t kMaxUnparsedBody = 2048;

enum class Rules { Request, Response };

// Replies nest no deeper than this; deeper text is read as no JSON at all, so
// that nothing walks it recursively.
inline constexpr int kMaxJsonDepth = 64;

// Strict JSON, or a discarded value for text that is not JSON or nests too deep.
nlohmann::json parseJson(const std::string& text);

std::string toLowerCopy(std::string_view text);
bool isSensitiveHeaderKey(std::string_view name);
// Masks, in place, the values under sensitive keys at any depth.
void sanitizeJson(nlohmann::json& value, Rules rules);
std::string sanitizeHttpBody(const std::string& body, Rules rules);

} // namespace loginredaction
