// The client's messages for walking, turning, presence and acting on the
// world: use, move, look, rotate, wrap, attack and follow.

#include <string_view>

#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"

namespace {

// The server's code for each step of a route, by direction: north, east,
// south, west, then the diagonals from north-east clockwise.
constexpr uint8_t kStepCodes[] = {3, 1, 7, 5, 2, 8, 6, 4};
constexpr uint8_t kUnknownStepCode = 0;

uint8_t stepCode(Crv::Direction direction)
{
    const auto index = size_t(direction);
    return index < std::size(kStepCodes) ? kStepCodes[index] : kUnknownStepCode;
}

} // namespace

// --- walking and turning -----------------------------------------------------------

void ProtocolGame::sendWalkNorth()
{
    sendOpcodeMessage(*this, "sendWalkNorth", clientopcodes::kWalkNorth);
}

void ProtocolGame::sendWalkEast()
{
    sendOpcodeMessage(*this, "sendWalkEast", clientopcodes::kWalkEast);
}

void ProtocolGame::sendWalkSouth()
{
    sendOpcodeMessage(*this, "sendWalkSouth", clientopcodes::kWalkSouth);
}

void ProtocolGame::sendWalkWest()
{
    sendOpcodeMessage(*this, "sendWalkWest", clientopcodes::kWalkWest);
}

void ProtocolGame::sendStop()
{
    sendOpcodeMessage(*this, "sendStop", clientopcodes::kStop);
}

void ProtocolGame::sendWalkNorthEast()
{
    sendOpcodeMessage(*this, "sendWalkNorthEast", clientopcodes::kWalkNorthEast);
}

void ProtocolGame::sendWalkSouthEast()
{
    sendOpcodeMessage(*this, "sendWalkSouthEast", clientopcodes::kWalkSouthEast);
}

void ProtocolGame::sendWalkSouthWest()
{
    sendOpcodeMessage(*this, "sendWalkSouthWest", clientopcodes::kWalkSouthWest);
}

void ProtocolGame::sendWalkNorthWest()
{
    sendOpcodeMessage(*this, "sendWalkNorthWest", clientopcodes::kWalkNorthWest);
}

void ProtocolGame::sendTurnNorth()
{
    sendOpcodeMessage(*this, "sendTurnNorth", clientopcodes::kTurnNorth);
}

void ProtocolGame::sendTurnEast()
{
    sendOpcodeMessage(*this, "sendTurnEast", clientopcodes::kTurnEast);
}

void ProtocolGame::sendTurnSouth()
{
    sendOpcodeMessage(*this, "sendTurnSouth", clientopcodes::kTurnSouth);
}

void ProtocolGame::sendTurnWest()
{
    sendOpcodeMessage(*this, "sendTurnWest", clientopcodes::kTurnWest);
}

void ProtocolGame::sendAutoWalk(const std::vector<Crv::Direction>& path)
{
    sendClientMessage(*this, "sendAutoWalk", clientopcodes::kAutoWalk, [&](ClientMessage& msg) {
        msg.count8(path.size(), "path");
        for (const Crv::Direction direction : path)
            msg.u8(stepCode(direction), "step");
    });
}

// --- presence ----------------------------------------------------------------------

void ProtocolGame::sendGmTeleport(const Position& position)
{
    sendClientMessage(*this, "sendGmTeleport", clientopcodes::kGmTeleport,
                      [&](ClientMessage& msg) { msg.position(position, "position"); });
}

void ProtocolGame::sendChangeMapAwareRange(int64_t xRange, int64_t yRange)
{
    if (!g_game.getFeature(Crv::kFeatureChangeMapAwareRange))
        return;
    sendClientMessage(*this, "sendChangeMapAwareRange", clientopcodes::kChangeMapAwareRange,
                      [&](ClientMessage& msg) { msg.u8(xRange, "x range").u8(yRange, "y range"); });
}

// --- acting on things --------------------------------------------------------------

