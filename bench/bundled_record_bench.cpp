// The bundled packet record replayed through the session at the player's
// highest speed (64): the packet player, the dispatcher, the map and the
// script events of every message, on a clock that moves a millisecond per
// poll so that the run measures the client and not the record's timing;
// beside parsing the same messages straight into the session protocol with
// no map view and no script handlers attached. With an X display, a map
// view follows the replay and a frame of its pools at the scene's end is
// measured too (the map, creature-information, light and foreground pools
// built on the logic thread), with what that frame drew as counters: the
// thing sprites of the map pass, the creatures the view shows, the rects of
// their bars and the glyphs of their names, and the light sources.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "asset_fixtures/appearances_writer.h"
#include "asset_fixtures/fixture_things.h"
#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/base/clock.h"
#include "core/resources/resource_manager.h"
#include "core/settings/config_manager.h"
#include "core/stdext/thread.h"
#include "core/stdext/time.h"
#include "game/assets/thing_draw_target.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/local_player.h"
#include "game/world_classes_test_support.h"
#include "game_session_bench.h"
#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/platform_window.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/glyph_grid_font.h"
#include "map_view_frame.h"
#include "net/connection.h"
#include "packet_records/bundled_scene.h"
#include "script/lua_interface.h"
#include "x_display.h"

namespace {

constexpr double kTopSpeed = 64.0;
// The map widget's rect: a 15 x 11 view of 32-pixel squares.
const Rect kViewRect(0, 0, 480, 352);

// Every "on" field of g_game answers with a handler that does nothing.
constexpr const char* kHandlersAttached = R"lua(
g_game = setmetatable({}, {__index = function(_, key)
    if type(key) == 'string' and key:sub(1, 2) == 'on' then return function() end end
end})
)lua";
constexpr const char* kNoHandlers = "g_game = {}";

using benchsupport::QuietProtocol;

// Counts the thing sprites a pass draws instead of queuing them.
class SpriteCounter final : public ThingDrawTarget
{
public:
    float getScaleFactor() const override { return 1.0f; }
    bool shaderNeedFramebuffer() const override { return false; }
    bool isForegroundInterface() const override { return false; }
    void addTexturedRect(const Rect&, const std::shared_ptr<Texture>& texture, const Rect&, const Color&) override
    {
        if (texture)
            ++sprites;
    }
    void resetOnlyOnceParameters() override {}
    void bindFrameBuffer(const Size&, const Color&) override {}
    void releaseFrameBuffer(const Rect&) override {}
    void resetShader() override {}

    size_t sprites = 0;
};

constexpr size_t kVerticesPerQuad = 6;

// What a frame of the view draws.
struct FrameCounts
{
    size_t sprites = 0;
    size_t creatures = 0;
    // The information pool's untextured rects (bars) and glyphs (names).
    size_t barRects = 0;
    size_t nameGlyphs = 0;
    size_t lights = 0;
};

// One frame whose map pass is counted: the sprites it draws, the bars and
// name glyphs it queues into the creature-information pool (handed over by
// that pool's build, as in any frame), then a whole frame for the light
// sources.
FrameCounts countFrame(MapView& view)
{
    FrameCounts counts;
    SpriteCounter counter;
    view.preLoad();
    const MapPosInfo& info = view.getPosInfo();
    setThingDrawTarget(&counter);
    g_drawPool.preDraw(
        DrawPoolType::Map, [&] { view.drawFloor(); }, nullptr, info.rect, info.srcRect);
    setThingDrawTarget(nullptr);
    counts.sprites = counter.sprites;
    const DrawPool& information = *g_drawPool.get(DrawPoolType::CreatureInformation);
    for (const DrawOrder order :
         {DrawOrder::First, DrawOrder::Second, DrawOrder::Third, DrawOrder::Fourth, DrawOrder::Fifth}) {
        for (const DrawPool::DrawObject& object : information.getObjects(order)) {
            if (!object.coords)
                continue;
            const size_t quads = object.coords->getVertexCount() / kVerticesPerQuad;
            (object.state.texture ? counts.nameGlyphs : counts.barRects) += quads;
        }
    }
    g_drawPool.preDraw(
        DrawPoolType::CreatureInformation, [] {}, nullptr, Rect(), Rect(), Color::alpha);
    counts.creatures = view.getSpectators().size();
    preDrawMapViewFrame(view);
    counts.lights = view.getLightView()->getSources().size();
    return counts;
}

struct Bench
{
    Bench() :
        dir(std::filesystem::temp_directory_path() / ("corvanth-bundled-record-bench-" + std::to_string(getpid())))
    {
        g_logger.setLevel(Fw::LogFatal);
        std::filesystem::create_directories(dir / "records");
        std::ofstream(dir / "config.ini") << "[graphics]\nmapAtlasSize=1024\n";
        fixtures::writeAppearancesFolder(fixtures::describeThings(), dir);
        // The default font, which the creatures' names are drawn with.
        const std::string font = fonttest::writeGridFont(dir);
        played = scene::bundledScene();
        std::ofstream(dir / "records" / std::string(scene::kBundledRecordName), std::ios::binary)
            << scene::recordText(played);
        std::filesystem::current_path(dir);

        g_resources.init(nullptr);
        if (!g_resources.addSearchPath(dir.string()))
            std::abort();
        g_configs.loadPublicConfig("config.ini");
        if (!g_fonts.importFont(font))
            std::abort();
        g_luaThreadId = stdext::getThreadId();
        g_lua.init();
        benchsupport::registerSessionProtocolClasses();
        testsupport::registerWorldClasses();

        const scene::Profile& profile = played.profile;
        g_gameConfig.setLastSupportedVersion(profile.clientVersion);
        g_game.setClientVersion(profile.clientVersion);
        g_game.setProtocolVersion(profile.protocolVersion);
        for (const Crv::GameFeature feature : profile.features)
            g_game.enableFeature(feature);
        g_things.init();
        if (!g_things.loadAppearances("/"))
            std::abort();
        g_map.init();
    }

