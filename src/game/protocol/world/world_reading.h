#pragma once

// What the readers of world objects in server messages share: the ids that
// stand for a creature where a thing is read, the session's version that
// decides, beside its features, which fields a message carries, and the
// passing over of fields the client does not keep.

#include <algorithm>
#include <cstdint>

#include "game/assets/thing_type.h"
#include "game/assets/thing_type_manager.h"
#include "game/session/game.h"
#include "net/input_message.h"

namespace worldreading {

namespace marker {
inline constexpr uint16_t kUnknownCreature = 0x61;
inline constexpr uint16_t kKnownCreature = 0x62;
inline constexpr uint16_t kCreatureTurn = 0x63;
} // namespace marker

inline uint16_t clientVersion()
{
    return g_game.getClientVersion();
}

inline bool feature(Crv::GameFeature number)
{
    return g_game.getFeature(number);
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
