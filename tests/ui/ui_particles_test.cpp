// The particle widget: where it anchors its effects and how its padding
// rectangle cuts them, read back from the screen under the display; which
// effects it holds through styles, setEffect and clearEffects; and the same
// from Lua through UIParticles and g_particles.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/bindings.h"
#include "core/resources/resource_manager.h"
#include "core/test_support.h"
#include "graphics/animated_texture.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/image_test_support.h"
#include "graphics/painter.h"
#include "graphics/particles/particle_manager.h"
#include "graphics/particles/particle_test_support.h"
#include "ui/ui_manager.h"
#include "ui/ui_particles.h"
#include "widget_lua_test.h"

namespace {

using drawpooltest::near;
using drawpooltest::rgbOf;
using particletest::oneEmitterEffect;
using particletest::stillParticle;
using pooltest::corners;
using testsupport::evalBool;
using testsupport::evalString;

const Size kScreen(128, 64);
const drawpooltest::Rgb kBlack{0, 0, 0};

// One still particle of the keys' size (one red pixel by default) right on
// the anchor, made at the first step: a single burst of one.
std::string dotEffect(const std::string& particleKeys = "")
{
    // Keys passed in go to the particle type and must bring their own two-space indent and line
    // end. The emitter part is the same for all callers.
    return stillParticle("dot", particleKeys) +
           oneEmitterEffect("dot", "dot", "      duration: 1\n      burst-rate: 0\n      burst-count: 1\n");
}

// Draws widgets through the draw pools and reads the pixels back. The screen, the interface and
// the particles are set up on top of the draw pool fixture, and TearDown gives them up before the
// base fixture ends.
class ParticlesDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        g_ui.init();
        // The root covers the framebuffer exactly, so widget coordinates in the tests are also the
        // pixel coordinates read from the screen.
        g_ui.getRootWidget()->setRect(Rect(Point(0, 0), kScreen));
    }

    void TearDown() override
    {
        // The widgets go before the particle manager whose effects they show, and the screen goes
        // while the base fixture is still up.
        g_ui.terminate();
        g_particles.terminate();
        m_screen.reset();
        DrawPoolManagerFixture::TearDown();
    }

    // The import takes the path without its extension. A failed ASSERT_TRUE returns from this
    // helper only; the calling test is marked as failed but runs on.
    void importEffect(const std::string& text)
    {
        testsupport::writeFileMakingParents(m_dir.path() / "particles" / "dot.cvps", text);
        ASSERT_TRUE(g_particles.importParticle("/particles/dot"));
    }

    // A particles widget in the root, styled by the keys.
    std::shared_ptr<UIParticles> makeParticles(const Rect& rect, const std::string& styleKeys)
    {
        auto widget = std::make_shared<UIParticles>();
        g_ui.getRootWidget()->addChild(widget);
        widget->setRect(rect);
        // The keys become children of a UIParticles node, so each needs a two-space indent and a
        // line end. An effect key creates its effect here, and applying the same style again would
        // add another.
        widget->applyStyle(CVMLDocument::parseText("UIParticles\n" + styleKeys, "test")->at("UIParticles"));
        return widget;
    }

    // The particles advance one step, and the interface is drawn and read back.
    void drawAfterOneStep()
    {
        // The step must come before the render: the burst is emitted when the manager is polled,
        // so without it there would be no particle to draw.
        m_clock.advance(20);
        g_particles.poll();
        g_ui.render(DrawPoolType::Foreground);
        m_screen->draw();
    }

    // A pointer, so that the screen can be made after the base SetUp and released before the base
    // TearDown.
    std::unique_ptr<drawpooltest::Screen> m_screen;
    gltest::ManualClock m_clock;
};