    ~Bench() { std::filesystem::remove_all(dir); }

    void step()
    {
        time.advanceMillis(1);
        g_clock.update();
        g_dispatcher.poll();
        Connection::poll();
    }

    // Replays the record at top speed until the session has let go of it.
    void replay()
    {
        g_game.playRecord(scene::kBundledRecordName);
        g_game.setReplaySpeed(kTopSpeed);
        while (g_game.getProtocolGame())
            step();
    }

    // Replays until every message is parsed, leaving the session before its end.
    void replayToTheLastMessage()
    {
        g_game.playRecord(scene::kBundledRecordName);
        g_game.setReplaySpeed(kTopSpeed);
        const int count = int(played.messages.size());
        while (g_game.getProtocolGame() && g_game.getRecivedPacketsCount() < count) {
            time.advanceMillis(1);
            g_clock.update();
            g_dispatcher.poll();
            g_ioService.restart();
            while (g_game.getRecivedPacketsCount() < count && g_ioService.poll_one() > 0) {
            }
        }
    }

    std::filesystem::path dir;
    scene::Scene played;
    stdext::ManualTimeSource time{1'000'000'000};
    stdext::ScopedTimeSource installed{time};
    MapViewPtr view;
};

Bench& bench()
{
    static Bench s_bench;
    return s_bench;
}

void BM_ReplayAtTopSpeed(benchmark::State& state)
{
    Bench& b = bench();
    g_lua.runBuffer(kHandlersAttached, "bench handlers");
    if (b.view)
        g_map.addMapView(b.view);
    for (auto _ : state)
        b.replay();
    if (b.view)
        g_map.removeMapView(b.view);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(b.played.messages.size()));
    state.counters["messages"] = double(b.played.messages.size());
    state.counters["map view"] = b.view ? 1 : 0;
}
BENCHMARK(BM_ReplayAtTopSpeed)->Unit(benchmark::kMillisecond);

// Reference: the same payloads handed to the session protocol one after the
// other, with no player, no map view and no script handlers.
void BM_ParseTheSameMessagesAlone(benchmark::State& state)
{
    Bench& b = bench();
    g_lua.runBuffer(kNoHandlers, "bench no handlers");
    auto message = std::make_shared<InputMessage>();
    for (auto _ : state) {
        g_game.resetGameStates();
        const auto player = std::make_shared<LocalPlayer>();
        g_game.setLocalPlayer(player);
        const auto protocol = std::make_shared<QuietProtocol>();
        protocol->setLocalPlayer(player);
        for (size_t i = 0; i < b.played.messages.size(); ++i) {
            const std::string& payload = b.played.messages[i].payload;
            message->setBuffer(payload);
            // The first message's header byte is the session's, not a parser's.
            if (i == 0)
                message->getU8();
            protocol->parseMessage(message);
        }
        g_game.processGameEnd();
        g_map.cleanDynamicThings();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(b.played.messages.size()));
}
BENCHMARK(BM_ParseTheSameMessagesAlone)->Unit(benchmark::kMillisecond);

// One frame of the map view at the scene's last message.
void BM_MapViewFrameAtTheScenesEnd(benchmark::State& state)
{
    Bench& b = bench();
    g_lua.runBuffer(kHandlersAttached, "bench handlers");
    g_map.addMapView(b.view);
    b.view->followCreature(nullptr);
    b.view->setCameraPosition(b.played.centre);
    b.replayToTheLastMessage();
    MapView& view = *b.view;
    // The map widget hands the view its rect, and with it the camera, every frame.
    view.updateRect(kViewRect);
    // Night has fallen by the scene's end: the torch and the player's light show.
    view.setDrawLights(true);
    view.updateLight();
    const FrameCounts counts = countFrame(view);
    if (counts.sprites == 0 || counts.creatures == 0 || counts.barRects == 0 || counts.nameGlyphs == 0 ||
        counts.lights == 0)
        state.SkipWithError("the frame at the scene's end draws no map, creatures, names and bars or lights");
    for (auto _ : state)
        preDrawMapViewFrame(view);
    state.counters["sprites"] = double(counts.sprites);
    state.counters["creatures"] = double(counts.creatures);
    state.counters["bar rects"] = double(counts.barRects);
    state.counters["name glyphs"] = double(counts.nameGlyphs);
    state.counters["lights"] = double(counts.lights);
    while (g_game.getProtocolGame())
        b.step();
    g_map.removeMapView(b.view);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const bool display = displayAvailable();
    if (display) {
        g_window.init();
        g_graphics.init();
        g_drawPool.init();
        // The bench first: a view made before the map knows its aware range
        // gets no geometry and draws nothing.
        Bench& b = bench();
        b.view = std::make_shared<MapView>();
        b.view->updateRect(kViewRect);
        benchmark::RegisterBenchmark("BM_MapViewFrameAtTheScenesEnd", BM_MapViewFrameAtTheScenesEnd)
            ->Unit(benchmark::kMicrosecond);
    } else {
        std::printf("bundled_record_bench: no X display, so no map view and no frame measured\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (display) {
        bench().view.reset();
        g_graphics.terminate();
        g_window.terminate();
    }
    return 0;
}
