// Positions: validity, floor moves, angles and direction sectors, hash and text.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/map/position.h"
#include "game/session/game_config.h"

namespace {

// Checks Position against worked results, from single floor moves to a full grid of directions.
// The first table holds pointers to member functions, so one loop can run up, down, coveredUp and
// coveredDown and compare both the returned bool and the final coordinates. The later tests call
// the functions directly, and one of them changes the global game config and has to put it back.
struct FloorMove
{
    const char* what;
    Position start;
    bool (Position::*move)(int8_t);
    int8_t n;
    bool moved;
    Position end;
};

} // namespace

TEST(PositionTest, FloorMovesAreAllOrNothing)
{
    // coveredUp adds n to x and y and takes it from z; coveredDown does the reverse, so {100, 50,
    // 7} moved by 2 ends at {98, 48, 9}. A refused move must leave all three coordinates as they
    // were. The last row asks for x INT32_MAX + 1, which an int can't hold, and expects a refusal.
    const FloorMove cases[] = {
        {"up from floor 0", {100, 100, 0}, &Position::up, 1, false, {100, 100, 0}},
        {"up two floors", {100, 100, 7}, &Position::up, 2, true, {100, 100, 5}},
        {"down from max z", {100, 100, 15}, &Position::down, 1, false, {100, 100, 15}},
        {"down to max z", {100, 100, 14}, &Position::down, 1, true, {100, 100, 15}},
        {"down by a negative step", {100, 100, 7}, &Position::down, -3, true, {100, 100, 4}},
        {"covered up to x 65535", {65534, 100, 7}, &Position::coveredUp, 1, true, {65535, 101, 6}},
        {"covered up past x 65535", {65535, 100, 7}, &Position::coveredUp, 1, false, {65535, 100, 7}},
        {"covered up from floor 0", {100, 100, 0}, &Position::coveredUp, 1, false, {100, 100, 0}},
        {"covered down below x 0", {0, 100, 7}, &Position::coveredDown, 1, false, {0, 100, 7}},
        {"covered down", {100, 50, 7}, &Position::coveredDown, 2, true, {98, 48, 9}},
        {"covered down from the largest x", {INT32_MAX, 5, 7}, &Position::coveredDown, -1, false, {INT32_MAX, 5, 7}},
    };
    for (const FloorMove& c : cases) {
        SCOPED_TRACE(c.what);
        Position position = c.start;
        EXPECT_EQ((position.*c.move)(c.n), c.moved);
        EXPECT_EQ(position, c.end);
    }
}

TEST(PositionTest, MapPositionsFollowTheConfiguredFloors)
{
    EXPECT_TRUE(Position(65534, 65534, 15).isMapPosition());
    EXPECT_FALSE(Position(65535, 100, 7).isMapPosition());
    EXPECT_FALSE(Position(100, 65535, 7).isMapPosition());
    EXPECT_FALSE(Position(-1, 100, 7).isMapPosition());
    EXPECT_FALSE(Position(100, 100, 16).isMapPosition());
    EXPECT_FALSE(Position().isMapPosition());
    EXPECT_FALSE(Position().isValid());
    EXPECT_TRUE(Position(65535, 65535, 0).isValid());

    g_gameConfig.setMapMaxZ(7);
    EXPECT_FALSE(Position(100, 100, 8).isMapPosition());
    Position position(100, 100, 6);
    EXPECT_TRUE(position.down(1));
    EXPECT_FALSE(position.down(1));
    // The config is global, so later tests need the defaults back. EXPECT lets the test run on to
    // this line after a failure, where ASSERT would leave early.
    g_gameConfig = GameConfig{};
}

// The sector of every square within five of (100, 100), row by row from
// north to south, as an independent atan2 computes it.
TEST(PositionTest, DirectionSectorsAroundASquare)
{
    // Each digit is a Direction value: 0 to 3 for north, east, south, west, then 4 to 7 for
    // northeast, southeast, southwest, northwest. With y growing southwards, offset (2, -5) reads
    // row 0, column 7, a 0 for north, while (3, -5) is already a 4.
    const char* const kRows[] = {
        "77700000444", "77770004444", "77770004444", "37777044441", "33377044111", "33333111111",
        "33366255111", "36666255551", "66662225555", "66662225555", "66622222555",
    };
    const Position from(100, 100, 7);
    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) {
            SCOPED_TRACE(std::to_string(dx) + "," + std::to_string(dy));
            const Position to(100 + dx, 100 + dy, 7);
            EXPECT_EQ(int(Position::getDirectionFromPositions(from, to)), kRows[dy + 5][dx + 5] - '0');
            EXPECT_EQ(Position::getDirectionFromCoordinates(100, 100, 100 + dx, 100 + dy),
                      Position::getDirectionFromPositions(from, to));
        }
    }
}

TEST(PositionTest, AnglesGrowCounterClockwiseFromEast)
{
    const Position from(100, 100, 7);
    EXPECT_DOUBLE_EQ(Position::getAngleFromPositions(from, {101, 100, 7}), 0.0);
    EXPECT_DOUBLE_EQ(Position::getAngleFromPositions(from, {100, 99, 7}), std::atan2(1.0, 0.0));
    // Below the x axis the single-precision full turn is added.
    EXPECT_EQ(Position::getAngleFromPositions(from, {100, 101, 7}), std::atan2(-1.0, 0.0) + 6.2831854820251465);
    // Squares that differ only in floor have no angle, so -1 is returned, and the direction falls
    // back to east.
    EXPECT_EQ(Position::getAngleFromPositions(from, {100, 100, 3}), -1.0);
    EXPECT_EQ(Position::getDirectionFromPositions(from, {100, 100, 3}), Crv::East);
}

TEST(PositionTest, DistanceHashAndText)
{
    EXPECT_EQ(Position(0, 0, 7).distance({3, 4, 2}), 5.0);
    const Position::Hasher hash;
    EXPECT_EQ(hash({1, 2, 3}), size_t((1 * 8192 + 2) * 16 + 3));
    EXPECT_EQ(hash({-1, 0, 0}), size_t(int64_t(-1) * 8192 * 16));
    EXPECT_EQ(Position(32000, 31999, 7).toString(), "32000,31999,7");
    EXPECT_EQ(Position(-5, 3, 0).toString(), "-5,3,0");
    EXPECT_EQ(Position().toString(), "65535,65535,255");
}
