// A creature's steps: their timing, the walk offset, the walking tile, the
// walking animation, turning, walking in place and jumping.

#include <algorithm>
#include <cmath>

#include "core/app/event_dispatcher.h"
#include "core/stdext/number_cast.h"
#include "game/map/map.h"
#include "game/map/path_find.h"
#include "game/map/tile.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"

namespace {

// Walk updates come at least this often.
constexpr uint32_t kMaxWalkUpdateInterval = 16;
// The ground speed of a square without a tile or without its own.
constexpr int kDefaultGroundSpeed = 150;
// From this version the origin square keeps a south-east or north-west
// walker for the first half of its step.
constexpr uint16_t kFirstVersionKeepingDiagonalOrigin = 861;
// From these versions steps round to the server beat and diagonals take
// the configured factor.
constexpr uint16_t kFirstVersionRoundingToBeat = 860;
constexpr uint16_t kFirstVersionConfiguredDiagonal = 811;
// Below that version a diagonal step lasts twice a straight one: 700 ms becomes 1400.
constexpr double kOldDiagonalFactor = 2.0;
// Draws walkers without their displacement.
constexpr Crv::GameFeature kFeatureNoWalkDisplacement = Crv::kFeatureSignedDisplacement;

// Diagonals are shown facing sideways. Any other value passes through unchanged, an invalid
// direction too, so setDirection rejects that one beforehand.
Crv::Direction drawnDirection(Crv::Direction direction)
{
    switch (direction) {
        case Crv::NorthEast:
        case Crv::SouthEast:
            return Crv::East;
        case Crv::SouthWest:
        case Crv::NorthWest:
            return Crv::West;
        default:
            return direction;
    }
}

// Never below 1, because the step timing divides by it.
int spriteSize()
{
    return std::max<int>(1, g_gameConfig.getSpriteSize());
}

} // namespace

void Creature::walk(const Position& oldPosition, const Position& newPosition)
{
    if (oldPosition == newPosition)
        return;
    // These fields must be set before nextWalkUpdate at the end, which runs the first update at
    // once: the duration depends on the destination square and the offset on the direction.
    m_lastStepDirection = Position::getDirectionFromPositions(oldPosition, newPosition);
    m_lastStepFromPosition = oldPosition;
    m_lastStepToPosition = newPosition;
    setDirection(m_lastStepDirection);
    m_walking = true;
    m_walkTimer.restart();
    // updateWalk only ever raises this count, so without the reset a new step would start where
    // the last one stopped.
    m_walkedPixels = 0;
    m_pendingTurn = Crv::InvalidDirection;
    // The last step's finish event would otherwise set the animation phase to 0 in the middle of
    // this one.
    cancelEvent(m_walkFinishEvent);
    nextWalkUpdate();
}

void Creature::stopWalk()
{
    if (m_walking)
        terminateWalk();
}

// Milliseconds for one step, with 0 meaning no pace at all; callers must handle 0 before dividing.
// A given direction selects the neighbouring square whose ground speed counts, otherwise it is
// that of the last step's destination.
uint32_t Creature::getStepDuration(bool ignoreDiagonal, Crv::Direction direction)
{
    if (m_speed == 0)
        return 0;
    Position destination =
        direction == Crv::InvalidDirection ? m_lastStepToPosition : getPosition().translatedToDirection(direction);
    // With no valid destination, the creature's own square supplies the ground speed.
    if (!destination.isValid())
        destination = getPosition();
    const TilePtr& tile = g_map.getTile(destination);
    int groundSpeed = tile ? tile->getGroundSpeed() : 0;
    if (groundSpeed == 0)
        groundSpeed = kDefaultGroundSpeed;
    // The stored durations are recomputed when the ground speed or the creature's speed differs
    // from the pair they were made for.
    if (groundSpeed != m_stepCache.groundSpeed || m_speed != m_stepCache.speed)
        updateStepCache(uint16_t(groundSpeed));
    // Added after the cache, so the stored durations stay free of it and a creature the camera
    // does not follow is unaffected.
    const uint32_t allowance = m_cameraFollowing ? cameraStepAllowance() : 0;
    if (!ignoreDiagonal && pathfind::isDiagonal(m_lastStepDirection))
        return m_stepCache.diagonalDuration + allowance;
    return m_stepCache.duration + allowance;
}

