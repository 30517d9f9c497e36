#pragma once

// The bundled bitmap font, read through the virtual file system as the
// client reads it, with the widths its description file and glyph picture
// give a line of text.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <physfs.h>

#include "core/resources/resource_manager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/text/font_manager.h"
#include "graphics/texture_manager.h"

namespace testsupport {

class BundledFontTest : public testing::Test
{
protected:
    static constexpr const char* kFont = "sans-11px-smooth";

    void SetUp() override
    {
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(CORVANTH_SOURCE_DIR "/data"));
        g_graphics.setMaxTextureSize(kTextureSizeLimit);
        g_fonts.init();
        ASSERT_TRUE(g_fonts.importFont(std::string("/fonts/") + kFont));
        readDescription();
    }

    void TearDown() override
    {
        g_fonts.terminate();
        g_textures.clearCache();
        g_graphics.setMaxTextureSize(-1);
        g_resources.terminate();
    }

    // The width the description file and the glyph picture give a line:
    // each glyph's cell up to its right-most opaque column (the space its
    // "space-width"), with "spacing" between glyphs.
    int lineWidth(const std::string& line) const
    {
        int width = 0;
        for (const char c : line)
            width += c == ' ' ? m_spaceWidth : inkWidth(uint8_t(c));
        return width + m_spacing * int(line.size() - 1);
    }

    int m_height = 0;

private:
    static constexpr int kTextureSizeLimit = 16384;
    static constexpr int kFirstGlyph = 32;

    void readDescription()
    {
        std::ifstream in(std::string(CORVANTH_SOURCE_DIR "/data/fonts/") + kFont + ".cvfont");
        std::string key;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            words >> key;
            if (key == "height:")
                words >> m_height;
            else if (key == "glyph-size:")
                words >> m_cellWidth >> m_cellHeight;
            else if (key == "space-width:")
                words >> m_spaceWidth;
            else if (key == "spacing:")
                words >> m_spacing;
        }
        m_picture = Image::load(std::string("/fonts/") + kFont + ".png");
        ASSERT_TRUE(m_picture);
    }

    int inkWidth(uint8_t glyph) const
    {
        const int columns = m_picture->getWidth() / m_cellWidth;
        const int cell = glyph - kFirstGlyph;
        const int x0 = cell % columns * m_cellWidth, y0 = cell / columns * m_cellHeight;
        for (int x = x0 + m_cellWidth - 1; x >= x0; --x) {
            for (int y = y0; y < y0 + m_height; ++y) {
                if (m_picture->getPixelData()[(size_t(y) * size_t(m_picture->getWidth()) + size_t(x)) * 4 + 3])
                    return x - x0 + 1;
            }
        }
        return m_cellWidth;
    }

    ImagePtr m_picture;
    int m_cellWidth = 0, m_cellHeight = 0, m_spaceWidth = 0, m_spacing = 0;
};

} // namespace testsupport
