/*
 * Keeps one square's ordered stack, its effects and its walking creatures in step with a cached
 * summary of flags, creature range and draw elevation. An insertion picks an index, folds the new
 * thing into the summary and may evict another from an overfull stack, while effects branch off to
 * a list made on first use. A removal cannot take a flag back, since another thing may have set it
 * too, so it rebuilds the summary from what remains. Things also carry their own stack index, so
 * the stack is renumbered after an insertion or removal.
 */
#include "game/map/tile.h"

#include <algorithm>

#include "core/app/application.h"
#include "core/app/stats.h"
#include "game/assets/thing_type.h"
#include "game/client.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"
#include "game/world/effect.h"
#include "game/world/item.h"
#include "game/world/static_text.h"
#include "script/lua_object_templates.h"

namespace {

// The stack position the protocol uses for "by priority".
constexpr int kStackPosUnset = 255;
// Client versions up to this one put a new creature below the creatures
// already on the tile.
constexpr uint16_t kLastCreaturesBelowVersion = 853;

// Lets getEffects return a reference even for a tile whose effect list was never made.
const std::vector<EffectPtr> kNoEffects;

} // namespace

uint8_t updateElevation(const ThingPtr& thing, uint8_t elevation)
{
    if (!thing->hasElevation())
        return elevation;
    // Added as int because a uint8_t sum could wrap: 250 + 10 would become 4 and slip under the
    // limit.
    const int lifted = int(elevation) + thing->getElevation();
    return uint8_t(std::min(lifted, int(g_gameConfig.getTileMaxElevation())));
}

Tile::Tile(const Position& position) : m_position(position)
{
    g_stats.addTile();
}

Tile::~Tile()
{
    g_stats.removeTile();
}

const std::vector<EffectPtr>& Tile::getEffects() const
{
    return m_effects ? *m_effects : kNoEffects;
}

// An explicit position is clamped to the end, so 7 on a stack of 3 gives 3. Otherwise the index
// comes from priorities: on a stack of 0, 3, 5, 5 a new 5 lands at 4 when it goes after its equals
// and at 2 when it goes before them. kStackPosAfterCreatures selects the first way for whatever
// thing is passed.
int Tile::chooseStackIndex(const ThingPtr& thing, int stackPos) const
{
    const int size = int(m_things.size());
    if (stackPos >= 0 && stackPos != kStackPosUnset)
        return std::min(stackPos, size);
    const int priority = thing->getStackPriority();
    const bool after =
        priority <= Thing::kOnTopPriority ||
        (priority == Thing::kCreaturePriority && g_game.getClientVersion() > kLastCreaturesBelowVersion) ||
        stackPos == kStackPosAfterCreatures;
    for (int i = 0; i < size; ++i) {
        const int other = m_things[i]->getStackPriority();
        if (after ? other > priority : other >= priority)
            return i;
    }
    return size;
}

void Tile::addThing(const ThingPtr& thing, int stackPos)
{
    if (!thing)
        return;
    if (thing->isEffect()) {
        addEffect(thing);
        return;
    }
    const int sizeBefore = int(m_things.size());
    const int index = chooseStackIndex(thing, stackPos);
    const int maxThings = g_gameConfig.getTileMaxThings();
    // On a full tile the thing at the limit index goes; a thing placed at
    // that very index would go at once, so it is not placed at all.
    if (sizeBefore > maxThings && index == maxThings)
        return;
    // Must precede the insertion, while the highlighted index still names the thing that carries
    // the mark; checkForDetachableThing picks anew below.
    unmarkHighlighted();
    m_things.insert(m_things.begin() + index, thing);
    updateCreatureRangeForInsert(int16_t(index), thing);
    setThingFlag(thing);
    // The stack may hold one thing more than the limit. With a limit of 10 and 11 things,
    // inserting at 4 makes 12, and the one now at index 10 goes.
    if (sizeBefore > maxThings) {
        // A copy: the removal erases the slot the reference would point into.
        const ThingPtr evicted = m_things[maxThings];
        removeThing(evicted);
    }
    updateThingStackPos();
    thing->setPosition(m_position);
    thing->onAppear();
    m_drawElevation = updateElevation(thing, m_drawElevation);
    checkForDetachableThing(NormalSelection);
    if (g_game.isTileThingLuaCallbackEnabled())
        callLuaField("onAddThing", thing);
}

void Tile::addEffect(const ThingPtr& thing)
{
    // Has to exist before admitEffect, which walks the list without checking the pointer.
    if (!m_effects)
        m_effects = std::make_unique<std::vector<EffectPtr>>();
    const EffectPtr effect = thing->static_self_cast<Effect>();
    if (!admitEffect(effect))
        return;
    // drawTop goes through the list from the front, so top effects at the back are drawn after the
    // others.
    if (effect->isTopEffect())
        m_effects->push_back(effect);
    else
        m_effects->insert(m_effects->begin(), effect);
    setThingFlag(effect);
    effect->setPosition(m_position);
    effect->onAppear();
}

// Without optimising, just an earlier effect of the same id can refuse the new one, through
// waitFor. With it, an earlier effect smaller in either dimension is hidden, so a new 2x1 hides a
// 1x3, and the rest are asked through waitFor. The fallback of -1 is below any size, so an effect
// without a type hides nothing.
bool Tile::admitEffect(const EffectPtr& effect) const
{
    const bool optimising = g_app.isOptimizingEffects();
    // A new effect without a type counts as smaller than any.
    const ThingType* type = effect->getThingType();
    const int width = type ? type->getWidth() : -1;
    const int height = type ? type->getHeight() : -1;
    for (const EffectPtr& earlier : *m_effects) {
        if (!earlier->canDraw())
            continue;
        if (!optimising) {
            if (earlier->getId() == effect->getId() && !effect->waitFor(earlier))
                return false;
            continue;
        }
        if (earlier->getWidth() < width || earlier->getHeight() < height)
            earlier->setDrawable(false);
        else if (!effect->waitFor(earlier))
            return false;
    }
    return true;
}

