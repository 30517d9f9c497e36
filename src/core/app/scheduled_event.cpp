/*
 * Runs a callback on a millisecond deadline. A call to execute runs and counts one cycle;
 * nextCycle, meant to follow it, reads that count to move the deadline on or release the callback.
 */
#include "core/app/scheduled_event.h"

#include <algorithm>

#include "core/base/clock.h"

ScheduledEvent::ScheduledEvent(std::string name, Callback callback, int delay, int maxCycles) :
    Event(std::move(callback), std::move(name)), m_ticks(g_clock.millis() + delay), m_delay(delay),
    m_maxCycles(maxCycles)
{
}

void ScheduledEvent::execute()
{
    // The cycle count saturates: an endless cycle event must not overflow it.
    struct CountCycle
    {
        int& cycles;
        ~CountCycle()
        {
            if (cycles < INT_MAX)
                ++cycles;
        }
    };

    if (isCanceled()) {
        releaseCallback();
    } else if (hasCallback()) {
        if (hasCyclesLeft()) {
            // Counts on leaving the scope, so the callback still sees the number of earlier runs,
            // and a run that throws counts too.
            CountCycle count{m_cyclesExecuted};
            if (invokeCallback(true))
                m_executed = true;
            return;
        }
        releaseCallback();
    }
    CountCycle count{m_cyclesExecuted};
}

bool ScheduledEvent::nextCycle()
{
    if (!hasCallback())
        return false;
    if (!isCanceled() && hasCyclesLeft()) {
        // Steps from the old deadline: with delay 100, a run due at 1000 but made at 1030 is next
        // due at 1100.
        m_ticks += m_delay;
        return true;
    }
    releaseCallback();
    return false;
}

void ScheduledEvent::postpone()
{
    m_ticks = g_clock.millis() + m_delay;
}

int ScheduledEvent::remainingTicks() const
{
    const int64_t remaining = m_ticks - g_clock.millis();
    return int(std::clamp<int64_t>(remaining, INT_MIN, INT_MAX));
}
