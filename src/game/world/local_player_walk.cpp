// The local player's steps ahead of the server: the pre-walk queue, the
// server's confirmations and corrections, the walk lock and the timer that
// drops guesses the server never confirms.

#include <algorithm>

#include "core/app/event.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/base/clock.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "script/lua_object_templates.h"

namespace {

// How long a refused step keeps the player from walking.
constexpr uint16_t kCancelWalkLock = 250;
// Unconfirmed steps are dropped this long after the step (or the ping) ends,
// but never later than the cap.
constexpr int kAdjustMargin = 100;
constexpr int kAdjustCap = 1000;
// Each queued step makes a camera-followed step this much longer.
constexpr uint32_t kQueuedStepAllowance = 10;

} // namespace

Position LocalPlayer::getPosition() const
{
    return preWalkEnd();
}

Position LocalPlayer::preWalkEnd() const
{
    return m_preWalks.empty() ? m_position : m_preWalks.back();
}

uint32_t LocalPlayer::cameraStepAllowance() const
{
    return kQueuedStepAllowance * uint32_t(std::max<size_t>(1, m_preWalks.size()));
}

bool LocalPlayer::canWalk(bool ignoreLock)
{
    if (isDead())
        return false;
    if (!ignoreLock && isWalkLocked())
        return false;
    const uint8_t maxSteps = g_game.getWalkMaxSteps();
    if (maxSteps > 0) {
        if (m_preWalks.size() >= maxSteps)
            return false;
    } else if (!m_preWalks.empty() && m_preWalks.back() != m_position) {
        return false;
    }
    if (m_walking) {
        if (isAutoWalking())
            return true;
        if (!m_preWalks.empty())
            return false;
    }
    return m_walkTimer.ticksElapsed() >= int64_t(getStepDuration());
}

void LocalPlayer::preWalk(Crv::Direction direction)
{
    if (direction > Crv::NorthWest) {
        g_logger.error("preWalk: {} is no direction (0 to 7)", int(direction));
        return;
    }
    const Position base = preWalkEnd();
    const Position target = base.translatedToDirection(direction);
    m_preWalks.push_back(target);
    Creature::walk(base, target);
    // The step's first update found the square taken and cancelled it.
    if (m_preWalks.empty())
        return;
    // The creature's own reaction to a move, without this class's, which
    // waits for the server.
    Creature::onPositionChange(m_lastStepToPosition, m_lastStepFromPosition);
    registerAdjustInvalidPosEvent();
}

void LocalPlayer::registerAdjustInvalidPosEvent()
{
    cancelAdjustInvalidPosEvent();
    const int step = int(getStepDuration());
    const int delay = std::min(std::max(step, g_game.getPing()) + kAdjustMargin, kAdjustCap);
    const auto self = static_self_cast<LocalPlayer>();
    m_adjustInvalidPosEvent = g_dispatcher.scheduleEvent(
        [self] {
            self->m_preWalks.clear();
            self->m_adjustInvalidPosEvent = nullptr;
        },
        delay);
}

void LocalPlayer::cancelAdjustInvalidPosEvent()
{
    cancelEvent(m_adjustInvalidPosEvent);
}

void LocalPlayer::walk(const Position& oldPosition, const Position& newPosition)
{
    m_routesSent = 0;
    m_autoWalkRecoveryDeadline = 0;
    // The map placed the player before this call, and onPositionChange
    // passed the move by while steps were queued: the route is followed here.
    const bool positionChangeSkipped = !m_preWalks.empty();
    if (positionChangeSkipped && m_preWalks.front() == newPosition) {
        // Already animated when it was pre-walked.
        m_preWalks.pop_front();
    } else {
        cancelAdjustInvalidPosEvent();
        m_preWalks.clear();
        m_serverWalking = true;
        Creature::walk(oldPosition, newPosition);
    }
    if (positionChangeSkipped && isAutoWalking())
        followAutoWalkRoute(newPosition, oldPosition);
}

void LocalPlayer::onPositionChange(const Position& newPos, const Position& oldPos)
{
    if (!m_preWalks.empty())
        return;
    Creature::onPositionChange(newPos, oldPos);
    if (isAutoWalking())
        followAutoWalkRoute(newPos, oldPos);
    m_serverWalking = false;
}

void LocalPlayer::onWalking()
{
    if (m_preWalks.empty())
        return;
    const TilePtr& tile = g_map.getTile(m_preWalks.back());
    if (!tile)
        return;
    const Position own = getPosition();
    const auto self = static_self_cast<LocalPlayer>();
    for (const CreaturePtr& creature : tile->getWalkingCreatures()) {
        if (creature == self || creature->getPosition() != own || creature->isPassable())
            continue;
        cancelWalk();
        g_map.notificateTileUpdate(getPosition(), self, Crv::OperationClean);
        return;
    }
}

void LocalPlayer::terminateWalk()
{
    Creature::terminateWalk();
    m_serverWalking = false;
    callLuaField("onWalkFinish");
}

void LocalPlayer::cancelWalk(Crv::Direction direction)
{
    if (m_walking && !m_preWalks.empty())
        stopWalk();
    g_map.notificateCameraMove(getWalkOffset());
    // The guesses go now, whether or not their drop timer is armed yet (a
    // step refused by its own first update comes before it).
    cancelAdjustInvalidPosEvent();
    m_preWalks.clear();
    lockWalk(kCancelWalkLock);
    if (!isAutoWalking()) {
        setDirection(direction);
        callLuaField("onCancelWalk", direction);
        return;
    }
    if (m_waitingForAutoWalkRoute)
        return;
    if (!autoWalkRecoveryExpired())
        planAutoWalk(AutoWalkRetry);
    else
        failAutoWalk(AutoWalkPath::kNoWay);
}

void LocalPlayer::lockWalk(uint16_t millis)
{
    m_walkLockExpiration = std::max<int64_t>(m_walkLockExpiration, g_clock.millis() + millis);
}

bool LocalPlayer::isWalkLocked() const
{
    return m_walkLockExpiration != 0 && m_walkLockExpiration > g_clock.millis();
}
