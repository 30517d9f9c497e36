/*
 * Derives the three cached readings from one sample: 1'500'000 microseconds also store 1500
 * milliseconds and 1.5 seconds.
 */
#include "core/base/clock.h"

#include "core/stdext/time.h"

void Clock::update()
{
    const int64_t micros = stdext::micros();
    m_micros.exchange(micros);
    m_millis.exchange(micros / 1000);
    m_seconds.exchange(float(micros) / 1'000'000.0f);
}

int64_t Clock::realMicros() const
{
    return stdext::micros();
}

int64_t Clock::realMillis() const
{
    return stdext::millis();
}
