// The client's messages for walking, turning, presence and acting on the
// world: use, move, look, rotate, wrap, attack and follow. The stop, route,
// attack and follow builders are members of ProtocolGame, which the packet
// replay overrides; the others are the free functions of world_requests.h.

#include <string_view>

#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_requests.h"
#include "game/session/game_features.h"

namespace {

// The server's code for each step of a route, by direction: north, east,
// south, west, then the diagonals from north-east clockwise.
constexpr uint8_t kStepCodes[] = {3, 1, 7, 5, 2, 8, 6, 4};
// Zero is none of the eight codes in the table, so a direction outside it still fills its byte in
// a route but cannot pass for a real step.
constexpr uint8_t kUnknownStepCode = 0;

// The table index is the numeric value of the direction, so the enum and the table must keep the
// same order. Index 4, north-east, gives code 2, and index 5, south-east, gives 8; index 8 lies
// past the end and gives kUnknownStepCode. The codes themselves run counter-clockwise from east as
// 1 to south-east as 8.
uint8_t stepCode(Crv::Direction direction)
{
    const auto index = size_t(direction);
    return index < std::size(kStepCodes) ? kStepCodes[index] : kUnknownStepCode;
}

} // namespace

// --- walking and turning -----------------------------------------------------------

void gameprotocol::sendWalkNorth(ProtocolGame& protocol)
{
    // The direction lies in the opcode alone, so no field follows it. The string is the builder's
    // name, which error messages quote, and should stay equal to the function's name.
    sendOpcodeMessage(protocol, "sendWalkNorth", clientopcodes::kWalkNorth);
}

void gameprotocol::sendWalkEast(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendWalkEast", clientopcodes::kWalkEast);
}

void gameprotocol::sendWalkSouth(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendWalkSouth", clientopcodes::kWalkSouth);
}

void gameprotocol::sendWalkWest(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendWalkWest", clientopcodes::kWalkWest);
}

void ProtocolGame::sendStop()
{
    sendOpcodeMessage(*this, "sendStop", clientopcodes::kStop);
}

void gameprotocol::sendWalkNorthEast(ProtocolGame& protocol)
{
    // A diagonal step is one message with its own opcode, not a pair of straight steps.
    sendOpcodeMessage(protocol, "sendWalkNorthEast", clientopcodes::kWalkNorthEast);
}

void gameprotocol::sendWalkSouthEast(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendWalkSouthEast", clientopcodes::kWalkSouthEast);
}

void gameprotocol::sendWalkSouthWest(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendWalkSouthWest", clientopcodes::kWalkSouthWest);
}

void gameprotocol::sendWalkNorthWest(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendWalkNorthWest", clientopcodes::kWalkNorthWest);
}

void gameprotocol::sendTurnNorth(ProtocolGame& protocol)
{
    // A turn has an opcode for each direction too; the step codes above serve only the route
    // message.
    sendOpcodeMessage(protocol, "sendTurnNorth", clientopcodes::kTurnNorth);
}

void gameprotocol::sendTurnEast(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendTurnEast", clientopcodes::kTurnEast);
}

void gameprotocol::sendTurnSouth(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendTurnSouth", clientopcodes::kTurnSouth);
}

void gameprotocol::sendTurnWest(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendTurnWest", clientopcodes::kTurnWest);
}

// Writes the number of steps and then one byte for each, in walking order. A path of north,
// north-east, east becomes 3, then 3, 2, 1. An empty path is not held back here: it is written as
// a count of 0 with no steps.
void ProtocolGame::sendAutoWalk(const std::vector<Crv::Direction>& path)
{
    sendClientMessage(*this, "sendAutoWalk", clientopcodes::kAutoWalk, [&](ClientMessage& msg) {
        // The count has to precede the steps, since nothing marks their end. It is one byte, so
        // 255 steps are the most a route can hold; a path of 256 is refused whole, not shortened.
        msg.count8(path.size(), "path");
        for (const Crv::Direction direction : path)
            msg.u8(stepCode(direction), "step");
    });
}

// --- presence ----------------------------------------------------------------------

void gameprotocol::sendGmTeleport(ProtocolGame& protocol, const Position& position)
{
    sendClientMessage(protocol, "sendGmTeleport", clientopcodes::kGmTeleport,
                      [&](ClientMessage& msg) { msg.position(position, "position"); });
}

void gameprotocol::sendChangeMapAwareRange(ProtocolGame& protocol, int64_t xRange, int64_t yRange)
{
    // The check comes before the message is begun, so a session without the feature never sends
    // this opcode.
    if (!gameFeatures().getFeature(Crv::kFeatureChangeMapAwareRange))
        return;
    // Both ranges arrive as 64-bit integers and go out as bytes, x first. A range of 256 is
    // therefore refused instead of wrapping round to 0.
    sendClientMessage(protocol, "sendChangeMapAwareRange", clientopcodes::kChangeMapAwareRange,
                      [&](ClientMessage& msg) { msg.u8(xRange, "x range").u8(yRange, "y range"); });
}

// --- acting on things --------------------------------------------------------------

