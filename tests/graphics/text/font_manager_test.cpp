// The font registry over a temporary directory mounted as the virtual file
// system: description files and TrueType files imported, replaced and
// looked up, the two defaults, and imports that fail; and the graphics
// device starting and stopping it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "graphics/freetype/ttf_loader.h"
#include "graphics/freetype/ttf_test_support.h"
#include "graphics/gl_test_support.h"
#include "graphics/image_test_support.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/font_test_support.h"
#include "graphics/texture_manager.h"

namespace {

using testsupport::LogWatch;

// Each test starts with an initialised registry over a fresh directory that holds only the shared
// glyph picture. A test writes the description or TrueType files it needs, imports them through
// g_fonts, and then checks three things: the registered names in order, the two default fonts, and
// the messages logged.
class FontManagerTest : public fonttest::FontDirTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it sets the texture size limit, without which a texture made from
        // the glyph picture would have no known size here, and the picture below is written into
        // its directory.
        FontDirTest::SetUp();
        g_fonts.init();
        // One glyph picture of 4 x 56 cells of 8 x 12 pixels for every font.
        writeFile("fonts/glyphs.png", imagetest::encodeRgba(32, 672, imagetest::filled(32, 672, {255, 255, 255, 255})));
    }

    void TearDown() override
    {
        // Teardown runs in reverse: the fonts go before the base clears the texture cache and
        // takes back the size limit.
        g_fonts.terminate();
        FontDirTest::TearDown();
    }

    // fonts/<file>.cvfont naming the font, with the keys added.
    void writeFont(const std::string& file, const std::string& name, const std::string& keys = "", int height = 10)
    {
        // The keys are appended as they are, so a caller passes whole lines with their two-space
        // indent and line end, such as "  default: true\n"; without the indent they would not
        // belong to the Font node. File and font name are separate, so a test can tell which one
        // the registry uses.
        writeFile("fonts/" + file + ".cvfont", "Font\n  name: " + name + "\n  texture: glyphs\n  height: " +
                                                   std::to_string(height) + "\n  glyph-size: 8 12\n" + keys);
    }

    // The names in registry order, so comparing the list checks positions as well as membership.
    static std::vector<std::string> names()
    {
        std::vector<std::string> list;
        for (const auto& font : g_fonts.getFonts())
            list.push_back(font->getName());
        return list;
    }
};

TEST_F(FontManagerTest, ADescriptionFileIsFoundWithOrWithoutItsExtension)
{
    writeFont("small-font", "small");
    EXPECT_TRUE(g_fonts.importFont("/fonts/small-font"));
    // Holding the first font keeps it alive, so the font imported next cannot reuse its address
    // and the pointer comparison below is meaningful.
    const BitmapFontPtr first = g_fonts.getFont("small");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getGlyphHeight(), 10);

    EXPECT_TRUE(g_fonts.importFont("/fonts/small-font.cvfont"));
    EXPECT_EQ(names(), std::vector<std::string>{"small"});
    EXPECT_NE(g_fonts.getFont("small"), first) << "imported again as a new font";
    EXPECT_TRUE(g_fonts.fontExists("small"));
    // The name key of the description registers the font, not the name of its file.
    EXPECT_FALSE(g_fonts.fontExists("small-font"));
}

TEST_F(FontManagerTest, TrueTypeNamesGoToTheTrueTypeLoader)
{
    // DejaVu Sans bytes under another file name: the registered name must come from the file, and
    // the extension alone picks the loader.
    writeFile("fonts/MyFont.otf", ttftest::fontBytes(ttftest::kDejaVuSans));
    EXPECT_TRUE(g_fonts.importFont("/fonts/MyFont.otf"));
    // Without a size the import uses 12.
    EXPECT_TRUE(g_fonts.fontExists("MyFont_12"));
    EXPECT_EQ(g_fonts.getFont("MyFont_12")->getGlyphsSize()['W'].height() > 0, true);

    EXPECT_TRUE(g_fonts.importFont("/fonts/MyFont.otf", 20));
    EXPECT_EQ(names(), (std::vector<std::string>{"MyFont_12", "MyFont_20"}));

    // The size is always part of the name; a third argument above 0 also adds "_s1" and the colour
    // as eight hex digits. With 0 the name ends after the size, as in "DejaVuSans_12".
    EXPECT_EQ(g_fonts.importTTF("/fonts/MyFont.otf", 16, 1, Color::black), "MyFont_16_s1_000000ff");
    EXPECT_EQ(g_fonts.getDefaultFont()->getName(), "MyFont_12");
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), nullptr) << "TrueType imports never set the widget default";

    // ".ttf" inside a description file's name does not make it TrueType.
    writeFont("mixed.ttf", "mixed");
    EXPECT_TRUE(g_fonts.importFont("/fonts/mixed.ttf.cvfont"));
    EXPECT_TRUE(g_fonts.fontExists("mixed"));
}

