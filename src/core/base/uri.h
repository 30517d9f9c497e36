#pragma once

#include <string>

// A web address split into its parts. A text that is no such address gives all
// four fields empty; callers test host.
struct ParsedURI
{
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
};

// Accepts http, https, ws and wss style addresses: an optional scheme, a host,
// an optional port and an optional path. The port defaults to 443 for "https"
// and "wss" (as written, case-sensitive) and to 80 otherwise.
ParsedURI parseURI(const std::string& text);
