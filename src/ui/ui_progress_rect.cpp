/*
 * Shows timed progress as a clockwise sweep around a rectangle, with an optional countdown text.
 * start() opens a run and calls updateProgress(), which derives the percentage from the clock,
 * raises the Lua events and schedules itself again until the duration is reached. Each update
 * measures from m_startTicks, so late updates do not add up to drift. Drawing only reads the
 * stored percentage, which sweepTriangles turns into triangles around the centre.
 */
#include "ui/ui_progress_rect.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/cvml/cvml_node.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_widget_events.h"

namespace {

constexpr int kUpdateIntervalMs = 100;
constexpr float kFullPercent = 100.0f;

// The outline runs through five segments, clockwise from the top middle; the
// right and bottom edges lie one pixel outside the inclusive corners.
struct Segment
{
    // Bounds of the segment in percent of the whole sweep.
    float lower, upper;
    Point start, end;
    // The point at distance d from the start along the segment.
    Point (*along)(const Segment&, int d);
    int length;
};

// Each full edge stands for 25 percent whatever its length, with the top edge split at the middle
// into two parts of 12.5. Corners at x 0 and 99 give a width of 99, shared as 49 for the left half
// and 50 for the right.
std::array<Segment, 5> outline(const Rect& r)
{
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    const int cx = (x1 + x2) / 2;
    const int width = x2 - x1, height = y2 - y1;
    const int halfLeft = width / 2;
    const int halfRight = x2 - (x1 + halfLeft);
    return {{
        {0.0f,
         12.5f,
         {cx, y1},
         {x2 + 1, y1},
         [](const Segment& s, int d) { return Point(s.start.x + d, s.start.y); },
         halfRight},
        {12.5f,
         37.5f,
         {x2 + 1, y1},
         {x2 + 1, y2 + 1},
         [](const Segment& s, int d) { return Point(s.start.x, s.start.y + d); },
         height},
        {37.5f,
         62.5f,
         {x2 + 1, y2 + 1},
         {x1, y2 + 1},
         [](const Segment& s, int d) { return Point(s.start.x - d, s.start.y); },
         width},
        {62.5f,
         87.5f,
         {x1, y2 + 1},
         {x1, y1},
         [](const Segment& s, int d) { return Point(s.start.x, s.start.y - d); },
         height},
        {87.5f,
         100.0f,
         {x1, y1},
         {cx, y1},
         [](const Segment& s, int d) { return Point(s.start.x + d, s.start.y); },
         halfLeft},
    }};
}

// The remaining part steps in whole percents within a segment.
int stepDistance(const Segment& s, float percent)
{
    // On the right edge with a length of 99, 30 percent is 17.5 past the lower bound, cut to 17,
    // and 17 * 99 / 25 gives 67 pixels. The maximum with zero puts segments the sweep has not
    // reached at their start, so they are drawn whole.
    const double whole = std::max(0.0, std::trunc(double(percent - s.lower)));
    return int(double(int64_t(whole) * s.length) / double(s.upper - s.lower));
}

// The elapsed part moves smoothly; the first segment computes in single precision.
int smoothDistance(const Segment& s, float percent, bool first)
{
    // With a length of 50, 5 percent gives 50 * 5 / 12.5 = 20 pixels; fractions of a pixel are cut
    // off.
    if (first)
        return int(float(s.length) * (percent - s.lower) / (s.upper - s.lower));
    return int(double(s.length) * double(percent - s.lower) / double(s.upper - s.lower));
}

} // namespace

UIProgressRect::~UIProgressRect()
{
    cancelPendingUpdate();
}

void UIProgressRect::setPercent(float percent)
{
    // NaN counts as no progress.
    percent = percent >= 0.0f ? std::min(percent, kFullPercent) : 0.0f;
    if (percent == m_percent)
        return;
    m_percent = percent;
    repaint();
}

// Can be called with nothing pending, and clears the handle so that an update is not cancelled
// twice.
void UIProgressRect::cancelPendingUpdate()
{
    if (m_pendingUpdate)
        m_pendingUpdate->cancel();
    m_pendingUpdate = nullptr;
}

// Keeps the time of the last update and does not read the clock. It raises no event:
// onProgressFinish is left to the callers, and stop() does not send it.
void UIProgressRect::endRun()
{
    m_running = false;
    m_elapsed = std::min(m_elapsed, m_duration);
}

// A run in progress is ended without onProgressFinish and a new one begins from zero.
void UIProgressRect::start()
{
    if (isDestroyed())
        return;
    cancelPendingUpdate();
    if (m_running)
        endRun();
    // Nothing to wait for: both events are raised at once and no run is opened, so m_running stays
    // false.
    if (m_duration == 0) {
        setPercent(kFullPercent);
        if (m_showTime)
            setText("");
        raiseLuaEvent("onProgressUpdate", kFullPercent, 0, uint32_t(0));
        raiseLuaEvent("onProgressFinish");
        return;
    }
    // Must be set before updateProgress(), which returns at once when no run is open.
    m_running = true;
    m_startTicks = g_clock.millis();
    m_elapsed = 0;
    setPercent(0.0f);
    if (m_showTime)
        setText("");
    updateProgress();
}

void UIProgressRect::stop()
{
    cancelPendingUpdate();
    if (m_running)
        endRun();
}

uint32_t UIProgressRect::getTimeElapsed() const
{
    if (!m_running)
        return std::min(m_elapsed, m_duration);
    // Reads the clock, so it can be ahead of m_elapsed, which changes only with updates. Started
    // at 1000 with a duration of 5000, it gives 2500 at clock 3500.
    return uint32_t(std::clamp<int64_t>(g_clock.millis() - m_startTicks, 0, m_duration));
}