TEST_F(FontManagerTest, TheFirstFontIsTheDefaultAndTheSecondTheWidgetDefault)
{
    writeFont("a", "a");
    writeFont("b", "b");
    writeFont("c", "c", "  default: true\n");
    writeFont("d", "d");
    writeFont("e", "e", "  widget-default: true\n");

    ASSERT_TRUE(g_fonts.importFont("/fonts/a"));
    // Kept to compare by identity: the defaults must be this very font, not just one of the same
    // name.
    const BitmapFontPtr a = g_fonts.getFont("a");
    EXPECT_EQ(g_fonts.getDefaultFont(), a);
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), nullptr);

    ASSERT_TRUE(g_fonts.importFont("/fonts/b"));
    EXPECT_EQ(g_fonts.getDefaultFont(), a);
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), g_fonts.getFont("b"));

    ASSERT_TRUE(g_fonts.importFont("/fonts/c"));
    // An explicit key replaces the default that "a" got by being first, and leaves the widget
    // default alone.
    EXPECT_EQ(g_fonts.getDefaultFont(), g_fonts.getFont("c"));
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), g_fonts.getFont("b"));

    // Both defaults are taken by now, so a font without keys changes neither.
    ASSERT_TRUE(g_fonts.importFont("/fonts/d"));
    EXPECT_EQ(g_fonts.getDefaultFont(), g_fonts.getFont("c"));
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), g_fonts.getFont("b"));

    ASSERT_TRUE(g_fonts.importFont("/fonts/e"));
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), g_fonts.getFont("e"));

    g_fonts.setDefaultWidgetFont(a);
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), a);
    // The local pointer still holds "a", so the null defaults below show that the registry dropped
    // its own references.
    g_fonts.clearFonts();
    EXPECT_TRUE(g_fonts.getFonts().empty());
    EXPECT_EQ(g_fonts.getDefaultFont(), nullptr);
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), nullptr);
}

TEST_F(FontManagerTest, ReimportingMovesTheFontToTheEndAndLeavesTheDefaultsAlone)
{
    writeFont("a", "a");
    writeFont("b", "b");
    ASSERT_TRUE(g_fonts.importFont("/fonts/a"));
    ASSERT_TRUE(g_fonts.importFont("/fonts/b"));
    const BitmapFontPtr oldA = g_fonts.getFont("a");

    // The new height of 7 tells the replacement from the old font of height 10.
    writeFont("a", "a", "", 7);
    ASSERT_TRUE(g_fonts.importFont("/fonts/a"));
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(g_fonts.getFont("a")->getGlyphHeight(), 7);
    EXPECT_EQ(g_fonts.getDefaultFont(), oldA) << "the default keeps the font it pointed to";
    EXPECT_EQ(g_fonts.getDefaultFont()->getGlyphHeight(), 10);
}

TEST_F(FontManagerTest, LookupsOfUnknownNamesFallBackToTheDefault)
{
    {
        // This watch ends with the block, and the next one starts after the import, so each exact
        // comparison covers only the lookups beside it.
        LogWatch log;
        EXPECT_EQ(g_fonts.getFont("anything"), nullptr);
        EXPECT_EQ(log.messages(), std::vector<std::string>{"Font 'anything' not found"});
    }
    writeFont("a", "a");
    ASSERT_TRUE(g_fonts.importFont("/fonts/a"));
    LogWatch log;
    EXPECT_EQ(g_fonts.getFont("missing"), g_fonts.getDefaultFont());
    EXPECT_FALSE(g_fonts.fontExists("missing"));
    // One message for two calls: getFont reports the unknown name, fontExists stays silent.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Font 'missing' not found"});
}

