// The tile and creature-move messages: a tile described again, a thing
// added, replaced or removed, and a creature moved from one tile to another.

#include "core/app/logger.h"
#include "game/map/map.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_messages.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/world/creature.h"

// A creature is taken off the map before it is added, so that one already standing on some tile
// does not end up on two. The result of the removal is ignored, since a creature new to the map
// has nothing to remove.
void gameprotocol::placeThing(const ThingPtr& thing, const Position& position, int stackPos)
{
    if (thing && thing->isCreature())
        g_map.removeThing(thing);
    g_map.addThing(thing, position, int16_t(stackPos));
}

void gameprotocol::parseUpdateTile(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    // The skip count that ends the tile is dropped, as the message describes this one tile and
    // there is no next one to skip.
    setTileDescription(protocol, msg, position);
}

void gameprotocol::parseTileAddThing(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    // Without the feature no byte is read, and -1 stands for a stack position the server did not
    // give.
    const int stackPos = gameFeatures().getFeature(Crv::kFeatureTileAddStackPos) ? msg->getU8() : -1;
    const ThingPtr thing = getThing(protocol, msg);
    placeThing(thing, position, stackPos);
}

// Both things are read before either is checked, so a missing old thing still leaves the message
// at its next part.
void gameprotocol::parseTileTransformThing(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const ThingPtr old = getMappedThing(msg);
    const ThingPtr thing = getThing(protocol, msg);
    if (!old) {
        g_logger.error("ProtocolGame::parseTileTransformThing: no thing");
        return;
    }
    // Where the tile holds it: a local player answers with where it walks to.
    const Position position = old->Thing::getPosition();
    // Taken before the removal, so that the new thing goes to the place the old one held.
    const int stackPos = old->getStackPos();
    // If the old thing can't be removed the new one is not placed, which keeps the tile from
    // holding both.
    if (!g_map.removeThing(old)) {
        g_logger.error("ProtocolGame::parseTileTransformThing: unable to remove thing");
        return;
    }
    placeThing(thing, position, stackPos);
}

void gameprotocol::parseTileRemoveThing(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const ThingPtr thing = getMappedThing(msg);
    if (!thing) {
        g_logger.error("ProtocolGame::parseTileRemoveThing: no thing");
        return;
    }
    if (!g_map.removeThing(thing))
        g_logger.error("ProtocolGame::parseTileRemoveThing: unable to remove thing");
}

// The creature is named by its old square or its id, and the new position follows; both are read
// before the checks.
void gameprotocol::parseCreatureMove(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const ThingPtr thing = getMappedThing(msg);
    const Position newPosition = getPosition(msg);
    if (!thing || !thing->isCreature()) {
        g_logger.error("ProtocolGame::parseCreatureMove: no creature found to move");
        return;
    }
    const CreaturePtr creature = thing->static_self_cast<Creature>();
    if (!g_map.removeThing(creature)) {
        g_logger.error("ProtocolGame::parseCreatureMove: unable to remove creature");
        return;
    }
    // Must be set before addThing, which is the reappearance it speaks of. The creature is already
    // off the map here, so it is added directly and not through placeThing.
    creature->setStepOnReappearance(true);
    g_map.addThing(creature, newPosition, -1);
}
