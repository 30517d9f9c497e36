// The world-state messages of the game protocol and the readers of the world
// objects they carry. The first byte picks a client version, the next four
// switch the features these messages read; the rest is a run of messages,
// each an opcode and its fields, read as the dispatcher reads them (a read
// error ends the run). Whatever the bytes hold, nothing but the readers'
// own error leaves a parser, the read never passes the message's end, every
// tile keeps to the configured limit of things and lies on a floor of the
// map, every thing on a tile stands at that tile's position, no creature
// stands on two tiles (or twice on one), no creature faces a direction
// beyond the eight, and the map's centre stays on one of its floors. The
// container messages run among them: every open container sits under its
// own id, holds distinct items each at the slot position of its index, and
// grows or shrinks by at most one item and its size by at most one
// (wrapping) per message; a message that fails to read changes no
// container; a container no longer open under its id has been closed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/app/application.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "fuzz_check.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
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

constexpr uint16_t kVersions[] = {853, 860, 910, 1098, 1281, 1340, 1412};
constexpr Crv::GameFeature kFeatures[] = {
    Crv::kFeaturePlayerMounts,
    Crv::kFeatureEnvironmentEffect,
    Crv::kFeatureCreatureEmblems,
    Crv::kFeatureItemAnimationPhase,
    Crv::kFeatureMapMovePosition,
    Crv::kFeatureThingMarks,
    Crv::kFeatureLooktypeU16,
    Crv::kFeaturePlayerAddons,
    Crv::kFeatureCreatureIcons,
    Crv::kFeatureQuickLoot,
    Crv::kFeatureContainerObtainFlags,
    Crv::kFeaturePodiums,
    Crv::kFeatureItemTiers,
    Crv::kFeatureItemCharges,
    Crv::kFeatureItemDurations,
    Crv::kFeaturePodiumItemLook,
    Crv::kFeatureItemShaders,
    Crv::kFeatureCreatureShaders,
    Crv::kFeatureCreatureAttachedEffects,
    Crv::kFeatureCountU16,
    Crv::kFeatureContainerData,
    Crv::kFeatureDecorationKits,
    Crv::kFeatureItemTooltips,
    Crv::kFeatureWingsAurasEffects,
    Crv::kFeatureTileAddStackPos,
    Crv::kFeatureCreaturePaperdolls,
    Crv::kFeatureFormatCreatureName,
    Crv::kFeatureContainerPagination,
    Crv::kFeatureContainerCategories,
};
constexpr size_t kHeaderBytes = 5;
constexpr Position kCentre{1000, 1000, 7};

// Opcodes of their own for the readers, outside the server's.
namespace reader {
constexpr uint8_t kThing = 0xF0;
constexpr uint8_t kItem = 0xF1;
constexpr uint8_t kCreature = 0xF2;
constexpr uint8_t kOutfit = 0xF3;
constexpr uint8_t kBareOutfit = 0xF4;
constexpr uint8_t kMappedThing = 0xF5;
constexpr uint8_t kPaperdoll = 0xF6;
constexpr uint8_t kIcons = 0xF7;
} // namespace reader

stdext::ManualTimeSource s_time{1'000'000'000};

void registerTypes()
{
    using testsupport::TypeBuilder;
    g_things.init();
    TypeBuilder(ThingCategoryItem, 100).attr(ThingAttrGround);
    TypeBuilder(ThingCategoryItem, 101);
    TypeBuilder(ThingCategoryItem, 102).attr(ThingAttrStackable);
    TypeBuilder(ThingCategoryItem, 103).attr(ThingAttrContainer);
    TypeBuilder(ThingCategoryItem, 104).attr(ThingAttrPodium);
    TypeBuilder(ThingCategoryItem, 105).attr(ThingAttrExpire).attr(ThingAttrWearOut);
    TypeBuilder(ThingCategoryItem, 106).type()->setClassification(1);
    TypeBuilder(ThingCategoryItem, 107).attr(ThingAttrSplash).type()->setAnimationPhasesCount(2);
    TypeBuilder(ThingCategoryItem, 108).attr(ThingAttrDecoKit).attr(ThingAttrFluidContainer);
    TypeBuilder(ThingCategoryCreature, 128);
    TypeBuilder(ThingCategoryEffect, 13);
    TypeBuilder(ThingCategoryEffect, 252);
}

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts(s_time);
    g_lua.runBuffer("g_game = {}", "fuzz setup");
    registerTypes();
    g_map.init();
    g_map.setAwareRange({1, 1, 1, 1});
    g_paperdolls.set(1, 128);
    g_attachedEffects.registerByThing(1, "effect", 252, ThingCategoryEffect);
}

// The map, floor and tile messages: run as the dispatcher's table runs them.
constexpr uint8_t kWorldOpcodes[] = {0x4B, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B,
                                     0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xBE, 0xBF};

bool dispatch(ProtocolGame& protocol, uint8_t opcode, const InputMessagePtr& msg)
{
    if (std::ranges::find(kWorldOpcodes, opcode) != std::end(kWorldOpcodes)) {
        gameopcodes::selectVariant(opcode, g_game)->handler(protocol, msg);
        return true;
    }
    switch (opcode) {
        case reader::kThing:
            gameprotocol::getThing(protocol, msg);
            return true;
        case reader::kItem:
            fuzz::check(gameprotocol::getItem(msg)->getId() != 0, "an item of id 0 was read");
            return true;
        case reader::kCreature:
            gameprotocol::getCreature(protocol, msg);
            return true;
        case reader::kOutfit:
            gameprotocol::getOutfit(msg, true);
            return true;
        case reader::kBareOutfit:
            gameprotocol::getOutfit(msg, false);
            return true;
        case reader::kMappedThing:
            gameprotocol::getMappedThing(msg);
            return true;
        case reader::kPaperdoll:
            gameprotocol::getPaperdoll(msg);
            return true;
        case reader::kIcons:
            gameprotocol::addCreatureIcon(msg, msg->getU32());
            return true;
        default:
            return false;
    }
}

