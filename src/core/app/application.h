#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app/adaptative_frame_counter.h"
#include "core/app/app_layers.h"
#include "core/app/seams/draw_pool_type.h"
#include "core/app/thread_pool.h"
#include "core/stdext/thread.h"

// How the application asks the game layer to draw and answers its questions
// about texture loading. The game layer's root object implements it.
class ApplicationDrawEvents
{
public:
    virtual ~ApplicationDrawEvents() = default;

    virtual void preLoad() = 0;
    virtual void draw(DrawPoolType type) = 0;
    virtual bool canDraw(DrawPoolType type) const = 0;
    virtual bool isLoadingAsyncTexture() = 0;
    virtual bool isUsingProtobuf() = 0;
    virtual void onLoadingAsyncTextureChanged(bool loadingAsync) = 0;
    virtual void doMapScreenshot(std::string fileName) = 0;
};

// What the program hands the application at start; the application owns it.
class ApplicationContext
{
public:
    virtual ~ApplicationContext() = default;
};

class GraphicalApplicationContext : public ApplicationContext
{
public:
    GraphicalApplicationContext(uint8_t spriteSize, std::shared_ptr<ApplicationDrawEvents> drawEvents) :
        m_spriteSize(spriteSize), m_drawEvents(std::move(drawEvents))
    {
    }

    uint8_t getSpriteSize() const { return m_spriteSize; }
    const std::shared_ptr<ApplicationDrawEvents>& getDrawEvents() const { return m_drawEvents; }

private:
    uint8_t m_spriteSize;
    std::shared_ptr<ApplicationDrawEvents> m_drawEvents;
};

// The application's identity, state and build information, and its life
// cycle: init starts the subsystems in a fixed order, run drives the loops
// until exit, deinit and terminate stop everything again.
class Application
{
public:
    virtual ~Application();

    // The layers above the core, registered before init.
    void setLayers(const AppLayers& layers) { m_layers = layers; }
    const AppLayers& getLayers() const { return m_layers; }

    virtual void init(std::vector<std::string> args, std::unique_ptr<ApplicationContext> context);
    virtual void deinit();
    virtual void terminate();
    virtual void run() = 0;
    // Publishes the framework's functions and tables to the scripts, through
    // the script layer (the routine itself sits above every layer). Called
    // once by init, after the script state is made and before any script runs.
    void registerLuaFunctions();
    // Clock and logic dispatcher.
    virtual void poll();
    // Raises "onExit" and ends the loops at their next test.
    virtual void exit();
    // Raises "onClose"; a handler answering true keeps the program running.
    virtual void close();
    // Starts the program again with the same arguments, then exits.
    virtual void restart();

    // SIGINT and SIGTERM: the first one asks for a close, later ones are
    // ignored. The handler only marks the signal; pollSignals, on the main
    // thread, posts the close to the logic dispatcher.
    static void exitSignalHandler(int signal);
    void pollSignals();

    const std::string& getName() const { return m_applicationName; }
    void setName(std::string name) { m_applicationName = std::move(name); }
    const std::string& getCompactName() const { return m_compactName; }
    void setCompactName(std::string name) { m_compactName = std::move(name); }
    const std::string& getOrganizationName() const { return m_organizationName; }
    void setOrganizationName(std::string name) { m_organizationName = std::move(name); }
    const std::string& getStartupOptions() const { return m_startupOptions; }
    const std::vector<std::string>& getStartupArgs() const { return m_startupArgs; }
    // The whole argument list, program path first; the options are the
    // arguments after the first, each preceded by one blank.
    void setStartupArgs(std::vector<std::string> args);

    bool isRunning() const { return m_running.load(std::memory_order_relaxed); }
    bool isStopping() const { return m_stopping.load(std::memory_order_relaxed); }
    bool isTerminated() const { return m_terminated.load(std::memory_order_relaxed); }

    ApplicationContext* getContext() const { return m_appContext.get(); }
    void setContext(std::unique_ptr<ApplicationContext> context) { m_appContext = std::move(context); }

