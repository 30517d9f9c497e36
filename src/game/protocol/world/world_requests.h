#pragma once

// The client's messages for walking, turning and acting on the world: use,
// move, look, rotate, wrap, and the end of an attack or follow. Each is a
// free function over the session's protocol; the step, stop, route, attack
// and follow messages stay members of ProtocolGame, since the packet
// replay overrides them.
//
// Every builder writes one whole message or nothing: a value that does not
// fit its field (the integers are taken wide for that reason) or a list
// longer than its count holds is refused with an error naming the builder
// and the field (a script error when a script's call led here), and so is
// one that leaves no room for its frame's padding; a message that outgrows
// its buffer while written is dropped with a debug line.

#include <cstdint>

class Position;
class ProtocolGame;

namespace gameprotocol {

// --- walking and turning -----------------------------------------------------------

void sendWalkNorth(ProtocolGame& protocol);
void sendWalkEast(ProtocolGame& protocol);
void sendWalkSouth(ProtocolGame& protocol);
void sendWalkWest(ProtocolGame& protocol);
void sendWalkNorthEast(ProtocolGame& protocol);
void sendWalkSouthEast(ProtocolGame& protocol);
void sendWalkSouthWest(ProtocolGame& protocol);
void sendWalkNorthWest(ProtocolGame& protocol);
void sendTurnNorth(ProtocolGame& protocol);
void sendTurnEast(ProtocolGame& protocol);
void sendTurnSouth(ProtocolGame& protocol);
void sendTurnWest(ProtocolGame& protocol);

// --- presence ----------------------------------------------------------------------

void sendGmTeleport(ProtocolGame& protocol, const Position& position);
// Sends nothing without game feature 30.
void sendChangeMapAwareRange(ProtocolGame& protocol, int64_t xRange, int64_t yRange);

// --- acting on things --------------------------------------------------------------

// The count is u16 with game feature 104, else u8.
void sendMove(ProtocolGame& protocol, const Position& from, int64_t thingId, int64_t stackPos, const Position& to,
              int64_t count);
// `index` is the container id a container opened by this use takes.
void sendUseItem(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t stackPos, int64_t index);
void sendUseItemWith(ProtocolGame& protocol, const Position& from, int64_t itemId, int64_t fromStackPos,
                     const Position& to, int64_t toThingId, int64_t toStackPos);
void sendUseOnCreature(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t stackPos,
                       uint32_t creatureId);
void sendRotateItem(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t stackPos);
void sendOnWrapItem(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t stackPos);
void sendLook(ProtocolGame& protocol, const Position& position, int64_t thingId, int64_t stackPos);
void sendLookCreature(ProtocolGame& protocol, uint32_t creatureId);

// --- combat ------------------------------------------------------------------------

void sendCancelAttackAndFollow(ProtocolGame& protocol);

} // namespace gameprotocol
