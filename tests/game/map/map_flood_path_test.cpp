// The flood: what it reports for each option (and each spelling of an
// option's value), how a destination and its margin end it, and the bound it
// keeps on unseen squares.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "game/map/map.h"
#include "game/map/path_test_support.h"
#include "game/map/tile.h"
#include "graphics/platform_window.h"

namespace {

using testsupport::DrawnMap;
using Options = std::map<std::string, std::string>;
using Flood = std::map<std::string, Map::PathFloodRecord>;

// Every flood starts here. The option strings, the row filter and the minimap squares below spell
// these coordinates out as numbers, so moving the centre means changing them too.
constexpr Position kCentre{1000, 1000, 7};

// Each test draws tiles into m_map, floods from kCentre and looks squares up by the text of their
// position. A record is a tuple of running cost, steps from the start, direction of the last step
// and the key of the parent square, read by index in the helpers and tests.
class FloodPathTest : public testsupport::PathMapTest
{
protected:
    // An open field of side 2 × radius + 1 centred on kCentre.
    void drawField(int radius)
    {
        // An odd side leaves exactly one middle square: radius 2 gives five rows of five open
        // squares.
        const std::vector<std::string> rows(size_t(2 * radius + 1), std::string(size_t(2 * radius + 1), '.'));
        // The drawing begins at the north-west corner, so that its middle falls on kCentre: with
        // radius 2 it spans 998 to 1002 on both axes.
        testsupport::drawMap(m_map, {kCentre.x - radius, kCentre.y - radius, kCentre.z}, rows);
    }

    // A one-square corridor running east from kCentre; the map around it has
    // no tiles.
    DrawnMap drawCorridor(const std::string& squares) { return testsupport::drawMap(m_map, kCentre, {squares}); }

    // Drops the records, so a test can compare which squares were reached without fixing their
    // costs or parents.
    static std::set<std::string> keys(const Flood& flood)
    {
        std::set<std::string> names;
        for (const auto& [key, record] : flood)
            names.insert(key);
        return names;
    }

    // An empty flood gives 0, the same as one that holds the start alone.
    static int maxSteps(const Flood& flood)
    {
        int most = 0;
        for (const auto& [key, record] : flood)
            most = std::max(most, std::get<1>(record));
        return most;
    }

