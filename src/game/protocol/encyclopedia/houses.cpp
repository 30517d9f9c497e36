// The small messages of the game's minor features: the rule-violation
// channel, automap marks, the PvP counts, the monk's harmony, houses,
// trappers, the supply stash, the map's aware range, store descriptions and
// the resting area. Several are read only to keep the stream in step.

#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "game/map/map.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

// The automap flag carries a subtype from this client version on.
constexpr uint16_t kFirstVersionWithAutomapSubtype = 1200;
// The special container carries a second byte above this protocol version.
constexpr uint16_t kLastProtocolWithOneContainerByte = 1219;
// More trappers than this are logged as an error (and still read).
constexpr uint8_t kMaxTrappers = 8;

enum MonkDataKind : uint8_t {
    MonkHarmony = 0,
    MonkSerene = 1,
    MonkVirtues = 2,
};

enum HouseState : uint8_t {
    HouseAvailable = 0,
    HouseRented = 2,
    HouseTransferring = 3,
    HouseMoving = 4,
};

// Two bytes when the flag byte read first is not 0.
void skipTwoBytesIf(const InputMessagePtr& msg, bool flag)
{
    if (!flag)
        return;
    msg->getU8();
    msg->getU8();
}

void skipHouseEntry(const InputMessagePtr& msg)
{
    msg->getU32();
    msg->getU8();
    switch (msg->getU8()) {
        case HouseAvailable: {
            const bool hasBidder = !msg->getString().empty();
            const bool flag = msg->getU8() != 0;
            msg->getU8();
            if (hasBidder) {
                msg->getU32();
                msg->getU64();
                if (flag)
                    msg->getU64();
            }
            break;
        }
        case HouseRented:
            msg->getString();
            msg->getU32();
            skipTwoBytesIf(msg, msg->getU8() != 0);
            break;
        case HouseTransferring: {
            msg->getString();
            msg->getU32();
            const bool flagA = msg->getU8() != 0;
            skipTwoBytesIf(msg, flagA);
            msg->getU32();
            msg->getString();
            msg->getU8();
            msg->getU64();
            skipTwoBytesIf(msg, msg->getU8() != 0);
            if (flagA)
                msg->getU8();
            break;
        }
        case HouseMoving:
            msg->getString();
            msg->getU32();
            if (msg->getU8() != 0) {
                msg->getU8();
                msg->getU8();
                msg->getU32();
                msg->getU8();
            } else {
                msg->getU32();
            }
            break;
        default:
            break;
    }
}

} // namespace

void ProtocolGame::parseSpecialContainer(const InputMessagePtr& msg)
{
    const bool available = msg->getU8() != 0;
    if (g_game.getProtocolVersion() > kLastProtocolWithOneContainerByte)
        msg->getU8();
    if (m_localPlayer)
        m_localPlayer->setSupplyStashAvailable(available);
}

void ProtocolGame::parseChangeMapAwareRange(const InputMessagePtr& msg)
{
    const uint8_t width = msg->getU8();
    const uint8_t height = msg->getU8();
    g_map.setAwareRange(AwareRange::around(width, height));
    g_lua.callGlobalField("g_game", "onMapChangeAwareRange", width, height);
}

void ProtocolGame::parseTrappers(const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    if (count > kMaxTrappers)
        g_logger.traceError("ProtocolGame::parseTrappers: too many trappers");
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t id = msg->getU32();
        if (!g_map.getCreatureById(id))
            g_logger.traceDebug("ProtocolGame::parseTrappers: could not get creature with id {}", id);
    }
}

void ProtocolGame::parseRestingAreaState(const InputMessagePtr& msg)
{
    const uint8_t first = msg->getU8();
    const uint8_t second = msg->getU8();
    const std::string text = msg->getString();
    g_lua.callGlobalField("g_game", "onRestingAreaState", first, second, text);
}

void ProtocolGame::parseRuleViolationRemove(const InputMessagePtr& msg)
{
    g_game.processRuleViolationRemove(msg->getString());
}

void ProtocolGame::parseRuleViolationCancel(const InputMessagePtr& msg)
{
    g_game.processRuleViolationCancel(msg->getString());
}

void ProtocolGame::parseUnjustifiedStats(const InputMessagePtr& msg)
{
    UnjustifiedPoints points;
    points.killsDay = msg->getU8();
    points.killsDayRemaining = msg->getU8();
    points.killsWeek = msg->getU8();
    points.killsWeekRemaining = msg->getU8();
    points.killsMonth = msg->getU8();
    points.killsMonthRemaining = msg->getU8();
    points.skullTime = msg->getU8();
    g_game.setUnjustifiedPoints(points);
}

void ProtocolGame::parsePvpSituations(const InputMessagePtr& msg)
{
    g_game.setOpenPvpSituations(msg->getU8());
}

void ProtocolGame::parseMonkData(const InputMessagePtr& msg)
{
    switch (msg->getU8()) {
        case MonkHarmony: {
            const uint8_t harmony = msg->getU8();
            if (m_localPlayer)
                m_localPlayer->setHarmony(harmony);
            break;
        }
        case MonkSerene: {
            const bool serene = msg->getU8() != 0;
            if (m_localPlayer)
                m_localPlayer->setSerene(serene);
            break;
        }
        case MonkVirtues: {
            const uint8_t count = msg->getU8();
            for (uint8_t i = 0; i < count; ++i)
                msg->getU16();
            break;
        }
        default:
            break;
    }
}

void ProtocolGame::parseEncyclopediaHousesInfo(const InputMessagePtr& msg)
{
    constexpr int kStateBytes = 7;
    msg->getU32();
    worldreading::skipField(*msg, kStateBytes);
    msg->getU32();
    worldreading::skipU32s(*msg, msg->getU16());
}

void ProtocolGame::parseEncyclopediaHouseList(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    for (uint16_t i = 0; i < count; ++i)
        skipHouseEntry(msg);
}

void ProtocolGame::parseAutomapFlag(const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() >= kFirstVersionWithAutomapSubtype) {
        if (const uint8_t subtype = msg->getU8(); subtype != 0)
            throw stdext::exception("ProtocolGame::parseAutomapFlag: unhandled encyclopedia map data subtype {}",
                                    subtype);
    }
    const Position position = getPosition(msg);
    const uint8_t icon = msg->getU8();
    const std::string description = msg->getString();
    const bool remove = g_game.getFeature(Crv::kFeatureAutomapFlagRemove) && msg->getU8() != 0;
    if (remove)
        g_game.processRemoveAutomapFlag(position, icon, description);
    else
        g_game.processAddAutomapFlag(position, icon, description);
}

void ProtocolGame::parseShowDescription(const InputMessagePtr& msg)
{
    const uint32_t offerId = msg->getU32();
    const std::string description = msg->getString();
    g_lua.callGlobalField("g_game", "onParseStoreOfferDescriptions", offerId, description);
}
