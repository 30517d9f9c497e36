#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "game/map/path_find.h"
#include "game/map/path_open_list.h"
#include "game/map/path_square_grid.h"
#include "game/map/position.h"

class Map;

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

    // A position the search has looked at: its node once it has one, and
    // its square as read in the run that stamped it.
    struct Visit
    {
        SNode* node = nullptr;
        uint32_t readInRun = 0;
        Square square;
    };

    bool hasFlag(int flag) const { return (m_flags & flag) != 0; }
    Square squareAt(const Position& position) const;
    // The square of the visit, read from the map once per run: a position is
    // a neighbour of up to eight others, and tiles may change between runs.
    const Square& squareOf(const Position& position, Visit& visit) const;
    bool accepts(const Position& position, const Square& square) const;
    void expandCurrent();
    void relax(const Position& position, Visit& visit, Crv::Direction direction);
    void finish();

    Map& m_map;
    Crv::PathFindResult m_status = Crv::PathFindResultNoWay;
    std::vector<Crv::Direction> m_directions;
    Position m_goal;
    int m_maxComplexity;
    int m_flags;
    std::deque<SNode> m_nodes;
    PathSquareGrid<Visit> m_visits;
    // Starts at 1: a new visit (stamped 0) is unread.
    uint32_t m_run = 1;
    PathOpenList<OpenEntry, EntryKey> m_openList;
    SNode* m_currentNode = nullptr;
    SNode* m_bestGoalNode = nullptr;
    int m_passes = 0;
};
