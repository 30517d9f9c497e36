/*
 * Moves, measures and classifies map positions. A floor move works out its whole result in the
 * helpers of the unnamed namespace and writes the fields only once that result is accepted.
 * Directions come from one chain: two squares give an atan2 angle, the angle becomes degrees, and
 * the degrees fall into one of eight 45-degree sectors. The highest floor is read from
 * g_gameConfig at each call, so that setting decides both which floor moves succeed and what
 * counts as a map position.
 */
#include "game/map/position.h"

#include <cmath>

#include <fmt/format.h>

#include "game/session/game_config.h"

namespace {

// 2π and 180/π rounded to single precision: the sector edges fall where
// they always have.
constexpr double kFullTurn = double(6.2831854820251465f);
constexpr double kDegreesPerRadian = double(57.2957763671875f);
// One more than kMaxMapCoordinate: a covered move may land on 65535, which isMapPosition()
// refuses.
constexpr uint32_t kCoordinateLimit = 65535;

// A floor after moving by delta (8-bit arithmetic), or -1 when that floor
// does not exist.
int movedFloor(uint8_t z, int delta)
{
    // Read as signed, a step above floor 0 turns negative: floor 0 moved by -1 is 255 in 8 bits,
    // which reads as -1 and is refused below.
    const auto moved = int8_t(uint8_t(z + delta));
    if (moved < 0 || moved > g_gameConfig.getMapMaxZ())
        return -1;
    return moved;
}

// Whether both coordinates stay inside 0..65535.
bool coordinatesFit(int32_t x, int32_t y)
{
    // The OR exceeds 65535 as soon as either value has a bit above the low 16, and a negative
    // coordinate has its top bit set, so one comparison covers both ends of both ranges.
    return (uint32_t(x) | uint32_t(y)) <= kCoordinateLimit;
}

// A coordinate moved by delta, wrapping in 32 bits as the coordinate type does.
int32_t shifted(int32_t coordinate, int delta)
{
    // The sum is unsigned because signed overflow would be undefined.
    return int32_t(uint32_t(coordinate) + uint32_t(delta));
}

double angleBetween(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY)
{
    // atan2(0, 0) would give 0, the same as due east, so equal squares need an answer of their
    // own.
    if (fromX == toX && fromY == toY)
        return -1.0;
    // y grows southwards: reversing its difference makes north π/2.
    double angle = std::atan2(double(int64_t(fromY) - toY), double(int64_t(toX) - fromX));
    // atan2 gives negative angles for the southern half: due south is -π/2 and becomes 3π/2.
    if (angle < 0)
        angle += kFullTurn;
    return angle;
}

} // namespace

bool Position::isMapPosition() const
{
    // A negative coordinate turns into a huge unsigned number, so the upper bound refuses it too.
    return uint32_t(x) <= kMaxMapCoordinate && uint32_t(y) <= kMaxMapCoordinate && z <= g_gameConfig.getMapMaxZ();
}

bool Position::up(int8_t n)
{
    return moveFloor(-n);
}

bool Position::down(int8_t n)
{
    return moveFloor(n);
}

bool Position::coveredUp(int8_t n)
{
    return moveCovered(n);
}

bool Position::coveredDown(int8_t n)
{
    return moveCovered(-n);
}

bool Position::moveFloor(int delta)
{
    const int floor = movedFloor(z, delta);
    if (floor < 0)
        return false;
    z = uint8_t(floor);
    return true;
}

// A step of 1 takes (100, 100, 7) to (101, 101, 6).
bool Position::moveCovered(int step)
{
    // Along the view diagonal: a floor up is a square south-east.
    const int32_t newX = shifted(x, step);
    const int32_t newY = shifted(y, step);
    const int floor = movedFloor(z, -step);
    // Everything is checked before the first field is written; that makes the move all or nothing.
    if (!coordinatesFit(newX, newY) || floor < 0)
        return false;
    x = newX;
    y = newY;
    z = uint8_t(floor);
    return true;
}

double Position::distance(const Position& other) const
{
    // Converted before subtracting, so coordinates far apart cannot overflow 32 bits.
    const double dx = double(x) - double(other.x);
    const double dy = double(y) - double(other.y);
    return std::sqrt(dx * dx + dy * dy);
}

double Position::getAngleFromPositions(const Position& from, const Position& to)
{
    return angleBetween(from.x, from.y, to.x, to.y);
}

Crv::Direction Position::getDirectionFromPositions(const Position& from, const Position& to)
{
    return getDirectionFromCoordinates(from.x, from.y, to.x, to.y);
}

Crv::Direction Position::getDirectionFromCoordinates(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY)
{
    // Answered here because angleBetween() returns a marker for equal squares, not an angle to
    // convert.
    if (fromX == toX && fromY == toY)
        return Crv::East;
    return getDirectionFromDegrees(angleBetween(fromX, fromY, toX, toY) * kDegreesPerRadian);
}

Crv::Direction Position::getDirectionFromDegrees(double degrees)
{
    // The east sector spans the wrap at 0, hence the "or". Each sector owns its lower edge: 22.5
    // is already north-east.
    if (degrees >= 337.5 || degrees < 22.5)
        return Crv::East;
    if (degrees >= 22.5 && degrees < 67.5)
        return Crv::NorthEast;
    if (degrees >= 67.5 && degrees < 112.5)
        return Crv::North;
    if (degrees >= 112.5 && degrees < 157.5)
        return Crv::NorthWest;
    if (degrees >= 157.5 && degrees < 202.5)
        return Crv::West;
    if (degrees >= 202.5 && degrees < 247.5)
        return Crv::SouthWest;
    if (degrees >= 247.5 && degrees < 292.5)
        return Crv::South;
    if (degrees >= 292.5 && degrees < 337.5)
        return Crv::SouthEast;
    // Only NaN gets here, since it fails every comparison above.
    return Crv::InvalidDirection;
}

std::string Position::toString() const
{
    return fmt::format("{},{},{}", x, y, uint32_t(z));
}

Position Position::translatedToDirection(Crv::Direction direction) const
{
    Position next = *this;
    // The four tests are independent, so a diagonal passes two of them: north-east takes (100,
    // 100) to (101, 99).
    if (direction == Crv::North || direction == Crv::NorthEast || direction == Crv::NorthWest)
        --next.y;
    if (direction == Crv::South || direction == Crv::SouthEast || direction == Crv::SouthWest)
        ++next.y;
    if (direction == Crv::East || direction == Crv::NorthEast || direction == Crv::SouthEast)
        ++next.x;
    if (direction == Crv::West || direction == Crv::NorthWest || direction == Crv::SouthWest)
        --next.x;
    return next;
}
