#pragma once

#include <cstdint>

#include "core/base/clock.h"

// A millisecond stopwatch on g_clock's cached time; it never reads the system
// clock, so timing many objects per frame costs a memory read each.
class Timer
{
public:
    Timer() { restart(); }

    // A positive shift makes the timer look that many milliseconds older.
    void restart(int shift = 0) { m_startTicks = g_clock.millis() - int64_t(shift); }
    int64_t ticksElapsed() const { return g_clock.millis() - m_startTicks; }
    int64_t startTicks() const { return m_startTicks; }

private:
    int64_t m_startTicks = 0;
};
