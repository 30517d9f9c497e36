#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class FileStream;
class Timer;

namespace corvanth::protobuf::appearances {
class SpriteAnimation;
}

// The frame animation of one frame group of a thing type: how long each phase
// lasts, where a run starts, how it loops, and whether every thing of the type
// shows the same phase (synchronous, on the shared clock) or each runs on its
// own. Times are milliseconds of g_clock.
class Animator
{
public:
    // The most phases one frame group may have.
    static constexpr int kMaxPhases = 255;

    // Reads the legacy record of a frame group with `phases` phases; a
    // count outside 1 to 255 and a record cut short throw stdext::exception.
    void unserialize(int phases, const std::shared_ptr<FileStream>& stream);
    void serialize(const std::shared_ptr<FileStream>& stream) const;
    // Fills the animator from an appearance's animation; throws
    // stdext::exception for a phase count outside 1 to 255.
    void unserializeAppearance(const corvanth::protobuf::appearances::SpriteAnimation& animation);

    // The phase to draw now, advancing at most one phase on the shared clock.
    int getPhase();
    // The phase for the time on the caller's timer, at `speed` times the pace.
    int getPhaseAt(Timer& timer, float speed = 1.0f) const;

    int getStartPhase() const;
    int getPhaseDuration(int phase) const;
    int getPingPongPhase();
    int getLoopPhase();

    void setPhase(int phase);
    void resetAnimation();
    void calculateSynchronous();

    // The length of a whole run, loops included.
    uint16_t getTotalDuration() const;

    int getAnimationPhases() const { return m_animationPhases; }
    int getLoopCount() const { return m_loopCount; }
    int getLoopType() const { return m_loopType; }
    int getCurrentPhase() const { return m_phase; }
    int getPhaseTimeLeft() const { return m_phaseTimeLeft; }
    int getMinDuration() const { return m_minDuration; }
    bool isAsync() const { return m_async; }
    bool isComplete() const { return m_isComplete; }
    const std::vector<std::pair<uint16_t, uint16_t>>& getPhaseDurations() const { return m_phaseDurations; }

private:
    void setAnimationPhases(int phases);
    // The phase a load leaves the animator in.
    void enterStartPhase();
    // Phases of (0, 0) would give a synchronous animation no length.
    void normaliseEmptyDurations();
    // The phase after the current one, or -1 when the run has ended.
    int nextPhase();
    int randomPhase() const;
    void finishRun(int64_t now);

    int8_t m_startPhase = 0;
    int8_t m_loopCount = 0;
    int32_t m_loopType = 1;
    uint8_t m_currentLoop = 0;
    uint8_t m_phase = 0;
    uint16_t m_minDuration = 0;
    uint16_t m_phaseTimeLeft = 0;
    uint16_t m_animationPhases = 0;
    bool m_isComplete = false;
    bool m_async = false;
    std::vector<std::pair<uint16_t, uint16_t>> m_phaseDurations;
    bool m_isGoingBack = false;
    int64_t m_lastPhaseTicks = 0;
};