// Without a speed formula this divides by m_speed, so it must not be 0; getStepDuration has
// returned before that can happen.
void Creature::updateStepCache(uint16_t groundSpeed)
{
    m_stepCache.groundSpeed = groundSpeed;
    m_stepCache.speed = m_speed;
    // A formula speed never computed, and a beat of 0, count as 1.
    const uint32_t pace = hasSpeedFormula() ? std::max<uint32_t>(m_formulaSpeed, 1) : m_speed;
    uint32_t interval = uint32_t(groundSpeed) * 1000 / pace;
    const uint16_t version = g_game.getClientVersion();
    const bool newFormula = g_gameConfig.isForcingNewWalkingFormula();
    if (newFormula || version >= kFirstVersionRoundingToBeat) {
        const uint32_t beat = std::max<uint32_t>(g_game.getServerBeat(), 1);
        // Rounds up to whole beats. Ground speed 150 at pace 220 gives 150000 / 220 = 681 ms, and
        // with a beat of 50 that becomes 14 beats, or 700 ms.
        interval = (interval + beat - 1) / beat * beat;
    }
    m_stepCache.duration = interval;
    // About the time of one pixel, so slow walkers are not updated more often than the cap asks:
    // 320 ms over 32 pixels gives 10, while 700 ms gives 21 and is cut to 16.
    m_stepCache.updateInterval = std::min(interval / uint32_t(spriteSize()), kMaxWalkUpdateInterval);
    double factor = kOldDiagonalFactor;
    if (newFormula || version >= kFirstVersionConfiguredDiagonal)
        factor = isPlayer() ? g_gameConfig.getPlayerDiagonalWalkSpeed() : g_gameConfig.getCreatureDiagonalWalkSpeed();
    // Scripts set the factor: past the 32 bits a step takes the longest they
    // hold, and one that is no number (NaN) takes none.
    m_stepCache.diagonalDuration = stdext::saturated_cast<uint32_t>(double(interval) * factor);
}

// Not clamped: a step that runs late yields more than 1.
float Creature::getStepProgress()
{
    const uint32_t duration = getStepDuration();
    return duration == 0 ? 0.0f : float(m_walkTimer.ticksElapsed()) / float(duration);
}

// Turns negative once the step is overdue.
float Creature::getStepTicksLeft()
{
    const uint32_t duration = getStepDuration(false);
    return float(duration) - float(m_walkTimer.ticksElapsed());
}

void Creature::nextWalkUpdate()
{
    // Also covers a call from walk during a running step: the old chain of updates ends here, so
    // two never run side by side.
    cancelEvent(m_walkUpdateEvent);
    updateWalk();
    onWalking();
    // A dispatcher that shuts down runs plain events until none is posted:
    // a followed step that went on posting would hold it forever. The step
    // stands where it is; nothing draws it any more.
    if (!m_walking || g_dispatcher.isShuttingDown())
        return;
    // The event holds the creature strongly, so it stays alive until the update has run or is
    // dropped.
    const auto self = static_self_cast<Creature>();
    auto update = [self] {
        // Cleared first, since this event is already running and nextWalkUpdate would otherwise
        // cancel it.
        self->m_walkUpdateEvent = nullptr;
        self->nextWalkUpdate();
    };
    // A followed creature moves the camera on every pass, for a smooth view.
    if (m_cameraFollowing)
        m_walkUpdateEvent = g_dispatcher.addEvent(std::move(update));
    else
        m_walkUpdateEvent = g_dispatcher.scheduleEvent(std::move(update), int(m_stepCache.updateInterval));
}

