// A tile's flag summary, its text and countdown, and its corpse neighbours.

#include <algorithm>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/base/clock.h"
#include "game/client.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game.h"
#include "game/ui/ui_map.h"
#include "game/world/creature.h"
#include "game/world/static_text.h"

namespace {

// A ground border this big (width plus height) is a top border.
constexpr int kTopBorderSizeSum = 4;

// Folds what a tile's things report into one flag word, and keeps the tile's text, its countdown
// and the neighbours its lying corpses reach. setThingFlag only adds bits, so a flag once set
// outlives the thing that caused it until m_flags is reset elsewhere. setText and setTimer create
// their text object on first use and then have the tile registered with the map view a little
// later. onAddInMapView acts on HasLyingCorpse, so the flags must be gathered before it runs.
uint32_t sizeFlags(const Thing& thing)
{
    uint32_t flags = 0;
    if (!thing.getThingType() || !thing.isSingleDimension() || thing.hasElevation() || thing.hasDisplacement())
        flags |= NotSingleDimension;
    const int width = thing.getWidth();
    const int height = thing.getHeight();
    if (height > 1)
        flags |= HasTallThings;
    // The size flags add up: a height of 3 sets both HasTallThings and HasTallThings2.
    if (height > 2)
        flags |= HasTallThings2;
    if (width > 1)
        flags |= HasWideThings;
    if (width > 2)
        flags |= HasWideThings2;
    return flags;
}

// Called for items only. HasLargeItem needs both sides above 1, so a 2 by 2 item sets it and a 1
// by 2 item does not.
uint32_t itemFlags(const Thing& thing)
{
    uint32_t flags = 0;
    if (thing.getWidth() > 1 && thing.getHeight() > 1)
        flags |= HasLargeItem;
    if (thing.isNotWalkable())
        flags |= NotWalkable;
    if (thing.isNotPathable())
        flags |= NotPathable;
    if (thing.blockProjectile())
        flags |= BlockProjectile;
    if (thing.isFullGround())
        flags |= FullGround;
    return flags;
}

uint32_t kindFlags(const Thing& thing)
{
    uint32_t flags = 0;
    if (thing.isCommon())
        flags |= HasCommonItem;
    if (thing.isOnTop())
        flags |= HasTopItem;
    if (thing.isCreature())
        flags |= HasCreature;
    if (thing.isSingleGroundBorder())
        flags |= HasSingleGroundBorder;
    // A sum of 4 fits 2 by 2, but also 1 by 3 and 3 by 1.
    if (!thing.isCreature() && thing.isGroundBorder() && thing.getWidth() + thing.getHeight() == kTopBorderSizeSum)
        flags |= HasTopGroundBorder;
    // With the feature on, the flag is not set here, and without it onAddInMapView returns before
    // it looks for neighbours.
    if (thing.isLyingCorpse() && !g_game.getFeature(Crv::kFeatureIgnoreLyingCorpses))
        flags |= HasLyingCorpse;
    // A lying corpse is left out here, although itemFlags still sets NotWalkable for one that
    // blocks the way.
    if ((thing.isOnBottom() || thing.isCommon()) && !thing.isLyingCorpse() && thing.isNotWalkable())
        flags |= HasNotWalkableItem;
    if (thing.isOnBottom()) {
        flags |= HasBottomItem;
        if (thing.isHookSouth())
            flags |= HookSouth;
        if (thing.isHookEast())
            flags |= HookEast;
    }
    return flags;
}

} // namespace

void Tile::setThingFlag(const ThingPtr& thing)
{
    if (thing->hasLight())
        m_flags |= HasLight;
    if (thing->hasDisplacement())
        m_flags |= HasDisplacement;
    // An effect adds light and displacement at most; it must not count as a thing that fills or
    // blocks the tile.
    if (thing->isEffect())
        return;
    m_flags |= kindFlags(*thing);
    // Tested before this thing's own elevation is counted below. The first elevated item therefore
    // leaves the flag alone, and the next thing sees a count of 1 and sets it. The order in which
    // things are passed in matters.
    if (m_elevatedItems > 0)
        m_flags |= HasLiftedThing;
    if (thing->isIgnoreLook())
        m_flags |= HasIgnoreLook;
    m_flags |= sizeFlags(*thing);
    if (!thing->isItem())
        return;
    m_flags |= itemFlags(*thing);
    if (thing->hasElevation())
        ++m_elevatedItems;
}

void Tile::scheduleForegroundUpdate(bool add)
{
    // The event captures this handle to the tile, as it runs only after the caller has returned.
    const auto self = static_self_cast<Tile>();
    g_dispatcher.scheduleEvent(
        [self, add] {
            // Looked up when the event runs, since the map widget may be gone by then.
            const UIMapPtr& widget = g_client.getMapWidget();
            if (!widget)
                return;
            if (add)
                widget->getMapView()->addForegroundTile(self);
            else
                widget->getMapView()->removeForegroundTile(self);
        },
        g_game.getServerBeat());
}

void Tile::setText(const std::string& text, const Color& color)
{
    if (!m_text) {
        m_text = std::make_unique<StaticText>();
        scheduleForegroundUpdate(true);
    }
    m_text->setText(text);
    m_text->setColor(color);
}

std::string Tile::getText() const
{
    return m_text ? m_text->getText() : std::string();
}

void Tile::setTimer(int millis, const Color& color)
{
    // A refused value leaves a countdown that is already running, and its colour, as they were.
    if (millis > kMaxTimerMillis) {
        g_logger.warning("Max tile timer value is 300000 (300s)!");
        return;
    }
    // Stores the end, not the time left, so nothing has to tick. Set to 5000 at clock 1000, it
    // ends at 6000: getTimer gives 2000 at 4000, and 0 from 6000 on.
    m_timerEnd = g_clock.millis() + millis;
    if (!m_timerText) {
        m_timerText = std::make_unique<StaticText>();
        scheduleForegroundUpdate(true);
    }
    m_timerText->setColor(color);
}

int Tile::getTimer() const
{
    if (!m_timerText)
        return 0;
    return int(std::max<int64_t>(m_timerEnd - g_clock.millis(), 0));
}

void Tile::onAddInMapView()
{
    m_drawsOwnCorpses = true;
    // Emptied on each call, so a repeated call rebuilds the list instead of adding the same
    // neighbours twice.
    if (m_corpseNeighbours)
        m_corpseNeighbours->clear();
    if (!hasFlag(HasLyingCorpse))
        return;
    if (!m_corpseNeighbours)
        m_corpseNeighbours = std::make_unique<std::vector<TilePtr>>();
    int reachX = 0;
    int reachY = 0;
    for (const ThingPtr& thing : m_things) {
        if (!thing->isLyingCorpse())
            continue;
        // Width and height are maximised apart. A 2 by 1 and a 1 by 2 corpse together reach 1 both
        // ways, which covers the offsets (-1, -1), (-1, 0) and (0, -1).
        reachX = std::max(reachX, thing->getWidth() - 1);
        reachY = std::max(reachY, thing->getHeight() - 1);
    }
    for (int dx = -reachX; dx <= 0; ++dx) {
        for (int dy = -reachY; dy <= 0; ++dy) {
            if (dx == 0 && dy == 0)
                continue;
            const TilePtr& neighbour = g_map.getTile(Position(m_position.x + dx, m_position.y + dy, m_position.z));
            if (!neighbour)
                continue;
            neighbour->setDrawsOwnCorpses(false);
            m_corpseNeighbours->push_back(neighbour);
        }
    }
}
