#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/base/point.h"
#include "core/base/size.h"

namespace detail {

// A point or size that other threads read while the main thread writes it:
// both halves live in one atomic word, so a reader never sees half an update.
class AtomicIntPair
{
public:
    AtomicIntPair(int first, int second) : m_bits(pack(first, second)) {}

    void store(int first, int second) { m_bits.store(pack(first, second), std::memory_order_relaxed); }
    int first() const { return int(uint32_t(m_bits.load(std::memory_order_relaxed))); }
    int second() const { return int(uint32_t(m_bits.load(std::memory_order_relaxed) >> 32)); }
    // Both halves from one reading.
    std::pair<int, int> load() const
    {
        const uint64_t bits = m_bits.load(std::memory_order_relaxed);
        return {int(uint32_t(bits)), int(uint32_t(bits >> 32))};
    }

private:
    static uint64_t pack(int first, int second)
    {
        return uint64_t(uint32_t(first)) | (uint64_t(uint32_t(second)) << 32);
    }

    std::atomic<uint64_t> m_bits;
};

class AtomicSize
{
public:
    explicit AtomicSize(const Size& size) : m_pair(size.width(), size.height()) {}
    void store(const Size& size) { m_pair.store(size.width(), size.height()); }
    Size load() const
    {
        const auto [width, height] = m_pair.load();
        return {width, height};
    }

private:
    AtomicIntPair m_pair;
};

class AtomicPoint
{
public:
    explicit AtomicPoint(const Point& point) : m_pair(point.x, point.y) {}
    void store(const Point& point) { m_pair.store(point.x, point.y); }
    Point load() const
    {
        const auto [x, y] = m_pair.load();
        return {x, y};
    }

private:
    AtomicIntPair m_pair;
};

} // namespace detail
