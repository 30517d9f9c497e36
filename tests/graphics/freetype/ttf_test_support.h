#pragma once

// What the TrueType tests share: Debian's DejaVu faces, FreeType called
// directly as the oracle of metrics and coverage, and a face copy with
// patched advances.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/test_support.h"

namespace ttftest {

inline const std::filesystem::path kDejaVuDir = "/usr/share/fonts/truetype/dejavu";
inline const std::filesystem::path kDejaVuSans = kDejaVuDir / "DejaVuSans.ttf";
inline const std::filesystem::path kDejaVuMono = kDejaVuDir / "DejaVuSansMono.ttf";

inline std::string fontBytes(const std::filesystem::path& path)
{
    std::string bytes = testsupport::readFile(path);
    if (bytes.empty())
        throw std::runtime_error("the font " + path.string() + " is missing (package fonts-dejavu-core)");
    return bytes;
}

// A face of FreeType's own at a pixel size: what the loader's results are
// compared with.
class OracleFace
{
public:
    OracleFace(std::string bytes, int pixelSize) : m_bytes(std::move(bytes))
    {
        if (FT_Init_FreeType(&m_library) != 0 ||
            FT_New_Memory_Face(m_library, reinterpret_cast<const FT_Byte*>(m_bytes.data()), FT_Long(m_bytes.size()), 0,
                               &m_face) != 0 ||
            FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(pixelSize)) != 0)
            throw std::runtime_error("FreeType cannot open the oracle face");
    }
    ~OracleFace()
    {
        if (m_face)
            FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    OracleFace(const OracleFace&) = delete;
    OracleFace& operator=(const OracleFace&) = delete;

    // The glyph of the code loaded (not rendered); null when it cannot be.
    FT_GlyphSlot load(int code) const
    {
        return FT_Load_Char(m_face, FT_ULong(code), FT_LOAD_DEFAULT) == 0 ? m_face->glyph : nullptr;
    }
    FT_GlyphSlot render(int code) const
    {
        FT_GlyphSlot slot = load(code);
        return slot && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 ? slot : nullptr;
    }
    int advance(int code) const
    {
        FT_GlyphSlot slot = load(code);
        return slot ? int((slot->advance.x + 32) >> 6) : 0;
    }
    unsigned glyphIndex(int code) const { return FT_Get_Char_Index(m_face, FT_ULong(code)); }
    FT_Face face() const { return m_face; }

private:
    std::string m_bytes;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

inline uint32_t bigEndian(const std::string& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | uint8_t(bytes.at(at + size_t(i)));
    return value;
}

// The offset of a table of the font file; throws when there is none.
inline size_t tableOffset(const std::string& bytes, const std::string& tag)
{
    const uint32_t tables = bigEndian(bytes, 4, 2);
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t record = 12 + size_t(i) * 16;
        if (bytes.substr(record, 4) == tag)
            return bigEndian(bytes, record + 8, 4);
    }
    throw std::runtime_error("the font has no table " + tag);
}

// A copy of the font whose glyph (by index) has no advance: its horizontal
// metric says 0.
inline std::string withoutAdvance(std::string bytes, unsigned glyphIndex)
{
    const size_t metrics = tableOffset(bytes, "hmtx");
    const uint32_t longMetrics = bigEndian(bytes, tableOffset(bytes, "hhea") + 34, 2);
    if (glyphIndex >= longMetrics)
        throw std::runtime_error("the glyph shares the last advance");
    bytes.at(metrics + size_t(glyphIndex) * 4) = 0;
    bytes.at(metrics + size_t(glyphIndex) * 4 + 1) = 0;
    return bytes;
}

} // namespace ttftest
