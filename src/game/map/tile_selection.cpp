// Which thing of a tile a selection marks.

#include "game/map/tile.h"
#include "game/world/creature.h"

// Keeps one index into the tile's stack, m_highlightedIndex, and colours the thing there yellow on
// select and white on unselect. checkForDetachableThing chooses that index, trying a creature
// first, then a common, a bottom and a top item, and searches for an item only when the tile's
// flags say one is there. Only a wide selection picks anew; any other type marks whatever was
// picked before.
void Tile::select(TileSelectType type)
{
    m_selectType = type;
    if (type == WideSelection && !m_things.empty()) {
        // The earlier pick loses its mark, so no stale mark stays behind.
        unmarkHighlighted();
        checkForDetachableThing(WideSelection);
    }
    markHighlightedThing(Color::yellow);
}

void Tile::unselect()
{
    // The index is kept, so a later selection that is not wide marks the same thing again.
    m_selectType = NoSelection;
    markHighlightedThing(Color::white);
}

void Tile::markHighlightedThing(const Color& color)
{
    // An index of -1 means nothing is picked. The upper test covers a stack that shrank since the
    // pick: index 3 is ignored once three things remain.
    if (m_highlightedIndex < 0 || m_highlightedIndex >= int(m_things.size()))
        return;
    m_things[size_t(m_highlightedIndex)]->setMarkedColor(color);
}

bool Tile::checkForDetachableThing(TileSelectType type)
{
    // Cleared first, so a search that finds nothing leaves no old pick behind.
    m_highlightedIndex = -1;
    if (const CreaturePtr creature = getTopCreature(false)) {
        // A creature only walking across is not in the stack and cannot be
        // marked here.
        const int index = getThingStackPos(creature);
        if (index >= 0)
            return pickThing(index);
    }
    const bool wide = type == WideSelection;
    if (hasFlag(HasCommonItem)) {
        if (const int index = findCommonItem(wide); index >= 0)
            return pickThing(index);
    }
    if (hasFlag(HasBottomItem)) {
        if (const int index = findBottomItem(wide); index >= 0)
            return pickThing(index);
    }
    if (hasFlag(HasTopItem)) {
        if (const int index = findTopItem(wide); index >= 0)
            return pickThing(index);
    }
    // A wide selection marks the top of the stack when nothing else fits.
    if (!wide || m_things.empty())
        return false;
    // With four things in the stack this picks index 3.
    return pickThing(int(m_things.size()) - 1);
}

bool Tile::pickThing(int index)
{
    m_highlightedIndex = int8_t(index);
    if (isSelected())
        m_things[size_t(index)]->setMarkedColor(Color::yellow);
    return true;
}

int Tile::findCommonItem(bool wide) const
{
    for (size_t i = 0; i < m_things.size(); ++i) {
        const Thing& thing = *m_things[i];
        if (!thing.isCommon() || !thing.canDraw())
            continue;
        // Without wide, an item flagged ignore-look still counts if it can be used or gives light.
        if (wide || !thing.isIgnoreLook() || thing.isUsable() || thing.hasLight())
            return int(i);
    }
    return -1;
}

int Tile::findBottomItem(bool wide) const
{
    // Runs from the end down, so the last match wins, while findCommonItem returns the first.
    for (int i = int(m_things.size()) - 1; i >= 0; --i) {
        const Thing& thing = *m_things[size_t(i)];
        if (!thing.isOnBottom() || !thing.canDraw())
            continue;
        if (wide || (!thing.isIgnoreLook() && !thing.isFluidContainer()))
            return i;
    }
    return -1;
}

int Tile::findTopItem(bool wide) const
{
    for (int i = int(m_things.size()) - 1; i >= 0; --i) {
        const Thing& thing = *m_things[size_t(i)];
        // Stops instead of skipping: only the unbroken run of on-top things at the end of the
        // stack is searched.
        if (!thing.isOnTop())
            break;
        if (!thing.canDraw())
            continue;
        if (wide || (!thing.isIgnoreLook() && thing.hasLensHelp()))
            return i;
    }
    return -1;
}
