/*
 * Pins down URL handling with two tables: parseHttpUrl turns text into an origin and a request
 * target, or into nothing, and resolveRedirect combines a redirect's location with the URL it came
 * from. A failed check in a table prints the input of its case.
 */
#include "net/http_url.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpUrlTest, ParsesWhatTheServiceOpensAndRefusesTheRest)
{
    struct Case
    {
        const char* text;
        const char* origin; // nullptr: refused
        const char* target;
    };
    // The accepted rows show the normal form: scheme and host in lower case, the default port
    // written out, the fragment dropped and an empty path made "/", so ":9000?q" gives the target
    // "/?q".
    const Case cases[] = {
        {"http://Example.ORG", "http://example.org:80", "/"},
        {"HTTPS://example.org/a/b?x=1#frag", "https://example.org:443", "/a/b?x=1"},
        {"wss://127.0.0.1:9000?q", "wss://127.0.0.1:9000", "/?q"},
        {"ws://[::1]:81/", "ws://[::1]:81", "/"},
        {"ftp://example.org/", nullptr, nullptr},
        {"http://user:pw@example.org/", nullptr, nullptr},
        {"http://example.org:0/", nullptr, nullptr},
        {"http://example.org:65536/", nullptr, nullptr},
        {"http://exa mple.org/", nullptr, nullptr},
        {"http:///path", nullptr, nullptr},
        {"example.org/path", nullptr, nullptr},
        {"http://[::1/", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto url = parseHttpUrl(c.text);
        if (!c.origin) {
            EXPECT_FALSE(url) << c.text;
            continue;
        }
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->origin(), c.origin) << c.text;
        EXPECT_EQ(url->target, c.target) << c.text;
        // Parsing the URL's own text must give an equal URL, so the normal form loses nothing.
        EXPECT_EQ(parseHttpUrl(url->text()), url) << c.text;
    }
    EXPECT_TRUE(parseHttpUrl("http://localhost/")->isLoopback());
    EXPECT_TRUE(parseHttpUrl("http://127.3.0.1/")->isLoopback());
    // A host name that merely begins with 127 is not a loopback address.
    EXPECT_FALSE(parseHttpUrl("http://127.example.org/")->isLoopback());
    EXPECT_FALSE(parseHttpUrl("http://10.0.0.1/")->isLoopback());
}

TEST(HttpUrlTest, RedirectLocationsResolveAgainstTheBase)
{
    const auto base = *parseHttpUrl("https://example.org/dir/page?x");
    struct Case
    {
        const char* location;
        const char* result;
    };
    // A location without a scheme takes the base's. "next?y" replaces only the last segment,
    // "page", and the base's query "?x" is not carried over.
    const Case cases[] = {
        {"http://other.org/a", "http://other.org:80/a"}, {"//other.org/b", "https://other.org:443/b"},
        {"/root", "https://example.org:443/root"},       {"next?y", "https://example.org:443/dir/next?y"},
        {"?z", "https://example.org:443/dir/page?z"},
    };
    for (const auto& c : cases) {
        const auto url = resolveRedirect(base, c.location);
        ASSERT_TRUE(url) << c.location;
        EXPECT_EQ(url->text(), c.result) << c.location;
    }
    EXPECT_FALSE(resolveRedirect(base, "javascript://x"));
}

} // namespace
