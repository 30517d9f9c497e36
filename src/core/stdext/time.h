#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

namespace stdext {

// Where the time since start comes from. By default a monotonic clock, so a
// change of the computer's time neither freezes nor rushes the program; tests
// install a settable source instead of sleeping.
class TimeSource
{
public:
    virtual ~TimeSource();
    // Microseconds since the program started.
    virtual int64_t micros() const = 0;
    // Seconds since the Unix epoch, for dates; none leaves them to the
    // computer's calendar.
    virtual std::optional<int64_t> calendarSeconds() const { return std::nullopt; }
};

// A time source that moves only when told to. Its calendar follows the
// computer's until a date is set; from then on it moves with the source's time.
class ManualTimeSource final : public TimeSource
{
public:
    explicit ManualTimeSource(int64_t micros = 0) : m_micros(micros) {}

    int64_t micros() const override { return m_micros.load(std::memory_order_acquire); }
    void set(int64_t micros) { m_micros.store(micros, std::memory_order_release); }
    void advance(int64_t micros) { m_micros.fetch_add(micros, std::memory_order_acq_rel); }
    void advanceMillis(int64_t millis) { advance(millis * 1000); }

    std::optional<int64_t> calendarSeconds() const override;
    // The calendar reads `seconds` now (seconds since the Unix epoch).
    void setCalendarSeconds(int64_t seconds);

private:
    static constexpr int64_t kNoCalendar = std::numeric_limits<int64_t>::min();

    std::atomic<int64_t> m_micros;
    // The epoch microseconds at a time since start of zero, or kNoCalendar.
    std::atomic<int64_t> m_calendarOrigin{kNoCalendar};
};

// Installs a source (nullptr goes back to the monotonic clock). The source must
// outlive its use; ScopedTimeSource restores the previous one.
void setTimeSource(const TimeSource* source);
const TimeSource* timeSource();

class ScopedTimeSource
{
public:
    explicit ScopedTimeSource(const TimeSource& source) : m_previous(timeSource()) { setTimeSource(&source); }
    ~ScopedTimeSource() { setTimeSource(m_previous); }
    ScopedTimeSource(const ScopedTimeSource&) = delete;
    ScopedTimeSource& operator=(const ScopedTimeSource&) = delete;

private:
    const TimeSource* m_previous;
};

// Seconds since the Unix epoch: the installed source's calendar, else the
// wall clock.
int64_t time();
// Time since start, from the current time source.
int64_t millis();
int64_t micros();

// Zero, or a value that reads negative as a signed 64-bit number, returns at
// once. A sleep interrupted by a signal resumes with the time left.
void millisleep(uint64_t ms);
void microsleep(uint64_t us);

} // namespace stdext
