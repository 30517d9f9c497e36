#pragma once

// The server messages of the world family as free functions of the opcode
// table: the creature updates, the effects, missiles and animated texts, the
// map and floor descriptions with the map moves, the tiles and creature
// moves. The readers of world objects they share are in world_reading.h.

#include "net/input_message.h"

class ProtocolGame;

namespace gameprotocol {

// Creature updates (creature_updates.cpp): each names the creature by id; an
// id the map does not know is logged and its fields are read all the same.
void parseCreatureHealth(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureLight(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureOutfit(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureSpeed(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureSkulls(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureShields(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureUnpass(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureType(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureMark(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreaturesMark(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePlayerHelpers(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseAttachedEffect(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseDetachEffect(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureShader(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureTyping(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseAttachedPaperdoll(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseDetachPaperdoll(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureData(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseTrappers(ProtocolGame& protocol, const InputMessagePtr& msg);

// Effects, missiles, animated texts and the map's shader (effects.cpp).
void parseMagicEffect(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseDistanceMissile(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseAnimatedText(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseRemoveMagicEffect(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseMapShader(ProtocolGame& protocol, const InputMessagePtr& msg);

// Map and floor descriptions, map moves and floor changes, the aware range
// and the automap marks (map_descriptions.cpp).
void parseMapDescription(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseFloorDescription(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseMapMoveNorth(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseMapMoveEast(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseMapMoveSouth(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseMapMoveWest(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseFloorChangeUp(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseFloorChangeDown(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseChangeMapAwareRange(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseAutomapFlag(ProtocolGame& protocol, const InputMessagePtr& msg);

// Tiles and creature moves (tiles.cpp).
void parseUpdateTile(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseTileAddThing(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseTileTransformThing(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseTileRemoveThing(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCreatureMove(ProtocolGame& protocol, const InputMessagePtr& msg);

} // namespace gameprotocol
