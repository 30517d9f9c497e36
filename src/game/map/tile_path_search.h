#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "game/map/path_find.h"
#include "game/map/path_open_list.h"
#include "game/map/path_square_grid.h"
#include "game/map/position.h"

class Map;
class Tile;
class TileBlock;

// One A* search over the map's tiles (and the minimap's squares beyond the
// aware area) from a start to a goal on one floor. Straight steps cost the
// ground speed / 100, diagonal steps three times that; the estimate is the
// straight-line distance. The search can run to the end at once or in time
// slices, keeping its state between them.
class TilePathSearch
{
public:
    struct SNode
    {
        float cost = 0;
        float totalCost = 0;
        Position position;
        SNode* parent = nullptr;
        Crv::Direction direction = Crv::InvalidDirection;
        // The run that last expanded the node at its present cost (0: none).
        // Taking a stale entry of it again in that run would only repeat
        // that expansion, which can change nothing.
        uint32_t expandedInRun = 0;
    };

    // Prepares the search; one that is decided already (same square,
    // another floor, a goal that cannot be walked on) has nothing to run.
    TilePathSearch(Map& map, const Position& start, const Position& goal, int maxComplexity, int flags);

    // Runs the search. Timed, it yields once a slice has run for
    // kSliceMicros (the clock is read every kPassesPerClockRead passes) and
    // answers false; true once the search is over.
    bool run(bool timed);

    Crv::PathFindResult getStatus() const { return m_status; }
    const std::vector<Crv::Direction>& getDirections() const { return m_directions; }

    static constexpr int64_t kSliceMicros = 2000;
    static constexpr int kPassesPerClockRead = 32;

private:
    struct OpenEntry
    {
        SNode* node;
        float totalCost;
    };
    struct EntryKey
    {
        float operator()(const OpenEntry& entry) const { return entry.totalCost; }
    };
    // What a neighbour offers the search.
    struct Square
    {
        bool seen = true;
        bool walkable = false;
        bool pathable = false;
        bool creatures = false;
        int speed = 100;
    };

    // A position the search has looked at: its node once it has one (with
    // the node's cost beside it, so that a neighbour's step is weighed
    // without reading the node), and what its square offers as read in the
    // run that stamped it: whether a step onto it is accepted and what a
    // straight and a diagonal step onto it cost.
    struct Visit
    {
        SNode* node = nullptr;
        float cost = 0;
        uint32_t readInRun = 0;
        bool accepted = false;
        std::array<float, 2> stepCost{};
    };

    // A neighbour of the node being expanded. A position is a neighbour of
    // up to eight others, and tiles may change between runs: its square is
    // read from the map once per run. Left unset until gathered.
    struct Neighbour
    {
        Position position;
        Visit* visit;
        // Where an unread square is read from: the tile (none: no tile) or,
        // beyond the aware area, the minimap.
        const Tile* tile;
        bool aware;
        size_t step;
    };

    bool hasFlag(int flag) const { return (m_flags & flag) != 0; }
    Square squareAt(const Position& position) const;
    void locate(Neighbour& neighbour);
    Square tileSquare(const Tile* tile) const;
    static Square minimapSquare(const Position& position);
    void read(const Neighbour& neighbour);
    const Tile* tileAt(const Position& position);
    bool accepts(const Position& position, const Square& square) const;
    void expandCurrent();
    void relax(const Neighbour& neighbour);
    void finish();

    Map& m_map;
    Crv::PathFindResult m_status = Crv::PathFindResultNoWay;
    std::vector<Crv::Direction> m_directions;
    Position m_goal;
    int m_maxComplexity;
    int m_flags;
    std::deque<SNode> m_nodes;
    PathSquareGrid<Visit> m_visits;
    static constexpr ptrdiff_t kVisitRow = PathSquareGrid<Visit>::kSide;
    // Starts at 1: a new visit (stamped 0) is unread.
    uint32_t m_run = 1;
    PathOpenList<OpenEntry, EntryKey> m_openList;
    // The map's block of the last tile read and the run that found it:
    // neighbouring squares mostly share a block, and the map does not change
    // within a run.
    const TileBlock* m_tileBlock = nullptr;
    uint32_t m_tileBlockKey = 0;
    uint32_t m_tileBlockRun = 0;
    SNode* m_currentNode = nullptr;
    SNode* m_bestGoalNode = nullptr;
    int m_passes = 0;
};
