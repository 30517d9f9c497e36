#pragma once

// What the tests of the world readers, map descriptions and tile messages
// share: a session with a real Lua state whose g_game events are recorded
// and which knows the protocol's classes, the thing types the messages name,
// the map with a 3 x 3 aware area, the local player and a protocol that
// knows it, and a writer of creature descriptions as the server lays them
// out for the session's version and features.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "game/game_test_support.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_messages.h"
#include "game/protocol/world/world_reading.h"
#include "game/thing_type_builder.h"
#include "game/world/attached_effect.h"
#include "game/world/attached_effect_manager.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game/world/monster.h"
#include "game/world/npc.h"
#include "game/world/paperdoll.h"
#include "game/world/paperdoll_manager.h"
#include "game/world/player.h"
#include "game/world_classes_test_support.h"
#include "graphics/platform_window.h"
#include "net/input_message.h"
#include "net/net_test_support.h"
#include "script/lua_interface.h"

namespace testsupport {

namespace ids {
constexpr uint16_t kGround = 100;
constexpr uint16_t kCommon = 101;
constexpr uint16_t kStackable = 102;
constexpr uint16_t kContainer = 103;
constexpr uint16_t kPodium = 104;
constexpr uint16_t kExpiring = 105;
constexpr uint16_t kClassified = 106;
constexpr uint16_t kAnimated = 107;
constexpr uint16_t kDecoKit = 108;
constexpr uint16_t kLastItem = 110;
constexpr uint16_t kLook = 128;
constexpr uint16_t kOtherLook = 129;
constexpr uint16_t kEmptyLookEffect = 13;
constexpr uint16_t kLootEffect = 252;
} // namespace ids

// A creature as the server describes it; the writer lays out the fields
// the session's version and features carry.
struct CreatureWire
{
    uint16_t marker = 0x61;
    uint32_t removeId = 0;
    uint32_t id = 0x10000001;
    uint8_t type = 0;
    uint32_t masterId = 0;
    std::string name = "somebody";
    uint8_t health = 100;
    uint8_t direction = 2;
    uint16_t lookType = ids::kLook;
    uint8_t lightIntensity = 0;
    uint8_t lightColor = 0;
    uint16_t speed = 220;
    uint8_t skull = 0;
    uint8_t shield = 0;
    uint8_t emblem = 0;
    uint8_t vocation = 0;
    uint8_t icon = 0;
    uint8_t mark = 255;
    bool unpassable = true;
    std::string shader;
    std::vector<uint16_t> attachedEffects;
    // Raw paper-doll entries, each written whole by the test.
    std::vector<std::string> paperdolls;
};

inline bool featureOn(Crv::GameFeature feature)
{
    return g_game.getFeature(feature);
}

inline void writeOutfit(ServerMessageBuilder& out, uint16_t lookType)
{
    if (featureOn(Crv::kFeatureLooktypeU16))
        out.u16(lookType);
    else
        out.u8(uint8_t(lookType));
    if (lookType != 0) {
        out.u8(1).u8(2).u8(3).u8(4);
        if (featureOn(Crv::kFeaturePlayerAddons))
            out.u8(0);
    } else {
        out.u16(0);
    }
    if (featureOn(Crv::kFeaturePlayerMounts))
        out.u16(0);
    if (featureOn(Crv::kFeatureWingsAurasEffects))
        out.u16(0).u16(0).u16(0).string("");
}

// The bytes of a creature description at the session's version and features.
inline std::string creatureBytes(const CreatureWire& c)
{
    const uint16_t version = g_game.getClientVersion();
    const bool marks = featureOn(Crv::kFeatureThingMarks);
    ServerMessageBuilder out;
    out.u16(c.marker);
    if (c.marker == 0x63) {
        out.u32(c.id).u8(c.direction);
        if (version > 952)
            out.u8(c.unpassable ? 1 : 0);
        return out.bytes();
    }
    if (c.marker == 0x62) {
        out.u32(c.id);
    } else {
        out.u32(c.removeId).u32(c.id);
        if (version > 909) {
            out.u8(c.type);
            if (version > 1280 && c.type == 3)
                out.u32(c.masterId);
        }
        out.string(c.name);
    }
    out.u8(c.health).u8(c.direction);
    writeOutfit(out, c.lookType);
    out.u8(c.lightIntensity).u8(c.lightColor).u16(c.speed);
    if (version > 1280)
        out.u8(0);
    out.u8(c.skull).u8(c.shield);
    if (featureOn(Crv::kFeatureCreatureEmblems) && c.marker == 0x61)
        out.u8(c.emblem);
    if (marks) {
        out.u8(c.type);
        if (version > 1280 && c.type == 3)
            out.u32(c.masterId);
        else if (version > 1280 && c.type == 0)
            out.u8(c.vocation);
    } else if (version > 1280) {
        out.u8(c.vocation);
    }
    if (featureOn(Crv::kFeatureCreatureIcons))
        out.u8(c.icon);
    if (marks) {
        out.u8(c.mark);
        if (version <= 1280)
            out.u16(0);
    }
    if (version > 1280)
        out.u8(0);
    if (version > 853)
        out.u8(c.unpassable ? 1 : 0);
    if (featureOn(Crv::kFeatureCreaturePaperdolls)) {
        out.u8(uint8_t(c.paperdolls.size()));
        for (const auto& entry : c.paperdolls)
            out.raw(entry);
    }
    if (featureOn(Crv::kFeatureCreatureShaders))
        out.string(c.shader);
    if (featureOn(Crv::kFeatureCreatureAttachedEffects)) {
        out.u8(uint8_t(c.attachedEffects.size()));
        for (const uint16_t id : c.attachedEffects)
            out.u16(id);
    }
    return out.bytes();
}

// A paper doll entry: id, priority, all-parts colour, four colours, shader.
inline std::string paperdollBytes(uint16_t id, uint8_t priority, uint8_t all, uint8_t head, uint8_t body, uint8_t legs,
                                  uint8_t feet, const std::string& shader = "")
{
    return ServerMessageBuilder()
        .u16(id)
        .u8(priority)
        .u8(all)
        .u8(head)
        .u8(body)
        .u8(legs)
        .u8(feet)
        .string(shader)
        .bytes();
}

// The world the protocol tests read into, for their fixtures to start and
// stop; ProtocolWorldTest does only that.
class ProtocolWorld : protected SessionScripts
{
protected:
    void startWorld()
    {
        startSession();
        registerWorldClasses();
        g_lua.registerClass<InputMessage>();
        g_lua.registerClass<Protocol>();
        g_lua.registerClass<ProtocolGame, Protocol>();
        g_things.init();
        TypeBuilder(ThingCategoryItem, ids::kGround).attr(ThingAttrGround);
        TypeBuilder(ThingCategoryItem, ids::kCommon);
        TypeBuilder(ThingCategoryItem, ids::kStackable).attr(ThingAttrStackable);
        TypeBuilder(ThingCategoryItem, ids::kContainer).attr(ThingAttrContainer);
        TypeBuilder(ThingCategoryItem, ids::kPodium).attr(ThingAttrPodium);
        TypeBuilder(ThingCategoryItem, ids::kExpiring).attr(ThingAttrExpire).attr(ThingAttrWearOut);
        TypeBuilder(ThingCategoryItem, ids::kClassified).type()->setClassification(2);
        TypeBuilder(ThingCategoryItem, ids::kAnimated).type()->setAnimationPhasesCount(3);
        TypeBuilder(ThingCategoryItem, ids::kDecoKit).attr(ThingAttrDecoKit);
        TypeBuilder(ThingCategoryItem, ids::kLastItem);
        // Items under the creature markers: the markers still win.
        for (uint16_t id = 0x61; id <= 0x63; ++id)
            TypeBuilder(ThingCategoryItem, id);
        TypeBuilder(ThingCategoryCreature, ids::kLook);
        TypeBuilder(ThingCategoryCreature, ids::kOtherLook);
        TypeBuilder(ThingCategoryEffect, ids::kEmptyLookEffect);
        TypeBuilder(ThingCategoryEffect, ids::kLootEffect);
        g_map.init();
        g_map.setAwareRange({1, 1, 1, 1});
        g_map.setCentralPosition(kCentre);
        m_player = std::make_shared<LocalPlayer>();
        g_game.setLocalPlayer(m_player);
        m_protocol = std::make_shared<ProtocolGame>();
        m_protocol->setLocalPlayer(m_player);
    }

