// A tile's floor questions: its ground, what it hides of the floors below
// and whether the floors above hide it, with the answers cached.

#include <algorithm>

#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/world/creature.h"
#include "game/world/item.h"

// Writes both bits: the asked bit makes the answer count, and a false answer clears what an
// earlier true may have left. A floor that holds() rejects is dropped without a trace.
void Tile::FloorAnswerCache::store(int floor, bool answer)
{
    if (!holds(floor))
        return;
    askedFloors |= bit(floor);
    if (answer)
        answers |= bit(floor);
    else
        answers &= ~bit(floor);
}

void Tile::FloorAnswerCache::forget(int floor)
{
    if (!holds(floor))
        return;
    askedFloors &= ~bit(floor);
    answers &= ~bit(floor);
}

bool Tile::hasGround() const
{
    const ItemPtr ground = getGround();
    return (ground && ground->isSingleGround()) || hasFlag(HasSingleGroundBorder);
}

bool Tile::hasTopGround(bool ignoreBorder) const
{
    const ItemPtr ground = getGround();
    if (ground && ground->isTopGround())
        return true;
    return !ignoreBorder && hasFlag(HasTopGroundBorder);
}

bool Tile::hasFloorChange() const
{
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& thing) { return thing->hasFloorChange(); });
}

bool Tile::isFullyOpaque() const
{
    return isFullGround() ||
           std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& thing) { return thing->isOpaque(); });
}

bool Tile::isLoading() const
{
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& thing) { return thing->isLoading(); });
}

// Walks the things from the front, and the first common thing ends the walk, so a ground or bottom
// thing after it has no say. A thing marked isDontHide is passed over even if it is the ground.
// Without freeView a bottom thing counts only if it blocks projectiles.
bool Tile::limitsFloorsView(bool freeView) const
{
    for (const ThingPtr& thing : m_things) {
        if (thing->isCommon())
            return false;
        if (thing->isDontHide())
            continue;
        if (thing->isGround())
            return true;
        if (thing->isOnBottom() && (freeView || thing->blockProjectile()))
            return true;
    }
    return false;
}

// The seen flags are updated before the test, so a plain ground at the front answers true by
// itself. One ignore-look thing spoils whatever follows it: an ignore-look ground with an ordinary
// item after it gives false.
bool Tile::isClickable() const
{
    bool groundSeen = false;
    bool bottomSeen = false;
    bool ignoreLookSeen = false;
    for (const ThingPtr& thing : m_things) {
        groundSeen = groundSeen || thing->isGround();
        bottomSeen = bottomSeen || thing->isOnBottom();
        if (thing->isIgnoreLook()) {
            ignoreLookSeen = true;
            continue;
        }
        if ((groundSeen || bottomSeen) && !ignoreLookSeen)
            return true;
    }
    return false;
}

bool Tile::isCovered(int8_t firstFloor)
{
    if (m_position.z == firstFloor || m_position.z == 0)
        return false;
    if (m_coveredCache.asked(firstFloor))
        return m_coveredCache.answer(firstFloor);
    bool loading = false;
    // A first floor below 0 leaves every floor visible, as 0 does.
    const bool covered = g_map.isCovered(m_position, loading, uint8_t(std::max<int>(firstFloor, 0)));
    // While map data is still loading the answer is provisional: nothing is kept, so the next call
    // asks the map again.
    if (loading) {
        m_coveredCache.forget(firstFloor);
        return false;
    }
    m_coveredCache.store(firstFloor, covered);
    return covered;
}

bool Tile::isCompletelyCovered(uint8_t firstFloor, bool resetCache)
{
    if (m_position.z == firstFloor || m_position.z == 0)
        return false;
    // Comes before the light and creature test, so a reset takes effect even when that test then
    // answers false. Both caches go together because a full cover found below is written to both.
    if (resetCache) {
        m_completelyCoveredCache = {};
        m_coveredCache = {};
    }
    // Tested ahead of the cache and not stored: a creature arriving or leaving changes the answer
    // at once, while the cached cover stays usable.
    if (hasFlag(HasLight) || hasFlag(HasCreature) || !m_walkingCreatures.empty())
        return false;
    if (m_completelyCoveredCache.asked(firstFloor))
        return m_completelyCoveredCache.answer(firstFloor);
    bool loading = false;
    const bool covered = g_map.isCompletelyCovered(m_position, loading, firstFloor);
    if (loading) {
        // Stays unanswered (false) until the view resets the cache.
        m_completelyCoveredCache.store(firstFloor, false);
        m_coveredCache.forget(firstFloor);
        return false;
    }
    m_completelyCoveredCache.store(firstFloor, covered);
    // A full cover implies a cover, which saves isCovered() a map query. A false answer proves
    // nothing about partial cover, so that cache is then left alone.
    if (covered)
        m_coveredCache.store(firstFloor, true);
    return covered;
}
