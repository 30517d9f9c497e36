#pragma once

// The server's side of the messages a small scene needs, written with the
// client's own message buffer (OutputMessage) and laid out for one client
// version and set of game features, field by field as the client's parsers
// read them. A packet record holds the payload of each received message as
// the receive handler reads it, after the frame is taken off, so nothing
// here frames a message: each one is its opcode and its fields.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/map/map_view.h"
#include "game/map/position.h"
#include "game/protocol/chat/message_mode.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "net/output_message.h"

namespace scene {

// The session a record is written for: what the scripts set on g_game before
// they replay it.
struct Profile
{
    uint16_t clientVersion = 0;
    uint16_t protocolVersion = 0;
    std::vector<Crv::GameFeature> features;

    bool has(Crv::GameFeature feature) const;
};

struct Outfit
{
    uint16_t lookType = 0;
    uint8_t head = 0;
    uint8_t body = 0;
    uint8_t legs = 0;
    uint8_t feet = 0;
};

// A creature as the server describes it the first time the client sees it.
struct CreatureLook
{
    // 0 player, 1 monster, 2 NPC.
    uint8_t type = 0;
    uint32_t id = 0;
    std::string name;
    uint8_t health = 100;
    Crv::Direction direction = Crv::South;
    Outfit outfit;
    uint8_t lightIntensity = 0;
    uint8_t lightColor = 0;
    uint16_t speed = 220;
};

// One item on a tile: its id and, for stackable items, its count.
struct TileItem
{
    uint16_t id = 0;
    uint8_t count = 0;
    bool stackable = false;
};

// A tile of a map description, bottom first: its ground and items, then the
// creatures standing on it.
struct TileContent
{
    Position position;
    std::vector<TileItem> items;
    std::vector<CreatureLook> creatures;
};

// The floors and tiles a map description around a centre covers, in the
// order they follow each other on the wire.
std::vector<Position> mapDescriptionOrder(const Position& centre, const AwareRange& range, uint8_t seaFloor,
                                          uint8_t undergroundRange, uint8_t maxZ);

// Writes one server message at a time and hands out its payload.
class MessageWriter
{
public:
    explicit MessageWriter(Profile profile);

    const Profile& profile() const { return m_profile; }

    // The first message of a session carries a header the client drops: a
    // byte above version 1404, its own size with game feature 61.
    std::string firstMessage(const std::string& payload) const;

    // The messages of the login: the player's id and the server's beat, the
    // pending game (with game feature 35) and the entry into the game.
    std::string login(uint32_t playerId, uint16_t serverBeat);
    std::string pendingGame();
    std::string enterGame();

    // The full map around the centre: every tile of `tiles` in place, all
    // other tiles of the area empty. The floors follow the setup's sea floor,
    // underground range and highest floor, as the client reading it has them.
    std::string mapDescription(const Position& centre, const AwareRange& range, const GameConfig& setup,
                               const std::vector<TileContent>& tiles);

    struct Stats
    {
        uint32_t health = 0, maxHealth = 0;
        uint32_t freeCapacity = 0;
        uint64_t experience = 0;
        uint16_t level = 1;
        uint8_t levelPercent = 0;
        uint32_t mana = 0, maxMana = 0;
        uint8_t soul = 0;
        uint16_t stamina = 0;
        uint16_t baseSpeed = 0;
        // Carried here up to 1280, in the skills message after it.
        uint16_t magicLevel = 0;
    };
    std::string playerStats(const Stats& stats);
    // Magic level and the seven classic skills, each at the same level.
    std::string playerSkills(uint16_t magicLevel, uint16_t skillLevel);

    // A creature the client has not seen yet appears on a tile, at the
    // stack position given (sent with game feature 124; by default over
    // a ground alone).
    std::string creatureAppears(const Position& position, const CreatureLook& creature, uint8_t stackPos = 1);
    // A creature steps from one tile to a neighbouring one.
    std::string creatureMoves(uint32_t id, const Position& to);
    // A creature faces another way where it stands.
    std::string creatureTurns(uint32_t id, Crv::Direction direction);
    std::string creatureSays(uint32_t statementId, std::string_view name, uint16_t level, Crv::MessageMode mode,
                             const Position& position, std::string_view text);
    std::string textMessage(Crv::MessageMode mode, std::string_view text);
    std::string magicEffect(const Position& position, uint16_t effectId);
    std::string missile(const Position& from, const Position& to, uint16_t missileId);
    std::string worldLight(uint8_t intensity, uint8_t color);
    std::string creatureLight(uint32_t id, uint8_t intensity, uint8_t color);
    // The server ends the session (its reason byte, 0 for a logout); the
    // client answers with its own logout.
    std::string sessionEnd(uint8_t reason);

private:
    void begin(uint8_t opcode);
    std::string finish();
    void position(const Position& position);
    void outfit(const Outfit& outfit);
    void newCreature(const CreatureLook& creature);
    void item(const TileItem& item);
    // A server mode byte: the client's own table of the protocol version.
    uint8_t modeByte(Crv::MessageMode mode) const;

    Profile m_profile;
    OutputMessagePtr m_message;
};

} // namespace scene
