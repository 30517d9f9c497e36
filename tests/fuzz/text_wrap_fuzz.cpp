// Text wrapping: bytes choose a font, the wrap options, the width, colour runs
// and the text. Beyond not crashing, the wrapped text must be the text itself
// (soft hyphens and zero-width spaces that offer breaks dropped, tabs turned
// into spaces) with only line breaks, each a line feed or a hyphen and a line
// feed, inserted between units and never at the start of a line; no line may
// be wider than the width except through its last unit (a line is not
// measured again after a break, so the unit that made room can still overflow
// together with what the break carried down, and a hyphen added at a break may
// overflow too); a text whose lines all fit comes back unchanged; and colour
// runs stay sorted, within the text and in front of the bytes they coloured.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/cvml/cvml_document.h"
#include "core/resources/resource_manager.h"
#include "fuzz_check.h"
#include "graphics/graphics.h"
#include "graphics/png_codec.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/texture_manager.h"

namespace {

// ---------------------------------------------------------------------------
// Fonts: read once by BitmapFont::load from description files over a glyph
// picture of 16 x 16 cells of 12 x 4 pixels, one opaque pixel in most cells so
// that the measured widths run from 1 to 12.

constexpr int kCellWidth = 12;
constexpr int kCellHeight = 4;
constexpr int kColumns = 16;
constexpr int kRows = 16;
constexpr int kTextureSizeLimit = 1024;

const std::array<const char*, 4> kFontDescriptions = {
    // Every glyph, measured widths, a spacing of 1.
    "Font\n  name: a\n  texture: glyphs\n  height: 4\n  glyph-size: 12 4\n  space-width: 5\n"
    "  first-glyph: 0\n  spacing: 1 0\n",
    // No glyphs for the control bytes, a space of no width, no spacing.
    "Font\n  name: b\n  texture: glyphs\n  height: 4\n  glyph-size: 12 4\n  space-width: 0\n",
    // All glyphs 6 wide, a spacing of 2.
    "Font\n  name: c\n  texture: glyphs\n  height: 4\n  glyph-size: 12 4\n  space-width: 3\n"
    "  first-glyph: 0\n  fixed-glyph-width: 6\n  spacing: 2 0\n",
    // Glyphs from 0x80 up only, a spacing of 3.
    "Font\n  name: d\n  texture: glyphs\n  height: 4\n  glyph-size: 12 4\n  space-width: 2\n"
    "  first-glyph: 128\n  spacing: 3 0\n",
};

void writeGlyphPicture(const std::filesystem::path& path)
{
    constexpr int kWidth = kColumns * kCellWidth;
    std::vector<uint8_t> pixels(size_t(kWidth) * kRows * kCellHeight * 4, 0);
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        if (cell % 11 == 0)
            continue; // an empty cell: a glyph as wide as the cell
        const int x = (cell % kColumns) * kCellWidth + (cell * 7) % kCellWidth;
        const int y = (cell / kColumns) * kCellHeight;
        pixels[(size_t(y) * kWidth + x) * 4 + 3] = 255;
    }
    std::ofstream out(path, std::ios::binary);
    save_png(out, kWidth, kRows * kCellHeight, 4, pixels.data());
    fuzz::check(bool(out.flush()), "the glyph picture could not be written");
}

std::vector<BitmapFontPtr> loadFonts()
{
    fuzz::quietLogger();
    std::string dir = (std::filesystem::temp_directory_path() / "corvanth-wrap-fuzz-XXXXXX").string();
    fuzz::check(mkdtemp(dir.data()) != nullptr, "no temporary directory for the glyph picture");
    writeGlyphPicture(std::filesystem::path(dir) / "glyphs.png");
    g_resources.init(nullptr);
    // Without a graphics device no texture size is allowed; the picture is small.
    g_graphics.setMaxTextureSize(kTextureSizeLimit);
    fuzz::check(g_resources.addSearchPath(dir), "the glyph picture's directory could not be mounted");
    std::vector<BitmapFontPtr> fonts;
    for (const char* description : kFontDescriptions) {
        const auto node = CVMLDocument::parseText(description, "/fuzz.cvfont")->at("Font");
        auto font = std::make_shared<BitmapFont>(node->at("name")->value<std::string>());
        font->load(node);
        fuzz::check(font->getTexture() != nullptr, "a fuzz font has no glyph picture");
        fonts.push_back(std::move(font));
    }
    // The fonts keep their textures; nothing else needs the files.
    g_textures.clearCache();
    g_resources.terminate();
    g_graphics.setMaxTextureSize(-1);
    std::filesystem::remove_all(dir);
    return fonts;
}

