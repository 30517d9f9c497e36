// Character references: the six names, numeric references as UTF-8, and
// everything else left as written.

#include <gtest/gtest.h>

#include <string>

#include "html/dom/html_entities.h"

namespace {

struct DecodeCase
{
    const char* text;
    std::string decoded;
};

TEST(HtmlEntities, DecodesTheSupportedReferencesOnce)
{
    const DecodeCase cases[] = {
        {"a&amp;b &lt; &gt; &quot; &apos;", "a&b < > \" '"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&amp;lt;", "&lt;"},
        {"&nbsp;", "\xA0"},
        {"&#160;", "\xC2\xA0"},
        {"&#12abc;", "\x0C"},
        {"&# 65;&#+66;&#x0x43;", "ABC"}, // read as a string-to-long conversion reads them
        // The examples of UTF-8's definition, and the ends of each length.
        {"&#x65E5;&#x672C;&#x8A9E;", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"&#xD55C;", "\xED\x95\x9C"},
        {"&#x233B4;", "\xF0\xA3\x8E\xB4"},
        {"&#x7F;&#x80;", "\x7F\xC2\x80"},
        {"&#x7FF;&#x800;", "\xDF\xBF\xE0\xA0\x80"},
        {"&#xFFFF;&#x10000;", "\xEF\xBF\xBF\xF0\x90\x80\x80"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        // A surrogate alone is no character: it becomes U+FFFD.
        {"&#xD800;&#57343;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(html_entity_decode(text), decoded) << text;
}

TEST(HtmlEntities, LeavesEverythingElseAsWritten)
{
    const char* const unchanged[] = {
        "&#0;",
        "&#x110000;",
        "&#1114112;",
        "&#;",
        "&#x;",
        "&#-5;",
        "&#99999999999;",
        "&#xFFFFFFFFF;",
        "&AMP;",
        "&Lt;",
        "&NBSP;",
        "a & b",
        "&amp",
        "&;",
        "&&",
        // Well-known names outside the six stay literal.
        "&copy;",
        "&eacute;",
        "&hellip;",
        "&mdash;",
        "&euro;",
        "&trade;",
        "&lsquo;",
        "&times;",
    };
    for (const char* text : unchanged)
        EXPECT_EQ(html_entity_decode(text), text) << text;
}

TEST(HtmlEntities, AFailedReferenceGoesOnAfterItsAmpersand)
{
    EXPECT_EQ(html_entity_decode("&copy&amp;"), "&copy&");
    EXPECT_EQ(html_entity_decode("&&lt;"), "&<");
    EXPECT_EQ(html_entity_decode("x&y;&lt;"), "x&y;<");
    EXPECT_EQ(html_entity_decode("&#38;lt;"), "&lt;") << "a replacement is not scanned again";
}

} // namespace
