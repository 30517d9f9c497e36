// Wrapping: line feeds (and hyphens) inserted into a copy of a text so that
// its lines fit a pixel width, measured with the font's glyph tables. Glyphs
// stay one per byte; only the break rules look at UTF-8 sequences.

#include <algorithm>
#include <cstdint>

#include "graphics/text/bitmap_font.h"

namespace {

constexpr uint32_t kNoBreakSpace = 0x00A0;
constexpr uint32_t kSoftHyphen = 0x00AD;
constexpr uint32_t kZeroWidthSpace = 0x200B;
constexpr uint32_t kWordJoiner = 0x2060;

constexpr int kWordBreakAll = 1;
constexpr int kOverflowWrapBreakWord = 1;
constexpr int kOverflowWrapAnywhere = 2;
constexpr int kHyphensManual = 1;
constexpr int kHyphensAuto = 2;

enum class UnitKind {
    LineFeed,
    Ordinary,
    Space,
    Hyphen,
    NoBreak,
    SoftHyphen,
    ZeroWidthSpace,
};

// One piece of the text the break rules treat as a whole: a byte, or a
// complete UTF-8 sequence.
struct TextUnit
{
    UnitKind kind = UnitKind::Ordinary;
    size_t length = 1;
    uint32_t codePoint = 0;
};

bool isContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the complete UTF-8 sequence that starts at pos, or 0 when the
// byte there does not start one (a lead byte without all its continuation
// bytes counts as a single byte).
size_t sequenceLength(std::string_view text, size_t pos)
{
    const auto lead = uint8_t(text[pos]);
    size_t length = 0;
    if (lead >= 0xC0 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF7)
        length = 4;
    if (length == 0 || text.size() - pos < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!isContinuation(uint8_t(text[pos + i])))
            return 0;
    }
    return length;
}

uint32_t decodeSequence(std::string_view bytes)
{
    static constexpr uint8_t kLeadPayload[] = {0, 0, 0x1F, 0x0F, 0x07};
    uint32_t codePoint = uint8_t(bytes[0]) & kLeadPayload[bytes.size()];
    for (size_t i = 1; i < bytes.size(); ++i)
        codePoint = (codePoint << 6) | (uint8_t(bytes[i]) & 0x3F);
    return codePoint;
}

UnitKind sequenceKind(uint32_t codePoint, const WrapOptions& options)
{
    if ((codePoint == kNoBreakSpace && options.keepNoBreakSpace) ||
        (codePoint == kWordJoiner && options.keepWordJoiner))
        return UnitKind::NoBreak;
    if (codePoint == kSoftHyphen && options.breakAtSoftHyphen)
        return UnitKind::SoftHyphen;
    if (codePoint == kZeroWidthSpace && options.breakAtZeroWidthSpace)
        return UnitKind::ZeroWidthSpace;
    return UnitKind::Ordinary;
}

// Single bytes from 0x80 up are read as Latin-1, where 0xA0 is the no-break
// space and 0xAD the soft hyphen.
UnitKind byteKind(uint8_t byte, const WrapOptions& options)
{
    if (byte == kNoBreakSpace && options.keepNoBreakSpace)
        return UnitKind::NoBreak;
    if (byte == kSoftHyphen && options.breakAtSoftHyphen)
        return UnitKind::SoftHyphen;
    if (byte >= 0x80)
        return UnitKind::Ordinary;
    if (byte == ' ' || byte == '\t')
        return UnitKind::Space;
    return byte == '-' ? UnitKind::Hyphen : UnitKind::Ordinary;
}

TextUnit readUnit(std::string_view text, size_t pos, const WrapOptions& options)
{
    const auto byte = uint8_t(text[pos]);
    if (byte == '\n')
        return {UnitKind::LineFeed, 1, byte};
    if (const size_t length = sequenceLength(text, pos); length > 0) {
        const uint32_t codePoint = decodeSequence(text.substr(pos, length));
        return {sequenceKind(codePoint, options), length, codePoint};
    }
    return {byteKind(byte, options), 1, byte};
}

