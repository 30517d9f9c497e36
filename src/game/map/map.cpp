/*
 * Keeps the map's tiles in per-floor tables of blocks made on demand, and carries each change on
 * to whoever depends on it. Adding or removing a thing first changes the tile or the floor's
 * missile list; tile changes then go through notificateTileUpdate to the views and, for items, to
 * the minimap, and item changes also reach the item ambience. Creatures by id and attached widgets
 * sit in tables of their own, separate from the tiles. init must size the floor list first, since
 * lookups on a floor outside it find nothing. Cleaning runs script handlers, so several loops work
 * on copies.
 */
#include "game/map/map.h"

#include <algorithm>

#include "core/app/event_dispatcher.h"
#include "core/app/garbage_collection.h"
#include "core/app/logger.h"
#include "game/map/map_sounds.h"
#include "game/map/minimap.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"
#include "game/world/missile.h"
#include "game/world/static_text.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/input_event.h"
#include "graphics/painter.h"
#include "graphics/platform_window.h"
#include "ui/ui_widget.h"

namespace {

// Shared empty list, so that getFloorMissiles can return a reference even for a floor that does
// not exist.
const std::vector<MissilePtr> kNoMissiles;

} // namespace

TilePtr& TileBlock::getOrCreate(const Position& position)
{
    TilePtr& slot = get(position);
    if (!slot)
        slot = std::make_shared<Tile>(position);
    return slot;
}

// Unlike getOrCreate, this replaces a tile already there, and the things on the old one are not
// carried over.
TilePtr& TileBlock::create(const Position& position)
{
    TilePtr& slot = get(position);
    slot = std::make_shared<Tile>(position);
    return slot;
}

void Map::init()
{
    // The window calls its listeners on the main thread; the views belong
    // to the logic thread.
    g_window.keyListeners.emplace_back([](const InputEvent& event) {
        if (event.type != Fw::KeyUpInputEvent)
            return;
        // The event is captured by value because the listener has returned by the time the logic
        // thread runs this.
        g_dispatcher.addEvent([event] { g_map.notificateKeyRelease(event); });
    });
    // The highest floor is itself valid, hence the extra one: a maximum of 15 gives 16 floors, 0
    // to 15.
    m_floors.resize(size_t(g_gameConfig.getMapMaxZ()) + 1);
    m_awareRange = configuredAwareRange();
    removeUnawareThings();
}

void Map::terminate()
{
    clean();
}

void Map::clean()
{
    cleanDynamicThings();
    mapsounds::resetItemAmbience();
    for (Floor& floor : m_floors)
        floor.blocks.clear();
}

// Takes everything off the map in an order that keeps handlers working: views stop following,
// creatures leave their tiles while still known by id, and only then are the tables and blocks
// emptied.
void Map::cleanDynamicThings()
{
    mapsounds::resetItemAmbience();
    for (const MapViewPtr& view : m_mapViews)
        view->followCreature(nullptr);
    // Removing raises script events, which still see the known creatures;
    // the list is walked from a copy, since a handler may change the table.
    std::vector<CreaturePtr> known;
    known.reserve(m_knownCreatures.size());
    for (const auto& [id, creature] : m_knownCreatures)
        known.push_back(creature);
    for (const CreaturePtr& creature : known) {
        creature->setWidgetInformation(nullptr);
        removeThing(creature);
    }
    m_knownCreatures.clear();
    // The widgets are copied out first because destroying one may change the table being walked.
    std::vector<UIWidgetPtr> widgets;
    for (const auto& [widget, owner] : m_attachedObjectWidgetMap)
        widgets.push_back(widget);
    for (const UIWidgetPtr& widget : widgets)
        widget->destroy();
    m_attachedObjectWidgetMap.clear();
    // Blocks go after the creatures, since removeThing needs each creature's tile to take it off
    // and notify the views.
    for (Floor& floor : m_floors) {
        floor.missiles.clear();
        floor.blocks.clear();
    }
    m_animatedTexts.clear();
    m_staticTexts.clear();
    GarbageCollection::lua();
}

TileBlock* Map::findBlock(const Position& position)
{
    if (!position.isMapPosition() || !hasFloor(position.z))
        return nullptr;
    // A block covers 32 by 32 squares. For x 100, y 70 the key is 2 * 2048 + 3 = 4099, and the
    // slot inside the block is 6 * 32 + 4 = 196.
    return findBlock(position.z, TileBlock::keyOf(position));
}

TileBlock* Map::findBlock(uint8_t z, uint32_t key)
{
    if (!hasFloor(z))
        return nullptr;
    BlockMap& blocks = m_floors[z].blocks;
    const auto it = blocks.find(key);
    return it == blocks.end() ? nullptr : &it->second;
}

// Makes the block when it is missing. The floor is indexed unchecked, so callers must have tested
// hasFloor and isMapPosition before.
TileBlock& Map::blockFor(const Position& position)
{
    return m_floors[position.z].blocks[TileBlock::keyOf(position)];
}

