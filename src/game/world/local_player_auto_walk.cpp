// The local player's walk to a destination: asking for a route, sending it,
// watching the steps made along it, and planning again, retrying or giving
// up by fixed rules.

#include <algorithm>
#include <cstdlib>

#include "core/app/event.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/base/clock.h"
#include "game/map/map.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "script/lua_object_templates.h"

namespace {

// The server takes routes of fewer steps than this.
constexpr size_t kMaxRouteSteps = 127;
// How long a fresh request keeps the player's own steps back.
constexpr uint16_t kNewRequestWalkLock = 250;
// Milliseconds between a search that gave no route and the next try. Within the 5000 of the
// recovery window that leaves room for about twenty tries.
constexpr int kRouteWaitDelay = 250;
// The watchdog waits this much beyond the ping and two steps.
constexpr int kWatchdogMargin = 200;
// Milliseconds, counted from the first call of autoWalkRecoveryExpired and not from the request. A
// server move in walk() ends the window early, so only a walk that stands still runs out of it.
constexpr int64_t kRecoveryWindow = 5000;
// More routes than this for one destination without a server move end the walk.
constexpr uint8_t kMaxRoutesSent = 4;

// A diagonal step from (100, 100) to (101, 101) is no jump; (100, 100) to (102, 100) or a change
// of floor is. The subtraction is done in 64 bits so that it can't wrap.
bool isJump(const Position& from, const Position& to)
{
    return from.z != to.z || std::abs(int64_t(to.x) - from.x) > 1 || std::abs(int64_t(to.y) - from.y) > 1;
}

} // namespace

bool LocalPlayer::autoWalk(const Position& destination, bool retry)
{
    if (!destination.isMapPosition()) {
        g_logger.error("autoWalk: {} is no map position", destination.toString());
        return false;
    }
    if (g_game.combat().isFollowing())
        g_game.combat().follow(nullptr);
    // Has to come before the new destination is stored, because it clears the old one. It leaves
    // m_routesSent alone, so a retry goes on counting towards the route limit.
    stopAutoWalk();
    if (!retry)
        m_routesSent = 0;
    if (destination == m_position)
        return true;
    m_autoWalkDestination = destination;
    planAutoWalk(AutoWalkNewRequest);
    if (!retry)
        lockWalk(kNewRequestWalkLock);
    return true;
}

void LocalPlayer::stopAutoWalk()
{
    m_autoWalkDestination = Position();
    m_autoWalkRoute.clear();
    // Outdates the searches and timers still under way: each carries the number it was started
    // with and does nothing once the two differ.
    ++m_autoWalkRequestId;
    m_autoWalkProgress = 0;
    m_waitingForAutoWalkRoute = false;
    m_autoWalkRecoveryDeadline = 0;
    cancelEvent(m_autoWalkRouteWaitEvent);
    cancelEvent(m_autoWalkWatchdogEvent);
}

void LocalPlayer::planAutoWalk(AutoWalkReason reason)
{
    cancelEvent(m_autoWalkRouteWaitEvent);
    m_waitingForAutoWalkRoute = false;
    // The new number also silences a watchdog armed for the earlier route, so it can't start a
    // second search while this one runs.
    const uint32_t requestId = ++m_autoWalkRequestId;
    const auto self = static_self_cast<LocalPlayer>();
    searchPath(m_position, m_autoWalkDestination, [self, requestId, reason](const AutoWalkPath& result) {
        self->onAutoWalkPath(requestId, reason, result);
    });
}

void LocalPlayer::searchPath(const Position& start, const Position& destination, PathHandler handler)
{
    if (m_pathSearch) {
        m_pathSearch(start, destination, std::move(handler));
        return;
    }
    g_map.findPathAsync(start, destination, [handler = std::move(handler)](const PathFindResultPtr& result) {
        handler(AutoWalkPath{uint8_t(result->status), result->path, result->start, result->destination});
    });
}

void LocalPlayer::onAutoWalkPath(uint32_t requestId, AutoWalkReason reason, const AutoWalkPath& result)
{
    if (requestId != m_autoWalkRequestId || result.destination != m_autoWalkDestination)
        return;
    // Steps are relative to the square they start from, so a path searched from another square is
    // useless. The reason is passed on, so the new answer is judged by the same rules.
    if (result.start != m_position) {
        // The player moved while the search ran.
        planAutoWalk(reason);
        return;
    }
    if (result.status == AutoWalkPath::kFound && !result.path.empty()) {
        sendAutoWalkRoute(result, reason);
        return;
    }
    // Only a fresh request that failed for a reason other than no way gives up at once. A blocked
    // way may clear, and a walk already under way gets the recovery window.
    if (reason != AutoWalkNewRequest || result.status == AutoWalkPath::kNoWay)
        waitForAutoWalkRoute(result.status);
    else
        failAutoWalk(result.status);
}

