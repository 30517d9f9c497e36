// Appearances files: the schema's round trip, and every animation of every
// frame group either loads into an animator with usable durations or is
// refused the way the loaders report a failure.

#include <cstddef>
#include <cstdint>

#include "core/base/timer.h"
#include "game/assets/animator.h"
#include "game/assets/protobuf/appearances.pb.h"
#include "schema_fuzz.h"

namespace appearances = corvanth::protobuf::appearances;

namespace {

// Parses the input as an Appearances message and walks its four lists down to each frame group
// that has an animation, which checkAnimation loads into a fresh Animator. Loading must fail
// exactly when the phase count is below 1 or above Animator::kMaxPhases, and a refused animator is
// not queried any further. An accepted one must keep every phase and stay below the phase count
// however its phase is asked for. Input that parseSchema turns down ends the run before any check.
void checkAnimation(const appearances::SpriteAnimation& animation)
{
    Animator animator;
    const int phases = animation.sprite_phase_size();
    const bool refused = fuzz::fails([&] { animator.unserializeAppearance(animation); });
    fuzz::check(refused == (phases < 1 || phases > Animator::kMaxPhases), "phase count refused wrongly");
    if (refused)
        return;
    fuzz::check(animator.getAnimationPhases() == phases, "animator lost phases");
    fuzz::check(animator.getCurrentPhase() < phases, "animator starts past its last phase");
    // Only a pair of two zeros fails: a minimum of 0 with a maximum of 100 passes.
    for (const auto& [minimum, maximum] : animator.getPhaseDurations())
        fuzz::check(minimum != 0 || maximum != 0, "a phase kept no duration");
    Timer timer;
    fuzz::check(animator.getPhaseAt(timer, 1.0f) < phases, "phase at a timer past the last phase");
    animator.calculateSynchronous();
    fuzz::check(animator.getCurrentPhase() < phases, "synchronous phase past the last phase");
}

void checkAppearances(const google::protobuf::RepeatedPtrField<appearances::Appearance>& list)
{
    for (const auto& appearance : list) {
        for (const auto& group : appearance.frame_group()) {
            if (group.sprite_info().has_animation())
                checkAnimation(group.sprite_info().animation());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    appearances::Appearances file;
    if (!fuzz::parseSchema(data, size, file))
        return 0;
    checkAppearances(file.object());
    checkAppearances(file.outfit());
    checkAppearances(file.effect());
    checkAppearances(file.missile());
    return 0;
}
