#pragma once

// The readers of world objects in server messages, which every message
// family uses (gameprotocol), and what they share (worldreading): the ids
// that stand for a creature where a thing is read, the session's version
// that decides, beside its features, which fields a message carries, and the
// passing over of fields the client does not keep.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "game/assets/thing_type.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/position.h"
#include "game/session/game_features.h"
#include "net/input_message.h"

class Creature;
class Item;
class Outfit;
class Paperdoll;
class ProtocolGame;
class Thing;
using CreaturePtr = std::shared_ptr<Creature>;
using ItemPtr = std::shared_ptr<Item>;
using PaperdollPtr = std::shared_ptr<Paperdoll>;
using ThingPtr = std::shared_ptr<Thing>;

namespace gameprotocol {

// The readers turn the world objects of a message into live objects of the
// map; a malformed object throws and abandons the message, a reference to
// something the map does not know is logged and read on. Those that take
// the protocol recognise its local player.
Position getPosition(const InputMessagePtr& msg);
ThingPtr getThing(ProtocolGame& protocol, const InputMessagePtr& msg);
// An id of 0 reads it from the message.
ItemPtr getItem(const InputMessagePtr& msg, int id = 0);
// A marker of 0 reads it from the message; empty for a creature that
// cannot be made or found (its fields are read all the same).
CreaturePtr getCreature(ProtocolGame& protocol, const InputMessagePtr& msg, int marker = 0);
Outfit getOutfit(const InputMessagePtr& msg, bool withMount = true);
// By creature id or by tile and stack position; empty (logged) on a miss.
ThingPtr getMappedThing(const InputMessagePtr& msg);
PaperdollPtr getPaperdoll(const InputMessagePtr& msg);
void addCreatureIcon(const InputMessagePtr& msg, uint32_t creatureId);
void setCreatureVocation(const InputMessagePtr& msg, uint32_t creatureId);

// The map and floor descriptions. The tile is cleaned and refilled; the
// result is the skip count that ends its description.
int setTileDescription(ProtocolGame& protocol, const InputMessagePtr& msg, const Position& position);
int setFloorDescription(ProtocolGame& protocol, const InputMessagePtr& msg, int x, int y, int z, int width, int height,
                        int offset, int skip);
void setMapDescription(ProtocolGame& protocol, const InputMessagePtr& msg, int x, int y, int z, int width, int height);

// Puts a thing read from a message on the map; a creature standing on
// another tile leaves it first, so that no creature is on two tiles.
void placeThing(const ThingPtr& thing, const Position& position, int stackPos);
// A floating text over the square, in the colour of the protocol's colour
// byte.
void showAnimatedText(const std::string& text, uint8_t colorByte, const Position& position);

} // namespace gameprotocol

namespace worldreading {

namespace marker {
inline constexpr uint16_t kUnknownCreature = 0x61;
inline constexpr uint16_t kKnownCreature = 0x62;
inline constexpr uint16_t kCreatureTurn = 0x63;
} // namespace marker

inline uint16_t clientVersion()
{
    return gameFeatures().getClientVersion();
}

inline bool feature(Crv::GameFeature number)
{
    return gameFeatures().getFeature(number);
}

// A u16 where the session has the feature, else a byte.
inline uint16_t readU16Or8(InputMessage& msg, Crv::GameFeature wide)
{
    return feature(wide) ? msg.getU16() : msg.getU8();
}

inline uint16_t readU16Or8(const InputMessagePtr& msg, Crv::GameFeature wide)
{
    return readU16Or8(*msg, wide);
}

// Passes over fields that are not kept; a message that ends inside them is
// cut short, which the read error reports as it does for any other field.
inline void skipField(InputMessage& msg, int bytes)
{
    msg.checkRead(bytes);
    msg.skipBytes(uint32_t(bytes));
}

inline void skipU32s(InputMessage& msg, int count)
{
    skipField(msg, count * int(sizeof(uint32_t)));
}

// Passes over the rest of the message: for fields whose layout the client
// does not know, which cannot be told apart from the messages after them.
inline void skipRest(InputMessage& msg)
{
    msg.skipBytes(uint32_t(std::max(msg.getUnreadSize(), 0)));
}

// The item type of an id, or null when the item table has none for it (the
// lookup logs the id). Every reader that asks whether an item is known goes
// through here.
inline const ThingType* findItemType(uint16_t itemId)
{
    const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
    return type && !type->isNull() ? type.get() : nullptr;
}

// Whether a tier byte follows the item where the message carries tiers: its
// type has a classification. An item without a type has none.
inline bool isClassifiedItem(uint16_t itemId)
{
    const ThingType* type = findItemType(itemId);
    return type && type->getClassification() != 0;
}

} // namespace worldreading
