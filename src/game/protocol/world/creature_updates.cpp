// The short messages that change a known creature: health, light, outfit,
// speed, skull, shield, passability, type, marks and squares, typing, shader,
// attached effects and paper dolls, vocation and icons, and the trappers
// (only checked against the map). Each names the creature by id; an id the
// map does not know is logged and its fields are read all the same, so that
// the message goes on at the next opcode.

#include <string_view>

#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "game/map/map.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_messages.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/server_news.h"
#include "game/world/attached_effect.h"
#include "game/world/attached_effect_manager.h"
#include "game/world/creature.h"
#include "game/world/outfit.h"
#include "game/world/paperdoll.h"

namespace {

// The base speed goes before the speed from this version on.
constexpr uint16_t kLastVersionWithoutBaseSpeed = 1058;
// The creatures mark carries a kind byte before its colour from here on.
constexpr uint16_t kLastVersionWithoutMarkKind = 1075;

namespace mark_kind {
constexpr uint8_t kHide = 0;
constexpr uint8_t kStatic = 2;
} // namespace mark_kind

namespace data_kind {
constexpr uint8_t kCreature = 0;
constexpr uint8_t kFirstVocation = 11;
constexpr uint8_t kLastVocation = 13;
constexpr uint8_t kIcons = 14;
} // namespace data_kind

constexpr uint16_t kPriorityMask = 0xFF;
// More trappers than this are logged as an error (and still read).
constexpr uint8_t kMaxTrappers = 8;

// The creature of that id, or none with the parser's debug line.
CreaturePtr findCreature(uint32_t id, std::string_view parser)
{
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        g_logger.debug("ProtocolGame::{}: could not get creature with id {}", parser, id);
    return creature;
}

// The same for the paper-doll messages, which log it as an error.
CreaturePtr findPaperdollWearer(uint32_t id)
{
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        g_logger.error("could not get creature with id {}", id);
    return creature;
}

} // namespace

void gameprotocol::parseCreatureHealth(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t percent = msg->getU8();
    if (const CreaturePtr creature = findCreature(id, "parseCreatureHealth"))
        creature->setHealthPercent(percent);
}

void gameprotocol::parseCreatureLight(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    Light light;
    light.intensity = msg->getU8();
    light.color = msg->getU8();
    if (const CreaturePtr creature = findCreature(id, "parseCreatureLight"))
        creature->setLight(light);
}

void gameprotocol::parseCreatureOutfit(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const Outfit outfit = getOutfit(msg);
    if (const CreaturePtr creature = findCreature(id, "parseCreatureOutfit"))
        creature->setOutfit(outfit);
}

void gameprotocol::parseCreatureSpeed(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t baseSpeed = gameFeatures().getClientVersion() > kLastVersionWithoutBaseSpeed ? msg->getU16() : 0;
    const uint16_t speed = msg->getU16();
    const CreaturePtr creature = findCreature(id, "parseCreatureSpeed");
    if (!creature)
        return;
    creature->setSpeed(speed);
    if (baseSpeed != 0)
        creature->setBaseSpeed(baseSpeed);
}

void gameprotocol::parseCreatureSkulls(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t skull = msg->getU8();
    if (const CreaturePtr creature = findCreature(id, "parseCreatureSkulls"))
        creature->setSkull(skull);
}

void gameprotocol::parseCreatureShields(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t shield = msg->getU8();
    if (const CreaturePtr creature = findCreature(id, "parseCreatureShields"))
        creature->setShield(shield);
}

void gameprotocol::parseCreatureUnpass(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool unpassable = msg->getU8() != 0;
    if (const CreaturePtr creature = findCreature(id, "parseCreatureUnpass"))
        creature->setPassable(!unpassable);
}

void gameprotocol::parseCreatureType(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t type = msg->getU8();
    if (const CreaturePtr creature = findCreature(id, "parseCreatureType"))
        creature->setType(type);
}

void gameprotocol::parseCreatureMark(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t color = msg->getU8();
    if (const CreaturePtr creature = findCreature(id, "parseCreatureMark"))
        creature->addTimedSquare(color);
}

void gameprotocol::parseCreaturesMark(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool withKind = gameFeatures().getClientVersion() > kLastVersionWithoutMarkKind;
    // Without a kind byte every mark is a timed square.
    const uint8_t kind = withKind ? msg->getU8() : mark_kind::kStatic + 1;
    const uint8_t color = msg->getU8();
    const CreaturePtr creature = findCreature(id, "parseCreaturesMark");
    if (!creature)
        return;
    if (kind == mark_kind::kHide) {
        creature->hideTimedSquare();
        creature->hideStaticSquare();
    } else if (kind == mark_kind::kStatic) {
        creature->showStaticSquare(Creature::squareColor(color));
    } else {
        creature->addTimedSquare(color);
    }
}

void gameprotocol::parsePlayerHelpers(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t helpers = msg->getU16();
    if (findCreature(id, "parsePlayerHelpers"))
        servernews::processPlayerHelpers(helpers);
}

void gameprotocol::parseAttachedEffect(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t effectId = msg->getU16();
    const CreaturePtr creature = findCreature(id, "parseAttachedEffect");
    if (!creature)
        return;
    // The registry hands out a clone of its template, or logs the unknown id.
    if (const AttachedEffectPtr effect = g_attachedEffects.getById(effectId))
        creature->attachEffect(effect);
}

void gameprotocol::parseDetachEffect(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t effectId = msg->getU16();
    if (const CreaturePtr creature = findCreature(id, "parseDetachEffect"))
        creature->detachEffectById(effectId);
}

void gameprotocol::parseCreatureShader(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const std::string shader = msg->getString();
    if (const CreaturePtr creature = findCreature(id, "parseCreatureShader"))
        creature->setShader(shader);
}

void gameprotocol::parseCreatureTyping(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool typing = msg->getU8() != 0;
    if (const CreaturePtr creature = findCreature(id, "parseCreatureTyping"))
        creature->setTyping(typing);
}

void gameprotocol::parseAttachedPaperdoll(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const PaperdollPtr paperdoll = getPaperdoll(msg);
    const CreaturePtr creature = findPaperdollWearer(id);
    if (creature && paperdoll && !creature->hasPaperdoll(paperdoll->getId()))
        creature->attachPaperdoll(paperdoll);
}

void gameprotocol::parseDetachPaperdoll(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool byPriority = msg->getU8() != 0;
    const uint16_t value = msg->getU16();
    const CreaturePtr creature = findPaperdollWearer(id);
    if (!creature)
        return;
    if (byPriority)
        creature->detachPaperdollByPriority(uint8_t(value & kPriorityMask));
    else
        creature->detachPaperdollById(value);
}

void gameprotocol::parseCreatureData(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t kind = msg->getU8();
    const bool known = kind == data_kind::kCreature || kind == data_kind::kIcons ||
                       (kind >= data_kind::kFirstVocation && kind <= data_kind::kLastVocation);
    // Its fields are unknown, so the rest of the message cannot be read.
    if (!known)
        throw stdext::exception("ProtocolGame::parseCreatureData: unknown creature data kind {}", kind);
    // An unknown creature is only logged: its data is read all the same.
    findCreature(id, "parseCreatureData");
    if (kind == data_kind::kCreature)
        getCreature(protocol, msg);
    else if (kind == data_kind::kIcons)
        addCreatureIcon(msg, id);
    else
        setCreatureVocation(msg, id);
}

void gameprotocol::parseTrappers(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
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
