// The map and floor descriptions: the tile-description loop, the order in
// which tiles and floors follow each other on the wire, the full map, one
// floor, the strips of the map moves and the floors of a floor change; the
// map's aware range and the automap marks.

#include <algorithm>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "game/map/map.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_features.h"
#include "game/protocol/world/world_messages.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "game/session/game_value_casts.h"
#include "game/session/server_news.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

// The most entries a tile description may hold.
constexpr int kMaxTileEntries = 256;
// A word above this one ends a tile; its low byte is the skip count.
constexpr uint16_t kLastThingWord = 0xFEFF;
constexpr uint16_t kSkipMask = 0xFF;
// Coming up to the surface, floor f lies this many floors less f away.
constexpr int kSurfaceOffsetBase = 8;
// The one new floor of a floor change below ground lies this far away.
constexpr int kUndergroundFloorOffset = 3;
// The automap flag carries a subtype from this client version on.
constexpr uint16_t kFirstVersionWithAutomapSubtype = 1200;

struct Area
{
    int width;
    int height;
};

// Both sides are 8-bit sums: a range of 255 tiles in all gives no area.
Area awareArea()
{
    const AwareRange& range = g_map.getAwareRange();
    return {uint8_t(range.left + range.right + 1), uint8_t(range.top + range.bottom + 1)};
}

// A centre read from the wire, moved up (-1) or down (+1) a floor or not at
// all: refused, with a log line, when it or the floor it moves to lies
// outside the map's floors. A refused centre leaves the map as it was.
bool acceptCentre(const char* parser, const Position& centre, int floorChange = 0)
{
    const int maxZ = g_gameConfig.getMapMaxZ();
    if (centre.z > maxZ) {
        g_logger.error("ProtocolGame::{}: no floor at {}", parser, centre.toString());
        return false;
    }
    if (floorChange < 0 && centre.z == 0) {
        g_logger.error("ProtocolGame::{}: no floor above {}", parser, centre.toString());
        return false;
    }
    if (floorChange > 0 && centre.z == maxZ) {
        g_logger.error("ProtocolGame::{}: no floor below {}", parser, centre.toString());
        return false;
    }
    return true;
}

void raiseLater(const char* event)
{
    g_dispatcher.addEvent([event] { g_lua.callGlobalField("g_game", event); });
}

} // namespace

namespace gameprotocol {
namespace {

// A full-map or own-floor description's new centre: the player moved
// there until the map is known, then the map's centre; the result is the
// player's position before.
Position moveCentre(ProtocolGame& protocol, const Position& centre)
{
    const LocalPlayerPtr& player = protocol.getLocalPlayer();
    const Position oldPosition = player ? player->getPosition() : Position();
    if (!protocol.isMapKnown() && player)
        player->setPosition(centre);
    g_map.setCentralPosition(centre);
    return oldPosition;
}

// The map events posted to run after the message, and "onTeleport".
void announceCentre(ProtocolGame& protocol, const Position& centre, const Position& oldPosition)
{
    if (!protocol.isMapKnown()) {
        raiseLater("onMapKnown");
        protocol.markMapKnown();
    }
    raiseLater("onMapDescription");
    g_lua.callGlobalField("g_game", "onTeleport", protocol.getLocalPlayer(), centre, oldPosition);
}

// The centre a map move or floor change starts from: on the wire with
// the map-move position feature, else the map's centre.
Position readOldCentre(const InputMessagePtr& msg)
{
    return gameFeatures().getFeature(Crv::kFeatureMapMovePosition) ? getPosition(msg) : g_map.getCentralPosition();
}

// Ends a floor change at its new centre and raises "onTeleport" with the
// old centre's square on the new floor.
void enterFloor(ProtocolGame& protocol, const Position& centre, const Position& old)
{
    g_map.setCentralPosition(centre);
    g_lua.callGlobalField("g_game", "onTeleport", protocol.getLocalPlayer(), centre, Position(old.x, old.y, centre.z));
}

// One strip of a map move, read with the floor rules of a full map;
// `parser` names the move in log lines.
void parseMapMove(ProtocolGame& protocol, const InputMessagePtr& msg, const char* parser, int dx, int dy)
{
    const Position old = readOldCentre(msg);
    if (!acceptCentre(parser, old))
        return;
    const AwareRange& range = g_map.getAwareRange();
    const Area area = awareArea();
    int x = old.x - range.left, y = old.y - range.top;
    int width = area.width, height = area.height;
    if (dy != 0) {
        y = dy < 0 ? old.y - 1 - range.top : old.y + 1 + range.bottom;
        height = 1;
    } else {
        x = dx < 0 ? old.x - 1 - range.left : old.x + 1 + range.right;
        width = 1;
    }
    setMapDescription(protocol, msg, x, y, old.z, width, height);
    g_map.setCentralPosition(Position(old.x + dx, old.y + dy, old.z));
}

} // namespace
} // namespace gameprotocol

