// The two loops: the render loop on the main thread, which owns the window
// and the OpenGL context, and the logic loop, one long task on the thread
// pool that runs the logic dispatcher and builds the frames into the draw
// pools.

#include <future>
#include <utility>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/garbage_collection.h"
#include "core/app/logger.h"
#include "core/app/stats.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"

namespace {

// How long a loop rests at most while the window is hidden.
constexpr int kIdlePassMillis = 10;
// How often a pass that waits for the first interface frame looks for it.
constexpr int64_t kFirstFramePollMicros = 250;
constexpr int64_t kMicrosPerSecond = 1'000'000;

void sleepIdlePass()
{
    stdext::millisleep(kIdlePassMillis);
}

struct DrawTask
{
    const char* name;
    std::future<void> done;
};

// A failed draw task loses one frame of its pool; it is logged once a second
// at most, so that a failure repeated every frame does not flood the log.
void awaitDrawTask(DrawTask& task)
{
    static std::atomic<int64_t> lastReport{INT64_MIN / 2};
    try {
        task.done.get();
    } catch (const std::exception& error) {
        const int64_t now = g_clock.millis();
        int64_t last = lastReport.load();
        if (now - last >= 1000 && lastReport.compare_exchange_strong(last, now))
            g_logger.error("Draw task '{}' failed: {}", task.name, error.what());
    }
}

} // namespace

void GraphicalApplication::mainPoll()
{
    AutoStat pass(StatType::kPolling, "MainPoll");
    pollSignals();
    {
        AutoStat step(StatType::kPolling, "ClockUpdate");
        g_clock.update();
    }
    {
        AutoStat step(StatType::kPolling, "DispatcherPoll");
        g_mainDispatcher.poll();
    }
    if (GraphicsLayer* graphics = m_layers.graphics) {
        {
            AutoStat step(StatType::kPolling, "WindowPoll");
            graphics->pollWindow();
        }
        AutoStat step(StatType::kPolling, "TexturePoll");
        graphics->pollTextures();
    }
}

void GraphicalApplication::pollLogic()
{
    GarbageCollection::poll();
    Application::poll();
    if (m_layers.sound)
        m_layers.sound->poll();
    if (m_layers.graphics)
        m_layers.graphics->pollParticles();
}

void GraphicalApplication::poll()
{
    pollLogic();
    if (!m_layers.graphics || !m_layers.graphics->isWindowVisible())
        g_textDispatcher.poll();
}

void GraphicalApplication::showWindowAndRaiseRun()
{
    mainPoll();
    poll();
    if (m_layers.graphics)
        m_layers.graphics->showWindow();
    mainPoll();
    poll();
    if (m_layers.script)
        m_layers.script->raiseAppEvent("onRun");
}

void GraphicalApplication::run()
{
    GraphicsLayer* graphics = m_layers.graphics;
    showWindowAndRaiseRun();
    std::future<void> logic = g_asyncDispatcher->submit([this] { logicLoop(); });
    m_running = true;
    bool firstFrameShown = false;
    bool firstFrameAwaited = false;
    bool wasVisible = false;
    while (!isStopping()) {
        mainPoll();
        if (!windowShows(graphics, wasVisible))
            continue;
        // Once: an interface that builds no frame then costs one slot only.
        if (!std::exchange(firstFrameAwaited, true))
            awaitFirstInterfaceFrame(*graphics);
        // An interface frame waiting now is the one this pass shows. (Asking
        // after the swap instead misses it whenever the logic thread has the
        // next frame ready by then, which a busy machine can keep up for long.)
        const bool showsInterfaceFrame = graphics->hasUndrawnFrame(DrawPoolType::Foreground);
        presentFrame(*graphics);
        if (!firstFrameShown && showsInterfaceFrame) {
            // How long a start takes until the user sees something.
            firstFrameShown = true;
            g_logger.info("First frame shown {} ms after start", stdext::millis());
            g_logger.flush();
        }
        if (m_graphicsFrameCounter.update())
            reportFrameRate();
    }
    logic.wait();
    m_running = false;
    m_stopping = false;
    g_eventThreadId = stdext::kNoThreadId;
    g_luaThreadId = stdext::kNoThreadId;
}

bool GraphicalApplication::windowShows(GraphicsLayer* graphics, bool& wasVisible)
{
    const bool visible = graphics && graphics->isWindowVisible();
    if (visible && !wasVisible)
        noteWindowShown();
    wasVisible = visible;
    if (visible)
        return true;
    // The window's next message (its map, say) ends the rest early.
    if (graphics)
        graphics->waitForWindowMessages(kIdlePassMillis);
    else
        sleepIdlePass();
    return false;
}

void GraphicalApplication::awaitFirstInterfaceFrame(GraphicsLayer& graphics)
{
    // Presenting at once would show an empty picture and then rest for the
    // slot the frame counter keeps after it, while the interface's frame is
    // only moments away. The rest is counted in sleeps, so that it stays
    // bounded whichever clock the process reads.
    const uint16_t limit = m_graphicsFrameCounter.getLimit();
    const int64_t slotMicros = limit != 0 ? kMicrosPerSecond / limit : 0;
    for (int64_t waited = 0; waited < slotMicros && !isStopping(); waited += kFirstFramePollMicros) {
        if (graphics.hasUndrawnFrame(DrawPoolType::Foreground))
            return;
        stdext::microsleep(uint64_t(kFirstFramePollMicros));
    }
}

