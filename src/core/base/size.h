/*
 * Holds a width and a height as one value that works in constant expressions, with arithmetic that
 * treats the two separately and stream operators that carry the pair as text.
 */
#pragma once

#include <istream>
#include <ostream>

#include "core/base/point.h"

// A width and a height; the default size (-1, -1) is invalid.
template<typename T>
class TSize
{
public:
    constexpr TSize() = default;
    constexpr TSize(T width, T height) : m_width(width), m_height(height) {}

    constexpr T width() const { return m_width; }
    constexpr T height() const { return m_height; }
    constexpr void setWidth(T width) { m_width = width; }
    constexpr void setHeight(T height) { m_height = height; }
    constexpr void resize(T width, T height)
    {
        m_width = width;
        m_height = height;
    }

    constexpr bool isNull() const { return m_width == 0 && m_height == 0; }
    // Below 1 counts as empty, so a SizeF 0.5 wide is empty too. (0, 0) is null, empty and valid
    // at once; (-1, -1) is empty but neither null nor valid.
    constexpr bool isEmpty() const { return m_width < 1 || m_height < 1; }
    constexpr bool isValid() const { return m_width >= 0 && m_height >= 0; }
    constexpr T area() const { return m_width * m_height; }
    constexpr TPoint<T> toPoint() const { return {m_width, m_height}; }

    constexpr TSize operator+(const TSize& other) const { return {m_width + other.m_width, m_height + other.m_height}; }
    constexpr TSize operator-(const TSize& other) const { return {m_width - other.m_width, m_height - other.m_height}; }
    constexpr TSize operator*(T factor) const { return {m_width * factor, m_height * factor}; }
    // With int both quotients drop the fraction: (33, 16) / 2 gives (16, 8). The divisor must not
    // be 0 there.
    constexpr TSize operator/(T divisor) const { return {m_width / divisor, m_height / divisor}; }

    constexpr bool operator==(const TSize&) const = default;

private:
    T m_width = -1;
    T m_height = -1;
};

using Size = TSize<int>;
using SizeF = TSize<float>;

// Text form: width, one blank, height ("32 16").
template<typename T>
std::ostream& operator<<(std::ostream& out, const TSize<T>& size)
{
    return out << size.width() << ' ' << size.height();
}

template<typename T>
std::istream& operator>>(std::istream& in, TSize<T>& size)
{
    T width{}, height{};
    in >> width >> height;
    // The size is overwritten even when reading fails: "32 x" leaves (32, 0), so callers must test
    // the stream.
    size.resize(width, height);
    return in;
}