void Creature::updateWalk()
{
    const int size = spriteSize();
    // Pixels advance at the straight pace even on a diagonal. They are used up before the longer
    // diagonal duration has passed.
    const uint32_t duration = m_speed != 0 ? getStepDuration(true) : 0;
    if (duration == 0) {
        // A creature without a pace reaches its square at once instead of
        // never.
        m_walkedPixels = uint8_t(size);
    } else {
        // A 700 ms step over 32 pixels takes 21.875 ms a pixel, so 350 ms give 16. A late update
        // is held at the full square.
        const float pixelTime = float(duration) / float(size);
        const int reached = std::min<int>(size, int(float(m_walkTimer.ticksElapsed()) / pixelTime));
        // Never goes back, so a duration that grows during the step cannot pull the creature
        // backwards.
        m_walkedPixels = uint8_t(std::max<int>(m_walkedPixels, reached));
    }
    // The order matters: the walking tile is derived from the new offset, and terminateWalk comes
    // last because it clears the offset, the pixel count and the tile.
    updateWalkAnimation();
    const Point offset = m_walkOffset;
    updateWalkOffset(m_walkedPixels);
    updateWalkingTile();
    if (m_cameraFollowing && m_walkOffset != offset)
        g_map.notificateCameraMove(m_walkOffset);
    if (m_walkedPixels == size)
        terminateWalk();
}

// The offset leads from the destination back to the origin and shrinks to zero. Going east with 8
// of 32 pixels walked, x is -24: the creature is drawn 24 pixels west of its destination.
void Creature::updateWalkOffset(uint8_t walkedPixels)
{
    m_walkOffset = Point();
    // Only the eight compass directions have an offset.
    if (m_direction > Crv::NorthWest)
        return;
    const int size = spriteSize();
    const int behind = size - walkedPixels;
    const Crv::Direction d = m_direction;
    if (d == Crv::North || d == Crv::NorthEast || d == Crv::NorthWest)
        m_walkOffset.y = behind;
    if (d == Crv::South || d == Crv::SouthEast || d == Crv::SouthWest)
        m_walkOffset.y = -behind;
    if (d == Crv::East || d == Crv::NorthEast || d == Crv::SouthEast)
        m_walkOffset.x = -behind;
    if (d == Crv::West || d == Crv::NorthWest || d == Crv::SouthWest)
        m_walkOffset.x = behind;
}

// Finds which of the nine squares around the position holds the lower right corner of the drawn
// creature. Two sprite sizes are added so that the centre square spans size to 2 * size and its
// neighbours lie on either side.
TilePtr Creature::overlappedTile() const
{
    const int size = spriteSize();
    const bool plain = g_game.getFeature(kFeatureNoWalkDisplacement);
    const int px = m_walkOffset.x + 2 * size - (plain ? 0 : getDisplacementX());
    const int py = m_walkOffset.y + 2 * size - (plain ? 0 : getDisplacementY());
    const Position position = getPosition();
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            // Open at the low edge and closed at the high one, so a corner on a border belongs to
            // one square only. With size 32, offset -24 and displacement 8, px is 32 and the
            // square to the west is chosen. The tile is created if need be, so that it can list
            // the walker.
            if (size * (i + 1) < px && px <= size * (i + 2) && size * (j + 1) < py && py <= size * (j + 2))
                return g_map.getOrCreateTile(Position(position.x + i, position.y + j, position.z));
        }
    }
    // The corner can lie beyond all nine squares when the displacement is large; the creature then
    // has no walking tile.
    return nullptr;
}

void Creature::updateWalkingTile()
{
    TilePtr tile = overlappedTile();
    const bool keepsOrigin = m_direction == Crv::SouthEast || m_direction == Crv::NorthWest;
    if (g_game.getClientVersion() >= kFirstVersionKeepingDiagonalOrigin && m_walkedPixels < spriteSize() / 2 &&
        keepsOrigin) {
        // With 32 pixels this covers pixels 0 to 15. If the origin has no tile, the overlapped one
        // stays.
        if (const TilePtr& origin = g_map.getTile(m_lastStepFromPosition))
            tile = origin;
    }
    if (tile == m_walkingTile)
        return;
    const auto self = static_self_cast<Creature>();
    // Leaves the old tile before entering the new one, so at most one tile lists the creature as
    // walking.
    if (m_walkingTile)
        m_walkingTile->removeWalkingCreature(self);
    if (tile) {
        tile->addWalkingCreature(self);
        if (m_cameraFollowing)
            g_map.notificateTileUpdate(tile->getPosition(), self, Crv::OperationClean);
    }
    m_walkingTile = tile;
}

