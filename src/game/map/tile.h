#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/base/color.h"
#include "core/base/point.h"
#include "game/map/position.h"
#include "game/world/attachable_object.h"

class Creature;
class Effect;
class LightView;
struct AwareRange;
struct MapPosInfo;
class Item;
class StaticText;
class Thing;
class Tile;
using CreaturePtr = std::shared_ptr<Creature>;
using EffectPtr = std::shared_ptr<Effect>;
using ItemPtr = std::shared_ptr<Item>;
using StaticTextPtr = std::shared_ptr<StaticText>;
using ThingPtr = std::shared_ptr<Thing>;
using TilePtr = std::shared_ptr<Tile>;

// The summary of what a tile holds, so that hot queries are bit tests.
enum TileFlag : uint32_t {
    FullGround = 1 << 0,
    NotWalkable = 1 << 1,
    NotPathable = 1 << 2,
    NotSingleDimension = 1 << 3,
    BlockProjectile = 1 << 4,
    HasDisplacement = 1 << 5,
    HasLight = 1 << 9,
    HasTallThings = 1 << 10,
    HasWideThings = 1 << 11,
    HasTallThings2 = 1 << 12,
    HasWideThings2 = 1 << 13,
    HasLargeItem = 1 << 14,
    HookEast = 1 << 15,
    HookSouth = 1 << 16,
    HasCreature = 1 << 17,
    HasCommonItem = 1 << 18,
    HasTopItem = 1 << 19,
    HasBottomItem = 1 << 20,
    HasSingleGroundBorder = 1 << 21,
    HasTopGroundBorder = 1 << 22,
    HasLiftedThing = 1 << 23,
    HasIgnoreLook = 1 << 24,
    HasLyingCorpse = 1 << 25,
    HasNotWalkableItem = 1 << 26,
};

// 0 not selected, 1 normal, 2 wide selection.
enum TileSelectType : uint8_t {
    NoSelection = 0,
    NormalSelection = 1,
    WideSelection = 2,
};

// The stack position that places a thing by its stack priority.
inline constexpr int kStackPosByPriority = -1;
// The same, keeping creatures after creatures at any client version.
inline constexpr int kStackPosAfterCreatures = -2;

// Which tile draws the creatures and top of a tile that a neighbour's large
// lying corpse covers: the corpse's own tile.
using CorpseDrawOwners = absl::flat_hash_map<const Tile*, const Tile*>;

// Queues one thing of a tile, lifted by the elevation below it, and adds its
// elevation for the things above; with flags 2 alone only its light.
void drawThing(const ThingPtr& thing, const Point& dest, int flags, uint8_t& elevation, LightView* lightView);

// The elevation after a thing: lifted by an elevated type's elevation, at
// most the configuration's largest.
uint8_t updateElevation(const ThingPtr& thing, uint8_t elevation);

// One map square: the ordered stack the server placed there (ground at index
// 0, then borders, bottom and top items, creatures, common items), the
// creatures only walking across it, the effects playing on it, the summary
// of the stack, and a text and countdown shown on the square.
class Tile : public AttachableObject
{
public:
    // The longest countdown a tile shows.
    static constexpr int kMaxTimerMillis = 300000;

    explicit Tile(const Position& position);
    ~Tile() override;

    std::shared_ptr<LuaObject> attachedObjectToLuaObject() override { return shared_from_this(); }
    bool isTile() const override { return true; }

    // Empty pointers are ignored; effects go to the effect list, the rest to
    // the stack (by priority for a negative position or 255).
    void addThing(const ThingPtr& thing, int stackPos);
    bool removeThing(const ThingPtr& thing);
    // Removes every thing of the stack; effects and walking creatures stay.
    void clean();