    // Uses the same toString that spells the flood's keys. Positive dx is east and positive dy
    // south, so at(0, -1) is the square to the north.
    static std::string at(int dx, int dy) { return Position(kCentre.x + dx, kCentre.y + dy, kCentre.z).toString(); }
};

TEST_F(FloodPathTest, NoStepsReportsTheStartAlone)
{
    drawField(2);
    const Flood flood = m_map.findEveryPath(kCentre, 0, {});
    ASSERT_EQ(flood.size(), 1u);
    // No step leads to the start, hence direction -1 and an empty parent.
    EXPECT_EQ(flood.at(kCentre.toString()), Map::PathFloodRecord(0, 0, -1, ""));
}

TEST_F(FloodPathTest, OneStepOnOpenGround)
{
    drawField(3);
    const Flood flood = m_map.findEveryPath(kCentre, 1, {});
    // The start and its eight neighbours. The field reaches two squares further, so it is the step
    // limit that holds the count at nine.
    ASSERT_EQ(flood.size(), 9u);
    const std::string start = kCentre.toString();
    EXPECT_EQ(flood.at(at(1, 0)), Map::PathFloodRecord(100, 1, Crv::East, start));
    EXPECT_EQ(flood.at(at(0, -1)), Map::PathFloodRecord(100, 1, Crv::North, start));
    // A diagonal step costs three times a straight one here, 300 against 100.
    EXPECT_EQ(flood.at(at(1, -1)), Map::PathFloodRecord(300, 1, Crv::NorthEast, start));
    EXPECT_EQ(flood.at(at(-1, 1)), Map::PathFloodRecord(300, 1, Crv::SouthWest, start));
}

TEST_F(FloodPathTest, SwitchValues)
{
    drawField(2);
    struct Case
    {
        const char* value; // null: the key is absent
        bool on;
    };
    // The value is compared as text, not read as a number or a word: "00", "0 " and "false" turn
    // the switch on, while exactly "0" leaves it off, as an absent key does.
    const std::vector<Case> cases = {
        {nullptr, false}, {"1", true}, {"0", false}, {"00", true}, {"", false}, {"false", true}, {"0 ", true},
    };
    for (const Case& switchCase : cases) {
        SCOPED_TRACE(switchCase.value ? std::string("\"") + switchCase.value + "\"" : "absent");
        Options options;
        if (switchCase.value)
            options["ignoreCost"] = switchCase.value;
        const Flood flood = m_map.findEveryPath(kCentre, 1, options);
        // With costs ignored a straight and a diagonal step both count 1, so the cost alone tells
        // whether the switch took effect.
        EXPECT_EQ(std::get<0>(flood.at(at(1, 0))), switchCase.on ? 1 : 100);
        EXPECT_EQ(std::get<0>(flood.at(at(1, 1))), switchCase.on ? 1 : 300);
    }
}

struct CorridorCase
{
    const char* name;
    // One character a square from west to east, with the start at column 0.
    std::string squares;
    Options options;
    std::vector<int> reported; // columns of the corridor in the result
};

TEST_F(FloodPathTest, WhatEachOptionLetsThrough)
{
    const std::vector<CorridorCase> cases = {
        {"wall", "S#.", {}, {0}},
        {"wall ignored", "S#.", {{"ignoreNonWalkable", "1"}}, {0, 1, 2}},
        {"wall, switch off", "S#.", {{"ignoreNonWalkable", "0"}}, {0}},
        {"not pathable", "Sp.", {}, {0}},
        {"not pathable ignored", "Sp.", {{"ignoreNonPathable", "1"}}, {0, 1, 2}},
        {"stairs", "S=.", {}, {0}},
        {"stairs need both switches", "S=.", {{"ignoreStairs", "1"}}, {0}},
        {"stairs passed", "S=.", {{"ignoreStairs", "1"}, {"ignoreNonPathable", "1"}}, {0, 1, 2}},
        {"stairs as the destination", "S.=.", {{"destination", "1002,1000,7"}}, {0, 1, 2}},
        {"creature", "Sc.", {}, {0}},
        {"creature reported, not passed", "Sc.", {{"ignoreLastCreature", "1"}}, {0, 1}},
        {"creature passed", "Sc.", {{"ignoreCreatures", "1"}}, {0, 1, 2}},
        {"walk-through creature", "Sw.", {}, {0, 1, 2}},
        {"unseen squares", "Sx.", {}, {0}},
        // An aware square without a tile is unseen, not walkable and not
        // pathable at once.
        {"unseen square allowed", "Sx.", {{"allowUnseen", "1"}}, {0}},
        {"unseen square crossed",
         "Sx.",
         {{"allowUnseen", "1"}, {"ignoreNonWalkable", "1"}, {"ignoreNonPathable", "1"}},
         {0, 1, 2}},
        {"too far", "S....", {{"maxDistanceFrom", "1000,1000,7,2"}}, {0, 1, 2}},
        {"too far, malformed", "S....", {{"maxDistanceFrom", "1000,1000,2"}}, {0, 1, 2, 3, 4}},
    };
    for (const CorridorCase& corridor : cases) {
        SCOPED_TRACE(corridor.name);
        // Tiles of the previous corridor must go first, or one could remain where this case
        // expects a gap.
        m_map.clean();
        drawCorridor(corridor.squares);
        std::set<std::string> expected;
        for (const int column : corridor.reported)
            expected.insert(at(column, 0));
        // Ten steps exceed the longest corridor here, so a missing column is due to the options
        // and not to the step limit.
        Flood flood = m_map.findEveryPath(kCentre, 10, corridor.options);
        // Unseen squares around the corridor may join when allowed; only the
        // corridor's own squares are compared.
        std::erase_if(flood, [](const auto& entry) { return entry.first.find(",1000,") == std::string::npos; });
        // stoi stops at the first comma and so yields the x of the key. A corridor of three
        // squares keeps 1000 to 1002.
        std::erase_if(flood, [&](const auto& entry) {
            const int x = std::stoi(entry.first);
            return x < kCentre.x || x >= kCentre.x + int(corridor.squares.size());
        });
        EXPECT_EQ(keys(flood), expected);
    }
}

TEST_F(FloodPathTest, AReportedCreatureCostsAHundredMore)
{
    drawCorridor("S.c");
    const Flood flood = m_map.findEveryPath(kCentre, 10, {{"ignoreLastCreature", "1"}});
    // The cost is the total from the start, not that of the last step, and the parent is the open
    // square between.
    EXPECT_EQ(flood.at(at(2, 0)), Map::PathFloodRecord(200, 2, Crv::East, at(1, 0)));
}

TEST_F(FloodPathTest, TheDestinationEndsTheFloodUnlessAMarginIsAsked)
{
    drawField(8);
    const std::string east = at(1, 0);
    // The destination is one straight step away at cost 100. Other squares may tie with it, but a
    // diagonal neighbour at 300 must not appear.
    const Flood stopped = m_map.findEveryPath(kCentre, 10, {{"destination", "1001,1000,7"}});
    ASSERT_TRUE(stopped.contains(east));
    for (const auto& [key, record] : stopped)
        EXPECT_LE(std::get<0>(record), 100) << key << " was taken after the destination";

    for (const char* malformed : {"1001,1000", "1001,1000,7,1", "1001,,1000,7x", "east"}) {
        SCOPED_TRACE(malformed);
        // Whole floods are compared, so a malformed value may change neither the squares reached
        // nor their records.
        EXPECT_EQ(m_map.findEveryPath(kCentre, 3, {{"destination", malformed}}), m_map.findEveryPath(kCentre, 3, {}))
            << "names no destination";
    }

    // A margin key counts by its presence, even switched "off".
    for (const char* key : {"marginMin", "marginMax"}) {
        SCOPED_TRACE(key);
        // The field reaches eight squares from the start, so its edge cannot be what ends the
        // flood at five steps.
        const Flood margin = m_map.findEveryPath(kCentre, 10, {{"destination", "1001,1000,7"}, {key, "0"}});
        EXPECT_EQ(maxSteps(margin), 5) << "four steps past the destination's one";
        const Flood shorter = m_map.findEveryPath(kCentre, 3, {{"destination", "1001,1000,7"}, {key, ""}});
        EXPECT_EQ(maxSteps(shorter), 3) << "or the maximum, when smaller";
    }
}

TEST_F(FloodPathTest, DiagonalFactorAndParents)
{
    drawField(3);
    // At a factor of 1 a diagonal step costs as much as a straight one, 100 instead of 300.
    g_gameConfig.setPlayerDiagonalWalkSpeed(1.0);
    const Flood flood = m_map.findEveryPath(kCentre, 2, {});
    EXPECT_EQ(std::get<0>(flood.at(at(1, 1))), 100);
    // Every record but the start's names a reported parent one step cheaper
    // in steps.
    for (const auto& [key, record] : flood) {
        const auto& [cost, steps, direction, parent] = record;
        // The start's parent is empty and has no record to look up.
        if (key == kCentre.toString())
            continue;
        ASSERT_TRUE(flood.contains(parent)) << key;
        EXPECT_EQ(std::get<1>(flood.at(parent)), steps - 1) << key;
        // With cost and steps both falling towards the parent, following parents cannot loop and
        // ends at the start.
        EXPECT_LT(std::get<0>(flood.at(parent)), cost) << key;
    }
}

TEST_F(FloodPathTest, BeyondTheAwareAreaUnlessOnlyVisibleTilesCount)
{
    // Awareness ends one square from the centre, so columns 1002 to 1004 are known from the
    // minimap alone.
    m_map.setAwareRange({1, 1, 1, 1});
    drawCorridor("S.");
    for (int x = 1002; x <= 1004; ++x)
        testsupport::rememberOnMinimap({x, 1000, 7}, MinimapTile::kSeen, 20);
    const Flood remembered = m_map.findEveryPath(kCentre, 10, {});
    EXPECT_EQ(keys(remembered), std::set<std::string>({at(0, 0), at(1, 0), at(2, 0), at(3, 0), at(4, 0)}));
    EXPECT_EQ(std::get<0>(remembered.at(at(4, 0))), 100 + 3 * 200) << "the minimap's speed times ten";
    // Unseen squares are allowed as well, to show that the visible-tiles switch still keeps the
    // flood within the corridor's two tiles.
    const Flood visible = m_map.findEveryPath(kCentre, 10, {{"allowOnlyVisibleTiles", "1"}, {"allowUnseen", "1"}});
    EXPECT_EQ(keys(visible), std::set<std::string>({at(0, 0), at(1, 0)}));
}

TEST_F(FloodPathTest, UnseenFloodsStopAtTheirBound)
{
    // Beyond the aware area the minimap knows nothing, so every square is
    // unseen but open: with unseen squares allowed and a step count that
    // would reach past the floor, the flood ends once it has looked at its
    // bound of squares.
    m_map.setAwareRange({1, 1, 1, 1});
    // Radius 1 fills the aware area exactly, so no square in it is without a tile.
    drawField(1);
    const Flood flood = m_map.findEveryPath(kCentre, 1'000'000, {{"allowUnseen", "1"}});
    // The lower limit shows that the flood went far past the nine drawn tiles, the upper one that
    // it stopped long before its million steps. The exact count is left open.
    EXPECT_GT(flood.size(), 10'000u);
    EXPECT_LE(flood.size(), 50'000u);
}

} // namespace
