/*
 * Paces a frame loop and measures its rate. After init, each update counts one frame: it sleeps
 * until the microsecond deadline in m_nextFrame, and about once a second stores the rate and
 * returns true. The limit is the lower of target and maximum, where 0 means no limit.
 */
#include "core/app/adaptative_frame_counter.h"

#include <algorithm>
#include <cmath>

#include "core/stdext/time.h"

void AdaptativeFrameCounter::init()
{
    m_nextFrame = double(stdext::micros());
    m_frames = 0;
    m_lastReport = uint32_t(stdext::millis());
}

uint16_t AdaptativeFrameCounter::getLimit() const
{
    const uint16_t maxFps = getMaxFps();
    const uint16_t targetFps = getTargetFps();
    if (targetFps == 0)
        return maxFps;
    return maxFps != 0 ? std::min(targetFps, maxFps) : targetFps;
}

bool AdaptativeFrameCounter::update()
{
    const uint16_t limit = getLimit();
    const double now = double(stdext::micros());

    if (limit != m_currentLimit) {
        m_currentLimit = limit;
        m_nextFrame = now;
    }

    if (limit == 0) {
        m_nextFrame = now;
    } else {
        // Stepping from the old deadline, not from now, keeps sleep errors from adding up. A late
        // frame moves the deadline to now, so no burst follows.
        m_nextFrame += 1'000'000.0 / limit;
        if (m_nextFrame > now)
            sleepMicros(uint64_t(std::ceil(m_nextFrame - now)));
        else
            m_nextFrame = now;
    }

    ++m_frames;
    const uint32_t nowMillis = uint32_t(stdext::millis());
    const uint32_t elapsed = nowMillis - m_lastReport;
    if (elapsed < 1000)
        return false;

    // Half of elapsed rounds to nearest: 60 frames in 1007 ms give 60503 / 1007 = 60, not 59.
    const uint64_t rate = (uint64_t(m_frames) * 1000 + elapsed / 2) / elapsed;
    m_fps.store(uint16_t(std::min<uint64_t>(rate, 65535)), std::memory_order_relaxed);
    m_frames = 0;
    m_lastReport = nowMillis;
    return true;
}

void AdaptativeFrameCounter::sleepMicros(uint64_t micros)
{
    stdext::microsleep(micros);
}
