#pragma once

// A TrueType font written byte by byte, small enough to read: 1000 units to
// the em, ascender 800, descender -200, and four glyphs: .notdef and "A" (a
// box from 0 to 700), "T" (a box rising to riseTop, above the ascender when
// riseTop > 800) and the space (no outline, advance spaceAdvance). FreeType
// reads it like any other face; the tests use it where a real face cannot
// show an edge (a glyph above the ascender, a space without advance).

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tinyfont {

struct Options
{
    int riseTop = 700;
    int spaceAdvance = 300;
};

class Writer
{
public:
    void u16(uint32_t value)
    {
        m_bytes.push_back(char(value >> 8 & 0xFF));
        m_bytes.push_back(char(value & 0xFF));
    }
    void u32(uint32_t value)
    {
        u16(value >> 16);
        u16(value & 0xFFFF);
    }
    void zeros(size_t count) { m_bytes.append(count, '\0'); }
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

// A simple glyph: one rectangular contour, coordinates as 16-bit deltas.
inline std::string boxGlyph(int xMin, int yMin, int xMax, int yMax)
{
    Writer w;
    w.u16(1); // one contour
    w.u16(uint16_t(xMin));
    w.u16(uint16_t(yMin));
    w.u16(uint16_t(xMax));
    w.u16(uint16_t(yMax));
    w.u16(3); // last point of the contour
    w.u16(0); // no instructions
    for (int i = 0; i < 4; ++i)
        w.bytes().push_back(char(0x01)); // on curve, 16-bit x and y
    const int xs[] = {xMin, xMin, xMax, xMax};
    const int ys[] = {yMin, yMax, yMax, yMin};
    int last = 0;
    for (const int x : xs) {
        w.u16(uint16_t(x - last));
        last = x;
    }
    last = 0;
    for (const int y : ys) {
        w.u16(uint16_t(y - last));
        last = y;
    }
    if (w.bytes().size() % 2 != 0)
        w.bytes().push_back('\0');
    return w.bytes();
}

inline std::string headTable(int yMax)
{
    Writer w;
    w.u32(0x00010000);
    w.u32(0x00010000);
    w.u32(0);          // checksum adjustment
    w.u32(0x5F0F3CF5); // magic
    w.u16(0x000B);
    w.u16(1000); // units per em
    w.zeros(16); // created, modified
    w.u16(0);
    w.u16(0);
    w.u16(600);
    w.u16(uint16_t(yMax));
    w.u16(0);
    w.u16(8);
    w.u16(2);
    w.u16(0); // short offsets in loca
    w.u16(0);
    return w.bytes();
}

inline std::string hheaTable(int glyphs)
{
    Writer w;
    w.u32(0x00010000);
    w.u16(800);
    w.u16(uint16_t(-200));
    w.u16(0);
    w.u16(600);
    w.u16(0);
    w.u16(0);
    w.u16(600);
    w.u16(1);
    w.u16(0);
    w.u16(0);
    w.zeros(8);
    w.u16(0);
    w.u16(uint16_t(glyphs));
    return w.bytes();
}

inline std::string maxpTable(int glyphs)
{
    Writer w;
    w.u32(0x00010000);
    w.u16(uint16_t(glyphs));
    w.u16(4); // points
    w.u16(1); // contours
    w.u16(0);
    w.u16(0);
    w.u16(2); // zones
    w.zeros(16);
    return w.bytes();
}

// Format 4: one segment per mapped character, then the closing one.
inline std::string cmapTable(const std::vector<std::pair<int, int>>& map)
{
    Writer sub;
    const int segments = int(map.size()) + 1;
    sub.u16(4);
    sub.u16(uint16_t(16 + segments * 8));
    sub.u16(0);
    sub.u16(uint16_t(segments * 2));
    int power = 1;
    int log = 0;
    while (power * 2 <= segments) {
        power *= 2;
        ++log;
    }
    sub.u16(uint16_t(power * 2));
    sub.u16(uint16_t(log));
    sub.u16(uint16_t(segments * 2 - power * 2));
    for (const auto& [code, glyph] : map)
        sub.u16(uint16_t(code));
    sub.u16(0xFFFF);
    sub.u16(0);
    for (const auto& [code, glyph] : map)
        sub.u16(uint16_t(code));
    sub.u16(0xFFFF);
    for (const auto& [code, glyph] : map)
        sub.u16(uint16_t(glyph - code));
    sub.u16(1);
    sub.zeros(size_t(segments) * 2); // no range offsets
    Writer w;
    w.u16(0);
    w.u16(1);
    w.u16(3); // Windows
    w.u16(1); // Unicode BMP
    w.u32(12);
    return w.bytes() + sub.bytes();
}

inline uint32_t checksum(const std::string& table)
{
    std::string padded = table;
    padded.append((4 - padded.size() % 4) % 4, '\0');
    uint32_t sum = 0;
    for (size_t i = 0; i < padded.size(); i += 4)
        sum += uint32_t(uint8_t(padded[i])) << 24 | uint32_t(uint8_t(padded[i + 1])) << 16 |
               uint32_t(uint8_t(padded[i + 2])) << 8 | uint32_t(uint8_t(padded[i + 3]));
    return sum;
}

// The tables, sorted by tag, behind the table directory.
inline std::string assemble(const std::vector<std::pair<std::string, std::string>>& tables)
{
    Writer w;
    w.u32(0x00010000);
    w.u16(uint16_t(tables.size()));
    w.u16(128);
    w.u16(3);
    w.u16(uint16_t(tables.size() * 16 - 128));
    uint32_t offset = uint32_t(12 + tables.size() * 16);
    std::string body;
    for (const auto& [tag, table] : tables) {
        w.bytes() += tag;
        w.u32(checksum(table));
        w.u32(offset + uint32_t(body.size()));
        w.u32(uint32_t(table.size()));
        body += table;
        body.append((4 - body.size() % 4) % 4, '\0');
    }
    return w.bytes() + body;
}

inline std::string font(const Options& options = {})
{
    const std::vector<std::string> glyphs = {boxGlyph(100, 0, 500, 700), boxGlyph(100, 0, 500, 700),
                                             boxGlyph(100, 0, 500, options.riseTop), std::string()};
    Writer loca;
    Writer hmtx;
    std::string glyf;
    const int advances[] = {600, 600, 600, options.spaceAdvance};
    for (size_t i = 0; i < glyphs.size(); ++i) {
        loca.u16(uint16_t(glyf.size() / 2));
        glyf += glyphs[i];
        hmtx.u16(uint16_t(advances[i]));
        hmtx.u16(glyphs[i].empty() ? 0 : 100);
    }
    loca.u16(uint16_t(glyf.size() / 2));
    const int count = int(glyphs.size());
    Writer name;
    name.u16(0);
    name.u16(0);
    name.u16(6);
    Writer post;
    post.u32(0x00030000);
    post.zeros(28);
    return assemble({{"cmap", cmapTable({{' ', 3}, {'A', 1}, {'T', 2}})},
                     {"glyf", glyf},
                     {"head", headTable(std::max(700, options.riseTop))},
                     {"hhea", hheaTable(count)},
                     {"hmtx", hmtx.bytes()},
                     {"loca", loca.bytes()},
                     {"maxp", maxpTable(count)},
                     {"name", name.bytes()},
                     {"post", post.bytes()}});
}

} // namespace tinyfont
