#include "core/base/uri.h"

#include <algorithm>
#include <optional>
#include <string_view>

// The grammar, matched as a whole and ignoring case:
//   [scheme "://"] host [":" digits] ["/" anything]
// where the scheme is 2 to 5 of the letters h, t, p, s, w and the host is one or
// more characters other than "/", blank and ":". It is matched by hand rather
// than by a backtracking regular expression, whose recursion grows with the
// length of the text.
namespace {

bool isSchemeLetter(char c)
{
    switch (c) {
        case 'h':
        case 't':
        case 'p':
        case 's':
        case 'w':
        case 'H':
        case 'T':
        case 'P':
        case 'S':
        case 'W':
            return true;
        default:
            return false;
    }
}

struct Rest
{
    std::string_view host;
    std::optional<std::string_view> port;
    std::optional<std::string_view> path;
};

std::optional<Rest> matchRest(std::string_view text)
{
    Rest rest;
    const size_t hostEnd = std::min(text.find_first_of("/ :"), text.size());
    if (hostEnd == 0)
        return std::nullopt;
    rest.host = text.substr(0, hostEnd);
    size_t pos = hostEnd;
    if (pos < text.size() && text[pos] == ':') {
        const size_t digitsStart = pos + 1;
        size_t digitsEnd = digitsStart;
        while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9')
            ++digitsEnd;
        if (digitsEnd == digitsStart)
            return std::nullopt;
        rest.port = text.substr(digitsStart, digitsEnd - digitsStart);
        pos = digitsEnd;
    }
    if (pos < text.size()) {
        if (text[pos] != '/')
            return std::nullopt;
        rest.path = text.substr(pos);
    }
    return rest;
}

} // namespace

ParsedURI parseURI(const std::string& text)
{
    const std::string_view whole = text;
    std::optional<std::string_view> scheme;
    std::optional<Rest> rest;

    const size_t separator = whole.find("://");
    if (separator >= 2 && separator <= 5 && separator != std::string_view::npos &&
        std::all_of(whole.begin(), whole.begin() + separator, isSchemeLetter)) {
        rest = matchRest(whole.substr(separator + 3));
        if (rest)
            scheme = whole.substr(0, separator);
    }
    if (!rest)
        rest = matchRest(whole);
    if (!rest)
        return {};

    ParsedURI uri;
    uri.scheme = scheme ? std::string(*scheme) : "http";
    uri.host = std::string(rest->host);
    const bool secure = uri.scheme == "https" || uri.scheme == "wss";
    uri.port = rest->port ? std::string(*rest->port) : (secure ? "443" : "80");
    uri.path = rest->path ? std::string(*rest->path) : "/";
    return uri;
}
