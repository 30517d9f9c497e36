// One frame of a map view's pools over a busy generated map (a full 15 x 11
// view: grounds everywhere, stacks of elevated items, effects and lamps, at
// night, with 50 creatures walking among them, each with its name and health
// bar): the map, creature-information, light and foreground-map pools built
// by the view's passes, beside a plain loop queuing the same sprites into
// the same pools with addTexturedRect. The goal is a frame under a millisecond on the
// logic thread.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "asset_fixtures/legacy_writer.h"
#include "core/resources/resource_manager.h"
#include "core/settings/config_manager.h"
#include "game/assets/sprite_manager.h"
#include "game/assets/thing_draw_target.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/thing_type_builder.h"
#include "game/world/creature.h"
#include "game/world/effect.h"
#include "game/world/item.h"
#include "graphics/draw_pool_manager.h"

#include "gl_bench_main.h"
#include "map_view_frame.h"

namespace {

constexpr Position kCentre{1000, 1000, 7};
constexpr int kReach = 12;
enum : uint16_t { kGround = 1, kElevated, kCommon, kLamp };
constexpr uint16_t kEffectId = 1;
constexpr uint16_t kWalkerLook = 1;
constexpr int kWalkers = 50;
constexpr int kWalkersPerRow = 15;

std::vector<uint8_t> solid(uint8_t value)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 32 * 32; ++i)
        pixels.insert(pixels.end(), {value, uint8_t(255 - value), value, 255});
    return pixels;
}

// Creatures spread over the view, each one step into a walk east.
void placeWalkers()
{
    const ThingTypePtr look = testsupport::TypeBuilder(ThingCategoryCreature, kWalkerLook).type();
    look->setPatterns(4, 1, 1);
    look->setLayers(1);
    look->setAnimationPhasesCount(1);
    look->setSprites({4, 4, 4, 4});
    look->resizeTextureSlots(1);
    for (int i = 0; i < kWalkers; ++i) {
        auto creature = std::make_shared<Creature>();
        creature->setId(0x40000000u + uint32_t(i));
        creature->setName("Walker " + std::to_string(i));
        creature->setHealthPercent(uint8_t(50 + i));
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(kWalkerLook);
        creature->setOutfit(outfit, false);
        creature->setSpeed(220);
        const Position from(kCentre.x - 7 + i % kWalkersPerRow, kCentre.y - 5 + (i / kWalkersPerRow) * 3, 7);
        g_map.addThing(creature, from);
        g_map.removeThing(creature);
        creature->setStepOnReappearance(true);
        g_map.addThing(creature, Position(from.x + 1, from.y, from.z));
    }
}

void addType(testsupport::TypeBuilder builder, uint32_t sprite)
{
    const ThingTypePtr& type = builder.type();
    type->setPatterns(1, 1, 1);
    type->setLayers(1);
    type->setAnimationPhasesCount(1);
    type->setSprites({sprite});
    type->resizeTextureSlots(1);
}

template<typename T>
void place(uint16_t id, const Position& position)
{
    auto thing = std::make_shared<T>();
    thing->setId(id);
    g_map.addThing(thing, position);
}

// What the plain loop queues: every sprite the map pass drew.
class SpriteRecorder final : public ThingDrawTarget
{
public:
    struct Sprite
    {
        Rect dest;
        std::shared_ptr<Texture> texture;
        Rect src;
        Color color;
    };

    float getScaleFactor() const override { return 1.0f; }
    bool shaderNeedFramebuffer() const override { return false; }
    bool isForegroundInterface() const override { return false; }
    void addTexturedRect(const Rect& dest, const std::shared_ptr<Texture>& texture, const Rect& src,
                         const Color& color) override
    {
        sprites.push_back({dest, texture, src, color});
    }
    void resetOnlyOnceParameters() override {}
    void bindFrameBuffer(const Size&, const Color&) override {}
    void releaseFrameBuffer(const Rect&) override {}
    void resetShader() override {}

