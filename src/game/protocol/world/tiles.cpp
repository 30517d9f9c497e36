// The tile and creature-move messages: a tile described again, a thing
// added, replaced or removed, and a creature moved from one tile to another.

#include "core/app/logger.h"
#include "game/map/map.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/world/creature.h"

void ProtocolGame::placeThing(const ThingPtr& thing, const Position& position, int stackPos)
{
    if (thing && thing->isCreature())
        g_map.removeThing(thing);
    g_map.addThing(thing, position, int16_t(stackPos));
}

void ProtocolGame::parseUpdateTile(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    setTileDescription(msg, position);
}

void ProtocolGame::parseTileAddThing(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    const int stackPos = g_game.getFeature(Crv::kFeatureTileAddStackPos) ? msg->getU8() : -1;
    const ThingPtr thing = getThing(msg);
    placeThing(thing, position, stackPos);
}

void ProtocolGame::parseTileTransformThing(const InputMessagePtr& msg)
{
    const ThingPtr old = getMappedThing(msg);
    const ThingPtr thing = getThing(msg);
    if (!old) {
        g_logger.error("ProtocolGame::parseTileTransformThing: no thing");
        return;
    }
    // Where the tile holds it: a local player answers with where it walks to.
    const Position position = old->Thing::getPosition();
    const int stackPos = old->getStackPos();
    if (!g_map.removeThing(old)) {
        g_logger.error("ProtocolGame::parseTileTransformThing: unable to remove thing");
        return;
    }
    placeThing(thing, position, stackPos);
}

void ProtocolGame::parseTileRemoveThing(const InputMessagePtr& msg)
{
    const ThingPtr thing = getMappedThing(msg);
    if (!thing) {
        g_logger.error("ProtocolGame::parseTileRemoveThing: no thing");
        return;
    }
    if (!g_map.removeThing(thing))
        g_logger.error("ProtocolGame::parseTileRemoveThing: unable to remove thing");
}

void ProtocolGame::parseCreatureMove(const InputMessagePtr& msg)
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
    creature->setStepOnReappearance(true);
    g_map.addThing(creature, newPosition, -1);
}
