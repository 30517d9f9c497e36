// The fonts the build makes for the bundled work directory (data/), read
// the way the client reads them: data/ is the root of the virtual file
// system, the font registry imports the description files by name, and the
// TrueType face is found under its bare name.
#include <gtest/gtest.h>

#include <string>

#include <physfs.h>

#include "core/resources/resource_manager.h"
#include "graphics/freetype/ttf_loader.h"
#include "graphics/freetype/ttf_test_support.h"
#include "graphics/image.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/font_test_support.h"
#include "graphics/texture_manager.h"

namespace {

class BundledFontsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(BUNDLED_DATA_DIR));
        g_graphics.setMaxTextureSize(fonttest::kTextureSizeLimit);
        g_fonts.init();
    }

    void TearDown() override
    {
        g_fonts.terminate();
        g_textures.clearCache();
        g_graphics.setMaxTextureSize(-1);
        g_resources.terminate();
    }

    // Opaque pixels of the glyph's rectangle in the glyph picture: white
    // ones and dark ones.
    static std::pair<int, int> inkOf(const std::string& picture, const BitmapFont& font, char glyph)
    {
        const ImagePtr image = Image::load(picture);
        EXPECT_NE(image, nullptr) << picture;
        if (!image)
            return {0, 0};
        const Rect rect = font.getGlyphsTextureCoords()[uint8_t(glyph)];
        int white = 0;
        int dark = 0;
        for (int y = rect.y(); y <= rect.bottom(); ++y) {
            for (int x = rect.x(); x <= rect.right(); ++x) {
                const uint8_t* p = image->getPixelData() + (size_t(y) * size_t(image->getWidth()) + size_t(x)) * 4;
                if (p[3] < 200)
                    continue;
                white += p[0] > 200 ? 1 : 0;
                dark += p[0] < 60 ? 1 : 0;
            }
        }
        return {white, dark};
    }
};

TEST_F(BundledFontsTest, TheBitmapFontsLoadUnderTheirNames)
{
    const struct
    {
        std::string name;
        bool outlined;
        int minHeight;
    } fonts[] = {
        {"sans-11px-rounded", true, 11},
        {"sans-11px-smooth", false, 11},
        {"sans-8px-rounded", true, 8},
    };
    for (const auto& f : fonts) {
        ASSERT_TRUE(g_fonts.importFont("/fonts/" + f.name)) << f.name;
        const BitmapFontPtr font = g_fonts.getFont(f.name);
        ASSERT_EQ(font->getName(), f.name);
        EXPECT_GE(font->getGlyphHeight(), f.minHeight) << f.name;
        EXPECT_LE(font->getGlyphHeight(), 2 * f.minHeight) << f.name;
        // Proportional widths measured from the picture.
        EXPECT_LT(font->getGlyphsSize()['i'].width(), font->getGlyphsSize()['W'].width()) << f.name;
        EXPECT_GT(font->getGlyphsAdvance()[' '], 0) << f.name;
        const auto [white, dark] = inkOf("/fonts/" + f.name + ".png", *font, 'H');
        EXPECT_GT(white, 2) << f.name;
        if (f.outlined)
            EXPECT_GT(dark, 4) << f.name << ": a rounded font has a dark border";
        else
            EXPECT_EQ(dark, 0) << f.name << ": a smooth font is white only";
    }
}

TEST_F(BundledFontsTest, TheTrueTypeFaceIsFoundByItsBareName)
{
    EXPECT_EQ(g_fonts.importTTF("DejaVuSans", 12, 0, Color::black), "DejaVuSans_12");
    EXPECT_EQ(g_fonts.importTTF("/fonts/ttf/DejaVuSans.ttf", 14, 0, Color::black), "DejaVuSans_14");
    const ttftest::OracleFace oracle(ttftest::fontBytes(ttftest::kDejaVuSans), 12);
    EXPECT_EQ(g_fonts.getFont("DejaVuSans_12")->getGlyphsAdvance()['W'], oracle.advance('W'));
}

} // namespace
