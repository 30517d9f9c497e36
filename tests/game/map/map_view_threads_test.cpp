// The map view's passes on the threads the logic loop gives them: the map
// pass on the test's thread while the light and foreground-map passes run
// on two pool workers at once, frame after frame, and the visible tiles of
// a very large view collected on four workers, and the map shader handed
// to the main thread while it draws. The ThreadSanitizer build
// runs these too.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "game/assets/sprite_manager.h"
#include "game/map/light_view.h"
#include "game/map_view_test_support.h"
#include "game/session/game.h"
#include "game/world/attached_effect.h"
#include "game/world/effect.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/painter_shader_program.h"
#include "graphics/shader_manager.h"
#include "script/lua_test_support.h"

namespace {

using mapviewtest::kCentre;
using testsupport::TypeBuilder;

constexpr uint16_t kGround = 1;
constexpr uint16_t kElevated = 2;
constexpr uint16_t kLamp = 3;
constexpr uint16_t kWall = 4;
constexpr uint16_t kEffectId = 1;
constexpr uint16_t kTwoPhaseEffectId = 2;
constexpr int kFrames = 6;
// Enough frames for resizes to fall between the main thread's draws.
constexpr int kResizedFrames = 200;

std::vector<uint8_t> solid(uint8_t value)
{
    return fixtures::solidSprite({value, value, value, 255});
}

class MapViewThreadsDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        m_time.set(1'000'000'000);
        g_clock.update();
        m_screen = std::make_unique<drawpooltest::Screen>(Size(480, 352));
        testsupport::writeFile(
            m_dir.path() / "busy.spr",
            fixtures::encodeSpr({solid(90), solid(200)}, fixtures::LegacyFormat::forVersion(860), 1));
        ASSERT_TRUE(g_sprites.loadSpr("/busy"));
        g_things.init();
        addType(TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround), 1);
        addType(TypeBuilder(ThingCategoryItem, kElevated).attr(ThingAttrOnBottom).elevation(8), 2);
        addType(TypeBuilder(ThingCategoryItem, kLamp).light(4), 2);
        addType(TypeBuilder(ThingCategoryItem, kWall).attr(ThingAttrOnBottom).attr(ThingAttrNotWalkable), 2);
        addType(TypeBuilder(ThingCategoryEffect, kEffectId), 2);
        mapviewtest::startMap({70, 70, 71, 71});
    }

    void TearDown() override
    {
        mapviewtest::stopMap();
        g_things.terminate();
        g_sprites.unload();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    static void addType(TypeBuilder builder, uint32_t sprite)
    {
        const ThingTypePtr& type = builder.type();
        type->setPatterns(1, 1, 1);
        type->setLayers(1);
        type->setAnimationPhasesCount(1);
        type->setSprites({sprite});
        type->resizeTextureSlots(1);
    }

    static void addTwoPhaseEffectType()
    {
        const TypeBuilder builder(ThingCategoryEffect, kTwoPhaseEffectId);
        const ThingTypePtr& type = builder.type();
        type->setPatterns(1, 1, 1);
        type->setLayers(1);
        type->setAnimationPhasesCount(2);
        type->setSprites({1, 2});
        type->resizeTextureSlots(2);
    }

    // Grounds everywhere, stacks of elevated items, lamps and effects on a
    // grid of squares.
    static void buildBusyMap(int reach)
    {
        mapviewtest::fill(kGround, kCentre.x - reach, kCentre.y - reach, kCentre.x + reach, kCentre.y + reach, 7);
        for (int y = kCentre.y - reach; y <= kCentre.y + reach; y += 3) {
            for (int x = kCentre.x - reach; x <= kCentre.x + reach; x += 2) {
                const Position square(x, y, 7);
                mapviewtest::placeItem(kElevated, square);
                mapviewtest::placeItem(kElevated, square);
                mapviewtest::placeItem((x + y) % 4 == 0 ? kLamp : kWall, square);
                auto effect = std::make_shared<Effect>();
                effect->setId(kEffectId);
                g_map.addThing(effect, square);
            }
        }
    }

    // One frame's passes: the light pass on a worker beside the map pass
    // on this thread, then the frame drawn and the clock moved on.
    void drawFrame(MapView& view, LightView& light, ThreadPool& workers)
    {
        view.preLoad();
        const MapPosInfo& info = view.getPosInfo();
        std::future<void> lights = workers.submit([&] {
            g_drawPool.preDraw(DrawPoolType::Light, [&] {
                light.clear();
                view.drawLights();
                light.draw(info.rect, info.srcRect);
            });
        });
        g_drawPool.preDraw(
            DrawPoolType::Map, [&] { view.drawFloor(); }, nullptr, info.rect, info.srcRect);
        lights.get();
        m_screen->draw();
        g_dispatcher.poll();
        m_time.advanceMillis(16);
        g_clock.update();
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    stdext::ManualTimeSource m_time{0};
    stdext::ScopedTimeSource m_scope{m_time};

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

TEST_F(MapViewThreadsDisplayTest, ThePassesOfAFrameRunOnThreeThreads)
{
    buildBusyMap(12);
    auto view = mapviewtest::viewAt(kCentre);
    view->updateLight();
    LightView& light = *view->getLightView();
    ASSERT_TRUE(light.isEnabled());
    g_mainDispatcher.poll();

    ThreadPool workers(2);
    for (int frame = 0; frame < kFrames; ++frame) {
        view->preLoad();
        const MapPosInfo& info = view->getPosInfo();
        std::future<void> lights = workers.submit([&] {
            g_drawPool.preDraw(DrawPoolType::Light, [&] {
                light.clear();
                view->drawLights();
                light.draw(info.rect, info.srcRect);
            });
        });
        std::future<void> texts = workers.submit(
            [&] { g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] { view->drawForeground(info.rect); }); });
        g_drawPool.preDraw(
            DrawPoolType::Map, [&] { view->drawFloor(); }, nullptr, info.rect, info.srcRect);
        lights.get();
        texts.get();
        m_screen->draw();
        // Every other frame a lamp moves, so that the light map changes.
        if (frame % 2 == 1) {
            const auto lamp = testsupport::makeThing<Item>(kLamp);
            g_map.addThing(lamp, Position(kCentre.x + frame, kCentre.y, 7));
        }
        m_time.advanceMillis(16);
        g_clock.update();
    }
    EXPECT_GE(light.getComputeCount(), 3u);
    EXPECT_EQ(light.getUploadCount(), light.getComputeCount());
    EXPECT_NE(m_screen->at(240, 176), (drawpooltest::Rgb{0, 0, 0})) << "the lamps light the middle of the map";
}