bool isCjk(uint32_t codePoint)
{
    return (codePoint >= 0x4E00 && codePoint <= 0x9FFF) || (codePoint >= 0x3400 && codePoint <= 0x4DBF) ||
           (codePoint >= 0x3040 && codePoint <= 0x30FF) || (codePoint >= 0xAC00 && codePoint <= 0xD7AF);
}

// Bytes removed at pos: later run indices move back by their count, and a run
// that started inside the removed bytes now starts where they were.
void dropFromColors(TextColors* colors, int pos, int count)
{
    if (!colors)
        return;
    for (auto& run : *colors) {
        if (run.first > pos)
            run.first = std::max(pos, run.first - count);
    }
}

// The state of one wrapping pass. Colour-run indices always refer to the text
// as it stands: the output so far followed by the input not yet read.
class TextWrapper
{
public:
    TextWrapper(const BitmapFont& font, int maxWidth, const WrapOptions& options, TextColors* colors) :
        m_font(font), m_maxWidth(maxWidth), m_options(options), m_colors(colors)
    {
    }

    std::string wrap(std::string_view text)
    {
        m_output.reserve(text.size() + text.size() / 8);
        for (size_t pos = 0; pos < text.size();) {
            const TextUnit unit = readUnit(text, pos, m_options);
            add(unit, text.substr(pos, unit.length));
            pos += unit.length;
        }
        return std::move(m_output);
    }

private:
    void add(const TextUnit& unit, std::string_view bytes)
    {
        switch (unit.kind) {
            case UnitKind::LineFeed:
                m_output.push_back('\n');
                startLine();
                break;
            case UnitKind::Ordinary:
                addOrdinary(bytes, unit.codePoint);
                break;
            case UnitKind::Space:
                addBreakAfter(' ');
                break;
            case UnitKind::Hyphen:
                addBreakAfter('-');
                break;
            case UnitKind::NoBreak:
                addNoBreak(bytes);
                break;
            case UnitKind::SoftHyphen:
            case UnitKind::ZeroWidthSpace:
                addDroppedOpportunity(bytes.size(), unit.kind == UnitKind::SoftHyphen);
                break;
        }
    }

    void addOrdinary(std::string_view bytes, uint32_t codePoint)
    {
        const int64_t width = unitWidth(bytes);
        if (overflows(width))
            forceBreak(codePoint);
        append(bytes, width);
    }

    // A space (a tab too) or a hyphen: it stays at the end of its line, and the
    // line may break after it.
    void addBreakAfter(char byte)
    {
        const int64_t width = byteWidth(uint8_t(byte));
        if (overflows(width))
            breakLine(false);
        append(std::string_view(&byte, 1), width);
        recordOpportunity(false);
    }

    void addNoBreak(std::string_view bytes)
    {
        const int64_t width = unitWidth(bytes);
        if (overflows(width))
            breakLine(true);
        append(bytes, width);
    }

    // Soft hyphens and zero-width spaces leave the text; where they stood the
    // line may break. One at the very start of a line would break before
    // nothing, leaving an empty line (or a lone hyphen): it offers no break.
    void addDroppedOpportunity(size_t length, bool softHyphen)
    {
        dropFromColors(m_colors, int(m_output.size()), int(length));
        if (lineIsEmpty())
            return;
        recordOpportunity(softHyphen && (m_options.hyphens == kHyphensManual || m_options.hyphens == kHyphensAuto));
    }

    // The break before a unit that does not fit and is not a space, a hyphen
    // or a no-break unit. Letters of a word rather break at an opportunity;
    // where break-all or anywhere applies, or for CJK characters, a cut right
    // here comes first.
    void forceBreak(uint32_t codePoint)
    {
        const bool hasOpportunity = m_breakPos >= 0;
        const bool letterLike = m_options.overflowWrap != kOverflowWrapAnywhere &&
                                m_options.wordBreak != kWordBreakAll &&
                                (m_options.treatCjkAsLetters || !isCjk(codePoint));
        if (!letterLike)
            breakLine(!hasOpportunity);
        else if (hasOpportunity)
            breakLine(false);
        else if (m_options.overflowWrap == kOverflowWrapBreakWord)
            breakLine(true);
        else
            newLine();
    }

