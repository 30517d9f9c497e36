#pragma once

// Documents of coloured boxes loaded through g_html into a real window, for
// the display suites of the HTML layout: a test lists each box with the rect
// it works out by hand and its background colour, and the fixture checks
// the widgets' rects and reads the pixels back at every box's corners and
// one pixel inside and outside the middle of each edge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/bindings.h"
#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/texture_manager.h"
#include "html/app_html_layer.h"
#include "html/document/html_manager.h"
#include "html/dom/html_node.h"
#include "script/lua_test_support.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace testsupport {

struct Box
{
    std::string id;
    Rect rect;
    // Empty for a box without background: what lies under it shows.
    std::vector<int> colour;
};

inline const std::vector<int> kBlue{0, 0, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kYellow{255, 255, 0},
    kMagenta{255, 0, 255}, kCyan{0, 255, 255}, kWhite{255, 255, 255}, kMaroon{128, 0, 0}, kDarkGreen{0, 128, 0},
    kNavy{0, 0, 128}, kOlive{128, 128, 0};

class HtmlBoxesDisplay : public drawpooltest::DrawPoolManagerFixture, protected LuaCode
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        g_textures.init();
        m_engine.start();
        api::bindUIManager();
        api::bindUIWidget();
        api::bindHtmlManager();
        writeFileMakingParents(m_dir.path() / "ui" / "html.cvui", "UIHTML < UIWidget\n");
        g_ui.clearStyles();
        g_ui.init();
        ASSERT_TRUE(g_ui.importStyle("/ui/html"));
        g_appDocumentLayer.init();
    }

    void TearDown() override
    {
        g_appDocumentLayer.terminate();
        g_ui.terminate();
        g_dispatcher.poll();
        g_ui.clearStyles();
        m_engine.stop();
        g_dispatcher.poll();
        g_mainDispatcher.poll();
        g_textures.terminate();
        DrawPoolManagerFixture::TearDown();
    }

    uint32_t load(const std::string& html, const Size& window)
    {
        writeFileMakingParents(m_dir.path() / "modules" / "boxes" / "page.html", html);
        g_ui.resize(window);
        const uint32_t id = g_html.load("boxes", "page.html", nullptr);
        flush();
        return id;
    }

    static void flush()
    {
        for (int i = 0; i < 4; ++i)
            g_dispatcher.poll();
    }

    static UIWidgetPtr widget(uint32_t document, const std::string& id)
    {
        const HtmlNodePtr node = g_html.getRoot(document)->root->querySelector("#" + id);
        return node ? node->getWidget() : nullptr;
    }

    static DrawPool& foreground() { return *g_drawPool.get(DrawPoolType::Foreground); }

    static void draw(drawpooltest::Screen& screen)
    {
        g_ui.render(DrawPoolType::Foreground);
        screen.draw();
    }

    // The colour the boxes put at a point: the last box in the list (a child
    // after its parent) that holds it and has a background, else black.
    static drawpooltest::Rgb expectedAt(const std::vector<Box>& boxes, const Point& p)
    {
        drawpooltest::Rgb rgb{0, 0, 0};
        for (const Box& box : boxes) {
            if (!box.colour.empty() && box.rect.contains(p))
                rgb = {box.colour[0], box.colour[1], box.colour[2]};
        }
        return rgb;
    }

    void expectBoxes(uint32_t document, const std::vector<Box>& boxes, const drawpooltest::Screen& screen)
    {
        for (const Box& box : boxes) {
            const UIWidgetPtr w = widget(document, box.id);
            ASSERT_TRUE(w) << box.id;
            EXPECT_EQ(w->getRect(), box.rect) << box.id;
            if (box.colour.empty())
                continue;
            const Rect& r = box.rect;
            const int cx = r.left() + r.width() / 2, cy = r.top() + r.height() / 2;
            const Point probes[] = {{r.left(), r.top()},     {r.right(), r.top()}, {r.left(), r.bottom()},
                                    {r.right(), r.bottom()}, {r.left() + 1, cy},   {r.right() - 1, cy},
                                    {cx, r.top() + 1},       {cx, r.bottom() - 1}, {r.left() - 1, cy},
                                    {r.right() + 1, cy},     {cx, r.top() - 1},    {cx, r.bottom() + 1}};
            for (const Point& p : probes) {
                if (p.x < 0 || p.y < 0 || p.x >= screen.size().width() || p.y >= screen.size().height())
                    continue;
                EXPECT_TRUE(drawpooltest::near(screen.at(p.x, p.y), expectedAt(boxes, p)))
                    << box.id << " at " << p.x << "," << p.y;
            }
        }
    }

    LuaEngineSession m_engine;
};

} // namespace testsupport
