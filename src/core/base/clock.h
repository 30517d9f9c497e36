#pragma once

#include <atomic>
#include <cstdint>

// The process clock: readings since start, sampled once per loop pass so that
// everything within one pass sees one "now" and hot paths read memory only.
class Clock
{
public:
    void update();

    int64_t micros() const { return m_micros.load(std::memory_order_relaxed); }
    int64_t millis() const { return m_millis.load(std::memory_order_relaxed); }
    float seconds() const { return m_seconds.load(std::memory_order_relaxed); }

    // The time now, ignoring the cached readings.
    int64_t realMicros() const;
    int64_t realMillis() const;

private:
    std::atomic<int64_t> m_micros{0};
    std::atomic<int64_t> m_millis{0};
    std::atomic<float> m_seconds{0.0f};
};

extern Clock g_clock;