const std::vector<BitmapFontPtr>& fonts()
{
    static const std::vector<BitmapFontPtr> s_fonts = loadFonts();
    return s_fonts;
}

// ---------------------------------------------------------------------------
// The input: font, options, width, colour runs, then the text.

struct Input
{
    const BitmapFont* font = nullptr;
    WrapOptions options;
    int maxWidth = 0;
    TextColors colors;
    std::string_view text;
};

constexpr size_t kHeaderSize = 6;
constexpr int kMaxRuns = 8;

Input decodeInput(const uint8_t* data, size_t size)
{
    Input input;
    input.font = fonts()[data[0] % fonts().size()].get();
    input.options.wordBreak = data[1] % 3;
    input.options.overflowWrap = data[1] / 3 % 3;
    input.options.hyphens = data[1] / 9 % 3;
    input.options.keepNoBreakSpace = data[2] & 1;
    input.options.breakAtSoftHyphen = data[2] & 2;
    input.options.breakAtZeroWidthSpace = data[2] & 4;
    input.options.keepWordJoiner = data[2] & 8;
    input.options.treatCjkAsLetters = data[2] & 16;
    input.maxWidth = (data[3] | data[4] << 8) % 400 - 20;
    const size_t runs = std::min<size_t>(data[5] % (kMaxRuns + 1), size - kHeaderSize);
    input.text = fuzz::textOf(data + kHeaderSize + runs, size - kHeaderSize - runs);
    for (size_t i = 0; i < runs; ++i) {
        const int index = int(data[kHeaderSize + i] * input.text.size() / 255);
        input.colors.emplace_back(index, Color(uint32_t(i + 1)));
    }
    std::sort(input.colors.begin(), input.colors.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return input;
}

// ---------------------------------------------------------------------------
// The text as wrapping must keep it, read unit by unit on its own here.

size_t sequenceLength(std::string_view text, size_t pos)
{
    const auto lead = uint8_t(text[pos]);
    const size_t length = lead >= 0xC0 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF7 ? 4
                                                         : 1;
    if (text.size() - pos < length)
        return 1;
    for (size_t i = 1; i < length; ++i) {
        if ((uint8_t(text[pos + i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

uint32_t codePointOf(std::string_view bytes)
{
    static constexpr uint8_t kPayload[] = {0, 0xFF, 0x1F, 0x0F, 0x07};
    uint32_t codePoint = uint8_t(bytes[0]) & kPayload[bytes.size()];
    for (size_t i = 1; i < bytes.size(); ++i)
        codePoint = codePoint << 6 | (uint8_t(bytes[i]) & 0x3F);
    return codePoint;
}

bool isDropped(std::string_view bytes, const WrapOptions& options)
{
    const uint32_t codePoint = codePointOf(bytes);
    return (codePoint == 0xAD && options.breakAtSoftHyphen) ||
           (bytes.size() > 1 && codePoint == 0x200B && options.breakAtZeroWidthSpace);
}

int64_t byteWidth(const BitmapFont& font, uint8_t byte)
{
    const int advance = font.getGlyphsAdvance()[byte];
    return (advance > 0 ? advance : std::max(0, font.getGlyphsSize()[byte].width())) + font.getGlyphSpacing().width();
}

// A sequence measures as the widest point of its text box.
int64_t unitWidth(const BitmapFont& font, std::string_view bytes)
{
    if (bytes.size() == 1)
        return byteWidth(font, uint8_t(bytes[0] == '\t' ? ' ' : bytes[0]));
    int64_t width = 0;
    int64_t widest = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        width +=
            font.getGlyphsAdvance()[uint8_t(bytes[i])] + (i + 1 < bytes.size() ? font.getGlyphSpacing().width() : 0);
        widest = std::max(widest, width);
    }
    return widest;
}

bool isBreakByte(char byte)
{
    return byte == '-' || byte == '\n';
}

// The kept text. Bytes other than '-' and line feeds are "plain": wrapping
// neither inserts nor drops them, so they pair the input with the output.
struct KeptText
{
    std::string text;
    std::vector<int64_t> plainUnit;     // per plain byte: its unit's number
    std::vector<int64_t> unitWidths;    // per unit
    std::vector<size_t> plainAtOrAfter; // per input index (and the end): first plain byte from there
    std::vector<bool> insideUnit;       // per input index: not the first byte of its unit
    // Per input index (and the end): the first kept byte from there is a plain
    // byte, or there is none.
    std::vector<bool> beforePlain;
};

void keepUnit(KeptText& kept, std::string_view bytes, int64_t width)
{
    const auto unit = int64_t(kept.unitWidths.size());
    kept.unitWidths.push_back(width);
    for (const char byte : bytes) {
        const char keptByte = byte == '\t' ? ' ' : byte;
        kept.text.push_back(keptByte);
        if (!isBreakByte(keptByte))
            kept.plainUnit.push_back(unit);
    }
}

void markBeforePlain(KeptText& kept, const Input& input)
{
    const std::string_view text = input.text;
    kept.beforePlain.assign(text.size() + 1, true);
    std::vector<size_t> unitStarts;
    for (size_t pos = 0; pos < text.size(); pos += sequenceLength(text, pos))
        unitStarts.push_back(pos);
    for (size_t u = unitStarts.size(); u-- > 0;) {
        const size_t pos = unitStarts[u];
        const std::string_view bytes = text.substr(pos, sequenceLength(text, pos));
        const bool dropped = isDropped(bytes, input.options);
        const bool value = dropped ? kept.beforePlain[pos + bytes.size()] : !isBreakByte(bytes[0]);
        std::fill_n(kept.beforePlain.begin() + std::ptrdiff_t(pos), bytes.size(), value);
    }
}

KeptText keptText(const Input& input)
{
    KeptText kept;
    const std::string_view text = input.text;
    for (size_t pos = 0; pos < text.size();) {
        const std::string_view bytes = text.substr(pos, sequenceLength(text, pos));
        const bool dropped = isDropped(bytes, input.options);
        for (size_t i = 0; i < bytes.size(); ++i) {
            kept.plainAtOrAfter.push_back(kept.plainUnit.size() + (dropped ? 0 : i));
            kept.insideUnit.push_back(i > 0 && !dropped);
        }
        if (!dropped)
            keepUnit(kept, bytes, unitWidth(*input.font, bytes));
        pos += bytes.size();
    }
    kept.plainAtOrAfter.push_back(kept.plainUnit.size());
    kept.insideUnit.push_back(false);
    markBeforePlain(kept, input);
    return kept;
}

std::vector<size_t> plainPositions(std::string_view text)
{
    std::vector<size_t> positions;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isBreakByte(text[i]))
            positions.push_back(i);
    }
    return positions;
}

// ---------------------------------------------------------------------------
// Checks.

// Whether the output's '-' and line feeds between two plain bytes (t) are the
// kept ones (s) with breaks, "\n" or "-\n", inserted: at most one before each
// unit, none before a line feed of the text or after the last unit, and none
// at the start of a line.
bool breaksInserted(std::string_view s, std::string_view t, bool atTextStart, bool atTextEnd)
{
    std::vector<char> reached(t.size() + 1, 0);
    reached[0] = 1;
    for (size_t k = 0; k <= s.size(); ++k) {
        const bool beforeUnit = k < s.size() ? s[k] != '\n' : !atTextEnd;
        std::vector<char> withBreak = reached;
        for (size_t j = 0; beforeUnit && j < t.size(); ++j) {
            const bool lineStart = j > 0 ? t[j - 1] == '\n' : atTextStart;
            if (!reached[j] || lineStart)
                continue;
            if (t[j] == '\n')
                withBreak[j + 1] = 1;
            else if (t.substr(j, 2) == "-\n")
                withBreak[j + 2] = 1;
        }
        if (k == s.size())
            return withBreak[t.size()];
        std::fill(reached.begin(), reached.end(), 0);
        for (size_t j = 0; j < t.size(); ++j)
            reached[j + 1] = withBreak[j] && t[j] == s[k];
    }
    return false;
}

// The '-' and line feeds before plain byte g (after the last one for g = the
// count of plain bytes) in a text whose plain bytes are at the given places.
std::string_view gapBefore(std::string_view text, const std::vector<size_t>& plain, size_t g)
{
    const size_t from = g == 0 ? 0 : plain[g - 1] + 1;
    const size_t to = g == plain.size() ? text.size() : plain[g];
    return text.substr(from, to - from);
}

void checkKeptText(const KeptText& kept, std::string_view output, const std::vector<size_t>& keptPlain,
                   const std::vector<size_t>& outPlain)
{
    fuzz::check(keptPlain.size() == outPlain.size(), "wrapping lost or added text");
    for (size_t g = 0; g < keptPlain.size(); ++g)
        fuzz::check(kept.text[keptPlain[g]] == output[outPlain[g]], "wrapping changed the text");
    for (size_t g = 0; g <= keptPlain.size(); ++g) {
        const std::string_view s = gapBefore(kept.text, keptPlain, g);
        const std::string_view t = gapBefore(output, outPlain, g);
        const bool insideUnit = g > 0 && g < keptPlain.size() && kept.plainUnit[g - 1] == kept.plainUnit[g];
        fuzz::check(insideUnit ? t.empty() : breaksInserted(s, t, g == 0, g == keptPlain.size()),
                    "wrapping inserted something other than line breaks between units, or at a line start");
    }
}

// Whether the gap t can end with a break of that length ("\n" 1, "-\n" 2, or
// none) right before the plain byte that follows it.
bool endsWithBreak(std::string_view s, std::string_view t, size_t length, bool atTextStart, bool atTextEnd)
{
    static constexpr std::string_view kBreaks[] = {"", "\n", "-\n"};
    if (length > 0 && (atTextEnd || !t.ends_with(kBreaks[length])))
        return false;
    const std::string_view before = t.substr(0, t.size() - length);
    const bool lineStart = before.empty() ? atTextStart : before.back() == '\n';
    return (length == 0 || !lineStart) && breaksInserted(s, before, atTextStart, true);
}

// Every line without its last unit fits; a '-' that ends a broken line is
// the break's own and is left out first.
void checkLineWidths(const Input& input, const KeptText& kept, std::string_view output)
{
    const int64_t hyphenWidth = byteWidth(*input.font, '-');
    std::vector<int64_t> units;
    size_t plain = 0;
    for (size_t j = 0; j <= output.size(); ++j) {
        if (j == output.size() || output[j] == '\n') {
            if (j < output.size() && j > 0 && output[j - 1] == '-')
                units.pop_back();
            int64_t width = 0;
            for (size_t u = 0; u + 1 < units.size(); ++u)
                width += units[u];
            fuzz::check(width <= input.maxWidth, "a line is too wide before its last unit");
            units.clear();
        } else if (output[j] == '-') {
            units.push_back(hyphenWidth);
        } else {
            const int64_t unit = kept.plainUnit[plain];
            if (plain == 0 || kept.plainUnit[plain - 1] != unit)
                units.push_back(kept.unitWidths[size_t(unit)]);
            ++plain;
        }
    }
}

size_t emptyLines(std::string_view text)
{
    size_t count = 0;
    size_t lineStart = 0;
    for (size_t j = 0; j <= text.size(); ++j) {
        if (j == text.size() || text[j] == '\n') {
            count += j == lineStart;
            lineStart = j + 1;
        }
    }
    return count;
}

// Whether every line of the kept text fits as a whole.
bool everyLineFits(const Input& input, const KeptText& kept)
{
    int64_t width = 0;
    size_t plain = 0;
    for (size_t j = 0; j < kept.text.size(); ++j) {
        if (kept.text[j] == '\n') {
            width = 0;
        } else if (kept.text[j] == '-') {
            width += byteWidth(*input.font, '-');
        } else {
            const int64_t unit = kept.plainUnit[plain];
            if (plain == 0 || kept.plainUnit[plain - 1] != unit)
                width += kept.unitWidths[size_t(unit)];
            ++plain;
        }
        if (width > input.maxWidth)
            return false;
    }
    return true;
}

// A run that started at a plain byte (or at dropped bytes before one) stays on
// it, or on the start of the break inserted right before it: a byte inserted
// where a run starts goes into that run.
bool onItsPlainByte(size_t index, size_t next, const KeptText& kept, std::string_view output,
                    const std::vector<size_t>& keptPlain, const std::vector<size_t>& outPlain)
{
    const std::string_view s = gapBefore(kept.text, keptPlain, next);
    const std::string_view t = gapBefore(output, outPlain, next);
    const size_t upper = next < outPlain.size() ? outPlain[next] : output.size();
    for (size_t length = 0; length <= 2; ++length) {
        if (index + length == upper && endsWithBreak(s, t, length, next == 0, next == outPlain.size()))
            return true;
    }
    return false;
}

// Runs stay sorted, keep their colours and order, and stay between the plain
// byte before the one they started at and that one (exactly on it inside a
// unit).
void checkColors(const Input& input, const TextColors& colors, const KeptText& kept, std::string_view output,
                 const std::vector<size_t>& keptPlain, const std::vector<size_t>& outPlain)
{
    fuzz::check(colors.size() == input.colors.size(), "wrapping changed the number of colour runs");
    for (size_t i = 0; i < colors.size(); ++i) {
        const int index = colors[i].first;
        fuzz::check(colors[i].second == input.colors[i].second, "wrapping reordered the colour runs");
        fuzz::check(index >= 0 && size_t(index) <= output.size(), "a colour run left the text");
        fuzz::check(i == 0 || colors[i - 1].first <= index, "the colour runs are out of order");
        const size_t from = size_t(input.colors[i].first);
        const size_t next = kept.plainAtOrAfter[from];
        const size_t upper = next < outPlain.size() ? outPlain[next] : output.size();
        const size_t lower = next == 0 ? 0 : outPlain[next - 1] + 1;
        if (kept.insideUnit[from])
            fuzz::check(size_t(index) == upper, "a colour run inside a character moved off it");
        else if (kept.beforePlain[from])
            fuzz::check(onItsPlainByte(size_t(index), next, kept, output, keptPlain, outPlain),
                        "a colour run moved off the byte it started at");
        else
            fuzz::check(size_t(index) >= lower && size_t(index) <= upper, "a colour run moved off its text");
    }
}

void checkWrapped(const Input& input, const std::string& output, const TextColors& colors)
{
    const KeptText kept = keptText(input);
    const std::vector<size_t> keptPlain = plainPositions(kept.text);
    const std::vector<size_t> outPlain = plainPositions(output);
    checkKeptText(kept, output, keptPlain, outPlain);
    checkLineWidths(input, kept, output);
    fuzz::check(emptyLines(output) == emptyLines(kept.text), "wrapping made an empty line");
    fuzz::check(!everyLineFits(input, kept) || output == kept.text, "wrapping broke a text that fits");
    checkColors(input, colors, kept, output, keptPlain, outPlain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize)
        return 0;
    const Input input = decodeInput(data, size);
    TextColors colors = input.colors;
    const std::string output = input.font->wrapText(input.text, input.maxWidth, input.options, &colors);
    if (input.text.empty() || input.maxWidth < 1) {
        fuzz::check(output == input.text, "an empty text or a width below 1 did not come back unchanged");
        fuzz::check(colors == input.colors, "an unwrapped text moved its colour runs");
        return 0;
    }
    checkWrapped(input, output, colors);
    return 0;
}