void ProtocolGame::sendMove(const Position& from, int64_t thingId, int64_t stackPos, const Position& to, int64_t count)
{
    sendClientMessage(*this, "sendMove", clientopcodes::kMove, [&](ClientMessage& msg) {
        msg.thing(from, thingId, stackPos, "from");
        msg.position(to, "to position").u8OrU16(g_game.getFeature(Crv::kFeatureCountU16), count, "count");
    });
}

void ProtocolGame::sendUseItem(const Position& position, int64_t itemId, int64_t stackPos, int64_t index)
{
    sendClientMessage(*this, "sendUseItem", clientopcodes::kUseItem, [&](ClientMessage& msg) {
        msg.thing(position, itemId, stackPos);
        msg.u8(index, "index");
    });
}

void ProtocolGame::sendUseItemWith(const Position& from, int64_t itemId, int64_t fromStackPos, const Position& to,
                                   int64_t toThingId, int64_t toStackPos)
{
    sendClientMessage(*this, "sendUseItemWith", clientopcodes::kUseItemWith, [&](ClientMessage& msg) {
        msg.thing(from, itemId, fromStackPos, "from");
        msg.thing(to, toThingId, toStackPos, "to");
    });
}

void ProtocolGame::sendUseOnCreature(const Position& position, int64_t itemId, int64_t stackPos, uint32_t creatureId)
{
    sendClientMessage(*this, "sendUseOnCreature", clientopcodes::kUseOnCreature, [&](ClientMessage& msg) {
        msg.thing(position, itemId, stackPos);
        msg.u32(creatureId, "creature id");
    });
}

void ProtocolGame::sendRotateItem(const Position& position, int64_t itemId, int64_t stackPos)
{
    sendClientMessage(*this, "sendRotateItem", clientopcodes::kRotateItem,
                      [&](ClientMessage& msg) { msg.thing(position, itemId, stackPos); });
}

void ProtocolGame::sendOnWrapItem(const Position& position, int64_t itemId, int64_t stackPos)
{
    sendClientMessage(*this, "sendOnWrapItem", clientopcodes::kOnWrapItem,
                      [&](ClientMessage& msg) { msg.thing(position, itemId, stackPos); });
}

void ProtocolGame::sendLook(const Position& position, int64_t thingId, int64_t stackPos)
{
    sendClientMessage(*this, "sendLook", clientopcodes::kLook,
                      [&](ClientMessage& msg) { msg.thing(position, thingId, stackPos); });
}

void ProtocolGame::sendLookCreature(uint32_t creatureId)
{
    sendClientMessage(*this, "sendLookCreature", clientopcodes::kLookCreature,
                      [&](ClientMessage& msg) { msg.u32(creatureId, "creature id"); });
}

// --- combat ------------------------------------------------------------------------

namespace {

// Attack and follow: the creature, and the sequence number with its feature.
void sendTargetMessage(ProtocolGame& protocol, std::string_view builder, uint8_t opcode, uint32_t creatureId,
                       uint32_t sequence)
{
    sendClientMessage(protocol, builder, opcode, [&](ClientMessage& msg) {
        msg.u32(creatureId, "creature id");
        if (g_game.getFeature(Crv::kFeatureAttackSequence))
            msg.u32(sequence, "sequence");
    });
}

} // namespace

void ProtocolGame::sendAttack(uint32_t creatureId, uint32_t sequence)
{
    sendTargetMessage(*this, "sendAttack", clientopcodes::kAttack, creatureId, sequence);
}

void ProtocolGame::sendFollow(uint32_t creatureId, uint32_t sequence)
{
    sendTargetMessage(*this, "sendFollow", clientopcodes::kFollow, creatureId, sequence);
}

void ProtocolGame::sendCancelAttackAndFollow()
{
    sendOpcodeMessage(*this, "sendCancelAttackAndFollow", clientopcodes::kCancelAttackAndFollow);
}
