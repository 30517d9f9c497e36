#pragma once

// A bitmap font made the way fonts are made from their files: a glyph grid
// picture written as a PNG file under "fonts/" in a directory that the caller
// mounts at the root of the virtual file system, and a "Font" description
// read by BitmapFont::load. Shared by the text tests, the text layout fuzz
// target and the text layout benchmark; no test framework here.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/color.h"
#include "core/base/size.h"
#include "core/cvml/cvml_document.h"
#include "graphics/png_codec.h"
#include "graphics/text/bitmap_font.h"

namespace fonttest {

constexpr int kColumns = 16;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 10;
constexpr int kGlyphHeight = 8;
constexpr int kFirstGlyph = 32;
constexpr int kRows = (BitmapFont::kGlyphCount - kFirstGlyph + kColumns - 1) / kColumns;
constexpr int kPictureWidth = kColumns * kCellWidth;
constexpr int kPictureHeight = kRows * kCellHeight;

// The width of the opaque block drawn into glyph g's cell: 2 to 6 pixels, so
// the measured widths differ from glyph to glyph.
inline int drawnWidth(int glyph)
{
    return 2 + glyph % 5;
}

// Every glyph has its own opaque colour (53 and 101 are odd: no two glyphs
// share a red or a green value).
inline Color glyphColor(int glyph)
{
    return Color((glyph * 53) & 0xFF, (glyph * 101) & 0xFF, 200, 255);
}

// The top-left corner of glyph g's cell in the picture.
inline int cellX(int glyph)
{
    return ((glyph - kFirstGlyph) % kColumns) * kCellWidth;
}
inline int cellY(int glyph)
{
    return ((glyph - kFirstGlyph) / kColumns) * kCellHeight;
}

// The picture: in every cell a block of the glyph's colour, drawnWidth wide
// and kGlyphHeight high, at the cell's top-left corner; the rest transparent.
inline std::vector<uint8_t> glyphGridPixels()
{
    std::vector<uint8_t> rgba(size_t(kPictureWidth) * kPictureHeight * 4, 0);
    for (int glyph = kFirstGlyph; glyph < BitmapFont::kGlyphCount; ++glyph) {
        const Color color = glyphColor(glyph);
        for (int y = cellY(glyph); y < cellY(glyph) + kGlyphHeight; ++y) {
            for (int x = cellX(glyph); x < cellX(glyph) + drawnWidth(glyph); ++x) {
                uint8_t* pixel = &rgba[(size_t(y) * kPictureWidth + size_t(x)) * 4];
                pixel[0] = color.r();
                pixel[1] = color.g();
                pixel[2] = color.b();
                pixel[3] = color.a();
            }
        }
    }
    return rgba;
}

// Writes the picture as "fonts/glyphs.png" under root.
inline void writeGlyphGrid(const std::filesystem::path& root)
{
    const std::vector<uint8_t> rgba = glyphGridPixels();
    std::ostringstream png;
    save_png(png, kPictureWidth, kPictureHeight, 4, rgba.data());
    std::filesystem::create_directories(root / "fonts");
    std::ofstream(root / "fonts" / "glyphs.png", std::ios::binary) << png.str();
}

// The keys of a description beyond the grid's own.
struct FontKeys
{
    int spaceWidth = 4;
    int spacingWidth = 0;
    int spacingHeight = 0;
    int yOffset = 0;
    std::optional<int> fixedGlyphWidth;
};

// Keys with a glyph spacing and a y offset.
inline FontKeys spacedKeys(int spacingWidth, int spacingHeight = 0, int yOffset = 0)
{
    FontKeys keys;
    keys.spacingWidth = spacingWidth;
    keys.spacingHeight = spacingHeight;
    keys.yOffset = yOffset;
    return keys;
}

inline std::string fontDescription(const FontKeys& keys)
{
    std::ostringstream text;
    text << "Font\n  name: grid\n  texture: glyphs\n  height: " << kGlyphHeight << "\n  glyph-size: " << kCellWidth
         << " " << kCellHeight << "\n  first-glyph: " << kFirstGlyph << "\n  space-width: " << keys.spaceWidth
         << "\n  spacing: " << keys.spacingWidth << " " << keys.spacingHeight << "\n  y-offset: " << keys.yOffset
         << "\n";
    if (keys.fixedGlyphWidth)
        text << "  fixed-glyph-width: " << *keys.fixedGlyphWidth << "\n";
    return text.str();
}

// Writes the grid picture and the description "fonts/grid.cvfont" (glyph
// spacing 1) under root, for a test that imports the font by the returned
// name once root is mounted.
inline std::string writeGridFont(const std::filesystem::path& root)
{
    writeGlyphGrid(root);
    std::ofstream(root / "fonts" / "grid.cvfont") << fontDescription(spacedKeys(1));
    return "/fonts/grid";
}

// The font of the description, read as if from "/fonts/grid.cvfont" (the
// grid picture must be mounted). The texture's size is known only where the
// graphics device's maximum texture size is set.
inline BitmapFontPtr loadFont(const FontKeys& keys = {})
{
    auto font = std::make_shared<BitmapFont>("grid");
    font->load(CVMLDocument::parseText(fontDescription(keys), "/fonts/grid.cvfont")->at("Font"));
    return font;
}

} // namespace fonttest
