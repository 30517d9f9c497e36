// The building side of a full game-screen frame, as the logic loop runs it
// while the game is online: the map view's pre-load, the interface pool
// (g_ui.render of the game screen), the light pool, the creature-information
// and foreground-map pools, and the map pool, each released to the main
// thread as the loop leaves it. The client is started in this process on the
// bundled work directory (init.lua, the game screen of ui/watch.cvui), the
// bundled record is watched to its night, and the player's 15 x 11 view is
// made busy: every square with its ground and three items, every fourth a
// torch, every third a magic effect, 40 creatures with their names and
// health bars, speech over eight of them and floating numbers over ten
// squares. BM_GameScreenFrame is the whole frame on one thread (the sum of
// what the loop spreads over the logic thread and its workers), with the
// target of 1 ms beside it as a counter; BM_GameScreenFramePart measures
// each step alone. There is no outside reference: the target is the goal.
// Needs an X display; without one it measures nothing.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "asset_fixtures/fixture_things.h"
#include "client_layers.h"
#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/base/clock.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/time.h"
#include "game/client.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/ui/ui_map.h"
#include "game/world/animated_text.h"
#include "game/world/creature.h"
#include "game/world/effect.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game/world/static_text.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_manager.h"
#include "script/app_script_layer.h"
#include "script/lua_interface.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;

// A frame of a 60-frames-a-second client.
constexpr int64_t kFrameMillis = 16;
// The record's night: the world light is down and the torch burns, the
// session still runs (the server ends it at 29.4 s).
constexpr int64_t kRecordNightMillis = 27'500;
constexpr int kViewHalfWidth = 7;
constexpr int kViewHalfHeight = 5;
constexpr int kCreatures = 40;
constexpr int kSpeakers = 8;
constexpr int kFloatingTexts = 10;
constexpr uint32_t kFirstCreatureId = 0x40001000;
constexpr int kSettlingFrames = 3;
constexpr std::array kPools = {DrawPoolType::Map, DrawPoolType::CreatureInformation, DrawPoolType::Light,
                               DrawPoolType::ForegroundMap, DrawPoolType::Foreground};

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "game_screen_frame_bench: %s\n", why);
    std::abort();
}

uint16_t thingId(ThingCategory category, std::string_view name)
{
    for (const fixtures::FixtureThing& thing : fixtures::describeThings())
        if (thing.category == category && thing.name == name)
            return thing.id;
    fail(("no fixture thing " + std::string(name)).c_str());
}

template<typename T>
void place(uint16_t id, const Position& position)
{
    auto thing = std::make_shared<T>();
    thing->setId(id);
    g_map.addThing(thing, position);
}

// The client as the program composes it (src/main.cpp), on the bundled work
// directory, with a user folder of its own and sound on OpenAL's null device.
class Client
{
public:
    Client()
    {
        // Every clock reading from here on is the bench's.
        g_clock.update();
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
        fs::create_directories(m_userDir);
        // The packet player reads records/ of the current folder.
        fs::current_path(CORVANTH_DATA_DIR);
        g_resources.init(nullptr);
        g_resources.setUserDirOverride(m_userDir.string());
        if (!g_resources.discoverWorkDir("init.lua"))
            fail("the bundled work directory was not found");
        registerClientLayers();
        const std::shared_ptr<ApplicationDrawEvents> events(&g_client, [](ApplicationDrawEvents*) {});
        const std::vector<std::string> args{"corvanth"};
        g_app.init(args, std::make_unique<GraphicalApplicationContext>(g_gameConfig.getSpriteSize(), events));
        g_client.init(args);
        if (!g_appScriptLayer.runScript("init.lua"))
            fail("init.lua did not run");
        g_logger.setLevel(Fw::LogError);
    }

    ~Client()
    {
        std::error_code ignored;
        fs::remove_all(m_userDir, ignored);
    }

    // A logic pass without its frame: the clock moves on by a frame.
    void step()
    {
        m_time.advanceMillis(kFrameMillis);
        g_app.poll();
    }

    // Watches the bundled record to its night, building a frame now and
    // then so that the game screen's map widget is found and followed.
    void watchToTheNight()
    {
        g_clock.update();
        g_lua.runBuffer("if not Watch.start() then error('the bundled record cannot be watched') end", "bench");
        for (int64_t elapsed = 0; elapsed < kRecordNightMillis; elapsed += kFrameMillis) {
            step();
            if (g_game.isOnline())
                buildFrame();
        }
        if (!g_game.isOnline() || !g_client.getMapWidget())
            fail("the record's night was not reached on a game screen");
    }

    // The whole frame: the steps the loop runs, each pool released, then the
    // main thread's take of what was released (without drawing it) so that
    // the next pass builds again. The map pool is asked to repaint, as a
    // moving view asks it, so that its frame is handed over too.
    static void buildFrame()
    {
        buildPools();
        takeReleasedFrames();
    }

    static void buildPools()
    {
        g_drawPool.repaint(DrawPoolType::Map);
        g_client.preLoad();
        g_client.draw(DrawPoolType::Foreground);
        g_client.draw(DrawPoolType::Light);
        g_client.draw(DrawPoolType::ForegroundMap);
        g_client.draw(DrawPoolType::Map);
    }

