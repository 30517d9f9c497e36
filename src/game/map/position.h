#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Crv {
// Walking and facing directions; game messages and scripts carry them by these numbers.
enum Direction : uint8_t {
    North = 0,
    East = 1,
    South = 2,
    West = 3,
    NorthEast = 4,
    SouthEast = 5,
    SouthWest = 6,
    NorthWest = 7,
    InvalidDirection = 8,
};
} // namespace Crv

// The coordinate of one map square. y grows southwards; floor 0 is the
// highest and larger floors lie deeper.
class Position
{
public:
    static constexpr int32_t kInvalidCoordinate = 65535;
    static constexpr uint8_t kInvalidFloor = 255;
    // The largest x or y of a map position.
    static constexpr uint32_t kMaxMapCoordinate = 65534;

    constexpr Position() = default;
    constexpr Position(int32_t px, int32_t py, uint8_t pz) : x(px), y(py), z(pz) {}

    // Invalid only when all three fields hold their invalid values.
    constexpr bool isValid() const
    {
        return !(x == kInvalidCoordinate && y == kInvalidCoordinate && z == kInvalidFloor);
    }
    // Both coordinates in 0..65534 (read as unsigned) and a floor up to the
    // configuration's highest.
    bool isMapPosition() const;

    // Floor moves: all or nothing; false leaves the position unchanged. The
    // covered moves go along the view diagonal.
    bool up(int8_t n = 1);
    bool down(int8_t n = 1);
    bool coveredUp(int8_t n = 1);
    bool coveredDown(int8_t n = 1);

    // One square on in a direction (both axes for a diagonal), floor kept;
    // an invalid direction leaves the position as it is.
    Position translatedToDirection(Crv::Direction direction) const;

    // Euclidean distance in the x-y plane.
    double distance(const Position& other) const;

    // Radians in [0, 2π), 0 east and growing counter-clockwise on screen;
    // -1 for the same square (floors aside).
    static double getAngleFromPositions(const Position& from, const Position& to);
    // The sector of that angle; east for the same square.
    static Crv::Direction getDirectionFromPositions(const Position& from, const Position& to);
    // The sector of an angle in degrees (0 east, counter-clockwise).
    static Crv::Direction getDirectionFromDegrees(double degrees);
    // The same from four separate coordinates.
    static Crv::Direction getDirectionFromCoordinates(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);

    // "x,y,z" in decimal.
    std::string toString() const;

    constexpr bool operator==(const Position& other) const = default;

    struct Hasher
    {
        size_t operator()(const Position& position) const
        {
            return size_t(((int64_t(position.x) * 8192 + int64_t(position.y)) * 16) + position.z);
        }
    };

    int32_t x = kInvalidCoordinate;
    int32_t y = kInvalidCoordinate;
    uint8_t z = kInvalidFloor;

private:
    bool moveFloor(int delta);
    // Step squares south-east and as many floors up (negative: the other way).
    bool moveCovered(int step);
};
