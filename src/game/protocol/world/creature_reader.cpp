// The reader of a creature in a server message: a new creature, one the
// client knows, or a known creature's turn, for every client version and
// game feature.

#include <string>
#include <unordered_set>
#include <vector>

#include "core/app/logger.h"
#include "core/base/color.h"
#include "core/stdext/exception.h"
#include "game/map/map.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game.h"
#include "game/world/attached_effect.h"
#include "game/world/attached_effect_manager.h"
#include "game/world/creature.h"
#include "game/world/local_player.h"
#include "game/world/monster.h"
#include "game/world/npc.h"
#include "game/world/outfit.h"
#include "game/world/paperdoll.h"
#include "game/world/player.h"

namespace {

namespace marker = worldreading::marker;
using worldreading::clientVersion;

namespace creature_type {
constexpr uint8_t kPlayer = 0;
constexpr uint8_t kMonster = 1;
constexpr uint8_t kNpc = 2;
constexpr uint8_t kOwnSummon = 3;
constexpr uint8_t kOtherSummon = 4;
constexpr uint8_t kLastValid = 5;
} // namespace creature_type

// Up to this version the type follows from the creature id.
constexpr uint16_t kTypeByIdLastVersion = 909;
// Above this version summons name their master and the mark block grows.
constexpr uint16_t kMasterIdLastPlainVersion = 1280;
// Up to this version every creature counts as unpassable.
constexpr uint16_t kUnpassableByteFirstVersion = 854;
// Above this version a turn carries the unpassable byte.
constexpr uint16_t kTurnUnpassableLastPlainVersion = 952;

constexpr uint32_t kFirstPlayerId = 0x10000000;
constexpr uint32_t kFirstMonsterId = 0x40000000;
constexpr uint32_t kLastMonsterId = 0x7FFFFFFF;

namespace mark {
constexpr uint8_t kHidden = 255;
} // namespace mark

// A byte beyond the eight directions turns nothing.
Crv::Direction directionOf(uint8_t value)
{
    return value < Crv::InvalidDirection ? Crv::Direction(value) : Crv::InvalidDirection;
}

uint8_t typeOfId(uint32_t id)
{
    if (id >= kFirstPlayerId && id < kFirstMonsterId)
        return creature_type::kPlayer;
    if (id >= kFirstMonsterId && id <= kLastMonsterId)
        return creature_type::kMonster;
    return creature_type::kNpc;
}

// The colour of a mark: the square colours' cube for 1 to 215, fully
// transparent otherwise.
Color markColor(uint8_t index)
{
    return index == 0 ? Color::alpha : Creature::squareColor(index);
}

// What a creature's description carries that is applied once all of it is read.
struct CreatureFields
{
    uint8_t healthPercent = 0;
    Crv::Direction direction = Crv::InvalidDirection;
    Outfit outfit;
    Light light;
    uint16_t speed = 0;
    uint8_t skull = 0;
    uint8_t shield = 0;
    uint8_t emblem = 0;
    uint8_t type = 0;
    uint32_t masterId = 0;
    uint8_t icon = 0;
    bool unpassable = true;
    std::string shader;
    std::vector<uint16_t> attachedEffects;
};

void applyAttachedEffects(Creature& creature, const std::vector<uint16_t>& ids)
{
    creature.clearTemporaryAttachedEffects();
    std::unordered_set<uint16_t> present;
    for (const AttachedEffectPtr& effect : creature.getAttachedEffects())
        present.insert(effect->getId());
    for (const uint16_t id : ids) {
        if (present.contains(id))
            continue;
        if (const AttachedEffectPtr effect = g_attachedEffects.getById(id)) {
            effect->setPermanent(false);
            creature.attachEffect(effect);
        }
    }
}

void applyCreatureFields(Creature& creature, const CreatureFields& fields)
{
    creature.setHealthPercent(fields.healthPercent);
    creature.turn(fields.direction);
    creature.setOutfit(fields.outfit, true);
    creature.setSpeed(fields.speed);
    creature.setSkull(fields.skull);
    creature.setShield(fields.shield);
    creature.setLight(fields.light);
    creature.setPassable(!fields.unpassable);
    creature.setMasterId(fields.masterId);
    if (g_game.getFeature(Crv::kFeatureCreatureShaders))
        creature.setShader(fields.shader);
    applyAttachedEffects(creature, fields.attachedEffects);
    if (fields.emblem != 0)
        creature.setEmblem(fields.emblem);
    if (fields.type != 0)
        creature.setType(fields.type);
    if (fields.icon != 0)
        creature.setIcon(fields.icon);
}

void applyMark(Creature* creature, uint8_t index)
{
    if (!creature)
        return;
    if (index == mark::kHidden)
        creature->hideStaticSquare();
    else
        creature->showStaticSquare(markColor(index));
}

CreaturePtr makeCreature(uint8_t type)
{
    if (type == creature_type::kNpc)
        return std::make_shared<Npc>();
    if (type == creature_type::kPlayer)
        return std::make_shared<Player>();
    return std::make_shared<Monster>();
}

CreaturePtr readCreatureTurn(InputMessage& msg)
{
    const uint32_t id = msg.getU32();
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        g_logger.error("ProtocolGame::getCreature: invalid creature");
    const Crv::Direction direction = directionOf(msg.getU8());
    if (creature)
        creature->turn(direction);
    if (clientVersion() > kTurnUnpassableLastPlainVersion) {
        const bool unpassable = msg.getU8() != 0;
        if (creature)
            creature->setPassable(!unpassable);
    }
    return creature;
}

// Above the plain versions a summon names its master: its own summon when
// that is the local player, another's otherwise.
uint8_t readSummonType(InputMessage& msg, const LocalPlayerPtr& player, uint8_t type, uint32_t& masterId)
{
    masterId = 0;
    if (clientVersion() <= kMasterIdLastPlainVersion || type != creature_type::kOwnSummon)
        return type;
    masterId = msg.getU32();
    const bool own = player && masterId == player->getId();
    return own ? creature_type::kOwnSummon : creature_type::kOtherSummon;
}

// The creature of a new description's id: the one already registered under
// an unchanged id, the local player, or a new creature of the type.
CreaturePtr chooseNewCreature(const LocalPlayerPtr& player, uint32_t id, uint8_t type, const std::string& name)
{
    if (player && player->getId() != 0 && id == player->getId())
        return player;
    if (type > creature_type::kLastValid) {
        g_logger.error("ProtocolGame::getCreature: creature type is invalid");
        return nullptr;
    }
    if (type == creature_type::kPlayer && player && player->getId() == 0 && player->getName() == name)
        return player;
    CreaturePtr creature = makeCreature(type);
    creature->onCreate();
    return creature;
}

CreaturePtr readNewCreature(InputMessage& msg, const LocalPlayerPtr& player, uint32_t& id)
{
    const uint32_t removeId = msg.getU32();
    id = msg.getU32();
    CreaturePtr reused;
    if (removeId == id)
        reused = g_map.getCreatureById(id);
    else
        g_map.removeCreatureById(removeId);
    uint8_t type = typeOfId(id);
    uint32_t masterId = 0;
    if (clientVersion() > kTypeByIdLastVersion)
        type = readSummonType(msg, player, msg.getU8(), masterId);
    const std::string name = g_game.formatCreatureName(msg.getString());
    if (reused)
        return reused;
    CreaturePtr creature = chooseNewCreature(player, id, type, name);
    if (!creature)
        return nullptr;
    creature->setId(id);
    creature->setName(name);
    creature->setMasterId(masterId);
    g_map.addCreature(creature);
    return creature;
}

// The type block: with marks the type (a summon's master, a player's
// vocation above the plain versions); without them only the vocation.
void readTypeBlock(InputMessage& msg, const LocalPlayerPtr& player, Creature* creature, CreatureFields& fields)
{
    const bool plain = clientVersion() <= kMasterIdLastPlainVersion;
    const bool marks = g_game.getFeature(Crv::kFeatureThingMarks);
    if (marks)
        fields.type = readSummonType(msg, player, msg.getU8(), fields.masterId);
    // With marks only players carry a vocation.
    if (!plain && (!marks || fields.type == creature_type::kPlayer)) {
        const uint8_t vocation = msg.getU8();
        if (creature)
            creature->setVocation(vocation);
    }
}

void readPaperdolls(const InputMessagePtr& msg, Creature* creature)
{
    const uint8_t count = msg->getU8();
    for (int i = 0; i < count; ++i) {
        const PaperdollPtr paperdoll = gameprotocol::getPaperdoll(msg);
        if (creature && paperdoll)
            creature->attachPaperdoll(paperdoll);
    }
}

// The fields after the id and name, in wire order; the mark, the vocation,
// the icons and the paper dolls go to the creature at once.
CreatureFields readCreatureFields(ProtocolGame& protocol, const InputMessagePtr& msg, Creature* creature, uint32_t id,
                                  bool isNew)
{
    const bool plain = clientVersion() <= kMasterIdLastPlainVersion;
    CreatureFields fields;
    fields.healthPercent = msg->getU8();
    fields.direction = directionOf(msg->getU8());
    fields.outfit = gameprotocol::getOutfit(msg, true);
    fields.light.intensity = msg->getU8();
    fields.light.color = msg->getU8();
    fields.speed = msg->getU16();
    if (!plain)
        gameprotocol::addCreatureIcon(msg, id);
    fields.skull = msg->getU8();
    fields.shield = msg->getU8();
    if (g_game.getFeature(Crv::kFeatureCreatureEmblems) && isNew)
        fields.emblem = msg->getU8();
    readTypeBlock(*msg, protocol.getLocalPlayer(), creature, fields);
    if (g_game.getFeature(Crv::kFeatureCreatureIcons))
        fields.icon = msg->getU8();
    if (g_game.getFeature(Crv::kFeatureThingMarks)) {
        applyMark(creature, msg->getU8());
        if (plain)
            msg->getU16();
    }
    if (!plain)
        msg->getU8();
    if (clientVersion() >= kUnpassableByteFirstVersion)
        fields.unpassable = msg->getU8() != 0;
    if (g_game.getFeature(Crv::kFeatureCreaturePaperdolls))
        readPaperdolls(msg, creature);
    if (g_game.getFeature(Crv::kFeatureCreatureShaders))
        fields.shader = msg->getString();
    if (g_game.getFeature(Crv::kFeatureCreatureAttachedEffects)) {
        const uint8_t count = msg->getU8();
        for (int i = 0; i < count; ++i)
            fields.attachedEffects.push_back(msg->getU16());
    }
    return fields;
}

} // namespace

CreaturePtr gameprotocol::getCreature(ProtocolGame& protocol, const InputMessagePtr& msg, int marker)
{
    if (marker == 0)
        marker = msg->getU16();
    if (marker == marker::kCreatureTurn)
        return readCreatureTurn(*msg);
    if (marker != marker::kUnknownCreature && marker != marker::kKnownCreature)
        throw stdext::exception("ProtocolGame::getCreature: invalid creature opcode");
    uint32_t id = 0;
    CreaturePtr creature;
    if (marker == marker::kKnownCreature) {
        id = msg->getU32();
        creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.error("ProtocolGame::getCreature: server said that a creature is known, but it's not");
    } else {
        creature = readNewCreature(*msg, protocol.getLocalPlayer(), id);
    }
    const CreatureFields fields =
        readCreatureFields(protocol, msg, creature.get(), id, marker == marker::kUnknownCreature);
    if (!creature)
        return nullptr;
    applyCreatureFields(*creature, fields);
    if (const LocalPlayerPtr& player = protocol.getLocalPlayer(); creature == player && !player->isKnown())
        player->setKnown(true);
    return creature;
}