TEST_F(MapViewThreadsDisplayTest, AttachedEffectsAdvanceInTheMapPassWhileTheLightPassReadsThem)
{
    // The classes the effects' events push their owners and themselves as.
    g_lua.registerClass<AttachableObject>();
    g_lua.registerClass<Thing, AttachableObject>();
    g_lua.registerClass<Item, Thing>();
    g_lua.registerClass<Tile, AttachableObject>();
    g_lua.registerClass<AttachedEffect>();
    addTwoPhaseEffectType();
    mapviewtest::fill(kGround, kCentre.x - 7, kCentre.y - 5, kCentre.x + 7, kCentre.y + 5, 7);
    std::vector<AttachedEffectPtr> effects;
    std::vector<ItemPtr> lamps;
    for (int x = kCentre.x - 6; x <= kCentre.x + 6; x += 3) {
        const Position square(x, kCentre.y, 7);
        // Lit, looping through two phases, moving and bouncing: every clock
        // an effect keeps.
        auto effect = AttachedEffect::create(kTwoPhaseEffectId, ThingCategoryEffect);
        effect->setLight({4, 215});
        effect->setLoop(100);
        effect->setBounce(0, 8, 100);
        effect->move(square, Position(x + 1, kCentre.y, 7));
        effect->setOnTop(x % 2 == 0);
        g_map.getTile(square)->attachEffect(effect);
        lamps.push_back(mapviewtest::placeItem(kLamp, square));
        auto copy = effect->clone();
        lamps.back()->attachEffect(copy);
        effects.push_back(effect);
        effects.push_back(copy);
    }
    auto view = mapviewtest::viewAt(kCentre);
    view->updateLight();
    LightView& light = *view->getLightView();
    g_mainDispatcher.poll();

    // The lamps are shown in the interface too (as item widgets show them),
    // built on a worker of its own beside the map and light passes.
    ThreadPool workers(1);
    ThreadPool interfaceWorker(1);
    constexpr int kCycledFrames = 30;
    for (int frame = 0; frame < kCycledFrames; ++frame) {
        std::future<void> interface = interfaceWorker.submit([&] {
            g_drawPool.preDraw(
                DrawPoolType::Foreground,
                [&] {
                    for (const ItemPtr& lamp : lamps) {
                        for (bool onTop : {false, true})
                            lamp->drawAttachedEffect(Point(0, 0), Point(0, 0), nullptr, onTop);
                    }
                },
                nullptr, Rect(0, 0, 96, 96), Rect(0, 0, 96, 96));
        });
        drawFrame(*view, light, workers);
        interface.get();
    }
    // Every effect started together and was counted by the map pass alone.
    const int8_t loopsLeft = effects.front()->getLoop();
    EXPECT_LT(loopsLeft, 100) << "the phase came back round";
    EXPECT_GT(loopsLeft, 0);
    for (const AttachedEffectPtr& effect : effects)
        EXPECT_EQ(effect->getLoop(), loopsLeft);
    EXPECT_NE(m_screen->at(240, 176), (drawpooltest::Rgb{0, 0, 0}));
}

