// What drawing reads of a walking creature: its displacement, the phase of
// its outfit, its drawn size and the elevation under it.

#include <algorithm>

#include "core/base/clock.h"
#include "game/assets/animator.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "game/world/creature.h"
#include "game/world/creature_clock.h"

namespace {

// An effect worn as a look is drawn this far up and left.
constexpr int kEffectDisplacement = 8;
// Blends the elevation of the two squares of a step.
constexpr Crv::GameFeature kFeatureSmoothStepElevation = 115;

} // namespace

// Ignores a mount, unlike mountedDisplacement: on a mounted creature this can differ from what
// getDisplacementX and getDisplacementY return.
Point Creature::getDisplacement() const
{
    if (m_outfit.getCategory() == ThingCategoryEffect)
        return Point(kEffectDisplacement, kEffectDisplacement);
    if (m_outfit.getCategory() == ThingCategoryItem)
        return Point();
    return Thing::getDisplacement();
}

int Creature::getDisplacementX() const
{
    return mountedDisplacement().x;
}

int Creature::getDisplacementY() const
{
    return mountedDisplacement().y;
}

// Source of both component getters, and through them of overlappedTile's choice of square. A
// mount's displacement replaces the rider's; the two are not added.
Point Creature::mountedDisplacement() const
{
    if (m_outfit.getCategory() == ThingCategoryEffect)
        return Point(kEffectDisplacement, kEffectDisplacement);
    if (m_outfit.getCategory() == ThingCategoryItem)
        return Point();
    if (const ThingType* mount = getMountThingType())
        return mount->getDisplacement();
    // The calls name Thing on purpose: Creature's own component getters come back here and would
    // recurse without end.
    return Point(Thing::getDisplacementX(), Thing::getDisplacementY());
}

int Creature::getCurrentAnimationPhase(bool mount)
{
    if (!canAnimate())
        return 0;
    ThingType* type = mount ? getMountThingType() : getThingType();
    if (!type)
        return 0;
    // Walking phases follow the idle ones in a single sequence. With 4 idle phases (0 to 3),
    // walking phase 1 becomes 1 + 4 - 1 = 4, and walking phase 0 leaves the choice to the idle
    // animator.
    if (Animator* idle = type->getIdleAnimator()) {
        if (m_walkAnimationPhase > 0)
            return m_walkAnimationPhase + idle->getAnimationPhases() - 1;
        return idle->getPhase();
    }
    // Such a look moves even while standing, so the walking phase is not used; its phases are
    // counted from behind the idle ones.
    if (type->isAnimateAlways()) {
        const int idlePhases = type->getIdleAnimationPhases();
        if (Animator* animator = type->getAnimator())
            return idlePhases + animator->getPhase();
        const int phases = type->getAnimationPhases();
        if (phases <= 0)
            return 0;
        return idlePhases + creatureClockPhase(phases, 1.0f, g_clock.millis());
    }
    return isDisabledWalkAnimation() ? 0 : m_walkAnimationPhase;
}

// Measured once and kept: yPattern matters only while m_exactSize is 0, and later calls get the
// stored size whatever they pass.
int Creature::getExactSize(int /*layer*/, int /*xPattern*/, int yPattern, int /*zPattern*/, int /*animationPhase*/)
{
    if (m_exactSize == 0)
        m_exactSize = measureExactSize(yPattern);
    return m_exactSize;
}

int Creature::measureExactSize(int yPattern)
{
    int size = 0;
    if (m_outfit.getCategory() == ThingCategoryCreature) {
        // Pattern 1 measures the mounted form of the outfit, so a rider is not sized as if on
        // foot.
        const int zPattern = m_outfit.getMount() != 0 ? 1 : 0;
        for (int layer = 0; layer < getLayers(); ++layer)
            size = std::max(size, Thing::getExactSize(layer, 0, yPattern, zPattern, 0));
    } else if (ThingType* type = getThingType()) {
        size = type->getExactSize();
    }
    // The floor of one sprite also covers a look without layers or type, whose size would stay 0.
    return std::max<int>(size, g_gameConfig.getSpriteSize());
}

int Creature::getDrawElevation()
{
    // Without a walking tile the creature stands still, and the tile at its position decides; no
    // tile counts as flat ground.
    if (!m_walkingTile) {
        const TilePtr& tile = g_map.getTile(getPosition());
        return tile ? tile->getDrawElevation() : 0;
    }
    const int elevation = m_walkingTile->getDrawElevation();
    if (!gameFeatures().getFeature(kFeatureSmoothStepElevation))
        return elevation;
    const TilePtr& origin = g_map.getTile(m_lastStepFromPosition);
    const TilePtr& destination = g_map.getTile(m_lastStepToPosition);
    if (!origin || !destination || origin->getDrawElevation() == destination->getDrawElevation())
        return elevation;
    // A step of no duration counts as finished, which also avoids a division by zero, and a late
    // one stays at the destination's height. From 8 to 24, after 100 of 400 ms: 0.25 * 16 + 8 =
    // 12.
    const uint32_t duration = getStepDuration(false);
    const float progress =
        duration == 0 ? 1.0f : std::clamp(float(m_walkTimer.ticksElapsed()) / float(duration), 0.0f, 1.0f);
    const int from = origin->getDrawElevation();
    return int(progress * float(destination->getDrawElevation() - from) + float(from));
}
