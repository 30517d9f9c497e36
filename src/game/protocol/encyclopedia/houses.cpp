// The encyclopedia's house messages: the houses' information and the list of
// houses. The client keeps none of it; both are read only to keep the stream
// in step.

#include <cstdint>

#include "game/protocol/encyclopedia/encyclopedia_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_reading.h"
#include "net/input_message.h"

namespace {

// The numbers are the state byte as received and skip 1. The enum is unscoped so that its names
// can be case labels for a plain byte.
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

// Walks over one house. Entries carry no length, so each state must be consumed exactly, or the
// next house would start at the wrong byte.
void skipHouseEntry(const InputMessagePtr& msg)
{
    msg->getU32();
    msg->getU8();
    switch (msg->getU8()) {
        case HouseAvailable: {
            // The name is read whether or not it is empty, and its emptiness decides if the bid
            // fields follow.
            const bool hasBidder = !msg->getString().empty();
            const bool flag = msg->getU8() != 0;
            msg->getU8();
            if (hasBidder) {
                msg->getU32();
                msg->getU64();
                // With a bidder the fields take 4 + 8 bytes, or 20 when the flag is set too;
                // without one the flag has no effect.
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
            // Kept because it is needed twice: for the two bytes right here and for one more byte
            // at the end of the entry.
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
            // A set flag is followed by 1 + 1 + 4 + 1 bytes, a clear one by 4.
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

void gameprotocol::parseEncyclopediaHousesInfo(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    constexpr int kStateBytes = 7;
    msg->getU32();
    worldreading::skipField(*msg, kStateBytes);
    msg->getU32();
    // The count is read as an argument, before the numbers it covers are skipped.
    worldreading::skipU32s(*msg, msg->getU16());
}

void gameprotocol::parseEncyclopediaHouseList(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    for (uint16_t i = 0; i < count; ++i)
        skipHouseEntry(msg);
}
