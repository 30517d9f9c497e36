#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/app/scheduled_event.h"
#include "ui/ui_widget.h"

// A countdown shown as a sweep that runs clockwise around the padding rect
// from the middle of its top edge, with the remaining time as the text. A run
// updates every 100 ms from the clock and reports each update to Lua; the
// percentage can also be set by hand.
class UIProgressRect : public UIWidget
{
public:
    // One filled triangle of the sweep: the centre and two outline points.
    using Triangle = std::array<Point, 3>;

    ~UIProgressRect() override;

    void setPercent(float percent);
    float getPercent() const { return m_percent; }
    void setDuration(uint32_t durationMs) { m_duration = durationMs; }
    uint32_t getDuration() const { return m_duration; }
    void start();
    void stop();
    uint32_t getTimeElapsed() const;
    void showTime(bool show);
    void showProgress(bool show);
    void setPercentReverse(bool reverse);
    bool isPercentReverse() const { return m_percentReverse; }
    bool isRunning() const { return m_running; }

    // The sweep's triangles for a padding rect and a percentage.
    static std::vector<Triangle> sweepTriangles(const Rect& paddingRect, float percent, bool reverse);

    void drawSelf(DrawPoolType drawPane) override;
    // Its own style keys, read after the base widget's; a bad value fails
    // only its key.
    void parseCustomStyle(const CVMLNodePtr& styleNode) override;

private:
    void updateProgress();
    void updateProgressText(int64_t remainingMs);
    void endRun();
    void cancelPendingUpdate();

    float m_percent = 0.0f;
    ScheduledEventPtr m_pendingUpdate;
    uint32_t m_duration = 0;
    uint32_t m_elapsed = 0;
    int64_t m_startTicks = 0;
    bool m_showTime = true;
    bool m_showProgress = true;
    bool m_running = false;
    bool m_percentReverse = false;
};

using UIProgressRectPtr = std::shared_ptr<UIProgressRect>;
