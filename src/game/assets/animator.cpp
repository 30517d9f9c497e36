/*
 * Chooses which phase of a sprite animation to show at a given moment. A load sets the phase
 * count, loop settings and durations and picks a start phase; after that getPhase, called
 * repeatedly, moves the animation on. An asynchronous animator counts down its own time left,
 * while a synchronous one can be placed directly from the shared clock. Both keep their position
 * in the current phase, its time left and the tick of the last update. getPhaseAt stands apart: it
 * works from the caller's timer and leaves the animator unchanged.
 */
#include "game/assets/animator.h"

#include <algorithm>
#include <limits>

#include "core/base/clock.h"
#include "core/base/timer.h"
#include "core/resources/file_stream.h"
#include "core/stdext/exception.h"
#include "core/stdext/random.h"
#include "game/assets/protobuf/appearances.pb.h"

namespace {

bool isEmptyDuration(const std::pair<uint16_t, uint16_t>& duration)
{
    return duration.first == 0 && duration.second == 0;
}

} // namespace

void Animator::setAnimationPhases(int phases)
{
    // Both checks come before the store, so a refused count leaves the old one in place. With at
    // most 255 phases the highest index is 254, which fits the 8-bit current phase.
    if (phases < 1)
        throw stdext::exception("animation has no phases");
    if (phases > kMaxPhases)
        throw stdext::exception("animation has {} phases, more than {}", phases, kMaxPhases);
    m_animationPhases = uint16_t(phases);
}

void Animator::unserialize(int phases, const std::shared_ptr<FileStream>& stream)
{
    // The count comes from the caller, not from the record, and decides how many duration pairs
    // are read below.
    setAnimationPhases(phases);
    m_async = stream->getU8() == 0;
    m_loopCount = int8_t(stream->get32());
    m_startPhase = stream->get8();

    m_phaseDurations.clear();
    m_phaseDurations.reserve(m_animationPhases);
    for (int i = 0; i < m_animationPhases; ++i) {
        const auto minimum = uint16_t(stream->getU32());
        const auto maximum = uint16_t(stream->getU32());
        m_phaseDurations.emplace_back(minimum, maximum);
        // A minimum of 0 counts as not yet known.
        if (m_minDuration == 0 || minimum < m_minDuration)
            m_minDuration = minimum;
    }
    // Only a record whose durations are all (0, 0) gets here, so each becomes (1, 1) and the cycle
    // lasts as many milliseconds as it has phases.
    if (!m_async && std::all_of(m_phaseDurations.begin(), m_phaseDurations.end(), isEmptyDuration))
        normaliseEmptyDurations();
    enterStartPhase();
}

void Animator::serialize(const std::shared_ptr<FileStream>& stream) const
{
    // The fields must stay in the order unserialize reads them. The phase count is not written, so
    // whoever stores the record has to keep it separately.
    stream->addU8(m_async ? 0 : 1);
    stream->add32(m_loopCount);
    stream->add8(m_startPhase);
    for (const auto& [minimum, maximum] : m_phaseDurations) {
        stream->addU32(minimum);
        stream->addU32(maximum);
    }
}

void Animator::unserializeAppearance(const corvanth::protobuf::appearances::SpriteAnimation& animation)
{
    setAnimationPhases(animation.sprite_phase_size());
    m_async = !animation.synchronized();
    m_loopCount = int8_t(animation.loop_count());
    // An absent loop type counts as endless, not as the schema's first value.
    m_loopType = animation.has_loop_type() ? animation.loop_type() : 0;
    m_startPhase = int8_t(animation.default_start_phase());

    m_phaseDurations.clear();
    m_phaseDurations.reserve(m_animationPhases);
    for (const auto& phase : animation.sprite_phase())
        m_phaseDurations.emplace_back(uint16_t(phase.duration_min()), uint16_t(phase.duration_max()));
    // Unlike the legacy record, this fills single gaps too, and for asynchronous animations as
    // well.
    normaliseEmptyDurations();
    enterStartPhase();
}

void Animator::normaliseEmptyDurations()
{
    // The first duration that is not empty stands in for the empty ones: (0, 0), (100, 200), (0,
    // 0) becomes three times (100, 200).
    const auto filled = std::find_if_not(m_phaseDurations.begin(), m_phaseDurations.end(), isEmptyDuration);
    const std::pair<uint16_t, uint16_t> substitute =
        filled != m_phaseDurations.end() ? *filled : std::pair<uint16_t, uint16_t>(1, 1);
    for (auto& duration : m_phaseDurations) {
        if (isEmptyDuration(duration))
            duration = substitute;
    }
}