void GraphicalApplication::noteWindowShown()
{
    std::lock_guard lock(m_windowShownMutex);
    m_windowShown.notify_all();
}

void GraphicalApplication::awaitShownWindow()
{
    std::unique_lock lock(m_windowShownMutex);
    m_windowShown.wait_for(lock, std::chrono::milliseconds(kIdlePassMillis),
                           [this] { return isStopping() || m_layers.graphics->isWindowVisible(); });
}

bool GraphicalApplication::mustPresent(GraphicsLayer& graphics) const
{
    // An idle screen costs no rendering that way. Without a limit the swap
    // may be all that paces the loop (vertical sync), so every frame goes.
    return m_graphicsFrameCounter.getLimit() == 0 || !m_pendingScreenshots.empty() || graphics.hasNewPicture();
}

void GraphicalApplication::presentFrame(GraphicsLayer& graphics)
{
    if (!mustPresent(graphics))
        return;
    {
        AutoStat step(StatType::kDrawing, "DrawPool");
        // A screenshot reads the window: it is drawn in full.
        graphics.draw(!m_pendingScreenshots.empty());
    }
    takeScreenshots(graphics);
    AutoStat step(StatType::kDrawing, "SwapBuffers");
    graphics.swapBuffers();
}

void GraphicalApplication::reportFrameRate()
{
    const bool paced = m_layers.graphics->isVerticalSync() || m_graphicsFrameCounter.getMaxFps() != 0;
    const uint16_t processingTarget = paced ? 500 : 0;
    if (m_processingFrameCounter.getTargetFps() != processingTarget)
        m_processingFrameCounter.setTargetFps(processingTarget);
    g_dispatcher.addEvent([this, fps = m_graphicsFrameCounter.getFps()] {
        if (m_layers.script)
            m_layers.script->raiseFps(fps);
    });
}

void GraphicalApplication::logicLoop()
{
    g_eventThreadId = stdext::getThreadId();
    g_luaThreadId = stdext::getThreadId();
    try {
        while (!isStopping()) {
            pollLogic();
            if (m_layers.graphics && !m_layers.graphics->isWindowVisible()) {
                g_textDispatcher.poll();
                if (!m_layers.graphics->isWindowVisible()) {
                    awaitShownWindow();
                    continue;
                }
            }
            buildFrames();
            m_processingFrameCounter.update();
        }
    } catch (const std::exception& error) {
        // Nothing can run the game any more: the program stops here.
        g_logger.fatal(fmt::format("The logic loop stopped: {}", error.what()));
    }
}

bool GraphicalApplication::canDraw(DrawPoolType type) const
{
    if (m_drawEvents)
        return m_drawEvents->canDraw(type);
    // Without a game layer only the user interface is drawn, whenever its
    // pool may repaint.
    return type == DrawPoolType::Foreground && m_layers.graphics && m_layers.graphics->canRepaint(type);
}

bool GraphicalApplication::anyUndrawnFrame() const
{
    for (DrawPoolType type : {DrawPoolType::Map, DrawPoolType::Light, DrawPoolType::ForegroundMap,
                              DrawPoolType::CreatureInformation, DrawPoolType::Foreground})
        if (m_layers.graphics->hasUndrawnFrame(type))
            return true;
    return false;
}

void GraphicalApplication::buildInterface()
{
    AutoStat step(StatType::kDrawing, "DrawForegroundUI");
    // The game layer builds the interface pool itself, so that it can let go
    // of what the interface no longer shows; without one the interface layer
    // does.
    if (m_drawEvents)
        m_drawEvents->draw(DrawPoolType::Foreground);
    else if (m_layers.ui)
        m_layers.ui->render();
}

void GraphicalApplication::buildFrames()
{
    // The game is online exactly while it has a map to draw.
    const bool online = m_drawEvents && m_drawEvents->canDraw(DrawPoolType::Map);
    if (online) {
        AutoStat step(StatType::kDrawing, "DrawPreload");
        m_drawEvents->preLoad();
    }

    bool interfaceTask = false;
    if (!m_layers.graphics->hasUndrawnFrame(DrawPoolType::Foreground) && canDraw(DrawPoolType::Foreground)) {
        if (!online) {
            buildInterface();
            return;
        }
        // Online there are draw events, which build the interface.
        interfaceTask = true;
    }
    if (!online || anyUndrawnFrame())
        return;

    std::vector<DrawTask> tasks;
    if (interfaceTask)
        tasks.push_back({"DrawForegroundUI", g_asyncDispatcher->submit([this] { buildInterface(); })});
    for (const auto& [poolType, poolName] :
         {std::pair{DrawPoolType::Light, "DrawLight"}, std::pair{DrawPoolType::ForegroundMap, "DrawForegroundMap"}}) {
        // Copies: a lambda may not capture structured bindings under every compiler.
        const DrawPoolType type = poolType;
        const char* name = poolName;
        if (!canDraw(type))
            continue;
        tasks.push_back({name, g_asyncDispatcher->submit([this, type, name] {
                             AutoStat step(StatType::kDrawing, name);
                             m_drawEvents->draw(type);
                         })});
    }
    {
        AutoStat step(StatType::kDrawing, "DrawMap");
        m_drawEvents->draw(DrawPoolType::Map);
    }
    for (DrawTask& task : tasks)
        awaitDrawTask(task);
}
