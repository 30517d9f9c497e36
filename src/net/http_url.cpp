/*
 * Turns address text into scheme, host, port and target, and resolves redirect locations against
 * an address already parsed. Parsing checks the characters first, cuts the text at "://", matches
 * the scheme against a fixed list, then gives the part up to the first slash, question mark or
 * hash to the authority parser and the remainder to the target builder. The scheme has to be
 * stored before the authority is parsed, because the default port is chosen from it. Any failure
 * yields an empty optional, so a caller never receives a half-filled address.
 */
#include "net/http_url.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;
constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "ws", "wss"};

// Changes A to Z whatever the locale; other bytes pass through as they are.
std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return result;
}

bool isPlainChar(char c)
{
    // The cast makes bytes of 0x80 and above compare as large values; as signed chars they would
    // be negative and fail the test against the blank.
    return static_cast<unsigned char>(c) > ' ' && c != '\x7f' && c != '\\';
}

uint16_t defaultPort(std::string_view scheme)
{
    return scheme == "https" || scheme == "wss" ? kHttpsPort : kHttpPort;
}

bool isHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// A host name or IPv4 address of the host characters, or an IPv6 address in
// brackets; lower-cased.
std::optional<std::string> parseHost(std::string_view text)
{
    std::string host = lowered(text);
    if (host.empty())
        return std::nullopt;
    if (host.front() == '[') {
        // The size test refuses "[]" and keeps the range between the brackets valid.
        const bool inner =
            host.size() > 2 && host.back() == ']' && std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
            });
        return inner ? std::optional(host) : std::nullopt;
    }
    if (!std::all_of(host.begin(), host.end(), isHostChar))
        return std::nullopt;
    return host;
}

std::optional<uint16_t> parsePort(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts neither a sign nor leading blanks, and the end test refuses trailing text
    // such as "80x".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return uint16_t(value);
}

// "host[:port]" of an address whose scheme is known.
bool parseAuthority(std::string_view authority, HttpUrl& url)
{
    // For "[::1]:8080" the closing bracket is at 4, so the host ends at 5 and the port text starts
    // at 6. The colons inside the brackets are why this form is cut at the bracket and not at the
    // first colon.
    size_t hostEnd = authority.size();
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        hostEnd = close + 1;
    } else {
        hostEnd = std::min(authority.find(':'), authority.size());
    }
    const auto host = parseHost(authority.substr(0, hostEnd));
    if (!host)
        return false;
    url.host = *host;
    // Stands unless a port is written. A colon with nothing behind it is refused, not read as the
    // default.
    url.port = defaultPort(url.scheme);
    if (hostEnd == authority.size())
        return true;
    if (authority[hostEnd] != ':')
        return false;
    const auto port = parsePort(authority.substr(hostEnd + 1));
    if (!port)
        return false;
    url.port = *port;
    return true;
}

std::string targetOf(std::string_view rest)
{
    // The fragment goes first, so "#top" becomes "/" and "?a=1#top" becomes "/?a=1".
    rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
    if (rest.empty())
        return "/";
    if (rest.front() == '?')
        return "/" + std::string(rest);
    return std::string(rest);
}

} // namespace

std::string HttpUrl::origin() const
{
    // The port is written even when it is the default, so an address with ":443" and one without
    // it compare equal under https.
    return scheme + "://" + host + ":" + std::to_string(port);
}

std::string HttpUrl::bareHost() const
{
    if (host.size() > 2 && host.front() == '[')
        return host.substr(1, host.size() - 2);
    return host;
}

bool HttpUrl::isLoopback() const
{
    // Keeps a name such as "127.example.com" from passing as an address of the 127 range.
    const bool dottedDigits =
        std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    return host == "localhost" || host == "[::1]" || (host.starts_with("127.") && dottedDigits);
}

std::optional<HttpUrl> parseHttpUrl(std::string_view text)
{
    if (!std::all_of(text.begin(), text.end(), isPlainChar))
        return std::nullopt;
    const size_t separator = text.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    HttpUrl url;
    url.scheme = lowered(text.substr(0, separator));
    if (std::find(kSchemes.begin(), kSchemes.end(), url.scheme) == kSchemes.end())
        return std::nullopt;
    const std::string_view rest = text.substr(separator + 3);
    const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    if (!parseAuthority(rest.substr(0, authorityEnd), url))
        return std::nullopt;
    url.target = targetOf(rest.substr(authorityEnd));
    return url;
}

std::optional<HttpUrl> resolveRedirect(const HttpUrl& base, std::string_view location)
{
    if (location.find("://") != std::string_view::npos)
        return parseHttpUrl(location);
    if (location.starts_with("//"))
        return parseHttpUrl(base.scheme + ":" + std::string(location));
    // The branches below do not go through parseHttpUrl, so its character check is repeated here.
    if (!std::all_of(location.begin(), location.end(), isPlainChar))
        return std::nullopt;
    HttpUrl url = base;
    // With a base target of "/a/b?x=1" the path is "/a/b": "?y=2" then leads to "/a/b?y=2", and
    // "c" to "/a/c".
    const std::string_view basePath = std::string_view(base.target).substr(0, base.target.find('?'));
    if (location.empty() || location.front() == '/') {
        url.target = targetOf(location);
        return url;
    }
    if (location.front() == '?') {
        url.target = targetOf(std::string(basePath) + std::string(location));
        return url;
    }
    // Relative to the directory of the base's path.
    url.target = targetOf(std::string(basePath.substr(0, basePath.rfind('/') + 1)) + std::string(location));
    return url;
}
