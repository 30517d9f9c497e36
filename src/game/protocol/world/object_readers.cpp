// The readers of the world objects that server messages carry: positions,
// things, items, outfits, things named by position or creature id, paper
// dolls, creature icons and vocations.

#include <string>
#include <vector>

#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/world/attached_effect.h"
#include "game/world/creature.h"
#include "game/world/item.h"
#include "game/world/outfit.h"
#include "game/world/paperdoll.h"
#include "game/world/paperdoll_manager.h"
#include "graphics/draw_pool.h"
#include "net/output_message.h"

namespace {

namespace marker = worldreading::marker;
using worldreading::clientVersion;
using worldreading::skipField;
using worldreading::skipU32s;

// Up to this version an item with marks carries one byte more after its id.
constexpr uint16_t kItemMarkByteLastVersion = 1280;
// From this version the data kinds 9 and 11 carry one u32 more.
constexpr uint16_t kContainerDataWideVersion = 1332;
// Above this version a mount carries its four colours.
constexpr uint16_t kMountColorsLastPlainVersion = 1280;
// The effect an outfit without any look shows.
constexpr uint16_t kEmptyLookEffect = 13;
// The attached effect a container of the quick-loot kind shows.
constexpr uint16_t kLootContainerEffect = 252;
// An x of 0xFFFF is no coordinate in getMappedThing: it says that a u32 creature id follows in
// place of y, z and stack position.
constexpr uint16_t kMappedCreatureX = 0xFFFF;
// A paper doll priority of this value keeps the template's.
constexpr uint8_t kKeepPriority = 255;

namespace container {
// The kind byte alone tells how many u32s follow it in the message, so a wrong entry here shifts
// the reading of all that comes after the item.
constexpr uint8_t kOneValue1 = 1;
constexpr uint8_t kOneValue2 = 2;
constexpr uint8_t kTwoValues = 3;
constexpr uint8_t kLootHighlight = 4;
constexpr uint8_t kOneValue8 = 8;
constexpr uint8_t kOneOrTwoValues = 9;
constexpr uint8_t kTwoOrThreeValues = 11;
} // namespace container

// Without an effect from create the item simply stays unmarked; the message is not touched here,
// so reading goes on unharmed.
void attachLootHighlight(const ItemPtr& item)
{
    const AttachedEffectPtr effect = AttachedEffect::create(kLootContainerEffect, ThingCategoryEffect);
    if (!effect)
        return;
    effect->setPermanent(true);
    effect->setOnTop(true);
    effect->setDrawOrder(DrawOrder(4));
    item->attachEffect(effect);
}

// Reads one of two layouts, chosen by the container data feature: a kind byte with its values, or
// up to two optional flagged u32s. Of all this only the loot highlight leaves a trace on the item;
// the other values are read just to reach the next field.
void readContainerData(InputMessage& msg, const ItemPtr& item)
{
    if (!gameFeatures().getFeature(Crv::kFeatureContainerData)) {
        // The feature test comes first so that the flag byte is read only where the server sends
        // it. With the feature off this takes no bytes, with a zero flag 1, with a set flag 1 + 4
        // = 5. The obtain flags below follow the same pattern and come second on the wire.
        if (gameFeatures().getFeature(Crv::kFeatureQuickLoot) && msg.getU8() != 0)
            msg.getU32();
        if (gameFeatures().getFeature(Crv::kFeatureContainerObtainFlags) && msg.getU8() != 0)
            msg.getU32();
        return;
    }
    // At version 1331 kind 9 skips one u32 and kind 11 two; at 1332 they skip two and three.
    const bool wide = clientVersion() >= kContainerDataWideVersion;
    switch (msg.getU8()) {
        case container::kOneValue1:
        case container::kOneValue2:
        case container::kOneValue8:
            skipU32s(msg, 1);
            break;
        case container::kTwoValues:
            skipU32s(msg, 2);
            break;
        case container::kLootHighlight:
            attachLootHighlight(item);
            break;
        case container::kOneOrTwoValues:
            skipU32s(msg, wide ? 2 : 1);
            break;
        case container::kTwoOrThreeValues:
            skipU32s(msg, wide ? 3 : 2);
            break;
        // A kind not listed, 0 among them, is taken to carry nothing beyond its kind byte.
        default:
            break;
    }
}

// The look a podium shows; none of it is kept.
void skipPodiumLook(InputMessage& msg)
{
    // With both words nonzero the look takes 2 + 5 + 2 + 4 + 2 = 15 bytes; with both zero and the
    // podium item look feature off, 2 + 2 + 2 = 6.
    constexpr int kLookBytes = 5, kMountColorBytes = 4, kTrailingBytes = 2;
    if (msg.getU16() != 0)
        skipField(msg, kLookBytes);
    else if (gameFeatures().getFeature(Crv::kFeaturePodiumItemLook))
        msg.getU16();
    if (msg.getU16() != 0)
        skipField(msg, kMountColorBytes);
    skipField(msg, kTrailingBytes);
}

// No flag on the wire tells which fields are present: the session's features and the item's own
// type decide together. The item must therefore have its id before this runs, and the order of the
// blocks is the order of the fields in the message.
void readItemState(InputMessage& msg, const ItemPtr& item)
{
    if (gameFeatures().getFeature(Crv::kFeatureItemTiers) && item->getClassification() != 0)
        item->setTier(msg.getU8());
    if (gameFeatures().getFeature(Crv::kFeatureItemDurations) &&
        (item->hasClockExpire() || item->hasExpire() || item->hasExpireStop())) {
        // The duration is followed by one byte that is read and dropped, as are the charges below.
        item->setDurationTime(msg.getU32());
        msg.getU8();
    }
    if (gameFeatures().getFeature(Crv::kFeatureItemCharges) && item->hasWearOut()) {
        item->setCharges(msg.getU32());
        msg.getU8();
    }
    if (gameFeatures().getFeature(Crv::kFeatureDecorationKits) && item->isDecoKit())
        msg.getU16();
    // Shader and tooltip hang on their feature alone, so with it on every item carries the string,
    // whatever its type.
    if (gameFeatures().getFeature(Crv::kFeatureItemShaders))
        item->setShader(msg.getString());
    if (gameFeatures().getFeature(Crv::kFeatureItemTooltips))
        item->setTooltip(msg.getString());
}

// A look id at or past the loaded types of its category is logged and gives 0.
uint16_t checkedLook(uint16_t id, ThingCategory category, const char* what)
{
    // Valid ids run from 0 to the count less one: with 1500 types loaded, 1499 passes and 1500
    // gives 0. An unknown look costs only the look, not the rest of the message.
    if (id < g_things.getThingTypeCount(category))
        return id;
    g_logger.error("invalid outfit {} {}", what, id);
    return 0;
}

} // namespace