    ThingPtr getThing(int index) const;
    int getThingStackPos(const ThingPtr& thing) const;
    void updateThingStackPos();
    const std::vector<ThingPtr>& getThings() const { return m_things; }
    int getThingCount() const { return int(m_things.size()); }
    bool isEmpty() const { return m_things.empty(); }
    const Position& getPosition() const { return m_position; }
    bool hasCreatures() const { return hasFlag(HasCreature); }
    bool hasElevation(int count = 1) const { return m_elevatedItems >= count; }
    uint8_t getDrawElevation() const { return m_drawElevation; }
    uint32_t getFlags() const { return m_flags; }
    bool hasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    int getFirstCreatureIndex() const { return m_firstCreature; }
    int getLastCreatureIndex() const { return m_lastCreature; }
    const std::vector<CreaturePtr>& getWalkingCreatures() const { return m_walkingCreatures; }
    bool hasEffects() const { return m_effects && !m_effects->empty(); }
    const std::vector<EffectPtr>& getEffects() const;

    // Folds one thing into the summary.
    void setThingFlag(const ThingPtr& thing);
    void updateCreatureRangeForInsert(int16_t index, const ThingPtr& thing);
    void rebuildCreatureRange();

    void addWalkingCreature(const CreaturePtr& creature);
    void removeWalkingCreature(const CreaturePtr& creature);

    void setText(const std::string& text, const Color& color);
    std::string getText() const;
    // A countdown above 5 minutes is refused with a warning.
    void setTimer(int millis, const Color& color);
    int getTimer() const;
    void setFill(const Color& color) { m_fill = color; }
    const Color& getFill() const { return m_fill; }
    bool drawsOwnCorpses() const { return m_drawsOwnCorpses; }
    void setDrawsOwnCorpses(bool draws) { m_drawsOwnCorpses = draws; }
    // When the tile enters a view: marks the neighbours a large lying corpse
    // of this tile covers.
    void onAddInMapView();

    // ---- drawing (tile_draw.cpp) ------------------------------------------
    // Whether the tile has anything to draw for a camera and the squares it
    // may draw around it; clears the flags a culled tile cannot use.
    bool canRender(uint32_t& flags, const Position& camera, const AwareRange& range) const;
    void collectCorpseDrawOwners(CorpseDrawOwners& owners) const;
    void draw(const MapPosInfo& posInfo, const Point& dest, int flags, LightView* lightView,
              const CorpseDrawOwners* owners);
    void drawCreature(const MapPosInfo& posInfo, const Point& dest, int flags, bool forced, uint8_t elevation,
                      LightView* lightView) const;
    void drawTop(const Point& dest, int flags, bool forced) const;
    void drawWalkOccluders(const Point& dest, int flags) const;
    void drawLight(const MapPosInfo& posInfo, const Point& dest, LightView& lightView) const;
    // The text and countdown, in the foreground pass; reads only.
    void drawTexts(const Point& point) const;
    // The countdown's text at this moment; on the logic thread, before the
    // passes read it.
    void updateTimerText();
    bool hasTimerRunning() const;
    std::string getTimerText() const;

    // ---- which thing an action acts on (empty on an empty stack) ---------
    ThingPtr getTopThing() const;
    ThingPtr getTopLookThing() const;
    ThingPtr getTopUseThing() const;
    ThingPtr getTopMoveThing() const;
    ThingPtr getTopMultiUseThing() const;
    // The creature a click on the square means; with checkAround, also one
    // that has just started to step off a neighbouring square.
    CreaturePtr getTopCreature(bool checkAround = false) const;
    std::vector<ItemPtr> getItems() const;
    // The stack's creatures from the bottom up.
    std::vector<CreaturePtr> getCreatures() const;
    // Appends the stack's creatures from the top down.
    void appendSpectators(std::vector<CreaturePtr>& spectators) const;
    // The thing at index 0 when it is ground.
    ItemPtr getGround() const;
    int getGroundSpeed() const;
    // What a route search asks of a square, with one look at the ground:
    // isWalkable(ignoreCreatures) and getGroundSpeed().
    struct StepFacts
    {
        bool walkable;
        int groundSpeed;
    };
    StepFacts getStepFacts(bool ignoreCreatures) const;
    EffectPtr getEffect(uint16_t id) const;

