#pragma once

#include <atomic>
#include <cstdint>

// Paces a loop to a frame rate and measures the rate it reaches. The limit is
// the target rate, lowered to the cap when there is one; 0 means no limit. A
// late frame restarts the schedule instead of bursting to catch up.
class AdaptativeFrameCounter
{
public:
    AdaptativeFrameCounter(uint16_t maxFps = 0, uint16_t targetFps = 60) : m_maxFps(maxFps), m_targetFps(targetFps) {}
    virtual ~AdaptativeFrameCounter() = default;

    // Restarts the schedule and the measurement from now.
    void init();
    // Paces one frame; true when a new rate has just been measured.
    bool update();

    uint16_t getMaxFps() const { return m_maxFps.load(std::memory_order_relaxed); }
    void setMaxFps(uint16_t maxFps) { m_maxFps.store(maxFps, std::memory_order_relaxed); }
    uint16_t getTargetFps() const { return m_targetFps.load(std::memory_order_relaxed); }
    void setTargetFps(uint16_t targetFps) { m_targetFps.store(targetFps, std::memory_order_relaxed); }
    uint16_t getFps() const { return m_fps.load(std::memory_order_relaxed); }
    // The limit in force: the target lowered to the cap, or the cap alone.
    uint16_t getLimit() const;

protected:
    // Waits for the next frame slot.
    virtual void sleepMicros(uint64_t micros);

private:
    std::atomic<uint16_t> m_maxFps;
    std::atomic<uint16_t> m_targetFps;
    uint16_t m_currentLimit = 0;
    std::atomic<uint16_t> m_fps{0};
    uint32_t m_frames = 0;
    uint32_t m_lastReport = 0;
    double m_nextFrame = 0;
};
