/*
 * Checks how an address is split into scheme, host, port and path, all compared as text. A
 * rejected address shows as four empty fields, so accepted and rejected cases go through the same
 * helper. Missing parts are filled in: http for the scheme, 443 or 80 for the port and "/" for the
 * path.
 */
#include "core/base/uri.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Case
{
    std::string text;
    // Filled in the order scheme, host, port, path.
    ParsedURI expected;
};

void expectParsed(const Case& c)
{
    const ParsedURI uri = parseURI(c.text);
    EXPECT_EQ(uri.scheme, c.expected.scheme);
    EXPECT_EQ(uri.host, c.expected.host);
    EXPECT_EQ(uri.port, c.expected.port);
    EXPECT_EQ(uri.path, c.expected.path);
}

} // namespace

TEST(UriParse, SplitsAddresses)
{
    // The default port hangs on the exact text of the scheme: https and wss give 443, anything
    // else 80. In "ab:1/://x" the first slash already begins the path, so the "://" after it makes
    // no scheme.
    const std::vector<Case> cases = {
        {"http://example.com/index.html", {"http", "example.com", "80", "/index.html"}},
        {"wss://example.com", {"wss", "example.com", "443", "/"}},
        {"ws://example.com:8080/", {"ws", "example.com", "8080", "/"}},
        {"https://example.com", {"https", "example.com", "443", "/"}},
        {"https://example.com:8443/a/b?c=d#e", {"https", "example.com", "8443", "/a/b?c=d#e"}},
        {"example.com", {"http", "example.com", "80", "/"}},
        {"example.com:7171", {"http", "example.com", "7171", "/"}},
        {"127.0.0.1:7171/login.php", {"http", "127.0.0.1", "7171", "/login.php"}},
        {"example.com/", {"http", "example.com", "80", "/"}},
        // The scheme keeps its case; the secure test does not ignore it.
        {"HTTPS://Example.COM", {"HTTPS", "Example.COM", "80", "/"}},
        {"Wss://example.com", {"Wss", "example.com", "80", "/"}},
        {"WSS://example.com", {"WSS", "example.com", "80", "/"}},
        // Any 2 to 5 of h, t, p, s, w make a scheme.
        {"tt://example.com", {"tt", "example.com", "80", "/"}},
        {"wwwww://example.com", {"wwwww", "example.com", "80", "/"}},
        // No range check on the port.
        {"example.com:99999999999999999999", {"http", "example.com", "99999999999999999999", "/"}},
        {"example.com:0", {"http", "example.com", "0", "/"}},
        // The path takes anything, "://" and blanks included.
        {"example.com/x://y", {"http", "example.com", "80", "/x://y"}},
        {"ab:1/://x", {"http", "ab", "1", "/://x"}},
        {"a/://x", {"http", "a", "80", "/://x"}},
        {"http://h/a b:c", {"http", "h", "80", "/a b:c"}},
        {"http://h//", {"http", "h", "80", "//"}},
        // Only "/", ":" and the blank end a host.
        {"http://us\ter@h%41", {"http", "us\ter@h%41", "80", "/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectParsed(c);
    }
}

TEST(UriParse, RejectsWhatTheGrammarDoesNot)
{
    // A colon after the host calls for at least one digit, and only digits up to the path or the
    // end, so "http:example.com" fails as host "http" with a bad port.
    const std::vector<std::string> texts = {
        "",
        "ftp://example.com",
        "h://example.com",
        "wwwwww://example.com",
        "http://",
        "http:///path",
        "http://:80",
        "http://exa mple.com",
        "exa mple.com",
        " example.com",
        "example.com ",
        "example.com:",
        "example.com:/path",
        "example.com:80x",
        "example.com:-80",
        "example.com:80:81",
        "http://example.com:",
        "http:example.com",
        "[::1]:80",
        "/path",
        ":80",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        expectParsed({text, {"", "", "", ""}});
    }
}

TEST(UriParse, LongInputDoesNotExhaustTheStack)
{
    // A matcher that recurses for each character, as some std::regex implementations do, can run
    // out of stack at this length.
    const std::string path = "/" + std::string(1'000'000, 'a');
    expectParsed({"http://example.com" + path, {"http", "example.com", "80", path}});

    const std::string host(1'000'000, 'h');
    expectParsed({"wss://" + host + ":1", {"wss", host, "1", "/"}});
    // The blank at the very end spoils the match only after the whole host was read, when a
    // backtracking matcher would start going back over it.
    expectParsed({"wss://" + host + " ", {"", "", "", ""}});
}