int gameprotocol::setTileDescription(ProtocolGame& protocol, const InputMessagePtr& msg, const Position& position)
{
    g_map.cleanTile(position);
    const bool hasEnvironment = gameFeatures().getFeature(Crv::kFeatureEnvironmentEffect);
    bool environmentRead = false;
    for (int index = 0; index < kMaxTileEntries; ++index) {
        const uint16_t word = msg->peekU16();
        if (word > kLastThingWord) {
            msg->getU16();
            return word & kSkipMask;
        }
        if (hasEnvironment && !environmentRead) {
            msg->getU16();
            environmentRead = true;
            continue;
        }
        if (index > g_gameConfig.getTileMaxThings())
            g_logger.error("ProtocolGame::setTileDescription: too many things, pos={}, stackpos={}",
                           position.toString(), index);
        const ThingPtr thing = getThing(protocol, msg);
        if (!thing)
            continue;
        if (const LocalPlayerPtr& player = protocol.getLocalPlayer(); player && thing == player)
            player->clearPreWalks();
        placeThing(thing, position, index);
    }
    return 0;
}

int gameprotocol::setFloorDescription(ProtocolGame& protocol, const InputMessagePtr& msg, int x, int y, int z,
                                      int width, int height, int offset, int skip)
{
    for (int nx = 0; nx < width; ++nx) {
        for (int ny = 0; ny < height; ++ny) {
            const Position position(x + nx + offset, y + ny + offset, uint8_t(z));
            if (skip > 0) {
                g_map.cleanTile(position);
                --skip;
            } else {
                skip = setTileDescription(protocol, msg, position);
            }
        }
    }
    return skip;
}

void gameprotocol::setMapDescription(ProtocolGame& protocol, const InputMessagePtr& msg, int x, int y, int z, int width,
                                     int height)
{
    if (width <= 0 || height <= 0)
        return;
    const int seaFloor = g_gameConfig.getMapSeaFloor();
    const int range = g_gameConfig.getMapAwareUndergroundFloorRange();
    int first = seaFloor, last = 0, step = -1;
    if (z > seaFloor) {
        first = z - range;
        last = std::min(z + range, int(g_gameConfig.getMapMaxZ()));
        step = 1;
    }
    int skip = 0;
    for (int nz = first; (last - nz) * step >= 0; nz += step)
        skip = setFloorDescription(protocol, msg, x, y, nz, width, height, z - nz, skip);
}

void gameprotocol::parseMapDescription(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Position centre = getPosition(msg);
    if (!acceptCentre("parseMapDescription", centre))
        return;
    const Position oldPosition = moveCentre(protocol, centre);
    const AwareRange& range = g_map.getAwareRange();
    const Area area = awareArea();
    setMapDescription(protocol, msg, centre.x - range.left, centre.y - range.top, centre.z, area.width, area.height);
    announceCentre(protocol, centre, oldPosition);
}

void gameprotocol::parseFloorDescription(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    if (!acceptCentre("parseFloorDescription", position))
        return;
    const uint8_t floor = msg->getU8();
    if (floor == position.z)
        announceCentre(protocol, position, moveCentre(protocol, position));
    const AwareRange& range = g_map.getAwareRange();
    const Area area = awareArea();
    setFloorDescription(protocol, msg, position.x - range.left, position.y - range.top, floor, area.width, area.height,
                        position.z - floor, 0);
}