Position gameprotocol::getPosition(const InputMessagePtr& msg)
{
    const uint16_t x = msg->getU16();
    const uint16_t y = msg->getU16();
    const uint8_t z = msg->getU8();
    return {x, y, z};
}

// The first word settles what follows: one of the three creature markers hands over to
// getCreature, which is told the marker, and any other word is itself the item's id.
ThingPtr gameprotocol::getThing(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t id = msg->getU16();
    // Zero must stop here: getItem takes an id of 0 as "not read yet" and would use the next word
    // of the message as the id.
    if (id == 0)
        throw stdext::exception("ProtocolGame::getThing: invalid thing id");
    if (id == marker::kUnknownCreature || id == marker::kKnownCreature || id == marker::kCreatureTurn)
        return getCreature(protocol, msg, id);
    return getItem(msg, id);
}

// A caller that has already read the id passes it in, as getThing does; an id of 0 makes this read
// it from the message. The item is created first because its type decides which of the later
// fields are there.
ItemPtr gameprotocol::getItem(const InputMessagePtr& msg, int id)
{
    if (id == 0)
        id = msg->getU16();
    const ItemPtr item = Item::create(id);
    // Without a known type the length of the item's data can't be told, so reading can't go on
    // past it and the exception ends it.
    if (!item || item->getId() == 0)
        throw stdext::exception("ProtocolGame::getItem: unable to create item with invalid id {}", id);
    if (clientVersion() <= kItemMarkByteLastVersion && gameFeatures().getFeature(Crv::kFeatureThingMarks))
        msg->getU8();
    if (item->isStackable() || item->isFluidContainer() || item->isSplash() || item->isChargeable()) {
        // The count takes two bytes with the feature and one without; the patterns are updated
        // only once it is set.
        item->setCount(gameFeatures().getFeature(Crv::kFeatureCountU16) ? msg->getU16() : msg->getU8());
        item->updatePatterns();
    }
    if (gameFeatures().getFeature(Crv::kFeatureItemAnimationPhase) && item->hasAnimationPhases())
        msg->getU8();
    if (item->isContainer())
        readContainerData(*msg, item);
    if (gameFeatures().getFeature(Crv::kFeaturePodiums) && item->isPodium())
        skipPodiumLook(*msg);
    readItemState(*msg, item);
    return item;
}

