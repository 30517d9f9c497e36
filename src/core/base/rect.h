/*
 * Stores a rectangle as its first and last coordinates on each axis and derives the size on
 * demand. Widths and heights coming in pass through lastOf() and going out through extent(), its
 * inverse, so the two must change together. Corners are kept as given, never swapped into order,
 * so a rectangle can be inverted; isValid() and isEmpty() tell, and united() relies on that test.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>

#include "core/base/point.h"
#include "core/base/size.h"

// A rectangle with inclusive corners: width is x2 - x1 + 1. The default rect
// (0, 0, -1, -1) has width and height 0.
template<typename T>
class TRect
{
public:
    constexpr TRect() = default;
    constexpr TRect(T x, T y, T width, T height) { setRect(x, y, width, height); }
    constexpr TRect(const TPoint<T>& topLeft, const TSize<T>& size)
    {
        setRect(topLeft.x, topLeft.y, size.width(), size.height());
    }
    // Takes the second point as the last one inside: (0, 0) and (9, 9) make a rectangle 10 wide,
    // not 9.
    constexpr TRect(const TPoint<T>& topLeft, const TPoint<T>& bottomRight) :
        x1(topLeft.x), y1(topLeft.y), x2(bottomRight.x), y2(bottomRight.y)
    {
    }

    constexpr void setRect(T x, T y, T width, T height)
    {
        x1 = x;
        y1 = y;
        x2 = lastOf(x, width);
        y2 = lastOf(y, height);
    }
    constexpr void setCoords(T left, T top, T right, T bottom)
    {
        x1 = left;
        y1 = top;
        x2 = right;
        y2 = bottom;
    }

    constexpr T left() const { return x1; }
    constexpr T top() const { return y1; }
    constexpr T right() const { return x2; }
    constexpr T bottom() const { return y2; }
    constexpr T x() const { return x1; }
    constexpr T y() const { return y1; }
    constexpr T width() const { return extent(x1, x2); }
    constexpr T height() const { return extent(y1, y2); }
    constexpr TPoint<T> topLeft() const { return {x1, y1}; }
    constexpr TPoint<T> bottomRight() const { return {x2, y2}; }
    // Integer halves truncate: a width of 10 from x 0 spans 0 to 9 and has its centre at 4.
    constexpr TPoint<T> center() const { return {(x1 + x2) / 2, (y1 + y2) / 2}; }
    constexpr TSize<T> size() const { return {width(), height()}; }

    // Null needs both sizes to be 0, while one missing dimension is enough for empty: a 0 by 5
    // rectangle is empty but not null.
    constexpr bool isNull() const { return x2 == x1 - 1 && y2 == y1 - 1; }
    constexpr bool isEmpty() const { return x1 > x2 || y1 > y2; }
    constexpr bool isValid() const { return x1 <= x2 && y1 <= y2; }

    // The edge setters leave the opposite edge alone and so change the size: setLeft(15) on 10 to
    // 19 cuts the width from 10 to 5. Use the move methods to keep it.
    constexpr void setLeft(T value) { x1 = value; }
    constexpr void setTop(T value) { y1 = value; }
    constexpr void setRight(T value) { x2 = value; }
    constexpr void setBottom(T value) { y2 = value; }
    constexpr void setWidth(T width) { x2 = lastOf(x1, width); }
    constexpr void setHeight(T height) { y2 = lastOf(y1, height); }
    constexpr void setSize(const TSize<T>& size)
    {
        setWidth(size.width());
        setHeight(size.height());
    }

    constexpr void translate(T dx, T dy)
    {
        x1 += dx;
        y1 += dy;
        x2 += dx;
        y2 += dy;
    }
    constexpr void translate(const TPoint<T>& delta) { translate(delta.x, delta.y); }
    constexpr void moveTo(T x, T y) { translate(x - x1, y - y1); }
    constexpr void moveTo(const TPoint<T>& point) { moveTo(point.x, point.y); }
    // Shift the whole rectangle, size kept, so that one edge lies at value.
    constexpr void moveLeft(T value) { translate(value - x1, 0); }
    constexpr void moveTop(T value) { translate(0, value - y1); }
    constexpr void moveRight(T value) { translate(value - x2, 0); }
    constexpr void moveBottom(T value) { translate(0, value - y2); }
    constexpr TRect translated(T dx, T dy) const
    {
        TRect r = *this;
        r.translate(dx, dy);
        return r;
    }
    constexpr TRect translated(const TPoint<T>& delta) const { return translated(delta.x, delta.y); }

    // Edges included.
    constexpr bool contains(const TPoint<T>& point) const
    {
        return point.x >= x1 && point.x <= x2 && point.y >= y1 && point.y <= y2;
    }
    // True unless the other rect lies wholly left of, right of, above or below
    // this one; a shared edge counts as overlap.
    constexpr bool intersects(const TRect& other) const
    {
        return !(other.x2 < x1 || other.x1 > x2 || other.y2 < y1 || other.y1 > y2);
    }
    // Rectangles that do not meet give an inverted result, not the default one: 0 to 9 with 20 to
    // 29 yields left 20, right 9 and width -10. Check isValid() before using the size.
    constexpr TRect intersection(const TRect& other) const
    {
        TRect r;
        r.setCoords(std::max(x1, other.x1), std::max(y1, other.y1), std::min(x2, other.x2), std::min(y2, other.y2));
        return r;
    }
    // An invalid rectangle adds nothing, whatever its position, so a union can be built up from a
    // default rectangle. Two invalid ones return the other.
    constexpr TRect united(const TRect& other) const
    {
        if (!isValid())
            return other;
        if (!other.isValid())
            return *this;
        TRect r;
        r.setCoords(std::min(x1, other.x1), std::min(y1, other.y1), std::max(x2, other.x2), std::max(y2, other.y2));
        return r;
    }

    // Compares corners, so empty rectangles at different positions differ.
    constexpr bool operator==(const TRect&) const = default;

private:
    // Integer corners come from style text and scripts: compute wide and wrap
    // instead of overflowing.
    static constexpr T lastOf(T start, T length)
    {
        if constexpr (std::is_integral_v<T>)
            return T(int64_t(start) + int64_t(length) - 1);
        else
            return start + length - 1;
    }
    // The 1 added back undoes the one lastOf() takes off: start 10 and length 5 give last 14, and
    // 14 - 10 + 1 is 5 again. Float rectangles follow the same rule.
    static constexpr T extent(T first, T last)
    {
        if constexpr (std::is_integral_v<T>)
            return T(int64_t(last) - int64_t(first) + 1);
        else
            return last - first + 1;
    }

    // The last coordinates start at -1 because four zeros would describe a rectangle of 1 by 1.
    T x1 = 0;
    T y1 = 0;
    T x2 = -1;
    T y2 = -1;
};

using Rect = TRect<int>;
using RectF = TRect<float>;

// Text form: x, y, width and height ("0 0 100 50").
template<typename T>
std::ostream& operator<<(std::ostream& out, const TRect<T>& rect)
{
    return out << rect.left() << ' ' << rect.top() << ' ' << rect.width() << ' ' << rect.height();
}

// The rectangle is overwritten even when reading fails, with 0 for the numbers not reached: "10
// 20" leaves a null rectangle at (10, 20) and a failed stream, which the caller has to check.
template<typename T>
std::istream& operator>>(std::istream& in, TRect<T>& rect)
{
    T x{}, y{}, width{}, height{};
    in >> x >> y >> width >> height;
    rect.setRect(x, y, width, height);
    return in;
}