TEST_F(MapViewThreadsDisplayTest, AVeryLargeViewCollectsOnFourWorkers)
{
    buildBusyMap(62);
    std::unique_ptr<ThreadPool> saved = std::move(g_asyncDispatcher);
    g_asyncDispatcher = std::make_unique<ThreadPool>(4);
    auto view = mapviewtest::viewAt(kCentre, {117, 117});
    ASSERT_TRUE(view->isLargeView());
    view->updateVisibleTiles();
    // The 120 x 120 draw area, the row below it, less the corner no
    // diagonal reaches.
    EXPECT_EQ(view->getFloors()[7].tiles.size(), 120u * 121u - 1u);
    const Position emptied(kCentre.x + 5, kCentre.y, 7);
    g_map.cleanTile(emptied);
    view->onTileUpdate(emptied, nullptr, Crv::OperationClean);
    view->updateVisibleTiles();
    g_asyncDispatcher = std::move(saved);
    EXPECT_EQ(view->getFloors()[7].tiles.size(), 120u * 121u - 2u);
}

TEST_F(MapViewThreadsDisplayTest, TheLightMapIsResizedWhileTheMainThreadDrawsIt)
{
    LightView light({18, 14});
    light.setEnabled(true);
    light.setDark(true);
    light.setGlobalLight(Color(0.5f, 0.5f, 0.5f, 1.0f));
    g_mainDispatcher.poll();

    // The logic thread resizes the map every other frame and builds the
    // light pool; each frame shows another part, so that the main thread
    // works out its texture coordinates from the tile size every time it
    // draws. The last frame's map is uploaded at the last draw.
    std::atomic<bool> done{false};
    ThreadPool logic(1);
    std::future<void> frames = logic.submit([&] {
        for (int frame = 0; frame < kResizedFrames; ++frame) {
            if (frame % 2 == 1) {
                const bool small = frame % 4 == 1;
                light.resize(small ? Size(20, 16) : Size(18, 14), small ? 16 : 32);
            }
            g_drawPool.preDraw(DrawPoolType::Light, [&] {
                light.clear();
                light.draw(Rect(0, 0, 480, 352), Rect(frame, frame, 480, 352));
            });
        }
        done = true;
    });
    int drawn = 0;
    while (!done || drawn < 2) {
        m_screen->draw();
        ++drawn;
    }
    frames.get();
    m_screen->draw();
    EXPECT_GE(light.getUploadCount(), 1u);
    EXPECT_EQ(m_screen->at(240, 176), (drawpooltest::Rgb{0, 0, 0})) << "nothing but the light map is drawn";
    light.setEnabled(false);
    g_drawPool.get(DrawPoolType::Light)->setScaleFactor(1.0f);
}

