#include "core/stdext/time.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace stdext {

namespace {

// The origin of every time since start. Held in a function-local static so that
// a reading taken by another file's static initialiser, which may run before
// this file's, still measures from a set origin instead of from the clock's
// epoch (which would make the time jump backwards once the origin is set).
std::chrono::steady_clock::time_point startupTime()
{
    static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    return origin;
}

// Taken during static initialisation, before the program reads the time.
[[maybe_unused]] const std::chrono::steady_clock::time_point s_startupTime = startupTime();

std::atomic<const TimeSource*> s_timeSource{nullptr};

int64_t steadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - startupTime())
        .count();
}

void sleepFor(uint64_t seconds, uint64_t nanoseconds)
{
    timespec request{time_t(seconds), long(nanoseconds)};
    timespec remaining{};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &remaining) == EINTR)
        request = remaining;
}

} // namespace

TimeSource::~TimeSource() = default;

std::optional<int64_t> ManualTimeSource::calendarSeconds() const
{
    const int64_t origin = m_calendarOrigin.load(std::memory_order_acquire);
    if (origin == kNoCalendar)
        return std::nullopt;
    const int64_t epochMicros = origin + micros();
    // Whole seconds, rounded down also before the epoch.
    return epochMicros >= 0 ? epochMicros / 1'000'000 : -((-epochMicros + 999'999) / 1'000'000);
}

void ManualTimeSource::setCalendarSeconds(int64_t seconds)
{
    m_calendarOrigin.store(seconds * 1'000'000 - micros(), std::memory_order_release);
}

void setTimeSource(const TimeSource* source)
{
    s_timeSource.store(source, std::memory_order_release);
}

const TimeSource* timeSource()
{
    return s_timeSource.load(std::memory_order_acquire);
}

int64_t time()
{
    if (const TimeSource* source = s_timeSource.load(std::memory_order_acquire)) {
        if (const std::optional<int64_t> seconds = source->calendarSeconds())
            return *seconds;
    }
    return int64_t(std::time(nullptr));
}

int64_t micros()
{
    if (const TimeSource* source = s_timeSource.load(std::memory_order_acquire))
        return source->micros();
    return steadyMicros();
}

int64_t millis()
{
    return micros() / 1000;
}

void millisleep(uint64_t ms)
{
    if (ms == 0 || int64_t(ms) < 0)
        return;
    sleepFor(ms / 1000, (ms % 1000) * 1'000'000);
}

void microsleep(uint64_t us)
{
    if (us == 0 || int64_t(us) < 0)
        return;
    sleepFor(us / 1'000'000, (us % 1'000'000) * 1000);
}

} // namespace stdext