void Map::releaseSlot(const Position& position, const TilePtr& tile)
{
    TileBlock* block = findBlock(position);
    if (!block)
        return;
    TilePtr& slot = block->get(position);
    // Compared by identity: if a handler has put another tile in the slot meanwhile, that one
    // stays.
    if (slot == tile)
        slot.reset();
}

// The result refers to the slot itself, so it can be null inside an existing block and changes
// when the slot does. Copy the pointer to keep a tile alive across calls that may alter the map.
const TilePtr& Map::getTile(const Position& position)
{
    TileBlock* block = findBlock(position);
    return block ? block->get(position) : m_nulltile;
}

const TilePtr& Map::getOrCreateTile(const Position& position)
{
    if (!position.isMapPosition() || !hasFloor(position.z))
        return m_nulltile;
    return blockFor(position).getOrCreate(position);
}

const TilePtr& Map::createTile(const Position& position)
{
    if (!position.isMapPosition() || !hasFloor(position.z))
        return m_nulltile;
    return blockFor(position).create(position);
}

void Map::cleanTile(const Position& position)
{
    if (!position.isMapPosition())
        return;
    if (TileBlock* block = findBlock(position)) {
        // Cleaning raises script events, and their handlers may change the
        // map: the slot is looked up again afterwards.
        if (const TilePtr tile = block->get(position)) {
            tile->clean();
            // An empty tile is still kept while a creature walks over it, an effect plays or it
            // has elevation; dropping it would lose that state.
            if (tile->isEmpty() && tile->getWalkingCreatures().empty() && !tile->hasEffects() &&
                !tile->hasAttachedEffects() && !tile->hasElevation())
                releaseSlot(position, tile);
            notificateTileUpdate(position, nullptr, Crv::OperationClean);
        } else {
            // With no tile in the slot there is nothing to clean, but the minimap is still told
            // that the square is empty. Where no block exists, it is not told.
            g_minimap.updateTile(position, m_nulltile);
        }
    }
    eraseMapTexts([position](const StaticText& text) { return text.getPosition() == position; });
    mapsounds::onItemTileChanged(position);
}

void Map::eraseMapTexts(std::function<bool(const StaticText&)> filter)
{
    // The erasing runs later on the text dispatcher, so a filter must own what it captures;
    // cleanTile's holds the position by value. Only texts of message mode 0 are dropped, and
    // spoken bubbles of other modes stay.
    g_textDispatcher.addEvent([this, filter = std::move(filter)] {
        std::erase_if(m_staticTexts,
                      [&filter](const StaticTextPtr& text) { return text->getMessageMode() == 0 && filter(*text); });
    });
}

bool Map::addMissile(const ThingPtr& thing, const Position& position)
{
    if (!hasFloor(position.z)) {
        g_logger.debug("Missile on floor {} outside the map ignored", uint32_t(position.z));
        return false;
    }
    // The cast is unchecked and relies on addThing having tested isMissile. Missiles live in the
    // floor's list, not on a tile, so adding one notifies no view.
    m_floors[position.z].missiles.push_back(thing->static_self_cast<Missile>());
    thing->setPosition(position, 0);
    thing->onAppear();
    return true;
}

void Map::addThing(const ThingPtr& thing, const Position& position, int16_t stackPos)
{
    if (!thing || (thing->isItem() && thing->getId() == 0))
        return;
    if (thing->isMissile()) {
        addMissile(thing, position);
        return;
    }
    const TilePtr& tile = getOrCreateTile(position);
    if (!tile)
        return;
    // With floating effects switched off, an effect is shown only on a tile that has ground.
    if (!m_floatingEffect && thing->isEffect() && !tile->getGround())
        return;
    // A thing added to a full tile pushes the one at the limit off it, which
    // may be an item even when a creature comes.
    const bool full = tile->getThingCount() > g_gameConfig.getTileMaxThings();
    // The fullness test comes before this call because adding changes the count. With a limit of
    // 10 it holds from 11 things on.
    tile->addThing(thing, stackPos);
    notificateTileUpdate(position, thing, Crv::OperationAdd);
    if (thing->isItem() || (full && !thing->isEffect()))
        mapsounds::onItemTileChanged(position);
}

bool Map::removeThing(const ThingPtr& thing)
{
    if (!thing)
        return false;
    // The stored position, as the thing's tile has it (a local player answers
    // getPosition with the square it walks to).
    const Position position = thing->Thing::getPosition();
    if (thing->isMissile()) {
        if (!hasFloor(position.z))
            return false;
        auto& missiles = m_floors[position.z].missiles;
        const auto it = std::find(missiles.begin(), missiles.end(), thing);
        if (it == missiles.end())
            return false;
        missiles.erase(it);
        return true;
    }
    // Held as a copy, so the tile outlives the removal even if a handler empties its slot.
    const TilePtr tile = thing->getTile();
    if (!tile || !tile->removeThing(thing))
        return false;
    notificateTileUpdate(position, thing, Crv::OperationRemove);
    if (thing->isItem())
        mapsounds::onItemTileChanged(position);
    return true;
}