void UIProgressRect::updateProgress()
{
    // stop() called from an onProgressUpdate handler comes before the next update is scheduled;
    // that update then ends here.
    if (!m_running)
        return;
    // A destroyed widget ends its run quietly: no more events reach scripts.
    if (isDestroyed()) {
        stop();
        return;
    }
    // The clamp makes the last update land exactly on m_duration, so it reports 100 percent and
    // the comparison below ends the run.
    m_elapsed = uint32_t(std::clamp<int64_t>(g_clock.millis() - m_startTicks, 0, m_duration));
    float percent = m_duration == 0 ? kFullPercent : float(m_elapsed) * kFullPercent / float(m_duration);
    setPercent(std::min(percent, kFullPercent));

    // Subtracts in 64 bits, since unsigned values would wrap around below zero.
    const int remaining = int(std::max<int64_t>(int64_t(m_duration) - m_elapsed, 0));
    if (m_showTime)
        updateProgressText(remaining);
    raiseLuaEvent("onProgressUpdate", m_percent, remaining, m_elapsed);

    if (m_elapsed < m_duration) {
        // The widget holds its pending update, so the update holds the
        // widget weakly: a widget released while it runs is freed.
        const std::weak_ptr<UIProgressRect> weakSelf = static_self_cast<UIProgressRect>();
        m_pendingUpdate = g_dispatcher.scheduleEvent(
            [weakSelf] {
                // Holds the widget for the length of the update, even if a handler releases the
                // last other reference.
                const auto self = weakSelf.lock();
                if (!self)
                    return;
                // This update is already running, so its handle is dropped before
                // cancelPendingUpdate() could cancel it.
                self->m_pendingUpdate = nullptr;
                self->updateProgress();
            },
            kUpdateIntervalMs);
        return;
    }
    cancelPendingUpdate();
    // The run is closed before the event, so a handler that calls start() opens a new run that
    // nothing here ends afterwards.
    endRun();
    raiseLuaEvent("onProgressFinish");
}

// Gets more precise as the end nears: 12400 ms shows "12s", 1500 ms "1.5s" and 250 ms "0.25s". The
// form is chosen before rounding, so 9960 ms shows "10.0s".
void UIProgressRect::updateProgressText(int64_t remainingMs)
{
    if (!m_showTime)
        return;
    const float seconds = float(remainingMs) / 1000.0f;
    if (remainingMs <= 0)
        setText("");
    else if (remainingMs >= 10'000)
        setText(fmt::format("{:.0f}s", seconds));
    else if (remainingMs >= 1'000)
        setText(fmt::format("{:.1f}s", seconds));
    else
        setText(fmt::format("{:.2f}s", seconds));
}

void UIProgressRect::showTime(bool show)
{
    if (show == m_showTime)
        return;
    m_showTime = show;
    if (!show)
        setText("");
    else if (m_running)
        updateProgressText(std::max<int64_t>(int64_t(m_duration) - m_elapsed, 0));
}

void UIProgressRect::showProgress(bool show)
{
    if (show == m_showProgress)
        return;
    m_showProgress = show;
    repaint();
}

void UIProgressRect::setPercentReverse(bool reverse)
{
    if (reverse == m_percentReverse)
        return;
    m_percentReverse = reverse;
    repaint();
}

// Gives the part still to come, from percent to 100, or with reverse the part already done, from 0
// to percent. At 50 percent, both cases yield three triangles: the bottom edge is cut and two
// segments are whole. Both list the centre, then the point further clockwise, then the earlier
// one, which keeps the winding the same.
std::vector<UIProgressRect::Triangle> UIProgressRect::sweepTriangles(const Rect& paddingRect, float percent,
                                                                     bool reverse)
{
    const Point centre((paddingRect.left() + paddingRect.right()) / 2, (paddingRect.top() + paddingRect.bottom()) / 2);
    const auto segments = outline(paddingRect);
    std::vector<Triangle> triangles;
    if (!reverse) {
        for (const Segment& s : segments) {
            if (s.upper > percent)
                triangles.push_back({centre, s.end, s.along(s, stepDistance(s, percent))});
        }
        return triangles;
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // Segments are in rising order, so the first one not yet reached ends the sweep; at 0
        // percent that is the very first and nothing is drawn.
        if (s.lower >= percent)
            break;
        if (percent >= s.upper) {
            triangles.push_back({centre, s.end, s.start});
            continue;
        }
        triangles.push_back({centre, s.along(s, smoothDistance(s, percent, i == 0)), s.start});
        break;
    }
    return triangles;
}

void UIProgressRect::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    // Drawn first so that image, border, icon and text lie on top. The background colour fills the
    // sweep instead of the whole rect, and UIWidget::drawSelf is not called.
    if (m_showProgress) {
        for (const Triangle& t : sweepTriangles(getPaddingRect(), m_percent, m_percentReverse))
            g_drawPool.addFilledTriangle(t[0], t[1], t[2], getBackgroundColor());
    }
    const Rect& rect = getRect();
    drawImage(rect);
    drawBorder(rect);
    drawIcon(rect);
    drawText(rect);
}

void UIProgressRect::parseCustomStyle(const CVMLNodePtr& styleNode)
{
    // Keys take effect in the order they stand in the style, through the setters, so their range
    // checks and repaints apply here too.
    for (const auto& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "percent")
            setPercent(node->value<float>());
        else if (tag == "duration")
            setDuration(uint32_t(std::max(0, node->value<int>()))); // a negative length would wrap to weeks
        else if (tag == "show-progress")
            showProgress(node->value<bool>());
        else if (tag == "show-time")
            showTime(node->value<bool>());
        else if (tag == "percent-reverse")
            setPercentReverse(node->value<bool>());
    }
}
