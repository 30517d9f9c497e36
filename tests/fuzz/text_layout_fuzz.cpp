// Text layout: the input picks a font, an alignment, a screen rectangle and
// colour runs, and the rest is the text. Every glyph quad must lie inside the
// rectangle with a texture rectangle of the same size inside the font
// texture; the text box must be as wide as the widest line measured here on
// its own and as high as its lines; the coloured quads must be the plain
// quads shared out by colour.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/resources/resource_manager.h"
#include "fuzz_check.h"
#include "graphics/coords_buffer.h"
#include "graphics/graphics.h"
#include "graphics/text/glyph_grid_font.h"
#include "graphics/texture.h"

namespace {

constexpr int kMaxTextureSize = 4096;
// The fixed part of an input: byte 0 picks the font, byte 1 the alignment, bytes 2 to 9 hold the
// four numbers of the screen rectangle and byte 10 the number of colour runs.
constexpr size_t kHeaderSize = 11;
constexpr int kMaxRuns = 8;
constexpr uint32_t kAlignBits = 0x3F;

// Fonts with and without spacing, with negative spacing, and with fixed widths
// and a space of no width.
const std::vector<BitmapFontPtr>& fonts()
{
    // Built on the first call and kept for the whole process, so later inputs reuse the loaded
    // fonts. The directory and the search path are needed only while this initializer runs.
    static const std::vector<BitmapFontPtr> s_fonts = [] {
        fuzz::quietLogger();
        std::string pattern = (std::filesystem::temp_directory_path() / "corvanth-text-fuzz-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in place, so from here on the string is
        // the real directory.
        if (!mkdtemp(pattern.data()))
            std::abort();
        fonttest::writeGlyphGrid(pattern);
        g_resources.init(nullptr);
        if (!g_resources.addSearchPath(pattern))
            std::abort();
        g_graphics.setMaxTextureSize(kMaxTextureSize);
        std::vector<BitmapFontPtr> loaded;
        fonttest::FontKeys fixedWidths = fonttest::spacedKeys(1);
        fixedWidths.spaceWidth = 0;
        fixedWidths.fixedGlyphWidth = 5;
        for (const fonttest::FontKeys& keys :
             {fonttest::FontKeys(), fonttest::spacedKeys(2, 3, 5), fonttest::spacedKeys(-3, -2, -4), fixedWidths})
            loaded.push_back(fonttest::loadFont(keys));
        g_resources.terminate();
        std::filesystem::remove_all(pattern);
        for (const auto& font : loaded)
            fuzz::check(font->getTexture() != nullptr, "a fuzz font has no texture");
        return loaded;
    }();
    return s_fonts;
}

// Reads two bytes, low byte first, as a signed number: FF FF gives -1. The caller must have both
// bytes at hand.
int16_t int16At(const uint8_t* data)
{
    return int16_t(uint16_t(data[0] | data[1] << 8));
}

// The widest line and the number of lines, measured line by line: a glyph is
// followed by the spacing unless it ends its line.
std::pair<int, int> measure(const BitmapFont& font, std::string_view text)
{
    int widest = 0;
    int lines = 0;
    size_t start = 0;
    // The bound is inclusive so that a newline at the end opens one more, empty line: "a\n" counts
    // as 2 lines, and so does "\n". An empty text counts as 1.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        int width = 0;
        for (size_t j = 0; j < line.size(); ++j) {
            // A byte below 32 adds neither advance nor spacing, but it still has a place in the
            // line, so a glyph just before it is not the last one and gets its spacing.
            if (uint8_t(line[j]) < 32)
                continue;
            width +=
                font.getGlyphsAdvance()[uint8_t(line[j])] + (j + 1 < line.size() ? font.getGlyphSpacing().width() : 0);
            // The maximum is taken after every glyph, not at the end of the line. With negative
            // spacing the running width can shrink, so the widest point may lie before the end,
            // and the result never drops below 0.
            widest = std::max(widest, width);
        }
        ++lines;
        start = end + 1;
    }
    return {widest, lines};
}

void checkBox(const BitmapFont& font, std::string_view text, const Size& box)
{
    if (text.empty()) {
        fuzz::check(box == Size(0, font.getGlyphHeight() + font.getYOffset()), "the box of an empty text");
        return;
    }
    const auto [widest, lines] = measure(font, text);
    fuzz::check(box.width() == widest, "the box is not as wide as the widest line");
    // Vertical spacing falls only between lines, and the offset counts once. With glyphs 10 high,
    // a spacing of 2, an offset of 1 and 3 lines, the height is 2 * 12 + 10 + 1 = 35.
    const int height = (lines - 1) * (font.getGlyphHeight() + font.getGlyphSpacing().height()) + font.getGlyphHeight() +
                       font.getYOffset();
    fuzz::check(box.height() == height, "the box is not as high as the lines");
    fuzz::check(font.calculateTextRectSize(text) == box, "the text rect size differs from the box");
}

void checkQuads(const BitmapFont& font, const std::vector<std::pair<Rect, Rect>>& quads, const Rect& screen)
{
    const Rect texture(Point(0, 0), font.getTexture()->getSize());
    for (const auto& [screenRect, textureRect] : quads) {
        // A rectangle lies inside another exactly when cutting it to that one leaves it unchanged.
        fuzz::check(screenRect.isValid() && screen.intersection(screenRect) == screenRect,
                    "a glyph quad lies outside the screen rectangle");
        // Equal sizes mean that glyphs are drawn unscaled, so a quad cut at the screen's edge must
        // have its texture rectangle cut by the same amount.
        fuzz::check(textureRect.size() == screenRect.size(), "a texture rectangle differs in size from its quad");
        fuzz::check(texture.intersection(textureRect) == textureRect, "a texture rectangle leaves the texture");
    }
}

// Each run takes two bytes, a number and a palette choice, so the caller must provide 2 * count
// bytes. The numbers are used as they come: they may repeat, run backwards or exceed the text's
// length.
TextColors runsOf(const uint8_t* data, size_t count)
{
    static const Color kPalette[] = {Color::red, Color::green, Color::blue, Color(10, 20, 30, 40)};
    TextColors runs;
    for (size_t i = 0; i < count; ++i)
        runs.emplace_back(int(data[2 * i]), kPalette[data[2 * i + 1] % std::size(kPalette)]);
    return runs;
}

void checkColoured(const BitmapFont& font, std::string_view text, const TextColors& runs, const Size& box,
                   Fw::AlignmentFlag align, const Rect& screen, const std::vector<Point>& positions, size_t quads)
{
    auto plain = std::make_shared<CoordsBuffer>();
    font.fillTextCoords(plain, text, box, align, screen, positions);
    // Each quad is stored as two triangles, hence six vertices and six texture coordinates: 3
    // quads make 18 of each.
    fuzz::check(plain->getVertexCount() == quads * 6 && plain->getTextureCoordCount() == quads * 6,
                "the coordinate buffer holds other quads than the pairs");

    ColoredTextCoords coloured;
    font.fillTextColorCoords(coloured, text, runs, box, align, screen, positions);
    size_t vertices = 0;
    for (size_t i = 0; i < coloured.size(); ++i) {
        vertices += coloured[i].second->getVertexCount();
        // Comparing each entry with those before it covers every pair once.
        for (size_t j = 0; j < i; ++j)
            fuzz::check(coloured[j].first != coloured[i].first, "one colour has two entries");
    }
    fuzz::check(vertices == plain->getVertexCount(), "the coloured quads differ in number from the plain ones");
    // This binds only when there are no runs and the screen rectangle is valid; an empty text must
    // then still give its single entry.
    fuzz::check(!runs.empty() || !screen.isValid() || coloured.size() == 1,
                "a text without runs is not one entry of the default colour");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize)
        return 0;
    const BitmapFont& font = *fonts()[data[0] % fonts().size()];
    const auto align = Fw::AlignmentFlag(data[1] & kAlignBits);
    // The numbers are signed, so the rectangle can also come out invalid, a case checkColoured
    // allows for.
    const Rect screen(int16At(data + 2), int16At(data + 4), int16At(data + 6), int16At(data + 8));
    // The remainder gives 0 to 8 runs, cut to the whole pairs left after the header. With 16 bytes
    // and a request for 7, the 5 bytes left hold 2 pairs and the last byte becomes text. Without
    // the cut, runsOf would read past the input and the text's length below would wrap round.
    const size_t runCount = std::min<size_t>(data[10] % (kMaxRuns + 1), (size - kHeaderSize) / 2);
    const TextColors runs = runsOf(data + kHeaderSize, runCount);
    const std::string_view text = fuzz::textOf(data + kHeaderSize + 2 * runCount, size - kHeaderSize - 2 * runCount);

    std::vector<Point> positions;
    Size box;
    // This fills the positions and the box that all the later steps share, so it has to run first.
    font.calculateGlyphsPositions(text, align, positions, &box);
    // Newlines and other control bytes count too: there is one position for every byte of the
    // text.
    fuzz::check(positions.size() == text.size(), "the positions do not cover the text");
    checkBox(font, text, box);

    const auto quads = font.getDrawTextCoords(text, box, align, screen, positions);
    checkQuads(font, quads, screen);
    checkColoured(font, text, runs, box, align, screen, positions, quads.size());
    return 0;
}
