/*
 * Turns a TrueType or OpenType file into a bitmap font: character metrics plus one atlas image
 * with the glyphs in a 16 by 16 grid. load() calls loadAtlas() and wraps the image in a texture;
 * loadAtlas() requires init() to have succeeded and turns exceptions into a log line and an empty
 * Atlas. The work is in render(), whose order matters: the face is sized, the glyphs are measured,
 * the largest fixes the cell, then the glyphs are drawn and fillFont() converts the numbers into
 * the font's tables. Loads share one FreeType library handle until terminate().
 */
#include "graphics/freetype/ttf_loader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "core/stdext/string.h"
#include "graphics/freetype/glyph_rasterizer.h"
#include "graphics/image.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/texture.h"

namespace {

using namespace freetype;

constexpr int kGlyphCount = BitmapFont::kGlyphCount;
constexpr int kFirstFaceGlyph = 32;
constexpr int kSpaceGlyph = 32;
constexpr int kDeleteGlyph = 127;
constexpr int kLineFeedGlyph = '\n';
constexpr int kAtlasColumns = 16;
constexpr int kAtlasRows = kGlyphCount / kAtlasColumns;
// Cells leave a pixel free around the widest and tallest glyph.
constexpr int kCellPadding = 2;
// Sizes FreeType is asked for. Larger ones (or a negative size, which
// FreeType reads as a huge one) would make glyph bitmaps of gigabytes.
constexpr int kMaxPixelSize = 1024;
// No texture side is larger; an atlas above it could never be drawn.
constexpr int kMaxAtlasSide = 16384;
constexpr int kFixedPointShift = 6; // FreeType's 26.6 fixed point
constexpr FT_Fixed kFixedPointOne = 1 << kFixedPointShift;
constexpr int kSpaceWidthDivisor = 3;
constexpr int kRgbaBytes = 4;

struct FaceCloser
{
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

struct StrokerCloser
{
    void operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }
};
using StrokerPtr = std::unique_ptr<FT_StrokerRec_, StrokerCloser>;

// The font file's path: the name as given (".ttf" added unless it names a
// TrueType or OpenType file), then inside the bundled font folders.
std::optional<std::string> findFontFile(const std::string& file)
{
    std::string name = file;
    std::string lower = file;
    stdext::tolower(lower);
    // The test ignores case but the name keeps its own: "Sans.TTF" stays, "Sans" becomes
    // "Sans.ttf".
    if (!(name.size() > 3 && (lower.ends_with(".ttf") || lower.ends_with(".otf"))))
        name += ".ttf";
    std::vector<std::string> candidates{name};
    if (!name.starts_with('/')) {
        candidates.push_back("/data/fonts/ttf/" + name);
        candidates.push_back("data/fonts/ttf/" + name);
    }
    // The first hit wins, so a file at the given path hides a bundled one of the same name.
    for (const auto& candidate : candidates) {
        if (g_resources.fileExists(candidate))
            return candidate;
    }
    return std::nullopt;
}

// The face keeps reading the bytes, which must outlive it.
FacePtr openFace(FT_Library library, const std::string& bytes)
{
    FT_Face face = nullptr;
    // The 0 is the index of the face: the first in the file.
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face) !=
        0)
        return nullptr;
    return FacePtr(face);
}

bool setPixelSize(FT_Face face, int pixelSize)
{
    if (pixelSize < 1 || pixelSize > kMaxPixelSize)
        return false;
    // A width of 0 means the same as the height.
    return FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) == 0;
}

// Null (logged) when FreeType has no stroker to give: the glyphs are drawn
// without border then.
StrokerPtr makeStroker(FT_Library library, int strokeWidth)
{
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(library, &stroker) != 0) {
        g_logger.error("Failed to create FreeType stroker");
        return nullptr;
    }
    // The radius is in 26.6 units: a width of 2 becomes 128 and the border reaches 2 pixels out on
    // each side. The last 0 is the miter limit, which round joins do not use.
    FT_Stroker_Set(stroker, FT_Fixed(strokeWidth) * kFixedPointOne, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND,
                   0);
    return StrokerPtr(stroker);
}

// The cell every glyph fits in, with its padding; the atlas of 16 x 16 such
// cells must stay a picture a texture can hold.
Size atlasCellSize(const GlyphMetricsTable& metrics)
{
    int widest = 0;
    int tallest = 0;
    for (const auto& glyph : metrics) {
        widest = std::max(widest, glyph.width);
        tallest = std::max(tallest, glyph.height);
    }
    const Size cell(widest + kCellPadding, tallest + kCellPadding);
    // Widened to 64 bits before multiplying. A widest glyph of 1022 gives cells of 1024 and just
    // fits with 16384; 1023 gives 16400 and throws, which loadAtlas() catches.
    if (int64_t(cell.width()) * kAtlasColumns > kMaxAtlasSide || int64_t(cell.height()) * kAtlasRows > kMaxAtlasSide)
        throw stdext::exception("the glyph atlas of {}x{} pixels is larger than a texture can be",
                                int64_t(cell.width()) * kAtlasColumns, int64_t(cell.height()) * kAtlasRows);
    return cell;
}