    // ---- walking, sight and floors ---------------------------------------
    bool isWalkable(bool ignoreCreatures = false) const;
    bool isPathable() const { return !hasFlag(NotPathable); }
    bool isFullGround() const { return hasFlag(FullGround); }
    bool isFullyOpaque() const;
    bool isLookPossible() const { return !hasFlag(BlockProjectile); }
    bool isClickable() const;
    bool isLoading() const;
    bool hasGround() const;
    bool hasTopGround(bool ignoreBorder = false) const;
    bool hasFloorChange() const;
    bool hasBlockingCreature() const;
    bool limitsFloorsView(bool freeView = false) const;
    // Whether the floors above hide the tile for a view whose first visible
    // floor is firstFloor; answers are cached per first floor.
    bool isCovered(int8_t firstFloor);
    bool isCompletelyCovered(uint8_t firstFloor, bool resetCache);
    // Whether the local player can shoot here from at most distance squares
    // (0: any distance).
    bool canShoot(int distance) const;
    uint8_t getMinimapColorByte() const;

    // ---- selection ---------------------------------------------------------
    void select(TileSelectType type = NormalSelection);
    void unselect();
    bool isSelected() const { return m_selectType != NoSelection; }
    void markHighlightedThing(const Color& color);
    // Picks the thing a selection marks; true when one was picked.
    bool checkForDetachableThing(TileSelectType type = NormalSelection);
    int getHighlightedIndex() const { return m_highlightedIndex; }

private:
    // The ground, for queries that only read it: no reference is taken.
    const Item* groundItem() const;
    // The walking answers over a ground looked up once (none: no ground).
    bool walkableOver(const Item* ground, bool ignoreCreatures) const;
    static int speedOver(const Item* ground);
    // Answers cached per first floor: an asked mask and an answer mask, so
    // no floor's question can read as another floor's answer. First floors
    // beyond the masks' width are answered without caching.
    struct FloorAnswerCache
    {
        static bool holds(int floor) { return floor >= 0 && floor < 32; }
        static uint32_t bit(int floor) { return uint32_t(1) << floor; }
        bool asked(int floor) const { return holds(floor) && (askedFloors & bit(floor)) != 0; }
        bool answer(int floor) const { return (answers & bit(floor)) != 0; }
        void store(int floor, bool answer);
        void forget(int floor);

        uint32_t askedFloors = 0;
        uint32_t answers = 0;
    };

    // The selection's pick: highlights the thing at a stack index, marking
    // it while the tile is selected.
    bool pickThing(int index);
    // Stack indexes of the thing a selection would mark, or -1.
    int findCommonItem(bool wide) const;
    int findBottomItem(bool wide) const;
    int findTopItem(bool wide) const;
    int chooseStackIndex(const ThingPtr& thing, int stackPos) const;
    void addEffect(const ThingPtr& thing);
    // Whether a new effect may join the list, hiding or waiting for those on it.
    bool admitEffect(const EffectPtr& effect) const;
    void unmarkHighlighted();
    // Flags, elevated items and creature indices again from the stack alone.
    void rebuildSummary();
    void recomputeElevation();
    // Posts, after a server beat, a foreground registration or withdrawal
    // of this tile with the map widget's view.
    void scheduleForegroundUpdate(bool add);
    // The walking creatures a diagonal step takes behind this tile's
    // obstacles; drawn by the obstacle's tile, not by the step.
    bool isDiagonalWalker(const CreaturePtr& creature) const;
    // Draws those walkers; true when there was one.
    bool drawDiagonalWalkers(const MapPosInfo& posInfo, const Point& dest, int flags, LightView* lightView) const;

    std::vector<CreaturePtr> m_walkingCreatures;
    std::vector<ThingPtr> m_things;
    std::unique_ptr<std::vector<EffectPtr>> m_effects;
    std::unique_ptr<std::vector<TilePtr>> m_corpseNeighbours;
    std::unique_ptr<StaticText> m_timerText;
    std::unique_ptr<StaticText> m_text;
    Color m_fill = Color::alpha;
    int64_t m_timerEnd = 0;
    FloorAnswerCache m_completelyCoveredCache;
    FloorAnswerCache m_coveredCache;
    uint32_t m_flags = 0;
    Position m_position;
    uint8_t m_drawElevation = 0;
    uint8_t m_elevatedItems = 0;
    int16_t m_firstCreature = -1;
    int16_t m_lastCreature = -1;
    int8_t m_highlightedIndex = -1;
    TileSelectType m_selectType = NoSelection;
    bool m_drawsOwnCorpses = true;
};