// The widget is 100 by 50 pixels, from (0, 0) to (99, 49). Without a reference point the anchor is
// the integer centre, (49, 24); with one it is the fraction times the size, so 0.5 0.5 gives (50,
// 25) and 0.25 0.5 gives (25, 25).
TEST_F(ParticlesDisplayTest, EffectsAnchorAtTheCentreOrAtTheReferencePoint)
{
    struct Case
    {
        const char* name;
        std::string keys;
        Point lit;
        // A pixel that another case lights, so an anchor computed by the wrong rule fails both
        // checks.
        Point dark;
    };
    const std::vector<Case> cases = {
        {"the centre in integers", "", {49, 24}, {50, 25}},
        {"half of the size", "  reference-pos: 0.5 0.5\n", {50, 25}, {49, 24}},
        {"fractions of the width and height", "  reference-pos: 0.25 0.5\n", {25, 25}, {49, 24}},
    };
    importEffect(dotEffect());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto widget = makeParticles(corners(0, 0, 99, 49), c.keys + "  effect: dot\n");
        drawAfterOneStep();
        EXPECT_TRUE(near(m_screen->at(c.lit.x, c.lit.y), rgbOf(Color::red)));
        EXPECT_TRUE(near(m_screen->at(c.dark.x, c.dark.y), kBlack));
        // The next case needs a black screen at its dark pixel: (49, 24) is lit in the first case
        // and must be dark in the second.
        widget->destroy();
    }

    // The centre is a whole pixel: (0 + 99) / 2 truncated.
    EXPECT_EQ(makeParticles(corners(0, 0, 99, 49), "")->getAnchor(), PointF(49.0f, 24.0f));
    // One negative fraction is a fraction all the same: one width to the left.
    const auto left = makeParticles(corners(0, 0, 99, 49), "  reference-pos: -1 0.5\n");
    // The fractions times the size: -1 * 100 is -100 and 0.5 * 50 is 25. Only the second value
    // being positive must not make the widget fall back to its centre.
    EXPECT_EQ(left->getAnchor(), PointF(-100.0f, 25.0f));
}

TEST_F(ParticlesDisplayTest, ThePaddingRectangleCutsTheEffects)
{
    // A 30-pixel square around the anchor of a 20-pixel widget with padding 2.
    importEffect(dotEffect("  size: 30 30\n"));
    // Padding 2 shrinks (40, 20)-(59, 39) to (42, 22)-(57, 37), whose corner pixels must be red.
    // The particle reaches about 15 pixels from the anchor (49, 29) each way, so without the cut
    // it would cover the whole widget and spill over its edges.
    const auto widget = makeParticles(corners(40, 20, 59, 39), "  padding: 2\n  effect: dot\n");
    // A sibling added later and far outside the padding rectangle: if the clip stayed set after
    // the particles, its green would be missing.
    const auto after = makeParticles(corners(100, 0, 109, 9), "  background-color: green\n");
    drawAfterOneStep();
    EXPECT_TRUE(near(m_screen->at(42, 22), rgbOf(Color::red)));
    EXPECT_TRUE(near(m_screen->at(57, 37), rgbOf(Color::red)));
    // One pixel beyond each side of the padding rectangle, still inside the widget, and then (36,
    // 30), which lies outside the widget but within the particle's reach.
    for (const Point& outside : {Point(41, 30), Point(58, 30), Point(50, 21), Point(50, 38), Point(36, 30)})
        EXPECT_TRUE(near(m_screen->at(outside.x, outside.y), kBlack)) << outside.x << "," << outside.y;
    EXPECT_TRUE(near(m_screen->at(105, 5), rgbOf(Color::green))) << "the clip is given back";
}

// drawSelf is told which pane is being drawn, and the widget answers to the interface pane only.
// The white background makes sure that there is something to queue besides the particle.
TEST_F(ParticlesDisplayTest, OnlyTheInterfacePoolGetsAnything)
{
    importEffect(dotEffect());
    const auto widget = makeParticles(corners(0, 0, 99, 49), "  background-color: white\n  effect: dot\n");
    m_clock.advance(20);
    g_particles.poll();
    // The Foreground pool is the target in both calls and only the pane passed to drawSelf
    // differs, so a count of 0 comes from the widget's own decision. Objects are counted in
    // preDraw's second callback, over the draw orders 0 to 4.
    const auto queuedFor = [&](DrawPoolType pane) {
        size_t queued = 0;
        DrawPool& pool = *g_drawPool.get(DrawPoolType::Foreground);
        g_drawPool.preDraw(
            DrawPoolType::Foreground, [&] { widget->drawSelf(pane); },
            [&] {
                for (int order = 0; order < 5; ++order)
                    queued += pool.getObjects(DrawOrder(order)).size();
            },
            Rect(Point(0, 0), kScreen), Rect(), Color::alpha);
        return queued;
    };
    EXPECT_EQ(queuedFor(DrawPoolType::Map), 0u) << "not even the background";
    EXPECT_GT(queuedFor(DrawPoolType::Foreground), 0u);
}