// The atlas of the measured glyphs; the rectangle of each glyph drawn goes
// to textureCoords.
ImagePtr drawAtlas(const GlyphRasterizer& rasterizer, const GlyphMetricsTable& metrics,
                   std::array<Rect, kGlyphCount>& textureCoords)
{
    const Size cell = atlasCellSize(metrics);
    auto image = std::make_shared<Image>(Size(cell.width() * kAtlasColumns, cell.height() * kAtlasRows), kRgbaBytes);
    // Borrows the image's memory, so image must stay alive while glyphs are drawn.
    const AtlasPixels pixels{image->getWidth(), image->getHeight(), image->getPixelData()};
    for (int code = kFirstFaceGlyph; code < kGlyphCount; ++code) {
        const GlyphMetrics& glyph = metrics[code];
        // Glyphs without pixels, such as a space, keep the default rectangle.
        if (glyph.width == 0 || glyph.height == 0)
            continue;
        // Code 65 is column 1, row 4: with cells of 20 by 24 its origin is (20, 96). The glyph
        // sits in the cell's top left corner, so the padding falls to its right and below.
        const Point origin((code % kAtlasColumns) * cell.width(), (code / kAtlasColumns) * cell.height());
        if (rasterizer.draw(code, glyph, origin, pixels))
            textureCoords[code] = Rect(origin, Size(glyph.width, glyph.height));
    }
    return image;
}

} // namespace

// What the rendering hands to the font's tables.
struct TTFLoader::Rendering
{
    GlyphMetricsTable metrics{};
    std::array<Rect, kGlyphCount> textureCoords{};
    int ascender = 0;
    int lineHeight = 0;
    int pixelSize = 0;
};

void TTFLoader::init()
{
    // Repeated calls do nothing; after a failure the flag is still false and a later call tries
    // again.
    if (s_initialized)
        return;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        g_logger.error("Failed to initialize FreeType library");
        return;
    }
    s_library = library;
    s_initialized = true;
}

void TTFLoader::terminate()
{
    if (!s_initialized)
        return;
    // FreeType frees the faces still open with the library, so no face may be used after this.
    FT_Done_FreeType(s_library);
    s_library = nullptr;
    s_initialized = false;
}

std::string TTFLoader::fontName(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor)
{
    // The extension is cut from the file name only: a dot in a folder name
    // ("fonts.d/Sans") is not one.
    std::string name = ResourceManager::getFileName(file);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos)
        name.resize(dot);
    name += fmt::format("_{}", pixelSize);
    // The colour matters to the name only when there is a stroke. "fonts/Sans.ttf" at 14 with an
    // opaque black stroke of 2 gives "Sans_14_s2_000000ff".
    if (strokeWidth > 0)
        name += fmt::format("_s{}_{:02x}{:02x}{:02x}{:02x}", strokeWidth, truncatedByte(strokeColor.rF()),
                            truncatedByte(strokeColor.gF()), truncatedByte(strokeColor.bF()),
                            truncatedByte(strokeColor.aF()));
    return name;
}

BitmapFontPtr TTFLoader::load(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor)
{
    Atlas atlas = loadAtlas(file, pixelSize, strokeWidth, strokeColor);
    // An empty font pointer is how loadAtlas() reports a failure, which it has already logged.
    if (!atlas.font)
        return nullptr;
    auto texture = std::make_shared<Texture>(atlas.image, false, false);
    texture->setSmooth(true);
    atlas.font->m_texture = std::move(texture);
    return atlas.font;
}

TTFLoader::Atlas TTFLoader::loadAtlas(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor)
{
    if (!s_initialized) {
        g_logger.error("FreeType library not initialized. Call TTFLoader::init() first");
        return {};
    }
    try {
        return render(file, pixelSize, strokeWidth, strokeColor);
    } catch (const std::exception& e) {
        g_logger.error("Exception loading TTF font {}: {}", file, e.what());
        return {};
    }
}

