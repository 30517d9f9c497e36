// A full map description (18 × 14 squares on floors 7 to 0, each a ground
// and two items, every eighth a stack of coins, 50 creatures on the centre's
// floor) parsed into the map, per message; beside a loop that reads the same
// bytes with InputMessage's getters alone.

#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/stdext/thread.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_messages.h"
#include "game/server_message_builder.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/thing_type_builder.h"
#include "game/world/creature.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game/world/monster.h"
#include "game/world/player.h"
#include "game/world_classes_test_support.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

constexpr uint16_t kGroundId = 100;
constexpr uint16_t kItemId = 101;
constexpr uint16_t kCoinsId = 102;
constexpr uint16_t kLook = 128;
constexpr Position kCentre{1000, 1000, 7};
constexpr int kFloors = 8;
constexpr int kWidth = 18;
constexpr int kHeight = 14;
constexpr int kCreatures = 50;
constexpr uint16_t kClientVersion = 1098;

using Writer = testsupport::ServerMessageBuilder;

// A monster as a client of 1098 without further features reads it; the same
// id to remove and to add keeps the creature from one message to the next.
void writeCreature(Writer& out, uint32_t id)
{
    out.u16(0x61).u32(id).u32(id).u8(1).string("rat");
    out.u8(100).u8(2).u8(uint8_t(kLook)).u8(1).u8(2).u8(3).u8(4);
    out.u8(0).u8(0).u16(220).u8(0).u8(0).u8(1);
}

std::string mapDescription()
{
    Writer out;
    out.u8(0x64).u16(uint16_t(kCentre.x)).u16(uint16_t(kCentre.y)).u8(kCentre.z);
    int square = 0;
    int creatures = 0;
    for (int floor = 0; floor < kFloors; ++floor) {
        for (int x = 0; x < kWidth; ++x) {
            for (int y = 0; y < kHeight; ++y, ++square) {
                out.u16(kGroundId).u16(kItemId).u16(kItemId);
                if (square % 8 == 0)
                    out.u16(kCoinsId).u8(uint8_t(1 + square % 100));
                // Creatures on the centre's floor, spread over its area.
                if (floor == 0 && square % 5 == 0 && creatures < kCreatures)
                    writeCreature(out, 0x40000000 + uint32_t(++creatures));
                out.u16(0xFF00);
            }
        }
    }
    return out.bytes();
}

class MapDescriptionFixture
{
public:
    MapDescriptionFixture()
    {
        g_logger.setLevel(Fw::LogError);
        g_luaThreadId = stdext::getThreadId();
        g_lua.init();
        testsupport::registerWorldClasses();
        g_lua.runBuffer("g_game = {}", "bench setup");
        g_gameConfig.setLastSupportedVersion(kClientVersion);
        g_game.setClientVersion(kClientVersion);
        g_game.setProtocolVersion(kClientVersion);
        g_things.init();
        testsupport::TypeBuilder(ThingCategoryItem, kGroundId).attr(ThingAttrGround);
        testsupport::TypeBuilder(ThingCategoryItem, kItemId);
        testsupport::TypeBuilder(ThingCategoryItem, kCoinsId).attr(ThingAttrStackable);
        testsupport::TypeBuilder(ThingCategoryCreature, kLook);
        g_map.init();
        g_map.setAwareRange({8, 6, 9, 7});
        m_player = std::make_shared<LocalPlayer>();
        m_protocol = std::make_shared<ProtocolGame>();
        m_protocol->setLocalPlayer(m_player);
    }

    ~MapDescriptionFixture()
    {
        m_protocol.reset();
        g_map.clean();
        g_dispatcher.poll();
        g_things.terminate();
        g_game.setClientVersion(0);
        g_lua.terminate();
    }

    ProtocolGame& protocol() { return *m_protocol; }

private:
    LocalPlayerPtr m_player;
    std::shared_ptr<ProtocolGame> m_protocol;
};

void BM_MapDescriptionParsedIntoTheMap(benchmark::State& state)
{
    MapDescriptionFixture fixture;
    const std::string bytes = mapDescription();
    auto message = std::make_shared<InputMessage>();
    for (auto _ : state) {
        message->setBuffer(bytes);
        message->getU8();
        gameprotocol::parseMapDescription(fixture.protocol(), message);
        // The map events the message posted.
        g_dispatcher.poll();
        if (message->getUnreadSize() != 0)
            state.SkipWithError("the description was not read to its end");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_MapDescriptionParsedIntoTheMap)->Unit(benchmark::kMicrosecond);

// The reference: the same bytes read word by word with the getters alone.
void BM_SameBytesThroughTheGettersAlone(benchmark::State& state)
{
    const std::string bytes = mapDescription();
    auto message = std::make_shared<InputMessage>();
    for (auto _ : state) {
        message->setBuffer(bytes);
        uint32_t sum = message->getU8();
        while (message->getUnreadSize() >= 2)
            sum += message->getU16();
        if (message->getUnreadSize() > 0)
            sum += message->getU8();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SameBytesThroughTheGettersAlone)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