TEST_F(ParticlesDisplayTest, ATexturedParticleSetsItsBlendModeForItsOwnRectOnly)
{
    testsupport::writeFileMakingParents(m_dir.path() / "particles" / "spot.png",
                                        imagetest::encodeRgba(4, 4, imagetest::filled(4, 4, {255, 255, 255, 255})));
    importEffect(dotEffect("  size: 4 4\n  texture: /particles/spot.png\n  composition-mode: addition\n"));
    // Smoothing and mipmaps are only recorded at import: the GL object comes
    // with the first draw, on the main thread.
    const TexturePtr spot = g_particles.getParticleType("dot")->texture;
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->getId(), 0u);
    EXPECT_TRUE(spot->isSmooth());
    EXPECT_TRUE(spot->hasMipmaps());
    const auto widget = makeParticles(corners(0, 0, 99, 49), "  effect: dot\n");
    makeParticles(corners(100, 0, 109, 9), "  background-color: green\n");
    m_clock.advance(20);
    g_particles.poll();
    // One entry for each queued object, in drawing order: the particle with Addition, then the
    // green widget, which must be back at Normal. A mode that leaked out of the particle would
    // show in the second entry.
    std::vector<CompositionMode> modes;
    DrawPool& pool = *g_drawPool.get(DrawPoolType::Foreground);
    g_drawPool.preDraw(
        DrawPoolType::Foreground,
        [&] { g_ui.getRootWidget()->draw(Rect(Point(0, 0), kScreen), DrawPoolType::Foreground); },
        [&] {
            for (const auto& object : pool.getObjects(DrawOrder::First))
                modes.push_back(object.state.compositionMode);
        },
        Rect(Point(0, 0), kScreen), Rect(), Color::alpha);
    EXPECT_EQ(modes, (std::vector<CompositionMode>{CompositionMode::Addition, CompositionMode::Normal}));
    m_screen->draw();
    EXPECT_NE(spot->getId(), 0u);

    // An animation without a frame draws nothing, and leaves the mode alone.
    const ParticleTypePtr type = g_particles.getParticleType("dot");
    const auto frameless =
        std::make_shared<AnimatedTexture>(Size(4, 4), std::vector<ImagePtr>{}, std::vector<uint16_t>{}, uint16_t(0));
    // Both pointers name the same empty animation, so the type keeps no still texture to draw
    // instead.
    type->texture = frameless;
    type->animatedTexture = frameless;
    // Replaces the running effect, so that the next step emits a particle from the changed type.
    widget->setEffect("dot");
    m_clock.advance(20);
    g_particles.poll();
    // The callback appends, so without this the modes of the first drawing would be compared
    // again.
    modes.clear();
    g_drawPool.preDraw(
        DrawPoolType::Foreground,
        [&] { g_ui.getRootWidget()->draw(Rect(Point(0, 0), kScreen), DrawPoolType::Foreground); },
        [&] {
            for (const auto& object : pool.getObjects(DrawOrder::First))
                modes.push_back(object.state.compositionMode);
        },
        Rect(Point(0, 0), kScreen), Rect(), Color::alpha);
    EXPECT_EQ(modes, (std::vector<CompositionMode>{CompositionMode::Normal}));
}

// Needs no screen: these tests compare the effects that the widget holds with those that the
// manager advances.
class ParticlesWidgetTest : public particletest::ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        ASSERT_TRUE(import("dot", dotEffect()));
    }
};