void checkMap()
{
    fuzz::check(g_map.getCentralPosition().z <= g_gameConfig.getMapMaxZ(), "a centre off the map's floors");
    const size_t limit = size_t(g_gameConfig.getTileMaxThings()) + 1;
    std::unordered_set<const Thing*> placedCreatures;
    for (const TilePtr& tile : g_map.getTiles()) {
        const Position& position = tile->getPosition();
        fuzz::check(position.isMapPosition(), "a tile off the map");
        fuzz::check(tile->getThings().size() <= limit, "a tile holds more things than allowed");
        for (const ThingPtr& thing : tile->getThings()) {
            fuzz::check(thing->Thing::getPosition() == position, "a thing away from its tile");
            if (thing->isCreature()) {
                const auto creature = thing->static_self_cast<Creature>();
                fuzz::check(creature->getDirection() < Crv::InvalidDirection, "a creature faces no direction");
                fuzz::check(placedCreatures.insert(creature.get()).second, "a creature on more than one tile");
            }
        }
    }
}

// An open container as a message found it.
struct ContainerState
{
    ContainerPtr container;
    int count;
    int size;
};
// The open containers by id.
using ContainerCounts = std::unordered_map<int, ContainerState>;

ContainerCounts openContainers()
{
    ContainerCounts open;
    for (const auto& [id, container] : g_game.containers().getContainers()) {
        if (container)
            open[id] = {container, container->getItemsCount(), container->getSize()};
    }
    return open;
}

// After each message: against the containers open before it, and every
// container the run has seen. One message moves a container's size by one
// at most, wrapping as the server's counter does, and takes one item at
// most.
void checkContainers(const ContainerCounts& before, std::vector<ContainerPtr>& seen)
{
    for (const auto& [id, state] : openContainers()) {
        const auto& [container, count, size] = state;
        fuzz::check(container->getId() == id, "a container under another id");
        fuzz::check(!container->isClosed(), "a closed container is open");
        if (const auto it = before.find(id); it != before.end() && it->second.container == container) {
            fuzz::check(count <= it->second.count + 1, "a container grew by more than one item");
            fuzz::check(count >= it->second.count - 1, "a container lost more than one item");
            const int moved = (size - it->second.size + 65536) % 65536;
            fuzz::check(moved == 0 || moved == 1 || moved == 65535, "a container's size moved by more than one");
        }
        const auto items = container->getItems();
        std::unordered_set<const Item*> distinct;
        for (size_t i = 0; i < items.size(); ++i) {
            fuzz::check(items[i] != nullptr, "a container holds no item in a slot");
            fuzz::check(items[i]->getPosition() == container->getSlotPosition(int(i)), "an item away from its slot");
            fuzz::check(distinct.insert(items[i].get()).second, "an item in two slots");
        }
        if (std::ranges::find(seen, container) == seen.end())
            seen.push_back(container);
    }
    for (const ContainerPtr& container : seen) {
        if (g_game.containers().getContainer(container->getId()) != container)
            fuzz::check(container->isClosed(), "a container left without closing");
    }
}

// A message that failed to read changed no container.
void checkContainersUnchanged(const ContainerCounts& before)
{
    const ContainerCounts after = openContainers();
    fuzz::check(after.size() == before.size(), "a failed message opened or closed a container");
    for (const auto& [id, state] : after) {
        const auto it = before.find(id);
        fuzz::check(it != before.end() && it->second.container == state.container,
                    "a failed message replaced a container");
        fuzz::check(it->second.count == state.count && it->second.size == state.size,
                    "a failed message changed a container");
    }
}

// Ends every step and lets the timers the messages armed run out, so that
// no creature outlives its input.
void settle(const LocalPlayerPtr& player)
{
    for (const TilePtr& tile : g_map.getTiles()) {
        for (const ThingPtr& thing : tile->getThings()) {
            if (thing->isCreature())
                thing->static_self_cast<Creature>()->stopWalk();
        }
    }
    player->cancelAdjustInvalidPosEvent();
    fuzz::runTimersOutAndCleanMap(s_time);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSessionFromHeader(data, kVersions, kFeatures);
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);

    const auto player = std::make_shared<LocalPlayer>();
    player->setName("Local Player");
    g_game.setLocalPlayer(player);
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    g_map.setCentralPosition(kCentre);
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(body);
    std::vector<ContainerPtr> seenContainers;
    ContainerCounts before = openContainers();
    try {
        while (!msg->eof() && dispatch(*protocol, msg->getU8(), msg)) {
            fuzz::check(msg->getReadSize() <= int(body.size()), "read past the message");
            checkContainers(before, seenContainers);
            before = openContainers();
        }
    } catch (const stdext::exception&) {
        // The readers' own error: the dispatcher logs it and drops the rest;
        // the message read every field before any container heard of it.
        checkContainersUnchanged(before);
    } catch (...) {
        fuzz::fail("a parser threw something other than its read error");
    }
    fuzz::check(msg->getReadSize() <= int(body.size()), "read past the message");
    checkMap();
    checkContainers({}, seenContainers);
    settle(player);
    g_game.setLocalPlayer(nullptr);
    g_game.setClientVersion(0);
    return 0;
}
