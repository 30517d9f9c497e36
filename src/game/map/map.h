#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/node_hash_map.h>

#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/size.h"
#include "game/assets/thing_type.h"
#include "game/map/map_view.h"
#include "game/map/path_find.h"
#include "game/map/position.h"

class AnimatedText;
class AttachableObject;
class Event;
struct PathSnapshot;
class Creature;
class Item;
class Missile;
class StaticText;
class Thing;
class Tile;
class UIWidget;
struct InputEvent;
using AnimatedTextPtr = std::shared_ptr<AnimatedText>;
using AttachableObjectPtr = std::shared_ptr<AttachableObject>;
using CreaturePtr = std::shared_ptr<Creature>;
using ItemPtr = std::shared_ptr<Item>;
using EventPtr = std::shared_ptr<Event>;
using MissilePtr = std::shared_ptr<Missile>;
using StaticTextPtr = std::shared_ptr<StaticText>;
using ThingPtr = std::shared_ptr<Thing>;
using TilePtr = std::shared_ptr<Tile>;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// 32 × 32 tile slots; an empty slot holds no tile.
class TileBlock
{
public:
    static constexpr int kSide = 32;

    static size_t slotOf(const Position& position)
    {
        return size_t(position.y % kSide) * kSide + size_t(position.x % kSide);
    }
    // The block key of a position's floor map.
    static uint32_t keyOf(const Position& position)
    {
        return uint32_t(position.y / kSide) * kBlocksPerRow + uint32_t(position.x / kSide);
    }
    // The corner (smallest x and y) of the block with the key on the floor.
    static Position originOf(uint32_t key, uint8_t z)
    {
        return {int32_t(key % kBlocksPerRow) * kSide, int32_t(key / kBlocksPerRow) * kSide, z};
    }

    TilePtr& get(const Position& position) { return m_tiles[slotOf(position)]; }
    const TilePtr& get(const Position& position) const { return m_tiles[slotOf(position)]; }
    // The slot's tile, made first when the slot is empty.
    TilePtr& getOrCreate(const Position& position);
    // A new tile in the slot, releasing the one there.
    TilePtr& create(const Position& position);
    std::array<TilePtr, kSide * kSide>& getTiles() { return m_tiles; }
    const std::array<TilePtr, kSide * kSide>& getTiles() const { return m_tiles; }

private:
    static constexpr uint32_t kBlocksPerRow = 2048;

    std::array<TilePtr, kSide * kSide> m_tiles;
};

// The client's model of the world around the player: the tiles of every
// floor in blocks, the missiles in flight, the creatures known by id, the
// texts over the map and the views that draw it. It keeps only what lies
// inside the aware range of the central position.
class Map
{
public:
    void init();
    void terminate();
    void clean();
    void cleanDynamicThings();

    // Positions that are not map positions give the empty tile.
    const TilePtr& getTile(const Position& position);
    // The block that holds the position's slot, or none (as for getTile):
    // for readers of many neighbouring squares while the map stays as it is.
    const TileBlock* getTileBlock(const Position& position) { return findBlock(position); }
    const TilePtr& getOrCreateTile(const Position& position);
    const TilePtr& createTile(const Position& position);
    void cleanTile(const Position& position);

    void addThing(const ThingPtr& thing, const Position& position, int16_t stackPos = -1);
    bool removeThing(const ThingPtr& thing);
    bool removeThingByPos(const Position& position, int16_t stackPos);
    ThingPtr getThing(const Position& position, int16_t stackPos);
    const std::vector<MissilePtr>& getFloorMissiles(uint8_t z) const;

    void addCreature(const CreaturePtr& creature);
    void removeCreatureById(uint32_t id);
    CreaturePtr getCreatureById(uint32_t id) const;

    void setCentralPosition(const Position& position);
    const Position& getCentralPosition() const { return m_centralPosition; }
    void setAwareRange(const AwareRange& range);
    void resetAwareRange();
    const AwareRange& getAwareRange() const { return m_awareRange; }
    bool isAwareOfPosition(const Position& position) const { return isAwareOfPosition(position, m_awareRange); }
    bool isAwareOfPosition(const Position& position, const AwareRange& range) const;
    uint8_t getFirstAwareFloor() const;
    uint8_t getLastAwareFloor() const;
    void removeUnawareThings();