void gameprotocol::parseMapMoveNorth(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    parseMapMove(protocol, msg, "parseMapMoveNorth", 0, -1);
}

void gameprotocol::parseMapMoveEast(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    parseMapMove(protocol, msg, "parseMapMoveEast", 1, 0);
}

void gameprotocol::parseMapMoveSouth(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    parseMapMove(protocol, msg, "parseMapMoveSouth", 0, 1);
}

void gameprotocol::parseMapMoveWest(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    parseMapMove(protocol, msg, "parseMapMoveWest", -1, 0);
}

void gameprotocol::parseFloorChangeUp(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Position old = readOldCentre(msg);
    if (!acceptCentre("parseFloorChangeUp", old, -1))
        return;
    const int nz = old.z - 1;
    const int seaFloor = g_gameConfig.getMapSeaFloor();
    const int range = g_gameConfig.getMapAwareUndergroundFloorRange();
    const AwareRange& aware = g_map.getAwareRange();
    const Area area = awareArea();
    const int x = old.x - aware.left, y = old.y - aware.top;
    if (nz == seaFloor) {
        int skip = 0;
        for (int floor = nz - range; floor >= 0; --floor)
            skip = setFloorDescription(protocol, msg, x, y, floor, area.width, area.height, kSurfaceOffsetBase - floor,
                                       skip);
    } else if (nz > seaFloor) {
        setFloorDescription(protocol, msg, x, y, nz - range, area.width, area.height, kUndergroundFloorOffset, 0);
    }
    enterFloor(protocol, Position(old.x + 1, old.y + 1, uint8_t(nz)), old);
}

void gameprotocol::parseFloorChangeDown(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Position old = readOldCentre(msg);
    if (!acceptCentre("parseFloorChangeDown", old, 1))
        return;
    const int maxZ = g_gameConfig.getMapMaxZ();
    const int nz = old.z + 1;
    const int undergroundFloor = g_gameConfig.getMapUndergroundFloor();
    const int range = g_gameConfig.getMapAwareUndergroundFloorRange();
    const AwareRange& aware = g_map.getAwareRange();
    const Area area = awareArea();
    const int x = old.x - aware.left, y = old.y - aware.top;
    if (nz == undergroundFloor) {
        int skip = 0;
        for (int floor = nz; floor <= nz + range; ++floor)
            skip = setFloorDescription(protocol, msg, x, y, floor, area.width, area.height, old.z - floor, skip);
    } else if (nz > undergroundFloor && nz < maxZ - 1) {
        setFloorDescription(protocol, msg, x, y, nz + range, area.width, area.height, -kUndergroundFloorOffset, 0);
    }
    enterFloor(protocol, Position(old.x - 1, old.y - 1, uint8_t(nz)), old);
}

void gameprotocol::parseChangeMapAwareRange(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t width = msg->getU8();
    const uint8_t height = msg->getU8();
    g_map.setAwareRange(AwareRange::around(width, height));
    g_lua.callGlobalField("g_game", "onMapChangeAwareRange", width, height);
}

void gameprotocol::parseAutomapFlag(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    if (gameFeatures().getClientVersion() >= kFirstVersionWithAutomapSubtype) {
        if (const uint8_t subtype = msg->getU8(); subtype != 0)
            throw stdext::exception("ProtocolGame::parseAutomapFlag: unhandled encyclopedia map data subtype {}",
                                    subtype);
    }
    const Position position = getPosition(msg);
    const uint8_t icon = msg->getU8();
    const std::string description = msg->getString();
    const bool remove = gameFeatures().getFeature(Crv::kFeatureAutomapFlagRemove) && msg->getU8() != 0;
    if (remove)
        servernews::processRemoveAutomapFlag(position, icon, description);
    else
        servernews::processAddAutomapFlag(position, icon, description);
}
