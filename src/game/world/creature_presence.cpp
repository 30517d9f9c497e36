// A creature's presence on the map: what placing it on a tile and taking it
// off one means, and the events that tell the scripts.

#include "core/app/event.h"
#include "core/app/event_dispatcher.h"
#include "game/map/map.h"
#include "game/map/map_sounds.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
#include "game/world/creature.h"
#include "script/lua_object_templates.h"

namespace {

// A step the map's move may animate: one square at most, on the same floor.
bool isOneStep(const Position& from, const Position& to)
{
    return from.z == to.z && std::abs(int(from.x) - int(to.x)) <= 1 && std::abs(int(from.y) - int(to.y)) <= 1;
}

} // namespace

void Creature::onAppear()
{
    cancelEvent(m_disappearEvent);
    // The square the map holds the creature on: the local player's pre-walked
    // steps must not hide the server's move that confirms one of them.
    const Position position = Thing::getPosition();
    if (m_cameraFollowing && position != m_oldPosition)
        g_map.notificateCameraMove(m_walkOffset);
    if (m_removed) {
        stopWalk();
        m_removed = false;
        callLuaField("onAppear");
        return;
    }
    // Taken off a tile a moment ago and put back: the server moved it.
    if (position == m_oldPosition)
        return;
    if (m_stepOnReappearance && isOneStep(m_oldPosition, position)) {
        m_stepOnReappearance = false;
        walk(m_oldPosition, position);
        callLuaField("onWalk", m_oldPosition, position);
        return;
    }
    stopWalk();
    callLuaField("onDisappear");
    callLuaField("onAppear");
}

void Creature::onDisappear()
{
    cancelEvent(m_disappearEvent);
    m_oldPosition = Thing::getPosition();
    // The map's move takes a creature off and puts it back within one pass:
    // the next appearance cancels this.
    const auto self = static_self_cast<Creature>();
    m_disappearEvent = g_dispatcher.addEvent([self] { self->completeDisappearance(); });
}

void Creature::completeDisappearance()
{
    const auto self = static_self_cast<Creature>();
    m_disappearEvent = nullptr;
    m_removed = true;
    stopWalk();
    callLuaField("onDisappear");
    // A handler that put the creature back on the map: it stands on a tile
    // again, with its position, and stays the session's target.
    if (!m_removed)
        return;
    if (!isLocalPlayer())
        setPosition(Position());
    m_oldPosition = Position();
    // The target goes even when the session cannot act to tell the server;
    // a target that a handler chose meanwhile stays.
    if (g_game.combat().getAttackingCreature() == self) {
        g_game.combat().attack(nullptr);
        if (g_game.combat().getAttackingCreature() == self)
            g_game.combat().setAttackingCreature(nullptr);
    } else if (g_game.combat().getFollowingCreature() == self) {
        g_game.combat().follow(nullptr);
        if (g_game.combat().getFollowingCreature() == self)
            g_game.combat().setFollowingCreature(nullptr);
    }
}

void Creature::onPositionChange(const Position& newPos, const Position& oldPos)
{
    if (isLocalPlayer())
        mapsounds::onListenerPositionChanged(newPos, oldPos);
    callLuaField("onPositionChange", newPos, oldPos);
}