// Advances the phase by at most one per call and only when its own interval has passed, so it may
// be called as often as wanted. Steps and static walking both drive it.
void Creature::updateWalkAnimation()
{
    if (m_outfit.getCategory() != ThingCategoryCreature)
        return;
    // A mounted creature moves to the phase count of its mount, and the rider shares the resulting
    // phase.
    const ThingType* mount = getMountThingType();
    const ThingType* type = mount ? mount : getThingType();
    int phases = type ? type->getAnimationPhases() : 0;
    const bool enhanced = g_game.getFeature(Crv::kFeatureAnimations);
    // Phase 0 is the standing one, so a type of 9 phases runs through 1 to 8 here.
    if (!enhanced && phases > 2)
        --phases;
    if (phases <= 0)
        return;
    // The pixels are done but the step still has time left, as on a diagonal: the creature stands
    // until it is over.
    if (m_walkTimer.ticksElapsed() < int64_t(getStepDuration(false)) && m_walkedPixels == spriteSize()) {
        m_walkAnimationPhase = 0;
        return;
    }
    // Bounds in milliseconds for one phase. They use the count after the reduction above, so
    // without the feature a type of 3 phases gets the slow upper bound of 205.
    int minimum = 20;
    int maximum = phases <= 2 ? 205 : 80;
    int divisor = phases;
    if (phases > 2 && enhanced) {
        minimum = 30;
        // Fewer parts make each phase longer: 8 phases give int(5.33) = 5, so a 300 ms step shows
        // each phase for 60 ms, and a 700 ms step would give 140, cut to 80.
        divisor = std::max(1, int(phases / 1.5));
    }
    const uint32_t base = m_staticWalkingSpeed != 0 ? m_staticWalkingSpeed : getStepDuration(false);
    const int64_t interval = std::min<int64_t>(maximum, std::max<int64_t>(minimum, base / uint32_t(divisor)));
    // This timer is apart from the step's own and walk does not restart it, so the legs keep their
    // rhythm from one step to the next.
    if (m_walkAnimationTimer.ticksElapsed() < interval)
        return;
    // Wraps to 1 and not to 0, so the standing phase does not flash up during a walk.
    m_walkAnimationPhase = m_walkAnimationPhase == phases ? 1 : uint8_t(m_walkAnimationPhase + 1);
    m_walkAnimationTimer.restart();
}

void Creature::terminateWalk()
{
    cancelEvent(m_walkUpdateEvent);
    // A turn asked for during the step takes effect now, when the direction no longer shapes the
    // offset.
    if (m_pendingTurn != Crv::InvalidDirection) {
        setDirection(m_pendingTurn);
        m_pendingTurn = Crv::InvalidDirection;
    }
    if (m_walkingTile) {
        m_walkingTile->removeWalkingCreature(static_self_cast<Creature>());
        m_walkingTile = nullptr;
    }
    m_walkedPixels = 0;
    m_walkOffset = Point();
    m_walking = false;
    const auto self = static_self_cast<Creature>();
    // The standing phase waits one server beat. If the next step starts within it, walk cancels
    // this event and the animation goes on without a break.
    m_walkFinishEvent = g_dispatcher.scheduleEvent(
        [self] {
            self->m_walkAnimationPhase = 0;
            self->m_walkFinishEvent = nullptr;
        },
        g_game.getServerBeat());
}

// The walk offset is computed from m_direction, so turning at once would throw a walking creature
// to another side of its square. Of several turns during one step, the last wins.
void Creature::turn(Crv::Direction direction)
{
    if (m_walking)
        m_pendingTurn = direction;
    else
        setDirection(direction);
}

void Creature::setDirection(Crv::Direction direction)
{
    if (direction == Crv::InvalidDirection)
        return;
    // Keeps the diagonal, which the walk offset needs; only the pattern, the attached effects and
    // the paper dolls get the folded direction.
    m_direction = direction;
    const Crv::Direction drawn = drawnDirection(direction);
    m_patternX = uint8_t(drawn);
    setAttachedEffectDirection(drawn);
    setPaperdollsDirection(drawn);
}

