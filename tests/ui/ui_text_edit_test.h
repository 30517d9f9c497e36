#pragma once

// What the text edit tests share: a real Lua engine with UIWidget and
// UITextEdit registered, the glyph-grid font as every widget's font (glyph
// widths of 2 to 6 pixels, one pixel of spacing, glyph height 8) and a
// text edit held by the Lua global te.

#include <string>

#include "core/resources/resource_manager.h"
#include "core/test_support.h"
#include "graphics/graphics.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/glyph_grid_font.h"
#include "graphics/texture_manager.h"
#include "ui/ui_text_edit.h"
#include "ui/widget_lua_test.h"

namespace testsupport {

class TextEditTest : public WidgetLuaTest
{
protected:
    // Fonts take their texture size from the device limit; no device runs here.
    static constexpr int kTextureSizeLimit = 16384;

    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        api::bindUITextEdit();
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string()));
        g_graphics.setMaxTextureSize(kTextureSizeLimit);
        g_fonts.init();
        ASSERT_TRUE(g_fonts.importFont(fonttest::writeGridFont(m_dir.path())));
        m_font = g_fonts.getFont("grid");
        g_fonts.setDefaultWidgetFont(m_font);
        run("te = UITextEdit.create() te:setId('te')");
    }

    void TearDown() override
    {
        run("te = nil");
        m_font.reset();
        g_fonts.terminate();
        g_textures.clearCache();
        g_graphics.setMaxTextureSize(-1);
        g_resources.terminate();
        WidgetLuaTest::TearDown();
    }

    static std::shared_ptr<UITextEdit> edit() { return eval<std::shared_ptr<UITextEdit>>("te"); }

    // The x where the cursor stands after the last byte of a one-line text,
    // relative to the text's left edge.
    int endX(const std::string& text) const
    {
        std::vector<Point> positions;
        m_font->calculateGlyphsPositions(text, Fw::AlignTopLeft, positions);
        return positions.back().x + m_font->getGlyphsSize()[uint8_t(text.back())].width();
    }

    BitmapFontPtr m_font;
    TempDir m_dir{"corvanth-text-edit"};
};

} // namespace testsupport
