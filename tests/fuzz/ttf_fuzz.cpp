// TrueType: whatever bytes the loader reads as a font file, what it makes
// stays inside its atlas. Either no font and no picture, or an RGBA atlas of
// 16 x 16 cells in which every glyph rectangle lies, sized as its glyph
// (the space and glyph 127, whose sizes are fixed afterwards, aside); no
// pixel outside the glyph rectangles is drawn; control codes have no
// rectangle; every inked glyph's box lies within the line, from 0 to the
// glyph height. The bytes are read plain and outlined.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/resources/download_store.h"
#include "fuzz_check.h"
#include "graphics/freetype/ttf_loader.h"
#include "graphics/image.h"
#include "graphics/text/bitmap_font.h"

namespace {

constexpr int kPixelSize = 12;
constexpr const char* kFile = "/downloads/fuzz.ttf";

// The input served as a finished download: no file system needed.
class InputStore : public DownloadStore
{
public:
    std::shared_ptr<const std::string> findDownload(std::string_view path) override
    {
        return keyOf(path) == "fuzz.ttf" ? m_bytes : nullptr;
    }
    void set(std::string bytes) { m_bytes = std::make_shared<const std::string>(std::move(bytes)); }

private:
    std::shared_ptr<const std::string> m_bytes;
};

bool sizeIsFixedAfterwards(int glyph)
{
    return glyph == ' ' || glyph == 127;
}

// Marks the glyph rectangles, checking each against the atlas and its glyph.
std::vector<bool> glyphAreas(const BitmapFont& font, const Image& atlas)
{
    std::vector<bool> inGlyph(size_t(atlas.getWidth()) * size_t(atlas.getHeight()), false);
    for (int glyph = 0; glyph < BitmapFont::kGlyphCount; ++glyph) {
        const Rect rect = font.getGlyphsTextureCoords()[glyph];
        if (!rect.isValid())
            continue;
        fuzz::check(glyph >= 32, "a control code has a glyph rectangle");
        fuzz::check(rect.x() >= 0 && rect.y() >= 0 && rect.right() < atlas.getWidth() &&
                        rect.bottom() < atlas.getHeight(),
                    "a glyph rectangle outside the atlas");
        fuzz::check(sizeIsFixedAfterwards(glyph) || rect.size() == font.getGlyphsSize()[glyph],
                    "a glyph rectangle not of its glyph's size");
        for (int y = rect.y(); y <= rect.bottom(); ++y)
            for (int x = rect.x(); x <= rect.right(); ++x)
                inGlyph[size_t(y) * size_t(atlas.getWidth()) + size_t(x)] = true;
    }
    return inGlyph;
}

void checkAtlas(const TTFLoader::Atlas& atlas)
{
    fuzz::check(atlas.image != nullptr, "a font without its atlas");
    const Image& image = *atlas.image;
    const BitmapFont& font = *atlas.font;
    fuzz::check(image.getBpp() == 4 && image.getWidth() > 0 && image.getWidth() % 16 == 0 && image.getHeight() > 0 &&
                    image.getHeight() % 16 == 0,
                "an atlas that is not 16 x 16 RGBA cells");
    const std::vector<bool> inGlyph = glyphAreas(font, image);
    const uint8_t* pixels = image.getPixelData();
    for (size_t i = 0; i < inGlyph.size(); ++i) {
        const uint8_t* pixel = pixels + i * 4;
        fuzz::check(inGlyph[i] || (pixel[0] | pixel[1] | pixel[2] | pixel[3]) == 0, "ink outside the glyph rectangles");
    }
    for (int glyph = 33; glyph < BitmapFont::kGlyphCount; ++glyph) {
        const int height = font.getGlyphsSize()[glyph].height();
        const int top = font.getGlyphsOffset()[glyph].y;
        if (height > 0)
            fuzz::check(top >= 0 && top + height <= font.getGlyphHeight(), "a glyph box outside the line");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    static InputStore s_store;
    g_downloadStore = &s_store;
    TTFLoader::init();
    s_store.set(std::string(reinterpret_cast<const char*>(data), size));
    for (const int stroke : {0, 1}) {
        const TTFLoader::Atlas atlas = TTFLoader::loadAtlas(kFile, kPixelSize, stroke, Color(255, 0, 0, 128));
        if (!atlas.font) {
            fuzz::check(!atlas.image, "an atlas without its font");
            continue;
        }
        checkAtlas(atlas);
    }
    return 0;
}