TEST_F(MapViewThreadsDisplayTest, TheShaderIsHandedToTheMainThreadWhileItDrawsTheMap)
{
    buildBusyMap(12);
    for (const char* name : {"warm", "cold"})
        g_shaders.createFragmentShaderFromCode(name, R"glsl(
uniform vec2 u_MapCenterCoord;
uniform vec2 u_MapGlobalCoord;
uniform float u_MapZoom;
uniform vec2 u_MapTextureSize;
uniform vec2 u_WalkOffset;
void main() { gl_FragColor = vec4(u_MapCenterCoord + u_MapGlobalCoord + u_WalkOffset, u_MapZoom, u_MapTextureSize.x); }
)glsl",
                                               false);
    g_mainDispatcher.poll();
    const std::array<PainterShaderProgramPtr, 3> known = {nullptr, g_shaders.getShader("warm"),
                                                          g_shaders.getShader("cold")};
    ASSERT_NE(known[1], nullptr);
    ASSERT_NE(known[2], nullptr);
    auto view = mapviewtest::viewAt(kCentre);
    g_mainDispatcher.poll();

    // The logic thread switches the shader, with and without a cross-fade,
    // reads the published copy and queues the map pass with its callbacks;
    // the main thread runs the posted switches and draws the map pool, which
    // sets the shader's uniforms.
    std::atomic<bool> done{false};
    std::atomic<int> unknownSeen{0};
    ThreadPool logic(1);
    std::future<void> frames = logic.submit([&] {
        for (int frame = 0; frame < kResizedFrames; ++frame) {
            if (frame % 3 == 0)
                view->setShader(frame % 2 == 0 ? "warm" : "cold", 0.05f, frame % 4 == 0 ? 0.05f : 0.0f);
            const MapView::ShaderState state = view->getShaderState();
            if (std::find(known.begin(), known.end(), state.shader) == known.end() ||
                std::find(known.begin(), known.end(), state.nextShader) == known.end())
                ++unknownSeen;
            view->preLoad();
            const MapPosInfo& info = view->getPosInfo();
            g_drawPool.preDraw(
                DrawPoolType::Map,
                [&] {
                    view->drawFloor();
                    view->registerEvents();
                },
                nullptr, info.rect, info.srcRect);
        }
        // The last switch is a plain one, so that it is done once posted.
        view->setShader("cold", 0.0f, 0.0f);
        done = true;
    });
    int drawn = 0;
    while (!done || drawn < 2) {
        g_mainDispatcher.poll();
        m_screen->draw();
        ++drawn;
    }
    frames.get();
    g_mainDispatcher.poll();
    m_screen->draw();
    EXPECT_EQ(unknownSeen, 0);
    const MapView::ShaderState state = view->getShaderState();
    EXPECT_EQ(state.shader, known[2]);
    EXPECT_EQ(state.nextShader, nullptr);
    EXPECT_TRUE(state.switchDone);
    // The last draw set the shader's uniforms, the frame buffer's size among them.
    const GLuint program = known[2]->getProgramId();
    float zoom = 0.0f;
    float textureSize[2] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "u_MapZoom"), &zoom);
    glGetUniformfv(program, glGetUniformLocation(program, "u_MapTextureSize"), textureSize);
    EXPECT_FLOAT_EQ(zoom, g_drawPool.get(DrawPoolType::Map)->getScaleFactor());
    EXPECT_GT(textureSize[0], 0.0f);
    EXPECT_GT(textureSize[1], 0.0f);
    view.reset();
    g_shaders.clear();
    g_mainDispatcher.poll();
}