void Creature::setStaticWalking(uint16_t pace)
{
    if (!canDraw())
        return;
    // Static walking shares this handle with real steps: starting it ends a step's updates, and
    // the next step ends the cycle.
    cancelEvent(m_walkUpdateEvent);
    m_staticWalkingSpeed = pace;
    if (pace == 0) {
        m_walkAnimationPhase = 0;
        return;
    }
    // Never a zero period: that would run the cycle on every pass.
    const int period = std::max<int>(1, std::min<int>(pace / spriteSize(), kMaxWalkUpdateInterval));
    // A weak hold: the creature's end cancels the cycle.
    const std::weak_ptr<Creature> weak = static_self_cast<Creature>();
    // The period only sets how often the phase is checked; the pace itself enters in
    // updateWalkAnimation. With 32 pixels, a pace of 320 checks every 10 ms and one of 1600 every
    // 16.
    m_walkUpdateEvent = g_dispatcher.cycleEvent(
        [weak] {
            if (const auto self = weak.lock())
                self->updateWalkAnimation();
        },
        period);
}

// Counts requests, so the animation is freed only when each disabling has been matched. An
// enabling too many is ignored.
void Creature::setDisableWalkAnimation(bool disable)
{
    if (disable)
        ++m_walkAnimationBlockers;
    else if (m_walkAnimationBlockers > 0)
        --m_walkAnimationBlockers;
}

// Takes the handle by reference and clears it, so the caller's member reads as no event
// afterwards; an empty handle is accepted.
void Creature::cancelEvent(EventPtr& event)
{
    if (event)
        event->cancel();
    event = nullptr;
}

void Creature::jump(int height, int duration)
{
    // A jump in the air is not restarted; the new request is dropped.
    if (m_jumpOffset.x != 0 || m_jumpOffset.y != 0)
        return;
    m_jumpTimer.restart();
    m_jumpHeight = float(height);
    m_jumpDuration = float(duration);
    updateJump();
}

void Creature::updateJump()
{
    const int64_t elapsed = m_jumpTimer.ticksElapsed();
    // A flat or timeless jump has no parabola to follow; it ends at once.
    if (float(elapsed) >= m_jumpDuration || m_jumpHeight == 0.0f) {
        // A zero offset is also what lets jump accept the next request. A duration of 0 ends here
        // too, before the divisions below.
        m_jumpOffset = PointF(0, 0);
        return;
    }
    const float t = float(elapsed);
    // A parabola that is 0 at both ends and reaches the full height halfway. Height 40 over 400 ms
    // gives a = -0.001 and b = 0.4: 30 pixels at 100 ms, 40 at 200 ms.
    const float a = -4.0f * m_jumpHeight / (m_jumpDuration * m_jumpDuration);
    const float b = 4.0f * m_jumpHeight / m_jumpDuration;
    const float height = a * t * t + b * t;
    m_jumpOffset = PointF(height, height);
    if (m_cameraFollowing)
        g_map.notificateCameraMove(m_walkOffset);
    const int reached = int(std::lround(height));
    const int half = int(m_jumpDuration / 2.0f);
    int rising = elapsed < half ? 1 : (elapsed > half ? -1 : 0);
    // The moment the height next moves by a whole pixel.
    const auto nextChange = [&](int pixels) {
        // Solves the parabola for the time of a given height: the sign of rising picks the earlier
        // or later of the two solutions. A height above the top would give a negative root; cut to
        // 0, it yields the moment of the top itself.
        const float root = std::sqrt(std::max(0.0f, b * b + 4.0f * a * float(reached + rising * pixels)));
        return int64_t(std::lround((float(rising) * root - b) / (2.0f * a)));
    };
    // In the example above, 30 pixels at 100 ms lead to 31 at 105 ms, so the next update comes 5
    // ms later.
    int64_t next = nextChange(1);
    if (next > half)
        rising = -1;
    else if (next < half)
        rising = 1;
    // Rounding can place the next pixel at the present moment; the search then aims two pixels on.
    if (next == elapsed)
        next = nextChange(2);
    const auto self = static_self_cast<Creature>();
    // At least a millisecond on, so an update never reschedules itself for
    // the moment it runs in.
    g_dispatcher.scheduleEvent([self] { self->updateJump(); }, int(std::max<int64_t>(next - elapsed, 1)));
}
