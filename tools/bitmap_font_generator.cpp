// Makes the bundled bitmap fonts from a TrueType face: for each font a glyph
// picture (a grid of cells, glyph 32 first, 16 cells a row) and its
// description file, written into the output folder.
//
//   bitmap_font_generator <face.ttf> <output folder>
//
// The glyphs are rendered by the client's own TrueType loader, so the
// bitmap fonts look like the TrueType fonts of the same size: "smooth" ones
// are plain anti-aliased white glyphs, "rounded" ones white glyphs in a dark
// one-pixel border with round joins. Each glyph is copied from the loader's
// atlas into its cell at its offset, so the glyphs share one baseline; the
// font's width measuring finds each glyph's width in the picture again.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "graphics/freetype/ttf_loader.h"
#include "graphics/image.h"
#include "graphics/text/bitmap_font.h"

namespace {

constexpr int kFirstGlyph = 32;
constexpr int kGridColumns = 16;
constexpr int kGridRows = (BitmapFont::kGlyphCount - kFirstGlyph + kGridColumns - 1) / kGridColumns;
constexpr int kRgbaBytes = 4;

struct BundledFont
{
    const char* name;
    int pixelSize;
    int strokeWidth;
    // Pixels between glyphs: the border of a rounded font already keeps
    // its glyphs a pixel apart.
    int spacing;
};

constexpr BundledFont kFonts[] = {
    {"sans-11px-rounded", 11, 1, 0},
    {"sans-11px-smooth", 11, 0, 1},
    {"sans-8px-rounded", 8, 1, 0},
};

// Where a glyph's ink starts in its cell: its offset, moved right when the
// glyph reaches left of its pen position.
Point placeInCell(const BitmapFont& font, int glyph)
{
    const Point offset = font.getGlyphsOffset()[glyph];
    return Point(std::max(offset.x, 0), std::max(offset.y, 0));
}

Size cellSize(const BitmapFont& font)
{
    int width = 1;
    for (int glyph = kFirstGlyph; glyph < BitmapFont::kGlyphCount; ++glyph) {
        if (font.getGlyphsTextureCoords()[glyph].isValid())
            width = std::max(width, placeInCell(font, glyph).x + font.getGlyphsSize()[glyph].width());
    }
    return Size(width, font.getGlyphHeight());
}

void copyPixels(const Image& from, const Rect& source, Image& to, const Point& target, const Rect& clip)
{
    for (int row = 0; row < source.height(); ++row) {
        for (int column = 0; column < source.width(); ++column) {
            const Point at(target.x + column, target.y + row);
            if (!clip.contains(at))
                continue;
            const uint8_t* pixel =
                from.getPixelData() +
                (size_t(source.y() + row) * size_t(from.getWidth()) + size_t(source.x() + column)) * kRgbaBytes;
            std::copy_n(pixel, kRgbaBytes,
                        to.getPixelData() + (size_t(at.y) * size_t(to.getWidth()) + size_t(at.x)) * kRgbaBytes);
        }
    }
}

Image glyphGrid(const TTFLoader::Atlas& atlas, const Size& cell)
{
    const BitmapFont& font = *atlas.font;
    Image grid(Size(cell.width() * kGridColumns, cell.height() * kGridRows), kRgbaBytes);
    for (int glyph = kFirstGlyph; glyph < BitmapFont::kGlyphCount; ++glyph) {
        const Rect source = font.getGlyphsTextureCoords()[glyph];
        if (!source.isValid())
            continue;
        const int index = glyph - kFirstGlyph;
        const Point cellOrigin((index % kGridColumns) * cell.width(), (index / kGridColumns) * cell.height());
        const Point place = placeInCell(font, glyph);
        copyPixels(*atlas.image, source, grid, Point(cellOrigin.x + place.x, cellOrigin.y + place.y),
                   Rect(cellOrigin, cell));
    }
    return grid;
}

std::string description(const BundledFont& bundled, const BitmapFont& font, const Size& cell)
{
    return fmt::format("Font\n"
                       "  name: {0}\n"
                       "  texture: {0}\n"
                       "  height: {1}\n"
                       "  glyph-size: {2} {3}\n"
                       "  space-width: {4}\n"
                       "  spacing: {5} 0\n",
                       bundled.name, font.getGlyphHeight(), cell.width(), cell.height(),
                       font.getGlyphsAdvance()[kFirstGlyph], bundled.spacing);
}

bool makeFont(const std::string& face, const BundledFont& bundled)
{
    const TTFLoader::Atlas atlas = TTFLoader::loadAtlas(face, bundled.pixelSize, bundled.strokeWidth, Color::black);
    if (!atlas.font)
        return false;
    const Size cell = cellSize(*atlas.font);
    glyphGrid(atlas, cell).savePNG(std::string(bundled.name) + ".png");
    return g_resources.writeFileContents(std::string(bundled.name) + ".cvfont",
                                         description(bundled, *atlas.font, cell));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <face.ttf> <output folder>\n", argc > 0 ? argv[0] : "bitmap_font_generator");
        return 2;
    }
    const std::filesystem::path face = std::filesystem::absolute(argv[1]);
    const std::filesystem::path output = std::filesystem::absolute(argv[2]);
    std::filesystem::create_directories(output);

    g_resources.init(argv[0]);
    bool made = g_resources.addSearchPath(face.parent_path().string()) && g_resources.setWriteDir(output.string());
    TTFLoader::init();
    for (const BundledFont& bundled : kFonts) {
        try {
            made = made && makeFont("/" + face.filename().string(), bundled);
        } catch (const std::exception& e) {
            g_logger.error("Unable to make the font {}: {}", bundled.name, e.what());
            made = false;
        }
    }
    TTFLoader::terminate();
    g_resources.terminate();
    return made ? 0 : 1;
}
