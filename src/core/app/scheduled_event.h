#pragma once

#include <climits>
#include <cstdint>

#include "core/app/event.h"

// An event with a deadline on g_clock's cached milliseconds, run once, a fixed
// number of times or, with maxCycles 0, until cancelled, every delay
// milliseconds. The k-th run is due at creation + k * delay, however late the
// earlier runs were.
class ScheduledEvent : public Event
{
public:
    ScheduledEvent(std::string name, Callback callback, int delay, int maxCycles);

    // One cycle; the callback stays for the later ones.
    void execute() override;
    // True when the event must run again, with its deadline advanced by delay;
    // false, after releasing the callback, when it is finished.
    bool nextCycle();
    // Re-arms the deadline from now.
    void postpone();

    // The deadline on the full 64-bit millisecond clock.
    int64_t deadline() const { return m_ticks; }
    // The low 32 bits of the deadline, as scripts see it.
    int ticks() const { return int(uint32_t(uint64_t(m_ticks))); }
    // Milliseconds until the deadline; zero or less means due.
    int remainingTicks() const;
    int delay() const { return m_delay; }
    int maxCycles() const { return m_maxCycles; }
    int cyclesExecuted() const { return m_cyclesExecuted; }

    // Orders by deadline, earliest first; events with equal deadlines keep the
    // order in which they entered a multiset.
    struct Compare
    {
        bool operator()(const std::shared_ptr<ScheduledEvent>& a, const std::shared_ptr<ScheduledEvent>& b) const
        {
            return a->deadline() < b->deadline();
        }
    };

private:
    bool hasCyclesLeft() const { return m_maxCycles == 0 || m_maxCycles > m_cyclesExecuted; }

    int64_t m_ticks;
    int m_delay;
    int m_maxCycles;
    int m_cyclesExecuted = 0;
};

using ScheduledEventPtr = std::shared_ptr<ScheduledEvent>;