// Matches by pointer identity and returns false when the thing is not here. The caller must hold
// its own pointer: thing is still used after the erase, when a reference into the stack would name
// another slot.
bool Tile::removeThing(const ThingPtr& thing)
{
    if (!thing)
        return false;
    if (m_effects && thing->isEffect()) {
        const auto it = std::find(m_effects->begin(), m_effects->end(), thing);
        if (it == m_effects->end())
            return false;
        m_effects->erase(it);
        return true;
    }
    const auto it = std::find(m_things.begin(), m_things.end(), thing);
    if (it == m_things.end())
        return false;
    unmarkHighlighted();
    m_things.erase(it);
    // Cleared because the erase shifted the indexes; the new pick waits until the summary and
    // positions are right again.
    m_highlightedIndex = -1;
    thing->setStackPos(-1);
    thing->setMarkedColor(Color::white);
    rebuildSummary();
    updateThingStackPos();
    checkForDetachableThing(NormalSelection);
    if (thing->hasElevation())
        recomputeElevation();
    thing->onDisappear();
    if (g_game.isTileThingLuaCallbackEnabled())
        callLuaField("onRemoveThing", thing);
    return true;
}

void Tile::rebuildSummary()
{
    // Cleared first because folding things in adds to what is there. The draw elevation is not
    // part of this and has its own recompute.
    m_flags = 0;
    m_elevatedItems = 0;
    rebuildCreatureRange();
    for (const ThingPtr& thing : m_things)
        setThingFlag(thing);
    // What walks across the square or plays on it belongs to the summary
    // as much as the stack does.
    for (const CreaturePtr& creature : m_walkingCreatures)
        setThingFlag(creature);
    if (m_effects) {
        for (const EffectPtr& effect : *m_effects)
            setThingFlag(effect);
    }
}

// Starts from zero because a capped sum cannot be undone by subtracting: with a limit of 24, 16 +
// 16 is stored as 24, and taking 16 off would leave 8.
void Tile::recomputeElevation()
{
    m_drawElevation = 0;
    for (const ThingPtr& thing : m_things)
        m_drawElevation = updateElevation(thing, m_drawElevation);
}

// Leaves the index itself as it was; callers reset it or pick again.
void Tile::unmarkHighlighted()
{
    if (m_highlightedIndex >= 0 && m_highlightedIndex < int(m_things.size()))
        m_things[m_highlightedIndex]->setMarkedColor(Color::white);
}

void Tile::clean()
{
    if (g_client.getMapWidget() && (m_text || m_timerText))
        scheduleForegroundUpdate(false);
    if (hasAttachedWidgets())
        clearAttachedWidgets(true);
    m_highlightedIndex = -1;
    while (!m_things.empty()) {
        // A copy keeps the thing alive and the argument valid while removeThing erases the slot.
        const ThingPtr bottom = m_things.front();
        removeThing(bottom);
    }
    m_corpseNeighbours.reset();
    // Needed for a stack that was already empty, where the loop made no rebuild.
    rebuildSummary();
}

ThingPtr Tile::getThing(int index) const
{
    if (index < 0 || index >= int(m_things.size()))
        return nullptr;
    return m_things[index];
}

int Tile::getThingStackPos(const ThingPtr& thing) const
{
    const auto it = std::find(m_things.begin(), m_things.end(), thing);
    return it == m_things.end() ? -1 : int(it - m_things.begin());
}

void Tile::updateThingStackPos()
{
    // Positions are narrowed to int8_t, which relies on stacks staying within 128 things.
    for (size_t i = 0; i < m_things.size(); ++i)
        m_things[i]->setStackPos(int8_t(i));
}

// Shifts the old range first, then widens it for a creature. With creatures at 2 to 3, a creature
// inserted at 2 shifts them to 3 to 4 and the range becomes 2 to 4; an item inserted at 1 just
// gives 3 to 4. -1 means no creature and is not shifted.
void Tile::updateCreatureRangeForInsert(int16_t index, const ThingPtr& thing)
{
    if (m_firstCreature != -1 && m_firstCreature >= index)
        ++m_firstCreature;
    if (m_lastCreature != -1 && m_lastCreature >= index)
        ++m_lastCreature;
    if (!thing->isCreature())
        return;
    if (m_firstCreature == -1 || m_firstCreature > index)
        m_firstCreature = index;
    if (m_lastCreature < index)
        m_lastCreature = index;
}

void Tile::rebuildCreatureRange()
{
    m_firstCreature = -1;
    m_lastCreature = -1;
    for (size_t i = 0; i < m_things.size(); ++i) {
        if (!m_things[i]->isCreature())
            continue;
        if (m_firstCreature == -1)
            m_firstCreature = int16_t(i);
        m_lastCreature = int16_t(i);
    }
}

void Tile::addWalkingCreature(const CreaturePtr& creature)
{
    m_walkingCreatures.push_back(creature);
    setThingFlag(creature);
}

void Tile::removeWalkingCreature(const CreaturePtr& creature)
{
    const auto it = std::find(m_walkingCreatures.begin(), m_walkingCreatures.end(), creature);
    if (it == m_walkingCreatures.end())
        return;
    m_walkingCreatures.erase(it);
    // The creature's flags may be shared with the stack or another walker, so they are worked out
    // again.
    rebuildSummary();
}
