#pragma once

// What the image and icon tests share: the draw pools and a real Lua engine
// with the UIWidget class, PNG files written by the test into the mounted
// directory, and the foreground pool's queued pieces read back as text. The
// foreground pool has a frame buffer of its own, so these tests need the
// display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/crypto/crypt.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "graphics/animated_texture.h"
#include "graphics/apng_test_writer.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/image_test_support.h"
#include "graphics/texture_manager.h"
#include "ui/problem_log.h"
#include "ui/widget_lua_test.h"

namespace imagewidgettest {

using drawpooltest::near;
using drawpooltest::patternPixel;
using pooltest::corners;
using testsupport::evalString;

inline std::string text(const Rect& r)
{
    return fmt::format("{},{},{},{}", r.left(), r.top(), r.right(), r.bottom());
}

// The rectangles of a geometry, six vertices each, from the corner (x1, y1)
// to (x2 + 1, y2 + 1), as inclusive rects.
inline std::vector<std::string> rectsOf(const VertexArray& vertices)
{
    std::vector<std::string> rects;
    const float* v = vertices.vertices();
    for (size_t first = 0; first + 12 <= vertices.getFloatCount(); first += 12) {
        float minX = v[first], minY = v[first + 1], maxX = minX, maxY = minY;
        for (size_t i = first; i < first + 12; i += 2) {
            minX = std::min(minX, v[i]);
            maxX = std::max(maxX, v[i]);
            minY = std::min(minY, v[i + 1]);
            maxY = std::max(maxY, v[i + 1]);
        }
        rects.push_back(text(corners(int(minX), int(minY), int(maxX) - 1, int(maxY) - 1)));
    }
    return rects;
}

// What one build of the foreground pool queued: each rect as
// "<screen rect> <texture rect>", and the state of the first object.
struct Queued
{
    std::vector<std::string> pieces;
    DrawPool::PoolState state;
    int order = -1;
    size_t objects = 0;
};

// The style node of the keys, read as if from the file /styles/test.cvui.
inline CVMLNodePtr styleOf(const std::string& keys)
{
    std::string body = "style\n";
    for (const std::string& line : stdext::split(keys, "\n"))
        body += "  " + line + "\n";
    const auto document = CVMLDocument::parseText(body, "/styles/test.cvui");
    EXPECT_TRUE(document);
    return document ? document->children().front() : CVMLNode::create("style");
}

using testsupport::ProblemLog;

// Pixels of the 16 x 16 colour pattern, every pixel telling where it came from.
inline std::vector<uint8_t> patternPixels(int width, int height)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto rgb = patternPixel(x, y);
            pixels.insert(pixels.end(), {uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]), 255});
        }
    }
    return pixels;
}

class WidgetImageDisplayTest : public drawpooltest::DrawPoolManagerFixture, protected testsupport::LuaCode
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        g_textures.init();
        m_engine.start();
        api::bindUIWidget();
        g_lua.bindGlobalFunction("poll", [] { g_dispatcher.poll(); });
        run(testsupport::kWidgetLua);
        writePng("img/start.png", 4, 4);
        writePng("img/wide.png", 200, 100);
        writePng("img/tall.png", 100, 200);
        writePng("img/ten.png", 10, 10);
        writePng("img/icon.png", 16, 16);
        writePng("img/32x16.png", 32, 16);
        writePng("styles/a.png", 6, 5);
        writePng("styles/icon.png", 7, 3);
    }

    void TearDown() override
    {
        g_dispatcher.poll();
        m_engine.stop();
        g_dispatcher.poll();
        g_mainDispatcher.poll();
        g_textures.terminate();
        DrawPoolManagerFixture::TearDown();
    }

    void writePng(const std::string& name, int width, int height)
    {
        testsupport::writeFileMakingParents(m_dir.path() / name,
                                            imagetest::encodeRgba(width, height, patternPixels(width, height)));
    }

    static std::string pngBase64(int width, int height)
    {
        return g_crypt.base64Encode(imagetest::encodeRgba(width, height, patternPixels(width, height)));
    }

    static UIWidgetPtr widget(const std::string& global) { return eval<UIWidgetPtr>(global); }

    static DrawPool& foreground() { return *g_drawPool.get(DrawPoolType::Foreground); }

    // Builds the foreground pool from the widget's own drawing; the frame is shown over screenRect.
    Queued build(const UIWidgetPtr& widget, const Rect& screenRect = corners(0, 0, 199, 199))
    {
        Queued queued;
        const auto walk = [&] { widget->draw(widget->getRect(), DrawPoolType::Foreground); };
        const auto read = [&] {
            for (int order = 0; order < 5; ++order) {
                for (const auto& object : foreground().getObjects(DrawOrder(order))) {
                    if (!object.coords)
                        continue;
                    if (queued.objects++ == 0) {
                        queued.state = object.state;
                        queued.order = order;
                    }
                    const auto screen = rectsOf(object.coords->getVertexArray());
                    const auto source = rectsOf(object.coords->getTextureCoordArray());
                    for (size_t i = 0; i < screen.size(); ++i)
                        queued.pieces.push_back(screen[i] + " " + (i < source.size() ? source[i] : "-"));
                }
            }
        };
        g_drawPool.preDraw(DrawPoolType::Foreground, walk, read, screenRect, Rect(), Color::alpha);
        return queued;
    }

    // Draws a widget of another texture first, so that the atlas places the
    // texture under test away from its origin.
    void occupyAtlasOrigin(drawpooltest::Screen& screen, const Rect& screenRect)
    {
        const auto other = std::make_shared<UIWidget>();
        other->setRect(corners(0, 0, 15, 15));
        other->setImageSource("/img/icon.png");
        build(other, screenRect);
        screen.draw();
    }

    testsupport::LuaEngineSession m_engine;
};

} // namespace imagewidgettest