    std::vector<Sprite> sprites;
};

struct Scene
{
    Scene()
    {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("corvanth-map-view-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "config.ini") << "[graphics]\nmapAtlasSize=512\n";
        std::ofstream(dir / "busy.spr", std::ios::binary) << fixtures::encodeSpr(
            {solid(60), solid(120), solid(180), solid(240)}, fixtures::LegacyFormat::forVersion(860), 1);
        g_resources.init(nullptr);
        if (!g_resources.addSearchPath(dir.string()))
            std::abort();
        g_configs.loadPublicConfig("config.ini");
        if (!g_sprites.loadSpr("/busy"))
            std::abort();
        std::filesystem::remove_all(dir);
        g_drawPool.init();

        g_things.init();
        addType(testsupport::TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround), 1);
        addType(testsupport::TypeBuilder(ThingCategoryItem, kElevated).attr(ThingAttrOnBottom).elevation(6), 2);
        addType(testsupport::TypeBuilder(ThingCategoryItem, kCommon), 3);
        addType(testsupport::TypeBuilder(ThingCategoryItem, kLamp).light(4), 4);
        addType(testsupport::TypeBuilder(ThingCategoryEffect, kEffectId), 4);
        g_map.init();
        g_map.setCentralPosition(kCentre);
        for (int y = -kReach; y <= kReach; ++y) {
            for (int x = -kReach; x <= kReach; ++x) {
                const Position square(kCentre.x + x, kCentre.y + y, 7);
                place<Item>(kGround, square);
                place<Item>(kElevated, square);
                place<Item>(kElevated, square);
                place<Item>(kCommon, square);
                if ((x + y) % 3 == 0)
                    place<Effect>(kEffectId, square);
                if ((x * 7 + y) % 5 == 0)
                    place<Item>(kLamp, square);
            }
        }

        placeWalkers();

        view = std::make_shared<MapView>();
        view->setCameraPosition(kCentre);
        view->updateRect(Rect(0, 0, 480, 352));
        view->updateLight();
        view->preLoad();

        setThingDrawTarget(&recorder);
        g_drawPool.preDraw(DrawPoolType::Map, [this] { view->drawFloor(); });
        setThingDrawTarget(nullptr);
    }

    MapViewPtr view;
    SpriteRecorder recorder;
};

Scene& scene()
{
    static Scene s_scene;
    return s_scene;
}

void BM_MapViewPools(benchmark::State& state)
{
    Scene& s = scene();
    MapView& view = *s.view;
    LightView& light = *view.getLightView();
    for (auto _ : state)
        preDrawMapViewFrame(view);
    state.counters["sprites"] = double(s.recorder.sprites.size());
    state.counters["lights"] = double(light.getSources().size());
    state.counters["creatures"] = double(kWalkers);
}
BENCHMARK(BM_MapViewPools)->Unit(benchmark::kMicrosecond);

// Reference: the same sprites queued by a plain loop into the same pools.
void BM_PlainLoopIntoThePools(benchmark::State& state)
{
    Scene& s = scene();
    const MapPosInfo& info = s.view->getPosInfo();
    for (auto _ : state) {
        g_drawPool.preDraw(
            DrawPoolType::Map,
            [&] {
                for (const auto& sprite : s.recorder.sprites)
                    g_drawPool.addTexturedRect(sprite.dest, sprite.texture, sprite.src, sprite.color);
            },
            nullptr, info.rect, info.srcRect);
        g_drawPool.preDraw(
            DrawPoolType::CreatureInformation, [] {}, nullptr, Rect(), Rect(), Color::alpha);
        g_drawPool.preDraw(DrawPoolType::Light, [] {});
        g_drawPool.preDraw(DrawPoolType::ForegroundMap, [] {});
    }
    state.counters["sprites"] = double(s.recorder.sprites.size());
}
BENCHMARK(BM_PlainLoopIntoThePools)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runGlBenchmarks("map_view_bench", argc, argv);
}
