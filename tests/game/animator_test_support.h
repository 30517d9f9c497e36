#pragma once

// Animators the world tests give their thing types.

#include <cstdint>
#include <memory>

#include "game/assets/animator.h"
#include "game/assets/protobuf/appearances.pb.h"

namespace testsupport {

// An animator of the given number of phases of 100 ms each, looping the
// given number of times (0: for ever).
inline std::unique_ptr<Animator> idleAnimator(int phases, int loopCount = 0)
{
    corvanth::protobuf::appearances::SpriteAnimation animation;
    animation.set_loop_count(uint32_t(loopCount));
    for (int i = 0; i < phases; ++i) {
        auto* phase = animation.add_sprite_phase();
        phase->set_duration_min(100);
        phase->set_duration_max(100);
    }
    auto animator = std::make_unique<Animator>();
    animator->unserializeAppearance(animation);
    return animator;
}

} // namespace testsupport