TTFLoader::Atlas TTFLoader::render(const std::string& file, int pixelSize, int strokeWidth, const Color& strokeColor)
{
    const std::optional<std::string> path = findFontFile(file);
    if (!path) {
        g_logger.error("TTF font file not found: {} (searched in /data/fonts/ and other locations)", file);
        return {};
    }
    // Declared before face, and so destroyed after it: FreeType reads from these bytes as long as
    // the face is open.
    const std::string bytes = g_resources.readFileContents(*path);
    if (bytes.empty()) {
        g_logger.error("Failed to read TTF file: " + file);
        return {};
    }
    const FacePtr face = openFace(s_library, bytes);
    if (!face) {
        g_logger.error("Failed to load TTF font: " + file);
        return {};
    }
    if (!setPixelSize(face.get(), pixelSize)) {
        g_logger.error("Failed to set font size: " + file);
        return {};
    }
    auto font = std::make_shared<BitmapFont>(fontName(file, pixelSize, strokeWidth, strokeColor));
    const StrokerPtr stroker = strokeWidth > 0 ? makeStroker(s_library, strokeWidth) : nullptr;
    // When no stroker could be made the width is passed as 0, or the advances would leave room for
    // a border that is not drawn.
    const GlyphRasterizer rasterizer(face.get(), stroker.get(), stroker ? strokeWidth : 0, strokeColor);

    Rendering rendering;
    // The glyphs are all measured before one is drawn, because the cell size depends on the
    // largest.
    for (int code = kFirstFaceGlyph; code < kGlyphCount; ++code)
        rendering.metrics[code] = rasterizer.measure(code);
    const ImagePtr image = drawAtlas(rasterizer, rendering.metrics, rendering.textureCoords);
    // Available once the pixel size is set. 832 units are 13 pixels.
    rendering.ascender = int(face->size->metrics.ascender >> kFixedPointShift);
    rendering.lineHeight = int(face->size->metrics.height >> kFixedPointShift);
    rendering.pixelSize = pixelSize;
    fillFont(*font, rendering);
    return {font, image};
}

void TTFLoader::fillFont(BitmapFont& font, const Rendering& rendering)
{
    // A glyph rising above the ascender moves every glyph down by the same
    // shift, and the text box grows by it.
    int minTop = 0;
    int maxBottom = 0;
    for (int code = kFirstFaceGlyph; code < kGlyphCount; ++code) {
        const GlyphMetrics& glyph = rendering.metrics[code];
        if (glyph.height == 0)
            continue;
        // Distance from the line's top to the glyph's top: with an ascender of 12, a glyph top of
        // 14 gives -2, so the shift is 2 and the glyph ends up at 0.
        const int top = rendering.ascender - glyph.top;
        minTop = std::min(minTop, top);
        maxBottom = std::max(maxBottom, top + glyph.height);
    }
    const int shift = -minTop;
    font.m_glyphHeight = std::max(maxBottom - minTop, rendering.lineHeight);
    font.m_firstGlyph = kFirstFaceGlyph;
    font.m_glyphSpacing = Size(0, 0);
    font.m_yOffset = shift;

    // Starts at 0, not at the first face glyph: the codes below 32 were not measured and get zero
    // sizes and advances here.
    for (int code = 0; code < kGlyphCount; ++code) {
        const GlyphMetrics& glyph = rendering.metrics[code];
        font.m_glyphsSize[code] = Size(glyph.width, glyph.height);
        font.m_glyphsOffset[code] =
            glyph.height != 0 ? Point(glyph.left, rendering.ascender - glyph.top + shift) : Point(0, 0);
        // Without an advance the glyph's right edge serves: left 1 and width 8 give 9, while a
        // negative left counts as 0.
        if (glyph.advance > 0)
            font.m_glyphsAdvance[code] = glyph.advance;
        else
            font.m_glyphsAdvance[code] = glyph.width > 0 ? std::max(glyph.left, 0) + glyph.width : 0;
        font.m_glyphsTextureCoords[code] = rendering.textureCoords[code];
    }

    // These special cases must follow the loop, which writes the same entries. At size 14 the
    // substitute space is 4 pixels wide.
    if (font.m_glyphsAdvance[kSpaceGlyph] <= 0)
        font.m_glyphsAdvance[kSpaceGlyph] = rendering.pixelSize / kSpaceWidthDivisor;
    font.m_glyphsSize[kSpaceGlyph] = Size(0, 0);
    font.m_glyphsOffset[kSpaceGlyph] = Point(0, 0);
    font.m_glyphsSize[kDeleteGlyph].setWidth(1);
    font.m_glyphsAdvance[kDeleteGlyph] = 1;
    // A line feed gets a box of full height, yet does not move the pen.
    font.m_glyphsSize[kLineFeedGlyph] = Size(1, font.m_glyphHeight);
    font.m_glyphsAdvance[kLineFeedGlyph] = 0;
}