    static std::string getOs();
    static std::string getVersion();
    static std::string getBuildRevision();
    static std::string getBuildType();
    static std::string getBuildArch();
    static std::string getBuildDate();
    static std::string getBuildCompiler();
    static std::string getBuildCommit();
    static bool isEncrypted() { return false; }

protected:
    AppLayers m_layers;
    std::string m_applicationName = "Corvanth - Solmere";
    std::string m_compactName = "corvanth";
    std::string m_organizationName = "mvrk";
    std::string m_startupOptions;
    std::vector<std::string> m_startupArgs;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_stopping{false};
    std::unique_ptr<ApplicationContext> m_appContext;
};

class GraphicalApplication : public Application
{
public:
    void init(std::vector<std::string> args, std::unique_ptr<ApplicationContext> context) override;
    void deinit() override;
    void terminate() override;
    void run() override;
    void poll() override;
    void close() override;
    // One pass of the main thread's own polls.
    void mainPoll();

    // Runs the handler of one input event with onInputEvent set.
    void inputEvent(const std::function<void()>& handler);
    void resize(const Size& size);
    void setHUDScale(float scale);
    float getHUDScale() const;
    bool isScaled() const { return !(getHUDScale() == 1.0f); }
    // A PNG of the whole window; an empty name writes "screenshot.png".
    void doScreenshot(std::string fileName);
    void doMapScreenshot(std::string fileName);

    bool isOnInputEvent() const { return m_onInputEvent; }

    void optimize(bool optimize) { m_optimized = optimize; }
    bool isOptimized() const { return m_optimized; }
    // The frame rate at or below which an optimising application trims work.
    static constexpr int kSlowFrameRate = 57;
    // Optimisation is on and the frame rate has dropped to where the game
    // trims its work (shorter texts, effects spread out).
    bool isSlowedDown() const { return m_optimized && getFps() <= std::min<int>(getMaxFps(), kSlowFrameRate); }
    // Slowed down, or effect optimisation forced.
    bool isOptimizingEffects() const { return isSlowedDown() || m_effectOptimizationForced; }
    void forceEffectOptimization(bool force) { m_effectOptimizationForced = force; }
    bool isForcedEffectOptimization() const { return m_effectOptimizationForced; }
    void setDrawEffectOnTop(bool onTop) { m_drawEffectOnTop = onTop; }
    bool isDrawingEffectsOnTop() const { return m_drawEffectOnTop; }
    void setDrawTexts(bool drawTexts) { m_drawTexts = drawTexts; }
    bool isDrawingTexts() const { return m_drawTexts; }

    void setCreatureInformationScale(float scale) { m_creatureInformationScale = scale; }
    float getCreatureInformationScale() const { return m_creatureInformationScale; }
    // Texts are divided by their scales: one that is no positive number
    // stands for the normal size.
    void setAnimatedTextScale(float scale) { m_animatedTextScale = usableTextScale(scale); }
    float getAnimatedTextScale() const { return m_animatedTextScale; }
    void setStaticTextScale(float scale) { m_staticTextScale = usableTextScale(scale); }
    // Scripts set these: a scale that is not a positive number counts as 1,
    // and one far outside what a text can be drawn at is held to the band.
    static float usableTextScale(float scale)
    {
        if (!(scale > 0.0f) || !std::isfinite(scale))
            return 1.0f;
        return std::clamp(scale, kMinTextScale, kMaxTextScale);
    }
    static constexpr float kMinTextScale = 0.05f;
    static constexpr float kMaxTextScale = 20.0f;
    float getStaticTextScale() const { return m_staticTextScale; }

    uint16_t getMaxFps() const { return m_graphicsFrameCounter.getMaxFps(); }
    void setMaxFps(uint16_t maxFps) { m_graphicsFrameCounter.setMaxFps(maxFps); }
    uint16_t getTargetFps() const { return m_graphicsFrameCounter.getTargetFps(); }
    void setTargetFps(uint16_t targetFps);
    void resetTargetFps() { m_graphicsFrameCounter.setTargetFps(0); }
    uint16_t getFps() const { return m_graphicsFrameCounter.getFps(); }
    uint16_t getGraphicsFps() const { return m_graphicsFrameCounter.getFps(); }
    uint16_t getProcessingFps() const { return m_processingFrameCounter.getFps(); }
    AdaptativeFrameCounter& getGraphicsFrameCounter() { return m_graphicsFrameCounter; }
    AdaptativeFrameCounter& getProcessingFrameCounter() { return m_processingFrameCounter; }