TEST_F(ParticlesWidgetTest, StylesAddEffectsAndSetEffectReplacesThem)
{
    const auto widget = std::make_shared<UIParticles>();
    const auto style = CVMLDocument::parseText("UIParticles\n  effect: dot\n", "test")->at("UIParticles");
    widget->applyStyle(style);
    widget->applyStyle(style);
    EXPECT_EQ(widget->getEffects().size(), 2u) << "each application adds one";
    EXPECT_EQ(g_particles.getEffects().size(), 2u);

    widget->setEffect("dot");
    EXPECT_EQ(widget->getEffects().size(), 1u);
    EXPECT_EQ(g_particles.getEffects().size(), 1u) << "the replaced effects stop at once";

    testsupport::LogWatch log;
    // The old effect is dropped even though the new name is unknown, so a wrong name leaves the
    // widget with nothing rather than with its former effect.
    widget->setEffect("missing");
    EXPECT_TRUE(widget->getEffects().empty());
    EXPECT_TRUE(g_particles.getEffects().empty());
    EXPECT_EQ(log.count("Failed to create effect 'missing': effect type not found"), 1);
}

TEST_F(ParticlesWidgetTest, ADestroyedWidgetLeavesItsEffectsRunning)
{
    auto widget = std::make_shared<UIParticles>();
    widget->addEffect("dot");
    // Weak, so that the test does not keep the effect alive itself: once the widget is gone, only
    // the manager's ownership can explain that it has not expired.
    const std::weak_ptr<ParticleEffect> effect = widget->getEffects().front();
    widget->destroy();
    widget.reset();
    EXPECT_FALSE(effect.expired()) << "the manager still advances it until it ends";
    EXPECT_EQ(g_particles.getEffects().size(), 1u);
}

class ParticlesLuaTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        // PhysFS refuses a second initialisation, so this is skipped when something before this
        // test has already started it.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string()));
        // The two-space indent ends the emitter's section and makes the description a key of the
        // effect itself, which is where getDescription finds it.
        testsupport::writeFileMakingParents(m_dir.path() / "particles" / "dot.cvps",
                                            dotEffect() + "  description: one red dot\n");
        api::bindParticleManager();
        api::bindParticleEffectType();
        api::bindUIParticles();
    }

    void TearDown() override
    {
        // Both managers are globals that outlive the fixture, so the imported types and the search
        // path are dropped here rather than left to the next test.
        g_particles.terminate();
        g_resources.terminate();
        WidgetLuaTest::TearDown();
    }

    testsupport::TempDir m_dir{"corvanth-particles-lua"};
};

TEST_F(ParticlesLuaTest, ScriptsImportListAndShowEffects)
{
    // The results are Lua globals because the later checks are separate chunks, which could not
    // see a local; types is local as only this chunk reads it.
    run(R"lua(
        imported = g_particles.importParticle('/particles/dot')
        local types = g_particles.getEffectsTypes()
        dotName = types.dot:getName()
        dotDescription = types.dot:getDescription()
        blank = ParticleEffectType.create():getName()
        widget = UIParticles.create()
        widget:setId('sparks')
        widget:addEffect('dot')
        widget:addEffect('dot')
    )lua");
    EXPECT_TRUE(evalBool("imported"));
    EXPECT_EQ(evalString("dotName"), "dot");
    EXPECT_EQ(evalString("dotDescription"), "one red dot");
    EXPECT_EQ(evalString("blank"), "");
    EXPECT_EQ(evalString("widget:getId()"), "sparks") << "a widget answers the names of UIWidget";
    EXPECT_EQ(g_particles.getEffects().size(), 2u);

    run("widget:setEffect('dot')");
    // setEffect ends both effects added by the script and starts one.
    EXPECT_EQ(g_particles.getEffects().size(), 1u);
    run("widget:clearEffects()");
    EXPECT_TRUE(g_particles.getEffects().empty());
    // next returns nil for an empty table, so this tells that terminate also forgot the imported
    // effect types, not just the running effects.
    run("g_particles.terminate() emptied = next(g_particles.getEffectsTypes()) == nil");
    EXPECT_TRUE(evalBool("emptied"));
}

} // namespace