    void stopWorld()
    {
        m_protocol.reset();
        g_map.clean();
        g_map.setCentralPosition({});
        g_map.resetAwareRange();
        g_window.keyListeners.pop_back();
        g_dispatcher.poll();
        g_paperdolls.clear();
        g_attachedEffects.clear();
        g_game.setLocalPlayer(nullptr);
        // A new speed arms the player's drop timer for unconfirmed steps.
        m_player->cancelAdjustInvalidPosEvent();
        m_player.reset();
        g_things.terminate();
        stopSession();
    }

    void useProfile(const VersionProfile& profile, const std::vector<Crv::GameFeature>& extra = {})
    {
        applyProfile(g_game, profile);
        for (const auto feature : extra)
            g_game.enableFeature(feature);
    }

    // The harness profile of the version (of kVersionProfiles or
    // kGateEdgeProfiles) with exactly the features given, the game counting
    // as started and the events recorded from here on.
    void useHarnessProfile(uint16_t version, const std::vector<Crv::GameFeature>& features)
    {
        const VersionProfile* found = nullptr;
        for (const auto* list : {&kVersionProfiles, &kGateEdgeProfiles})
            for (const auto& profile : *list)
                if (profile.clientVersion == version)
                    found = &profile;
        ASSERT_NE(found, nullptr) << "no profile of version " << version;
        useProfile({found->name, version, found->protocolVersion, {}}, features);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        m_events.clear();
    }

    // Runs a reader or parser over the bytes and checks that it read them all.
    template<typename Read>
    auto readAll(const std::string& bytes, Read&& read)
    {
        const InputMessagePtr msg = ServerMessageBuilder().raw(bytes).message();
        auto result = read(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0) << "unread bytes after the message";
        return result;
    }
    template<typename Parse>
    void parseAll(const std::string& bytes, Parse&& parse)
    {
        const InputMessagePtr msg = ServerMessageBuilder().raw(bytes).message();
        parse(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0) << "unread bytes after the message";
    }

    CreaturePtr readCreature(const CreatureWire& wire)
    {
        return readAll(creatureBytes(wire),
                       [&](const InputMessagePtr& msg) { return gameprotocol::getCreature(*m_protocol, msg); });
    }

    // A monster registered with the map and standing on a tile.
    CreaturePtr placeMonster(uint32_t id, const Position& position)
    {
        auto monster = std::make_shared<Monster>();
        monster->setId(id);
        g_map.addCreature(monster);
        g_map.addThing(monster, position);
        return monster;
    }

    static constexpr Position kCentre{1000, 1000, 7};
    LocalPlayerPtr m_player;
    std::shared_ptr<ProtocolGame> m_protocol;
};

class ProtocolWorldTest : public ::testing::Test, protected ProtocolWorld
{
protected:
    void SetUp() override { startWorld(); }
    void TearDown() override { stopWorld(); }
};

} // namespace testsupport