// A nonzero look type is followed by four colours and perhaps addons. A zero one is followed by an
// item look instead, and if that is zero too the outfit falls back to effect 13.
Outfit gameprotocol::getOutfit(const InputMessagePtr& msg, bool withMount)
{
    Outfit outfit;
    const uint16_t lookType = gameFeatures().getFeature(Crv::kFeatureLooktypeU16) ? msg->getU16() : msg->getU8();
    if (lookType != 0) {
        outfit.setCategory(ThingCategoryCreature);
        outfit.setHead(msg->getU8());
        outfit.setBody(msg->getU8());
        outfit.setLegs(msg->getU8());
        outfit.setFeet(msg->getU8());
        // Without the addons feature no byte is read and the addons are 0.
        outfit.setAddons(gameFeatures().getFeature(Crv::kFeaturePlayerAddons) ? msg->getU8() : 0);
        // The look is checked after the colours and addons are read, so an invalid one still
        // leaves the message at the right place.
        outfit.setId(checkedLook(lookType, ThingCategoryCreature, "looktype"));
    } else if (const uint16_t itemLook = msg->getU16(); itemLook != 0) {
        outfit.setCategory(ThingCategoryItem);
        outfit.setAuxId(checkedLook(itemLook, ThingCategoryItem, "looktypeex"));
    } else {
        outfit.setCategory(ThingCategoryEffect);
        outfit.setAuxId(kEmptyLookEffect);
    }
    // Without a mount the outfit ends here on the wire, and the wings, aura, effect and shader are
    // left out along with it.
    if (!withMount)
        return outfit;
    if (gameFeatures().getFeature(Crv::kFeaturePlayerMounts)) {
        constexpr int kMountColorBytes = 4;
        const uint16_t mount = msg->getU16();
        // The colours are there only for a mount that is not 0: at version 1281 mount 5 takes 2 +
        // 4 bytes and mount 0 just 2.
        if (clientVersion() > kMountColorsLastPlainVersion && mount != 0)
            skipField(*msg, kMountColorBytes);
        outfit.setMount(mount);
    }
    if (gameFeatures().getFeature(Crv::kFeatureWingsAurasEffects)) {
        outfit.setWing(msg->getU16());
        outfit.setAura(msg->getU16());
        outfit.setEffect(msg->getU16());
        outfit.setShader(msg->getString());
    }
    return outfit;
}

// Both forms take six bytes: 2 + 4 for a creature id, or 2 + 2 + 1 + 1 for x, y, z and stack
// position. When nothing is found the result is null, with a log line, and the message is still
// read past the reference, so callers can go on reading before they check.
ThingPtr gameprotocol::getMappedThing(const InputMessagePtr& msg)
{
    const uint16_t x = msg->getU16();
    if (x == kMappedCreatureX) {
        const uint32_t id = msg->getU32();
        CreaturePtr creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.error("ProtocolGame::getMappedThing: no creature with id {}", id);
        return creature;
    }
    const uint16_t y = msg->getU16();
    const uint8_t z = msg->getU8();
    const uint8_t stackPos = msg->getU8();
    const Position position(x, y, z);
    ThingPtr thing = g_map.getThing(position, stackPos);
    if (!thing)
        g_logger.error("no thing at pos:{}, stackpos:{}", position.toString(), stackPos);
    return thing;
}

// Every field is read before the id is looked up, so an unregistered paper doll gives null without
// leaving its bytes in the message.
PaperdollPtr gameprotocol::getPaperdoll(const InputMessagePtr& msg)
{
    const uint16_t id = msg->getU16();
    const uint8_t priority = msg->getU8();
    const uint8_t allParts = msg->getU8();
    const uint8_t head = msg->getU8();
    const uint8_t body = msg->getU8();
    const uint8_t legs = msg->getU8();
    const uint8_t feet = msg->getU8();
    const std::string shader = msg->getString();
    const PaperdollPtr registered = g_paperdolls.getById(id);
    if (!registered)
        return nullptr;
    // The changes go to a clone, which keeps the registered template as it was for the next
    // creature that uses it.
    PaperdollPtr paperdoll = registered->clone();
    if (priority != kKeepPriority)
        paperdoll->setPriority(priority);
    // A colour of 0 means no change. The colour for all parts is set before those of the single
    // parts, so with 10 for all and 20 for the head, the head's 20 is applied last.
    if (allParts != 0)
        paperdoll->setColor(allParts);
    if (head != 0)
        paperdoll->setHeadColor(head);
    if (body != 0)
        paperdoll->setBodyColor(body);
    if (legs != 0)
        paperdoll->setLegsColor(legs);
    if (feet != 0)
        paperdoll->setFeetColor(feet);
    if (!shader.empty())
        paperdoll->setShader(shader);
    return paperdoll;
}

// Each icon takes 1 + 1 + 2 bytes, so a count of 3 makes 13 bytes with the count itself. The list
// is read in full even if the creature is unknown, and a count of 0 hands the creature an empty
// list.
void gameprotocol::addCreatureIcon(const InputMessagePtr& msg, uint32_t creatureId)
{
    const uint8_t count = msg->getU8();
    std::vector<Creature::Icon> icons;
    icons.reserve(count);
    for (int i = 0; i < count; ++i) {
        const uint8_t icon = msg->getU8();
        const uint8_t category = msg->getU8();
        const uint16_t iconCount = msg->getU16();
        icons.emplace_back(icon, category, iconCount);
    }
    if (const CreaturePtr creature = g_map.getCreatureById(creatureId))
        creature->setIcons(icons);
    else
        g_logger.debug("ProtocolGame::addCreatureIcon: could not get creature with id {}", creatureId);
}

void gameprotocol::setCreatureVocation(const InputMessagePtr& msg, uint32_t creatureId)
{
    // Read before the lookup, so that the byte is consumed for an unknown creature too; the
    // vocation is then dropped without a log line.
    const uint8_t vocation = msg->getU8();
    if (const CreaturePtr creature = g_map.getCreatureById(creatureId))
        creature->setVocation(vocation);
}