    // Asynchronous texture loading is always on for the protobuf form of the
    // game data; the game layer is told of every change.
    void setLoadingAsyncTexture(bool loadingAsync);
    bool isLoadingAsyncTexture();

    const std::shared_ptr<ApplicationDrawEvents>& getDrawEvents() const { return m_drawEvents; }
    void setDrawEvents(std::shared_ptr<ApplicationDrawEvents> drawEvents) { m_drawEvents = std::move(drawEvents); }

protected:
    // The logic loop: one task on the thread pool for the whole run.
    void logicLoop();
    // The polls of every logic pass: garbage collection, clock and dispatcher.
    void pollLogic();
    // One pass of the logic loop after its polls: decides which pools to build.
    void buildFrames();
    // The interface pool's build: through the draw events when there are any,
    // else through the interface layer.
    void buildInterface();
    bool canDraw(DrawPoolType type) const;
    bool anyUndrawnFrame() const;
    void reportFrameRate();
    // One shown frame: the pools drawn, the screenshots asked for taken from
    // that picture, then the swap (after which the back buffer is undefined).
    void presentFrame(GraphicsLayer& graphics);
    // False when the frame would show again what the window shows while the
    // frame counter paces the loop: then it is neither drawn nor swapped.
    bool mustPresent(GraphicsLayer& graphics) const;
    void takeScreenshots(GraphicsLayer& graphics);
    // The start of run: a poll, the window shown, another poll, "onRun".
    void showWindowAndRaiseRun();
    // Whether the window shows, for one pass of the render loop; while it
    // does not, the pass rests until the window has a message or the idle
    // pass is over.
    bool windowShows(GraphicsLayer* graphics, bool& wasVisible);
    // The first pass that finds the window shown waits up to one frame slot
    // for the interface's first frame before it presents (main thread).
    void awaitFirstInterfaceFrame(GraphicsLayer& graphics);
    // The render loop tells the logic loop, which rests while the window is
    // hidden, that the window has been shown.
    void noteWindowShown();
    // The logic loop's rest while the window is hidden: it ends early when
    // the window is shown or the application stops.
    void awaitShownWindow();

    bool m_onInputEvent = false;
    bool m_optimized = true;
    bool m_effectOptimizationForced = true;
    bool m_drawEffectOnTop = false;
    bool m_drawTexts = true;
    bool m_loadingAsyncTexture = false;
    float m_creatureInformationScale = 1.0f;
    float m_animatedTextScale = 1.0f;
    float m_staticTextScale = 1.0f;
    AdaptativeFrameCounter m_processingFrameCounter;
    AdaptativeFrameCounter m_graphicsFrameCounter;
    std::shared_ptr<ApplicationDrawEvents> m_drawEvents;
    // File names of the screenshots waiting for the next drawn frame (main thread).
    std::vector<std::string> m_pendingScreenshots;
    std::mutex m_windowShownMutex;
    std::condition_variable m_windowShown;
};

// Worker count of the thread pool for a machine that reports the given number
// of hardware threads: one less, at least 2, at most 12.
unsigned threadCountFor(unsigned hardwareThreads);
// The same for this machine.
unsigned getThreadCount();

// The thread pool: slow work off the logic and main threads. Owned here so
// that shut-down can destroy it, joining the workers, before the process ends.
extern std::unique_ptr<ThreadPool> g_asyncDispatcher;

// The main thread's id, and the logic thread's while the logic loop runs
// (stdext::kNoThreadId otherwise: then any thread may enter Lua).
extern std::atomic<stdext::ThreadId> g_mainThreadId;
extern std::atomic<stdext::ThreadId> g_eventThreadId;
extern std::atomic<stdext::ThreadId> g_luaThreadId;

extern GraphicalApplication g_app;