void Animator::enterStartPhase()
{
    // Only the phase is set; the time left and the last tick keep their values until getPhase,
    // setPhase or resetAnimation updates them.
    m_phase = uint8_t(getStartPhase());
}

int Animator::randomPhase() const
{
    return stdext::random_range(0, std::max(0, m_animationPhases - 1));
}

int Animator::getStartPhase() const
{
    // A negative start phase asks for a random one, drawn anew on each call.
    if (m_startPhase < 0)
        return randomPhase();
    // A start phase past the last phase would index no duration.
    return m_startPhase < m_animationPhases ? m_startPhase : 0;
}

int Animator::getPhaseDuration(int phase) const
{
    if (phase < 0 || size_t(phase) >= m_phaseDurations.size())
        return 0;
    const auto [minimum, maximum] = m_phaseDurations[size_t(phase)];
    if (minimum == maximum)
        return minimum;
    // random_range includes both bounds and accepts them in either order. A phase with a range can
    // therefore last differently each time it is asked for.
    return stdext::random_range(int(minimum), int(maximum));
}

int Animator::getPingPongPhase()
{
    // Three phases run 0, 1, 2, 1, 0, 1, so the end phases are not shown twice in a row. The call
    // may flip the direction, so it belongs to an actual phase change. Turning round at the last
    // phase needs at least two phases, which nextPhase ensures.
    if (!m_isGoingBack) {
        if (m_phase + 1 < m_animationPhases)
            return m_phase + 1;
        m_isGoingBack = true;
        return m_phase - 1;
    }
    if (m_phase == 0) {
        m_isGoingBack = false;
        return 1;
    }
    if (m_phase - 1 < m_animationPhases)
        return m_phase - 1;
    m_isGoingBack = false;
    return m_phase + 1;
}

int Animator::getLoopPhase()
{
    if (m_phase + 1 < m_animationPhases)
        return m_phase + 1;
    // A loop count of 0 repeats without end.
    if (m_loopCount == 0)
        return 0;
    // With a loop count of 3 the counter goes from 0 to 1 and then to 2 at the end of the first
    // two passes; at the end of the third, 2 < 2 fails and the phase stays.
    if (m_currentLoop < m_loopCount - 1) {
        ++m_currentLoop;
        return 0;
    }
    return m_phase;
}

int Animator::nextPhase()
{
    // One phase has nowhere to go: its run ends at the first change, whatever
    // the loop mode (going back and forth it would step before phase 0).
    if (m_animationPhases <= 1)
        return -1;
    // A negative loop count selects going back and forth, which has no last pass.
    if (m_loopCount < 0)
        return getPingPongPhase();
    // The loop rule keeps the phase once the counted loops are done.
    const int next = getLoopPhase();
    return next == m_phase ? -1 : next;
}

void Animator::finishRun(int64_t now)
{
    // From here on getPhase returns the current phase unchanged, until resetAnimation or an
    // asynchronous setPhase clears the flag.
    m_isComplete = true;
    m_lastPhaseTicks = now;
}

int Animator::getPhase()
{
    const int64_t now = g_clock.millis();
    // Several draws within one millisecond get the same phase without moving the animation.
    if (now == m_lastPhaseTicks || m_isComplete)
        return m_phase;

    const auto elapsed = int32_t(now - m_lastPhaseTicks);
    if (m_phaseTimeLeft > elapsed) {
        m_phaseTimeLeft = uint16_t(m_phaseTimeLeft - elapsed);
        m_lastPhaseTicks = now;
        return m_phase;
    }

    const int next = nextPhase();
    if (next < 0) {
        finishRun(now);
        return m_phase;
    }

    // Time past the end of the old phase is taken off the new one: with 30 ms left, 50 ms elapsed
    // and a next phase of 100 ms, 80 ms remain.
    const int64_t remaining = int64_t(getPhaseDuration(next)) - (int64_t(elapsed) - m_phaseTimeLeft);
    // A negative rest means the whole next phase was missed too. A synchronous animation then
    // takes its place from the clock, while an asynchronous one enters the next phase with no time
    // left.
    if (remaining < 0 && !m_async) {
        calculateSynchronous();
        m_lastPhaseTicks = now;
        return m_phase;
    }

    m_phase = uint8_t(next);
    m_phaseTimeLeft = uint16_t(std::max<int64_t>(remaining, 0));
    m_lastPhaseTicks = now;
    return next;
}