void LocalPlayer::sendAutoWalkRoute(const AutoWalkPath& result, AutoWalkReason reason)
{
    // A long path is sent in pieces: countRouteProgress plans again from wherever the last step of
    // this piece ends.
    const size_t length = std::min(result.path.size(), kMaxRouteSteps);
    std::vector<Crv::Direction> route(result.path.begin(), result.path.begin() + std::ptrdiff_t(length));
    // Checked before the limits below, so a refusal that leads to the very same route neither
    // sends nor counts it again.
    if (reason == AutoWalkRetry && !m_autoWalkMoved && result.start == m_autoWalkRouteStart &&
        route == m_autoWalkRoute) {
        // The same route is already on its way.
        armAutoWalkWatchdog();
        return;
    }
    // The first route leaves the count at 1, replans pass at 1 to 4, and the sixth route without a
    // server move is refused at 5. The expiry check comes first and starts the recovery window if
    // none is running.
    if (reason != AutoWalkNewRequest && (autoWalkRecoveryExpired() || m_routesSent > kMaxRoutesSent)) {
        failAutoWalk(AutoWalkPath::kNoWay);
        return;
    }
    m_autoWalkRoute = std::move(route);
    m_autoWalkRouteStart = result.start;
    ++m_routesSent;
    m_autoWalkProgress = 0;
    m_autoWalkMoved = false;
    armAutoWalkWatchdog();
    g_game.autoWalk(m_autoWalkRoute, result.start);
}

void LocalPlayer::waitForAutoWalkRoute(uint8_t result)
{
    if (autoWalkRecoveryExpired()) {
        failAutoWalk(result);
        return;
    }
    cancelEvent(m_autoWalkWatchdogEvent);
    m_waitingForAutoWalkRoute = true;
    // The server may still be walking the route it was sent, so it is told to stop. Clearing the
    // route makes this happen once, not on each further wait.
    if (!m_autoWalkRoute.empty()) {
        m_autoWalkRoute.clear();
        if (g_game.canPerformGameAction()) {
            if (g_game.combat().isFollowing())
                g_game.combat().cancelFollow();
            g_game.sendStop();
        }
    }
    const auto self = static_self_cast<LocalPlayer>();
    // Read after the cancel above, so a stop made there is already in this number; the
    // isAutoWalking check is what catches it.
    const uint32_t requestId = m_autoWalkRequestId;
    m_autoWalkRouteWaitEvent = g_dispatcher.scheduleEvent(
        [self, requestId] {
            self->m_autoWalkRouteWaitEvent = nullptr;
            // Cancelling a follow above also ends the walk; nothing to plan then.
            if (requestId == self->m_autoWalkRequestId && self->isAutoWalking())
                self->planAutoWalk(AutoWalkReplan);
        },
        kRouteWaitDelay);
}

void LocalPlayer::armAutoWalkWatchdog()
{
    cancelEvent(m_autoWalkWatchdogEvent);
    // With a ping of 50 and steps of 300 this gives 50 + 600 + 200 = 850 milliseconds. A negative
    // ping counts as 0.
    const int delay = std::max(g_game.getPing(), 0) + 2 * int(getStepDuration()) + kWatchdogMargin;
    const auto self = static_self_cast<LocalPlayer>();
    const uint32_t requestId = m_autoWalkRequestId;
    m_autoWalkWatchdogEvent = g_dispatcher.scheduleEvent(
        [self, requestId] {
            self->m_autoWalkWatchdogEvent = nullptr;
            if (requestId == self->m_autoWalkRequestId && self->isAutoWalking())
                self->planAutoWalk(AutoWalkReplan);
        },
        delay);
}

// Changes state: the first call opens the window and answers false. Opened at 10000, it answers
// false up to 14999 and true from 15000 on.
bool LocalPlayer::autoWalkRecoveryExpired()
{
    const int64_t now = g_clock.millis();
    if (m_autoWalkRecoveryDeadline == 0)
        m_autoWalkRecoveryDeadline = now + kRecoveryWindow;
    return now >= m_autoWalkRecoveryDeadline;
}

bool LocalPlayer::retryAutoWalk()
{
    if (!isAutoWalking())
        return false;
    // The pending wait timer will plan anyway.
    if (m_waitingForAutoWalkRoute)
        return true;
    if (!autoWalkRecoveryExpired())
        planAutoWalk(AutoWalkRetry);
    else
        failAutoWalk(AutoWalkPath::kNoWay);
    return true;
}

void LocalPlayer::failAutoWalk(uint8_t result)
{
    // Stopped before the script is told, so a new walk started by its handler isn't wiped out.
    stopAutoWalk();
    callLuaField("onAutoWalkFail", result);
}

void LocalPlayer::followAutoWalkRoute(const Position& newPos, const Position& oldPos)
{
    if (newPos == m_autoWalkDestination) {
        stopAutoWalk();
        return;
    }
    m_autoWalkMoved = true;
    // Ends the walk without onAutoWalkFail.
    if (newPos.z != m_autoWalkDestination.z) {
        stopAutoWalk();
        return;
    }
    if (m_waitingForAutoWalkRoute)
        return;
    if (isJump(oldPos, newPos)) {
        planAutoWalk(AutoWalkReplan);
        return;
    }
    countRouteProgress(newPos, oldPos);
}

void LocalPlayer::countRouteProgress(const Position& newPos, const Position& oldPos)
{
    if (m_autoWalkProgress < m_autoWalkRoute.size()) {
        // A step off the route leaves the progress where it is; the watchdog replans if no further
        // move comes.
        if (Position::getDirectionFromPositions(oldPos, newPos) != m_autoWalkRoute[m_autoWalkProgress]) {
            armAutoWalkWatchdog();
            return;
        }
        ++m_autoWalkProgress;
    }
    // The whole route was walked but the destination wasn't reached, so the next piece is planned.
    if (m_autoWalkRoute.empty() || m_autoWalkProgress != m_autoWalkRoute.size())
        armAutoWalkWatchdog();
    else
        planAutoWalk(AutoWalkReplan);
}