bool Map::removeThingByPos(const Position& position, int16_t stackPos)
{
    const TilePtr& tile = getTile(position);
    // A null tile gives false here, and an empty stack position gives false through removeThing's
    // own null check.
    return tile && removeThing(tile->getThing(stackPos));
}

ThingPtr Map::getThing(const Position& position, int16_t stackPos)
{
    const TilePtr& tile = getTile(position);
    return tile ? tile->getThing(stackPos) : nullptr;
}

const std::vector<MissilePtr>& Map::getFloorMissiles(uint8_t z) const
{
    return hasFloor(z) ? m_floors[z].missiles : kNoMissiles;
}

size_t Map::getBlockCount(uint8_t z) const
{
    return hasFloor(z) ? m_floors[z].blocks.size() : 0;
}

std::vector<Position> Map::getBlockOrigins(uint8_t z) const
{
    std::vector<Position> origins;
    if (!hasFloor(z))
        return origins;
    origins.reserve(m_floors[z].blocks.size());
    // The corners come in the hash table's order, which is unspecified; sort them if the order
    // matters.
    for (const auto& entry : m_floors[z].blocks)
        origins.push_back(TileBlock::originOf(entry.first, z));
    return origins;
}

void Map::addCreature(const CreaturePtr& creature)
{
    // A creature already known under the same id is replaced. This only registers it; addThing is
    // what puts it on a tile.
    m_knownCreatures[creature->getId()] = creature;
}

void Map::removeCreatureById(uint32_t id)
{
    if (id == 0)
        return;
    // Only the lookup entry goes; the creature stays on its tile until removeThing takes it off.
    m_knownCreatures.erase(id);
}

CreaturePtr Map::getCreatureById(uint32_t id) const
{
    const auto it = m_knownCreatures.find(id);
    return it == m_knownCreatures.end() ? nullptr : it->second;
}

// The opacity stays on the painter until endGhostMode sets it back to full, so the two calls
// belong in pairs.
void Map::beginGhostMode(float opacity)
{
    if (g_painter)
        g_painter->setOpacity(opacity);
}

void Map::endGhostMode()
{
    if (g_painter)
        g_painter->setOpacity(1.0f);
}

void Map::addMapView(const MapViewPtr& view)
{
    // Duplicates are not filtered: a view added twice is notified twice and needs two removals.
    m_mapViews.push_back(view);
}

void Map::removeMapView(const MapViewPtr& view)
{
    const auto it = std::find(m_mapViews.begin(), m_mapViews.end(), view);
    if (it != m_mapViews.end())
        m_mapViews.erase(it);
}

void Map::notificateTileUpdate(const Position& position, const ThingPtr& thing, Crv::Operation operation)
{
    if (!position.isMapPosition())
        return;
    for (const MapViewPtr& view : m_mapViews)
        view->onTileUpdate(position, thing, operation);
    // The tile is read after the change, so the minimap sees the new state, or the empty tile if
    // none is left. Creatures and effects do not touch the minimap here.
    if (thing && thing->isItem())
        g_minimap.updateTile(position, getTile(position));
}

void Map::notificateKeyRelease(const InputEvent& event)
{
    for (const MapViewPtr& view : m_mapViews)
        view->onKeyRelease(event);
}

void Map::notificateCameraMove(const Point& offset) const
{
    g_drawPool.repaint(DrawPoolType::CreatureInformation);
    g_drawPool.repaint(DrawPoolType::ForegroundMap);
    for (const MapViewPtr& view : m_mapViews)
        view->onCameraMove(offset);
}

void Map::resetLastCamera() const
{
    for (const MapViewPtr& view : m_mapViews)
        view->resetLastCamera();
}

void Map::setLight(const Light& light)
{
    m_light = light;
    for (const MapViewPtr& view : m_mapViews)
        view->onGlobalLightChange(m_light);
}

void Map::addAttachedWidgetToObject(const UIWidgetPtr& widget, const AttachableObjectPtr& object)
{
    // A widget that is already attached keeps its first owner; remove it before attaching it
    // elsewhere.
    m_attachedObjectWidgetMap.try_emplace(widget, object);
}

bool Map::removeAttachedWidgetFromObject(const UIWidgetPtr& widget)
{
    const auto it = m_attachedObjectWidgetMap.find(widget);
    if (it == m_attachedObjectWidgetMap.end())
        return false;
    // The argument may be the table's own key, gone with the entry; the
    // owner may be held by the entry alone, and must not die inside erase.
    const UIWidgetPtr removed = it->first;
    const AttachableObjectPtr owner = it->second;
    // Destroying may run script handlers that change the table.
    m_attachedObjectWidgetMap.erase(it);
    // The entry is already gone, so a nested call for the same widget finds nothing and returns
    // false. A widget destroyed earlier only loses its entry.
    if (!removed->isDestroyed())
        removed->destroy();
    return true;
}

bool Map::isWidgetAttached(const UIWidgetPtr& widget) const
{
    return m_attachedObjectWidgetMap.contains(widget);
}