    // Creatures around a square, each once, in the order the scan meets
    // them: in the aware range, in a rectangle, or in a pattern of "+" and
    // "-" cells (letters count only facing their direction) centred on it.
    std::vector<CreaturePtr> getSpectators(const Position& centerPos, bool multiFloor);
    std::vector<CreaturePtr> getSpectatorsInRange(const Position& centerPos, bool multiFloor, int xRange, int yRange);
    std::vector<CreaturePtr> getSpectatorsInRangeEx(const Position& centerPos, bool multiFloor, int minXRange,
                                                    int maxXRange, int minYRange, int maxYRange);
    std::vector<CreaturePtr> getSpectatorsByPattern(const Position& centerPos, const std::string& pattern,
                                                    Crv::Direction direction);
    bool isLookPossible(const Position& position);
    // Tints an item, or the item on top of a creature's square.
    void colorizeThing(const ThingPtr& thing, const Color& color);
    void removeThingColor(const ThingPtr& thing);
    // Up to max matches (at least one), the first item found at each square.
    std::unordered_map<Position, ItemPtr, Position::Hasher> findItemsById(uint16_t clientId, uint32_t max);
    // The tile's own colour, or else what the minimap remembers.
    uint8_t getMinimapColor(const Position& position);
    // The tiles of a floor, or of every floor for a negative one.
    std::vector<TilePtr> getTiles(int8_t floor = -1);
    StaticTextPtr getStaticText(const Position& position) const;

    // Whether nothing on the way from one square to another blocks a shot.
    bool isSightClear(const Position& from, const Position& to);
    // Whether the floors above, up to firstFloor, hide the square (partly, or
    // completely); isLoading is set when a tile asked is still loading.
    bool isCovered(const Position& position, bool& isLoading, uint8_t firstFloor);
    bool isCompletelyCovered(const Position& position, bool& isLoading, uint8_t firstFloor);

    // Texts over the map: adding posts the placing to the text dispatcher
    // (nothing while the application draws no texts); a bubble joins one of
    // the same speaker and mode at its square, a number merges into a
    // young one of its colour there.
    void addAnimatedText(const AnimatedTextPtr& text, const Position& position);
    void addStaticText(const StaticTextPtr& text, const Position& position);
    // By identity, keeping the order of the others; false when not there.
    bool removeAnimatedText(const AnimatedTextPtr& text);
    bool removeStaticText(const StaticTextPtr& text);
    void cleanTexts();
    const std::vector<AnimatedTextPtr>& getAnimatedTexts() const { return m_animatedTexts; }
    const std::vector<StaticTextPtr>& getStaticTexts() const { return m_staticTexts; }

    void setFloatingEffect(bool enabled) { m_floatingEffect = enabled; }
    bool isDrawingFloatingEffects() const { return m_floatingEffect; }
    void setWidth(uint16_t width) { m_width = width; }
    void setHeight(uint16_t height) { m_height = height; }
    Size getSize() const { return {m_width, m_height}; }
    void beginGhostMode(float opacity);
    void endGhostMode();

    // The views and the minimap hear of every change through these.
    void addMapView(const MapViewPtr& view);
    void removeMapView(const MapViewPtr& view);
    // The views in the order they were added.
    const std::vector<MapViewPtr>& getMapViews() const { return m_mapViews; }
    void notificateTileUpdate(const Position& position, const ThingPtr& thing, Crv::Operation operation);
    void notificateKeyRelease(const InputEvent& event);
    // After the player's walk or jump moved the camera by the offset.
    void notificateCameraMove(const Point& offset) const;
    void resetLastCamera() const;
    // The world light of the surface floors.
    void setLight(const Light& light);
    const Light& getLight() const { return m_light; }

    // Widgets that follow a tile or a creature on the map views.
    void addAttachedWidgetToObject(const UIWidgetPtr& widget, const AttachableObjectPtr& object);
    bool removeAttachedWidgetFromObject(const UIWidgetPtr& widget);
    bool isWidgetAttached(const UIWidgetPtr& widget) const;
    // Moves every shown attached widget over its tile or creature as the
    // view draws it this frame; one interface repaint when any moved.
    void updateAttachedWidgets(const MapViewPtr& view);

    // The number of blocks held on a floor, and the corner of each.
    size_t getBlockCount(uint8_t z) const;
    std::vector<Position> getBlockOrigins(uint8_t z) const;