// Uses each phase's longest duration and draws nothing at random, so the same elapsed time gives
// the same phase. The negated speed test also sends NaN to the normal pace.
int Animator::getPhaseAt(Timer& timer, float speed) const
{
    // A pace of zero or less would stretch the phases past any time.
    if (!(speed > 0.0f))
        speed = 1.0f;
    const int64_t elapsed = timer.ticksElapsed();
    int64_t total = 0;
    constexpr auto kLongest = float(std::numeric_limits<int32_t>::max());
    for (int i = 0; i < m_animationPhases; ++i) {
        // With maxima of 100 and 100 at speed 2 the phases end at 50 and 100, so 60 ms falls in
        // phase 1. The cap keeps a tiny speed from producing a value too large to convert to an
        // integer.
        total = int64_t(std::min(float(total) + float(m_phaseDurations[size_t(i)].second) / speed, kLongest));
        if (elapsed < total)
            return i;
    }
    // Past the end the last phase is returned once more while the timer starts again for the next
    // pass.
    timer.restart();
    return std::max(0, m_animationPhases - 1);
}

void Animator::calculateSynchronous()
{
    int64_t total = 0;
    for (int i = 0; i < m_animationPhases; ++i)
        total += getPhaseDuration(i);

    const int64_t now = g_clock.millis();
    // Random durations may all come out 0; such a run has no phase to pick.
    if (m_animationPhases == 0 || total <= 0) {
        m_lastPhaseTicks = now;
        return;
    }

    // The place depends on the clock alone when durations are fixed, so animators with equal
    // durations agree. For 100 and 200 ms at time 1000, t is 100, which falls in phase 1 with 200
    // ms left.
    const int64_t t = now % total;
    int64_t start = 0;
    for (int i = 0; i < m_animationPhases; ++i) {
        const int64_t end = start + getPhaseDuration(i);
        if (start <= t && t < end) {
            m_phase = uint8_t(i);
            m_phaseTimeLeft = uint16_t(end - t);
            break;
        }
        start = end;
    }
    m_lastPhaseTicks = now;
}

void Animator::setPhase(int phase)
{
    if (phase == m_phase)
        return;
    // A synchronous animation does not take the requested phase; the request only realigns it with
    // the clock.
    if (!m_async) {
        calculateSynchronous();
        return;
    }

    constexpr int kFirstPhase = 255;
    constexpr int kRandomPhase = 254;
    // Any other value outside the phases falls back to the start phase: with 4 phases, both -1 and
    // 7 do.
    int resolved;
    if (phase == kFirstPhase)
        resolved = 0;
    else if (phase == kRandomPhase)
        resolved = randomPhase();
    else if (phase >= 0 && phase < m_animationPhases)
        resolved = phase;
    else
        resolved = getStartPhase();

    m_phase = uint8_t(resolved);
    m_isComplete = false;
    m_lastPhaseTicks = g_clock.millis();
    m_phaseTimeLeft = uint16_t(getPhaseDuration(resolved));
    m_currentLoop = 0;
}

void Animator::resetAnimation()
{
    // Cleared for both modes, before the synchronous return; a flag left set would make getPhase
    // stop at once.
    m_isComplete = false;
    m_isGoingBack = false;
    m_currentLoop = 0;
    if (!m_async) {
        calculateSynchronous();
        return;
    }
    m_phase = uint8_t(getStartPhase());
    m_lastPhaseTicks = g_clock.millis();
    // The duration is looked up for the stored phase, because a second getStartPhase call could
    // draw a different random one.
    m_phaseTimeLeft = uint16_t(getPhaseDuration(m_phase));
}

uint16_t Animator::getTotalDuration() const
{
    uint16_t total = 0;
    for (const auto& duration : m_phaseDurations)
        total = uint16_t(total + duration.second);
    // Endless and back-and-forth animations count as one pass. Maxima of 100 and 200 with a loop
    // count of 3 give 900.
    return uint16_t(total * (m_loopCount > 0 ? m_loopCount : 1));
}