    void breakLine(bool hyphenAllowed)
    {
        if (m_breakPos < 0) {
            if (hyphenAllowed && m_options.hyphens == kHyphensAuto)
                insert(m_output.size(), '-');
            newLine();
            return;
        }
        size_t pos = size_t(m_breakPos);
        if (m_hyphenAtBreak)
            insert(pos++, '-');
        insert(pos, '\n');
        // What followed the opportunity goes down to the new line.
        const int64_t carried = std::max<int64_t>(0, m_lineWidth - m_breakWidth);
        startLine();
        m_lineStart = pos + 1;
        m_lineWidth = carried;
    }

    void newLine()
    {
        insert(m_output.size(), '\n');
        startLine();
    }

    void startLine()
    {
        m_lineStart = m_output.size();
        m_lineWidth = 0;
        m_breakPos = -1;
        m_breakWidth = 0;
        m_hyphenAtBreak = false;
    }

    void recordOpportunity(bool hyphenAtBreak)
    {
        m_breakPos = int64_t(m_output.size());
        m_breakWidth = m_lineWidth;
        m_hyphenAtBreak = hyphenAtBreak;
    }

    void append(std::string_view bytes, int64_t width)
    {
        m_output.append(bytes);
        m_lineWidth += width;
    }

    void insert(size_t pos, char byte)
    {
        m_output.insert(m_output.begin() + std::ptrdiff_t(pos), byte);
        BitmapFont::updateColors(m_colors, int(pos), 1);
    }

    bool lineIsEmpty() const { return m_output.size() == m_lineStart; }

    // A line that holds nothing yet is never broken: a unit wider than the
    // whole width stays alone on its line instead of leaving an empty line
    // (or a lone hyphen) above it.
    bool overflows(int64_t width) const { return !lineIsEmpty() && m_lineWidth + width > m_maxWidth; }

    // A byte's glyph: its advance, or its drawn width where it has no advance
    // (a width below zero marks a missing glyph and counts as none), and the
    // spacing that follows every glyph.
    int64_t byteWidth(uint8_t byte) const
    {
        const int advance = m_font.getGlyphsAdvance()[byte];
        const int width = advance > 0 ? advance : std::max(0, m_font.getGlyphsSize()[byte].width());
        return int64_t(width) + m_font.getGlyphSpacing().width();
    }

    // A UTF-8 sequence is as wide as the text box that calculateGlyphsPositions
    // gives its bytes with AlignTopLeft, worked out here from the same tables:
    // the advances, with the spacing between glyphs but none after the last,
    // the box being as wide as its widest point.
    int64_t unitWidth(std::string_view bytes) const
    {
        if (bytes.size() == 1)
            return byteWidth(uint8_t(bytes[0]));
        int64_t width = 0;
        int64_t widest = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            width += m_font.getGlyphsAdvance()[uint8_t(bytes[i])];
            if (i + 1 < bytes.size())
                width += m_font.getGlyphSpacing().width();
            widest = std::max(widest, width);
        }
        return widest;
    }

    const BitmapFont& m_font;
    const int64_t m_maxWidth;
    const WrapOptions& m_options;
    TextColors* m_colors;
    std::string m_output;
    size_t m_lineStart = 0;
    int64_t m_lineWidth = 0;
    // Output position of the last break opportunity of the line, -1 for none.
    int64_t m_breakPos = -1;
    int64_t m_breakWidth = 0;
    bool m_hyphenAtBreak = false;
};

} // namespace

std::string BitmapFont::wrapText(std::string_view text, int maxWidth, const WrapOptions& options,
                                 TextColors* colors) const
{
    if (text.empty())
        return {};
    if (maxWidth < 1)
        return std::string(text);
    return TextWrapper(*this, maxWidth, options, colors).wrap(text);
}

void BitmapFont::updateColors(TextColors* colors, int pos, int count)
{
    if (!colors)
        return;
    for (auto& run : *colors) {
        if (run.first > pos)
            run.first += count;
    }
}