// A failed import reports one message and changes nothing: the font of the
// same name imported before stays, and stays where it was.
TEST_F(FontManagerTest, AFailedImportKeepsTheFontsRegisteredBefore)
{
    writeFont("a", "a");
    // The second font makes the order matter: a successful import of "a" would give b, a, so a, b
    // shows that nothing was removed or moved.
    writeFont("b", "b");
    ASSERT_TRUE(g_fonts.importFont("/fonts/a"));
    ASSERT_TRUE(g_fonts.importFont("/fonts/b"));
    const BitmapFontPtr oldA = g_fonts.getFont("a");

    // Each case is a whole description file and a fragment its message must contain. They cover
    // values out of range, values that are not booleans, required keys left out and a wrong node
    // name.
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"Font\n  name: a\n  texture: glyphs\n  height: 10\n  glyph-size: 8 12\n  first-glyph: 300\n",
         "the first glyph 300 of the font is outside 0..255"},
        {"Font\n  name: a\n  texture: glyphs\n  height: 10\n  glyph-size: 0 12\n",
         "the glyph size 0x12 of the font is not a positive size"},
        {"Font\n  name: a\n  texture: glyphs\n  height: 10\n  glyph-size: 8 12\n  default: perhaps\n", ""},
        {"Font\n  name: a\n  texture: glyphs\n  height: 10\n  glyph-size: 8 12\n  widget-default: 3\n", ""},
        {"Font\n  name: a\n  texture: glyphs\n  glyph-size: 8 12\n", "height"},
        {"Font\n  texture: glyphs\n", "name"},
        {"Fnt\n  name: a\n", "Font"},
    };
    for (const auto& c : cases) {
        writeFile("fonts/a.cvfont", c.text);
        // A new watch per case, so that exactly one message can be demanded.
        LogWatch log;
        EXPECT_FALSE(g_fonts.importFont("/fonts/a")) << c.text;
        // An assertion that stops the test, because the next line reads the first message.
        ASSERT_EQ(log.messages().size(), 1u) << c.text;
        const std::string message = log.messages()[0];
        EXPECT_TRUE(message.starts_with("Unable to load font from file '/fonts/a.cvfont': ")) << message;
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
        EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"})) << c.text;
        EXPECT_EQ(g_fonts.getFont("a"), oldA) << c.text;
        EXPECT_EQ(g_fonts.getDefaultFont(), oldA) << c.text;
    }

    LogWatch log;
    EXPECT_FALSE(g_fonts.importFont("/fonts/nowhere"));
    EXPECT_EQ(log.count("Unable to load font from file '/fonts/nowhere.cvfont': "), 1);
}

TEST_F(FontManagerTest, AFailedTrueTypeImportIsReportedTwice)
{
    LogWatch log;
    EXPECT_FALSE(g_fonts.importFont("missing.ttf"));
    EXPECT_EQ(g_fonts.importTTF("missing", 12, 0, Color::black), "");
    // Two messages per import, first the failed search and then the failed load, each with the
    // name as the caller gave it.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "TTF font file not found: missing.ttf (searched in /data/fonts/ and other locations)",
                                  "Failed to load TTF font: missing.ttf",
                                  "TTF font file not found: missing (searched in /data/fonts/ and other locations)",
                                  "Failed to load TTF font: missing"}));
    EXPECT_TRUE(g_fonts.getFonts().empty());
    EXPECT_EQ(g_fonts.getDefaultFont(), nullptr);
}

// The graphics device starts the TrueType renderer with the texture manager
// and drops every font before the texture manager goes.
using FontManagerDisplayTest = gltest::GraphicsFixture;

TEST_F(FontManagerDisplayTest, TheGraphicsDeviceStartsAndStopsTheFonts)
{
    testsupport::TempDir dir("corvanth-fonts");
    gltest::mountForTest(dir.path());
    testsupport::writeFile(dir / "DejaVuSans.ttf", ttftest::fontBytes(ttftest::kDejaVuSans));
    EXPECT_TRUE(TTFLoader::isInitialized());
    // A font has to be registered here, or the empty list after the shutdown would prove nothing.
    EXPECT_EQ(g_fonts.importTTF("/DejaVuSans.ttf", 12, 0, Color::black), "DejaVuSans_12");

    g_graphics.terminate();
    EXPECT_FALSE(TTFLoader::isInitialized());
    EXPECT_TRUE(g_fonts.getFonts().empty());
    EXPECT_EQ(g_fonts.getDefaultFont(), nullptr);
    // The virtual file system stops while its mounted directory still exists; dir is destroyed
    // only when the test returns.
    g_resources.terminate();
}

} // namespace