void gameprotocol::sendMove(ProtocolGame& protocol, const Position& from, int64_t thingId, int64_t stackPos,
                            const Position& to, int64_t count)
{
    // The order on the wire is the thing with its place, then the destination, then the count. The
    // destination is a bare position, with no stack position of its own.
    sendClientMessage(protocol, "sendMove", clientopcodes::kMove, [&](ClientMessage& msg) {
        msg.thing(from, thingId, stackPos, "from");
        // The session's feature picks the width at the time of writing. A count of 300 fits the
        // 16-bit field, but without the feature it exceeds the byte and the whole move is refused.
        msg.position(to, "to position").u8OrU16(gameFeatures().getFeature(Crv::kFeatureCountU16), count, "count");
    });
}

void gameprotocol::sendUseItem(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t stackPos,
                               int64_t index)
{
    // The index follows the used thing as a single byte, so a value above 255 is refused along
    // with the rest of the message.
    sendClientMessage(protocol, "sendUseItem", clientopcodes::kUseItem, [&](ClientMessage& msg) {
        msg.thing(position, itemId, stackPos);
        msg.u8(index, "index");
    });
}

void gameprotocol::sendUseItemWith(ProtocolGame& protocol, const Position& from, int64_t itemId, int64_t fromStackPos,
                                   const Position& to, int64_t toThingId, int64_t toStackPos)
{
    // Two things are written one after the other with the same layout, the used one first. The
    // labels "from" and "to" tell them apart when an error names a field; swapping the two calls
    // would use the target on the item.
    sendClientMessage(protocol, "sendUseItemWith", clientopcodes::kUseItemWith, [&](ClientMessage& msg) {
        msg.thing(from, itemId, fromStackPos, "from");
        msg.thing(to, toThingId, toStackPos, "to");
    });
}

void gameprotocol::sendUseOnCreature(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t stackPos,
                                     uint32_t creatureId)
{
    // The target is named by its creature id instead of a position, item and stack position as in
    // sendUseItemWith, so the message says nothing of the tile the creature stands on.
    sendClientMessage(protocol, "sendUseOnCreature", clientopcodes::kUseOnCreature, [&](ClientMessage& msg) {
        msg.thing(position, itemId, stackPos);
        msg.u32(creatureId, "creature id");
    });
}

void gameprotocol::sendRotateItem(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t stackPos)
{
    // Rotate, wrap and look share one layout, a single thing, and differ only in opcode and
    // builder name.
    sendClientMessage(protocol, "sendRotateItem", clientopcodes::kRotateItem,
                      [&](ClientMessage& msg) { msg.thing(position, itemId, stackPos); });
}

void gameprotocol::sendOnWrapItem(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t stackPos)
{
    sendClientMessage(protocol, "sendOnWrapItem", clientopcodes::kOnWrapItem,
                      [&](ClientMessage& msg) { msg.thing(position, itemId, stackPos); });
}

void gameprotocol::sendLook(ProtocolGame& protocol, const Position& position, int64_t thingId, int64_t stackPos)
{
    sendClientMessage(protocol, "sendLook", clientopcodes::kLook,
                      [&](ClientMessage& msg) { msg.thing(position, thingId, stackPos); });
}

void gameprotocol::sendLookCreature(ProtocolGame& protocol, uint32_t creatureId)
{
    // The id alone picks the creature, where sendLook needs a position, a thing id and a stack
    // position.
    sendClientMessage(protocol, "sendLookCreature", clientopcodes::kLookCreature,
                      [&](ClientMessage& msg) { msg.u32(creatureId, "creature id"); });
}

// --- combat ------------------------------------------------------------------------

namespace {

// Attack and follow: the creature, and the sequence number with its feature.
void sendTargetMessage(ProtocolGame& protocol, std::string_view builder, uint8_t opcode, uint32_t creatureId,
                       uint32_t sequence)
{
    // Without the feature the sequence is left out silently, so callers may pass one in any
    // session. The message then holds only the creature id after the opcode; with the feature
    // another 32 bits follow.
    sendClientMessage(protocol, builder, opcode, [&](ClientMessage& msg) {
        msg.u32(creatureId, "creature id");
        if (gameFeatures().getFeature(Crv::kFeatureAttackSequence))
            msg.u32(sequence, "sequence");
    });
}

} // namespace

void ProtocolGame::sendAttack(uint32_t creatureId, uint32_t sequence)
{
    // The id is passed on unchecked, and 0 gets no special treatment here; ending an attack has
    // its own message, sendCancelAttackAndFollow.
    sendTargetMessage(*this, "sendAttack", clientopcodes::kAttack, creatureId, sequence);
}

void ProtocolGame::sendFollow(uint32_t creatureId, uint32_t sequence)
{
    sendTargetMessage(*this, "sendFollow", clientopcodes::kFollow, creatureId, sequence);
}

void gameprotocol::sendCancelAttackAndFollow(ProtocolGame& protocol)
{
    // One opcode ends both the attack and the follow, so there is no creature id or sequence to
    // send.
    sendOpcodeMessage(protocol, "sendCancelAttackAndFollow", clientopcodes::kCancelAttackAndFollow);
}
