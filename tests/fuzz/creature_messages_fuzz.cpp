// The creature update messages read through the game protocol's dispatcher.
// The first byte picks a client version, the next two switch the features
// the creature readers depend on, the fourth picks the message's opcode; the
// rest is the message after its opcode, naming either the creature on the
// map (id 0x10000001) or any other. Whatever it holds, reading never throws
// out of the dispatcher nor passes the message's end, and the message is
// read to its end or ends with exactly one "packet.log" entry naming where
// reading stopped; creature data of a kind without known fields is that
// error right after its kind byte. No creature wears two paper dolls of one
// id, and a static square is opaque or fully transparent.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/base/clock.h"
#include "core/stdext/thread.h"
#include "core/stdext/time.h"
#include "fuzz_check.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/thing_type_builder.h"
#include "game/world/attached_effect.h"
#include "game/world/attached_effect_manager.h"
#include "game/world/creature.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game/world/monster.h"
#include "game/world/npc.h"
#include "game/world/paperdoll.h"
#include "game/world/paperdoll_manager.h"
#include "game/world/player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

// The last versions before the speed's base speed and the creatures mark's
// kind byte come after the others, so that earlier seeds keep their version.
constexpr uint16_t kVersions[] = {860, 1098, 1281, 1412, 1058, 1075};
constexpr Crv::GameFeature kFeatures[] = {
    Crv::kFeaturePlayerMounts,       Crv::kFeatureCreatureEmblems,
    Crv::kFeatureThingMarks,         Crv::kFeatureLooktypeU16,
    Crv::kFeaturePlayerAddons,       Crv::kFeatureCreatureIcons,
    Crv::kFeatureCreatureShaders,    Crv::kFeatureCreatureAttachedEffects,
    Crv::kFeatureWingsAurasEffects,  Crv::kFeatureCreaturePaperdolls,
    Crv::kFeatureFormatCreatureName,
};
constexpr uint8_t kOpcodes[] = {0x34, 0x35, 0x36, 0x38, 0x3C, 0x3D, 0x86, 0x8B, 0x8C,
                                0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95};
constexpr uint8_t kCreatureData = 0x8B;
constexpr size_t kHeaderBytes = 4;
constexpr uint32_t kKnownId = 0x10000001;
constexpr Position kCentre{1000, 1000, 7};
constexpr uint8_t kOpaque = 255;

stdext::ManualTimeSource s_time{1'000'000'000};

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts(s_time);
    g_lua.runBuffer("g_game = {}", "fuzz setup");
    g_things.init();
    testsupport::TypeBuilder(ThingCategoryCreature, 128);
    testsupport::TypeBuilder(ThingCategoryEffect, 252);
    g_map.init();
    g_map.setAwareRange({1, 1, 1, 1});
    g_paperdolls.set(1, 128);
    g_paperdolls.set(2, 128);
    g_attachedEffects.registerByThing(1, "effect", 252, ThingCategoryEffect);
}

bool isKnownDataKind(uint8_t kind)
{
    constexpr uint8_t kFirstVocation = 11, kIcons = 14;
    return kind == 0 || (kind >= kFirstVocation && kind <= kIcons);
}

void checkCreature(const Creature& creature)
{
    const auto& paperdolls = creature.getPaperdolls();
    for (size_t i = 0; i < paperdolls.size(); ++i) {
        for (size_t j = i + 1; j < paperdolls.size(); ++j)
            fuzz::check(paperdolls[i]->getId() != paperdolls[j]->getId(), "two paper dolls of one id");
    }
    if (creature.isStaticSquareVisible()) {
        const uint8_t alpha = creature.getStaticSquareColor().a();
        fuzz::check(alpha == 0 || alpha == kOpaque, "a static square neither opaque nor transparent");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSession(kVersions[data[0] % std::size(kVersions)]);
    const uint16_t featureBits = uint16_t(data[1] | data[2] << 8);
    for (size_t i = 0; i < std::size(kFeatures); ++i)
        g_game.setFeature(kFeatures[i], (featureBits >> i) & 1);
    // No game start on the first world message.
    g_game.enableFeature(Crv::kFeatureLoginPending);
    const uint8_t opcode = kOpcodes[data[3] % std::size(kOpcodes)];
    std::string body(1, char(opcode));
    body.append(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);

    const auto player = std::make_shared<LocalPlayer>();
    g_game.setLocalPlayer(player);
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    g_map.setCentralPosition(kCentre);
    const auto known = std::make_shared<Monster>();
    known->setId(kKnownId);
    g_map.addCreature(known);
    g_map.addThing(known, kCentre);

    auto message = std::make_shared<InputMessage>();
    message->setBuffer(body);
    const size_t entries = fuzz::readThroughDispatcher(*protocol, message, body).entries;
    // Opcode, id and kind: an unknown kind stops right after it.
    constexpr size_t kDataKindAt = 5;
    if (opcode == kCreatureData && body.size() > kDataKindAt && !isKnownDataKind(uint8_t(body[kDataKindAt]))) {
        fuzz::check(entries == 1, "an unknown creature data kind was read on");
        fuzz::check(message->getReadSize() == int(kDataKindAt + 1), "reading went past the unknown kind");
    }
    for (const TilePtr& tile : g_map.getTiles()) {
        for (const ThingPtr& thing : tile->getThings()) {
            if (thing->isCreature())
                checkCreature(*thing->static_self_cast<Creature>());
        }
    }
    checkCreature(*known);

    known->stopWalk();
    // The squares' timers run out and every creature of the input goes.
    fuzz::runTimersOutAndCleanMap(s_time);
    g_game.setLocalPlayer(nullptr);
    return 0;
}
