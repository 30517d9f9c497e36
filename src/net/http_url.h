#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An absolute web address as the HTTP and WebSocket service uses it: the
// scheme (http, https, ws or wss, lower case), the host (lower case; an IPv6
// address keeps its brackets), the port (the scheme's default when none is
// written) and the target (path and query, "/" when empty; a fragment is
// dropped). Anything else is refused: user names in the address, blanks or
// control characters, a port outside 1..65535.
struct HttpUrl
{
    std::string scheme;
    std::string host;
    uint16_t port = 0;
    std::string target;

    bool isSecure() const { return scheme == "https" || scheme == "wss"; }
    // "scheme://host:port", the unit to which custom headers are scoped.
    std::string origin() const;
    // The address written back: the origin followed by the target.
    std::string text() const { return origin() + target; }
    // The host without the brackets of an IPv6 address, as a resolver wants it.
    std::string bareHost() const;
    // The host names and addresses that reach this machine only.
    bool isLoopback() const;

    bool operator==(const HttpUrl&) const = default;
};

std::optional<HttpUrl> parseHttpUrl(std::string_view text);

// Where a redirect's Location leads from `base`: an absolute address, one
// without a scheme ("//host/path"), an absolute path or a relative path.
std::optional<HttpUrl> resolveRedirect(const HttpUrl& base, std::string_view location);