    static void takeReleasedFrames()
    {
        for (const DrawPoolType type : kPools) {
            DrawPool* pool = g_drawPool.get(type);
            if (pool && pool->isReady())
                pool->takeReleased();
        }
    }

private:
    stdext::ManualTimeSource m_time{1'000'000'000};
    stdext::ScopedTimeSource m_installed{m_time};
    fs::path m_userDir = fs::temp_directory_path() / ("corvanth-game-screen-frame-" + std::to_string(getpid()));
};

// The things a busy view adds around the player.
void fillSquares(const Position& centre)
{
    const std::array items = {thingId(ThingCategoryItem, "apple"), thingId(ThingCategoryItem, "sword"),
                              thingId(ThingCategoryItem, "gold coins"), thingId(ThingCategoryItem, "bag")};
    const uint16_t torch = thingId(ThingCategoryItem, "torch");
    const uint16_t sparkles = thingId(ThingCategoryEffect, "sparkles");
    int square = 0;
    for (int y = -kViewHalfHeight; y <= kViewHalfHeight; ++y) {
        for (int x = -kViewHalfWidth; x <= kViewHalfWidth; ++x, ++square) {
            const Position at(centre.x + x, centre.y + y, centre.z);
            for (int i = 0; i < 3; ++i)
                place<Item>(items[size_t(square + i) % items.size()], at);
            if (square % 4 == 0)
                place<Item>(torch, at);
            if (square % 3 == 0)
                place<Effect>(sparkles, at);
        }
    }
}

void addCreatures(const Position& centre)
{
    const uint16_t citizen = thingId(ThingCategoryCreature, "citizen");
    for (int i = 0; i < kCreatures; ++i) {
        auto creature = std::make_shared<Creature>();
        creature->setId(kFirstCreatureId + uint32_t(i));
        creature->setName("Walker " + std::to_string(i));
        creature->setHealthPercent(uint8_t(20 + i * 2));
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(citizen);
        outfit.setHead(uint8_t(i * 3));
        outfit.setBody(uint8_t(i * 5));
        creature->setOutfit(outfit, false);
        const Position at(centre.x - kViewHalfWidth + (i * 3) % 15, centre.y - kViewHalfHeight + (i * 7) % 11,
                          centre.z);
        g_map.addThing(creature, at);
        if (i < kSpeakers) {
            auto speech = std::make_shared<StaticText>();
            speech->addMessage(creature->getName(), Crv::MessageSay, "Fine wares, come and see!");
            g_map.addStaticText(speech, at);
        }
    }
    for (int i = 0; i < kFloatingTexts; ++i) {
        auto number = std::make_shared<AnimatedText>();
        number->setText(std::to_string(10 + i * 7));
        g_map.addAnimatedText(number, Position(centre.x - 4 + i, centre.y + (i % 3) - 1, centre.z));
    }
}

std::unique_ptr<Client> s_client;

// The client watching the record's night, its view made busy.
Client& client()
{
    if (!s_client) {
        s_client = std::make_unique<Client>();
        s_client->watchToTheNight();
        const Position centre = g_game.getLocalPlayer()->getPosition();
        fillSquares(centre);
        addCreatures(centre);
        // Settle: the new squares enter the view's lists, and drawn frames
        // put the textures in the atlases as the main thread does.
        for (int i = 0; i < kSettlingFrames; ++i) {
            Client::buildPools();
            g_drawPool.draw();
        }
    }
    return *s_client;
}

// The vertices of the frame a pool handed over last.
double verticesOf(DrawPoolType type)
{
    size_t vertices = 0;
    for (const DrawPool::DrawObject& object : g_drawPool.get(type)->getDrawingObjects())
        if (object.coords)
            vertices += object.coords->getVertexCount();
    return double(vertices);
}

void reportScene(benchmark::State& state)
{
    const MapViewPtr& view = g_client.getMapWidget()->getMapView();
    state.counters["map vertices"] = verticesOf(DrawPoolType::Map);
    state.counters["map draws"] = double(g_drawPool.get(DrawPoolType::Map)->getDrawingObjects().size());
    state.counters["information vertices"] = verticesOf(DrawPoolType::CreatureInformation);
    state.counters["foreground vertices"] = verticesOf(DrawPoolType::ForegroundMap);
    state.counters["interface vertices"] = verticesOf(DrawPoolType::Foreground);
    state.counters["creatures in view"] = double(view->getSpectators().size());
    state.counters["lights"] = double(view->getLightView()->getSources().size());
    state.counters["target ms"] = 1.0;
}

void BM_GameScreenFrame(benchmark::State& state)
{
    client();
    for (auto _ : state)
        Client::buildFrame();
    reportScene(state);
}
BENCHMARK(BM_GameScreenFrame)->Unit(benchmark::kMicrosecond);

// One step of the frame alone, between whole frames that keep the pools in
// their usual state.
struct FramePart
{
    const char* name;
    void (*run)();
};

constexpr std::array kParts = {
    FramePart{"preLoad", [] { g_client.preLoad(); }},
    FramePart{"interface", [] { g_client.draw(DrawPoolType::Foreground); }},
    FramePart{"light", [] { g_client.draw(DrawPoolType::Light); }},
    FramePart{"informationAndForegroundMap", [] { g_client.draw(DrawPoolType::ForegroundMap); }},
    FramePart{"map",
              [] {
                  g_drawPool.repaint(DrawPoolType::Map);
                  g_client.draw(DrawPoolType::Map);
              }},
};

void BM_GameScreenFramePart(benchmark::State& state)
{
    client();
    const FramePart& part = kParts[size_t(state.range(0))];
    state.SetLabel(part.name);
    for (auto _ : state) {
        part.run();
        Client::takeReleasedFrames();
    }
}
BENCHMARK(BM_GameScreenFramePart)->DenseRange(0, int(kParts.size()) - 1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!displayAvailable()) {
        std::printf("game_screen_frame_bench: no X display, nothing measured\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The process ends here: the client's shut-down is not what is measured,
    // only its user folder goes.
    s_client.reset();
    std::fflush(stdout);
    _exit(0);
}
