/*
 * Holds an x and y pair with component-wise arithmetic, for integers or floats. The compound
 * operators change the point in place, the plain ones return a new point, and the stream operators
 * write and read the same two-number form.
 */
#pragma once

#include <cmath>
#include <istream>
#include <ostream>

template<typename T>
class TPoint
{
public:
    T x{};
    T y{};

    constexpr TPoint() = default;
    constexpr TPoint(T px, T py) : x(px), y(py) {}

    constexpr bool isNull() const { return x == 0 && y == 0; }
    T manhattanLength() const { return std::abs(x) + std::abs(y); }
    // Coordinates become floats before squaring, so the integer point (50000, 0) gives 50000 where
    // an int product would overflow.
    float length() const { return std::sqrt(float(x) * float(x) + float(y) * float(y)); }
    float distanceFrom(const TPoint& other) const { return (*this - other).length(); }

    constexpr TPoint operator-() const { return {-x, -y}; }
    constexpr TPoint operator+(const TPoint& other) const { return {x + other.x, y + other.y}; }
    constexpr TPoint operator-(const TPoint& other) const { return {x - other.x, y - other.y}; }
    constexpr TPoint operator*(T factor) const { return {x * factor, y * factor}; }
    // Integer points truncate toward zero: (-3, 5) / 2 is (-1, 2). Their divisor must not be zero.
    constexpr TPoint operator/(T divisor) const { return {x / divisor, y / divisor}; }
    constexpr TPoint& operator+=(const TPoint& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    constexpr TPoint& operator-=(const TPoint& other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    constexpr TPoint& operator*=(T factor)
    {
        x *= factor;
        y *= factor;
        return *this;
    }
    constexpr TPoint& operator/=(T divisor)
    {
        x /= divisor;
        y /= divisor;
        return *this;
    }

    constexpr bool operator==(const TPoint&) const = default;
};

using Point = TPoint<int>;
using PointF = TPoint<float>;

// Text form: x, one blank, y ("10 20").
template<typename T>
std::ostream& operator<<(std::ostream& out, const TPoint<T>& point)
{
    return out << point.x << ' ' << point.y;
}

// x is stored before y is read, so "10 a" fails the stream with x already 10.
template<typename T>
std::istream& operator>>(std::istream& in, TPoint<T>& point)
{
    return in >> point.x >> point.y;
}
