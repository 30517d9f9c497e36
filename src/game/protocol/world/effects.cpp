// The transient things the server shows on the map: magic effects, missiles
// flying between two squares, floating texts, the sounds of a position and
// the map view's shader. From protocol 1203 on one message carries a list of
// effects, missiles and sounds for one position.

#include <string>

#include "core/app/logger.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/map/map_sounds.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_messages.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/world/animated_text.h"
#include "game/world/effect.h"
#include "game/world/missile.h"

namespace {

using worldreading::feature;
using worldreading::readU16Or8;

constexpr uint16_t kLastSingleEffectProtocol = 1202;
// Up to this client version effect ids on the wire start at 0.
constexpr uint16_t kLastZeroBasedEffectVersion = 750;

// The kinds of an effect list entry.
namespace entry_kind {
constexpr uint8_t kEnd = 0;
// Entries of these two kinds carry one byte the client does not use.
constexpr uint8_t kSkippedOne = 1;
constexpr uint8_t kSkippedTwo = 2;
constexpr uint8_t kEffect = 3;
constexpr uint8_t kMissileFrom = 4;
constexpr uint8_t kMissileTowards = 5;
constexpr uint8_t kMainSound = 6;
constexpr uint8_t kSecondarySound = 7;
} // namespace entry_kind

uint16_t readListId(const InputMessagePtr& msg)
{
    return readU16Or8(msg, Crv::kFeatureEffectIdsU16);
}

uint8_t readSourceKind(const InputMessagePtr& msg)
{
    return feature(Crv::kFeatureEffectSourceKind) ? msg->getU8() : 0;
}

void showEffect(uint16_t id, uint8_t sourceKind, const Position& position)
{
    if (!g_things.isValidDatId(id, ThingCategoryEffect)) {
        g_logger.error("invalid effect id {}", id);
        return;
    }
    const auto effect = std::make_shared<Effect>();
    effect->setId(id);
    effect->setSourceKind(sourceKind);
    g_map.addThing(effect, position, -1);
}

// The missile starts its flight where it is put on the map: a missile
// drawn from anywhere else would fly the wrong way.
void launchMissile(uint16_t id, uint8_t sourceKind, const Position& from, const Position& to)
{
    if (!g_things.isValidDatId(id, ThingCategoryMissile)) {
        g_logger.error("invalid missile id {}", id);
        return;
    }
    const auto missile = std::make_shared<Missile>();
    missile->setId(id);
    missile->setSourceKind(sourceKind);
    missile->setPath(from, to);
    g_map.addThing(missile, from, -1);
}

// One missile entry of the list, flying from the position (or towards it).
void readListMissile(const InputMessagePtr& msg, const Position& position, bool towards)
{
    const uint16_t id = readListId(msg);
    const auto dx = int8_t(msg->getU8());
    const auto dy = int8_t(msg->getU8());
    const uint8_t sourceKind = readSourceKind(msg);
    const Position target(position.x + dx, position.y + dy, position.z);
    if (towards)
        launchMissile(id, sourceKind, target, position);
    else
        launchMissile(id, sourceKind, position, target);
}

// One entry of the list after its kind byte; false at the list's end.
bool readListEntry(const InputMessagePtr& msg, uint8_t kind, const Position& position)
{
    switch (kind) {
        case entry_kind::kEnd:
            return false;
        case entry_kind::kEffect: {
            const uint16_t id = readListId(msg);
            showEffect(id, readSourceKind(msg), position);
            return true;
        }
        case entry_kind::kMissileFrom:
        case entry_kind::kMissileTowards:
            readListMissile(msg, position, kind == entry_kind::kMissileTowards);
            return true;
        case entry_kind::kMainSound: {
            const uint8_t source = msg->getU8();
            mapsounds::playProtocolSoundMain(source, msg->getU16(), position);
            return true;
        }
        case entry_kind::kSecondarySound: {
            const uint8_t source = msg->getU8();
            const uint8_t subType = msg->getU8();
            mapsounds::playProtocolSoundSecondary(source, subType, msg->getU16(), position);
            return true;
        }
        case entry_kind::kSkippedOne:
        case entry_kind::kSkippedTwo:
            msg->getU8();
            return true;
        default:
            return true;
    }
}

} // namespace

void gameprotocol::parseMagicEffect(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    if (gameFeatures().getProtocolVersion() > kLastSingleEffectProtocol) {
        while (readListEntry(msg, msg->getU8(), position)) {
        }
        return;
    }
    uint16_t id = readU16Or8(msg, Crv::kFeatureMagicEffectU16);
    if (gameFeatures().getClientVersion() <= kLastZeroBasedEffectVersion)
        ++id;
    showEffect(id, 0, position);
}

void gameprotocol::parseDistanceMissile(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const Position from = getPosition(msg);
    const Position to = getPosition(msg);
    const uint16_t id = readU16Or8(msg, Crv::kFeatureDistanceEffectU16);
    launchMissile(id, 0, from, to);
}

void gameprotocol::parseAnimatedText(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    const uint8_t color = msg->getU8();
    showAnimatedText(msg->getString(), color, position);
}

void gameprotocol::showAnimatedText(const std::string& text, uint8_t colorByte, const Position& position)
{
    const auto animatedText = std::make_shared<AnimatedText>();
    animatedText->setText(text);
    animatedText->setColor(LightView::colorFromByte(colorByte));
    g_map.addAnimatedText(animatedText, position);
}

void gameprotocol::parseRemoveMagicEffect(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    const uint16_t id = readListId(msg);
    if (!g_things.isValidDatId(id, ThingCategoryEffect)) {
        g_logger.warning("[ProtocolGame::parseRemoveMagicEffect] - Invalid effectId type {}", id);
        return;
    }
    const TilePtr& tile = g_map.getTile(position);
    if (!tile)
        return;
    if (const EffectPtr effect = tile->getEffect(id))
        g_map.removeThing(effect);
}

void gameprotocol::parseMapShader(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const std::string shader = msg->getString();
    const auto& views = g_map.getMapViews();
    if (!views.empty())
        views.front()->setShader(shader, 0.0f, 0.0f);
}