    // ---- routes ------------------------------------------------------------
    using PathCallback = std::function<void(const std::vector<Crv::Direction>&, Crv::PathFindResult)>;
    using AsyncPathCallback = std::function<void(const PathFindResultPtr&)>;
    // One floor's record of the flood: cost, steps, direction of the last
    // step (-1 at the start) and the square it came from ("" at the start).
    using PathFloodRecord = std::tuple<int, int, int, std::string>;

    // A route over the tiles (and the minimap beyond the aware area), run to
    // the end at once; flags are Crv::PathFindFlags bits.
    std::tuple<std::vector<Crv::Direction>, Crv::PathFindResult> findPath(const Position& start, const Position& goal,
                                                                          int maxComplexity, int flags);
    // The same search in slices of about 2 ms on the logic thread. The event
    // stands for the search: cancelling it drops the search, and it counts
    // as executed once the callback has been called.
    EventPtr findPathDeferred(const Position& start, const Position& goal, int maxComplexity, int flags,
                              PathCallback callback);
    // A long route searched on a pool worker over a snapshot of the start's
    // floor; the callback runs later on the logic thread, exactly once.
    void findPathAsync(const Position& start, const Position& destination, AsyncPathCallback callback);
    // The worker side of findPathAsync: reads only the snapshot and the
    // minimap's locked lookup.
    static PathFindResultPtr newFindPath(const Position& start, const Position& destination,
                                         const std::shared_ptr<PathSnapshot>& snapshot);
    // Every square reached from the start, keyed by its text form.
    std::map<std::string, PathFloodRecord> findEveryPath(const Position& start, int maxSteps,
                                                         const std::map<std::string, std::string>& options);

private:
    // Blocks stay where they are while others are added or dropped, so the
    // tile references the map hands out outlive later inserts.
    using BlockMap = absl::node_hash_map<uint32_t, TileBlock>;
    struct Floor
    {
        std::vector<MissilePtr> missiles;
        BlockMap blocks;
    };

    bool hasFloor(uint8_t z) const { return z < m_floors.size(); }
    TileBlock* findBlock(const Position& position);
    TileBlock* findBlock(uint8_t z, uint32_t key);
    // Empties the position's slot when it still holds the tile.
    void releaseSlot(const Position& position, const TilePtr& tile);
    TileBlock& blockFor(const Position& position);
    AwareRange configuredAwareRange() const;
    // Drops the tiles outside the range; true when one was dropped.
    bool removeUnawareTiles(const AwareRange& range);
    bool removeUnawareTilesOf(uint8_t z, const AwareRange& range);
    void removeUnawareTexts();
    void placeAnimatedText(const AnimatedTextPtr& text, const Position& position);
    void placeStaticText(const StaticTextPtr& text, const Position& position);
    // Erases the static texts of the map's own placing that the filter picks.
    void eraseMapTexts(std::function<bool(const StaticText&)> filter);
    // Puts the local player back where the server says it stands.
    void checkPlayerPosition();
    bool addMissile(const ThingPtr& thing, const Position& position);
    // The tiles holding creatures in a box of one floor, row by row; a box
    // larger than the floor's blocks is answered from the blocks alone.
    std::vector<TilePtr> creatureTilesIn(uint8_t z, int left, int top, int right, int bottom);
    // The planar part of the sight test: no square on the way projectiles
    // cannot pass, the far end included.
    bool isLineClear(const Position& start, const Position& end, uint8_t z);
    std::shared_ptr<PathSnapshot> takePathSnapshot(const Position& start, const Position& destination);
    // One step of the complete-covering walk: the four top grounds in front,
    // or the opaque squares behind (none when the step decides nothing).
    bool coveredByTopGrounds(const Position& step);
    std::optional<bool> coveredByOpaqueTiles(const Position& step, const Tile* own, bool& isLoading);

    std::vector<Floor> m_floors;
    std::vector<AnimatedTextPtr> m_animatedTexts;
    std::vector<StaticTextPtr> m_staticTexts;
    std::vector<MapViewPtr> m_mapViews;
    absl::flat_hash_map<uint32_t, CreaturePtr> m_knownCreatures;
    absl::flat_hash_map<UIWidgetPtr, AttachableObjectPtr> m_attachedObjectWidgetMap;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    Light m_light{0, 215};
    Position m_centralPosition;
    AwareRange m_awareRange;
    bool m_floatingEffect = true;
    TilePtr m_nulltile;
};

extern Map g_map;
