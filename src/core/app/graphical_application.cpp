// The graphical application's start-up and shut-down around the core's, the
// window's callbacks, resizes, the HUD scale and screenshots.

#include <cmath>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "core/stdext/number_cast.h"

namespace {

// Both sides divided by the scale, truncated toward zero. Scripts set the
// scale to any number: a side past the int range is held to it, and one that
// is no number (a NaN scale) is 0.
Size scaled(const Size& size, float scale)
{
    // With a scale of 1.5, a 1001x600 window gives 667x400: 667.33 loses its fraction.
    return Size(stdext::saturated_cast<int>(float(size.width()) / scale),
                stdext::saturated_cast<int>(float(size.height()) / scale));
}

} // namespace

// Layers are optional, so each is tested before use. Window callbacks and input routing are in
// place before the interface and documents start, and the first resize comes once the graphics are
// up.
void GraphicalApplication::init(std::vector<std::string> args, std::unique_ptr<ApplicationContext> context)
{
    // The sound device opens while the window and the graphics come up.
    if (m_layers.sound)
        m_layers.sound->prepare();
    Application::init(std::move(args), std::move(context));
    // The context was moved into the core's init, so it is fetched back from there. One that is
    // not graphical leaves m_drawEvents as it was.
    if (const auto* graphical = dynamic_cast<GraphicalApplicationContext*>(getContext()))
        m_drawEvents = graphical->getDrawEvents();

    const uint8_t spriteSize = [this] {
        const auto* graphical = dynamic_cast<GraphicalApplicationContext*>(getContext());
        return graphical ? graphical->getSpriteSize() : uint8_t(32);
    }();

    if (GraphicsLayer* graphics = m_layers.graphics) {
        graphics->initWindow({
            .onResize =
                [this](const Size& size) {
                    // Before the loop runs, a resize is handled on the spot. Afterwards it is
                    // queued, so it runs as an event of the logic loop and not inside the window's
                    // callback. Input below follows the same rule.
                    if (!isRunning())
                        resize(size);
                    else
                        g_dispatcher.addEvent([this, size] { resize(size); });
                },
            .onClose = [this] { g_dispatcher.addEvent([this] { close(); }); },
        });
    }
    if (InterfaceLayer* ui = m_layers.ui) {
        ui->routeInput([this](std::function<void()> handler) {
            if (!isRunning())
                inputEvent(handler);
            else
                g_dispatcher.addEvent([this, handler = std::move(handler)] { inputEvent(handler); });
        });
        ui->init();
    }
    if (m_layers.documents)
        m_layers.documents->init();
    if (GraphicsLayer* graphics = m_layers.graphics) {
        graphics->initGraphics(spriteSize);
        // Gives the interface its first size and queues its framebuffer, without waiting for the
        // window to report a change.
        resize(graphics->getWindowSize());
    }
    if (m_layers.sound)
        m_layers.sound->init();
    m_processingFrameCounter.init();
    m_graphicsFrameCounter.init();
}

void GraphicalApplication::deinit()
{
    if (m_layers.graphics)
        m_layers.graphics->hideWindow();
    Application::deinit();
}

// Particles, documents and the interface end before the core does, sound and graphics after it.
// The flag is set last, when every layer present has finished.
void GraphicalApplication::terminate()
{
    if (m_layers.graphics)
        m_layers.graphics->terminateParticles();
    if (m_layers.documents)
        m_layers.documents->terminate();
    if (m_layers.ui)
        m_layers.ui->terminate();
    Application::terminate();
    if (m_layers.sound)
        m_layers.sound->terminate();
    if (m_layers.graphics)
        m_layers.graphics->terminate();
    m_terminated = true;
}

void GraphicalApplication::close()
{
    // Code reached from the core's close sees the same flag as code reached from an input handler.
    m_onInputEvent = true;
    Application::close();
    m_onInputEvent = false;
}

void GraphicalApplication::inputEvent(const std::function<void()>& handler)
{
    m_onInputEvent = true;
    handler();
    m_onInputEvent = false;
}

// The graphics get the window's real size, the interface the size divided by the HUD scale: at
// scale 2, a 1920x1080 window has a 960x540 interface.
void GraphicalApplication::resize(const Size& size)
{
    GraphicsLayer* graphics = m_layers.graphics;
    if (!graphics)
        return;
    const Size interfaceSize = scaled(size, getHUDScale());
    graphics->resize(size);
    if (m_layers.ui) {
        m_onInputEvent = true;
        m_layers.ui->resize(interfaceSize);
        m_onInputEvent = false;
    }
    // The framebuffer is changed by the main dispatcher, later than this call, so the lambda holds
    // its own copies of the pointer and the size.
    g_mainDispatcher.addEvent([graphics, interfaceSize] { graphics->setInterfaceFramebuffer(interfaceSize); });
}

float GraphicalApplication::getHUDScale() const
{
    return m_layers.graphics ? m_layers.graphics->getDisplayDensity() : 1.0f;
}

void GraphicalApplication::setHUDScale(float scale)
{
    GraphicsLayer* graphics = m_layers.graphics;
    if (!graphics)
        return;
    const float current = graphics->getDisplayDensity();
    // An equal scale is not set again. NaN equals nothing, itself included, so a NaN on either
    // side is set.
    if (scale != current || std::isnan(scale) || std::isnan(current))
        graphics->setDisplayDensity(scale);
    // Runs even when the scale did not change, so the interface is laid out again on each call.
    resize(graphics->getViewportSize());
}

void GraphicalApplication::doScreenshot(std::string fileName)
{
    if (!m_layers.graphics)
        return;
    if (fileName.empty())
        fileName = "screenshot.png";
    // The picture is read from the next frame the main thread draws, before
    // it is swapped to the screen.
    g_mainDispatcher.addEvent(
        [this, fileName = std::move(fileName)]() mutable { m_pendingScreenshots.push_back(std::move(fileName)); });
}

// Must run on the thread that serves g_mainDispatcher: doScreenshot's events fill the pending list
// there, and no lock guards it.
void GraphicalApplication::takeScreenshots(GraphicsLayer& graphics)
{
    if (m_pendingScreenshots.empty())
        return;
    const Size size = graphics.getViewportSize();
    // One read of the screen serves all pending names. The tasks share the pixels, and the last
    // one to finish frees them.
    auto pixels = std::make_shared<const std::vector<uint8_t>>(graphics.readScreen(size));
    for (std::string& fileName : m_pendingScreenshots) {
        // Saving happens on the pool so that drawing need not wait for it. The task keeps a plain
        // pointer to the graphics layer, which has to outlive it.
        g_asyncDispatcher->detach([graphics = &graphics, pixels, size, fileName = std::move(fileName)] {
            try {
                graphics->saveScreenshot(*pixels, size, fileName);
            } catch (const stdext::exception& error) {
                g_logger.error("Can't do screenshot: {}", error.what());
            }
        });
    }
    m_pendingScreenshots.clear();
}

void GraphicalApplication::doMapScreenshot(std::string fileName)
{
    if (m_drawEvents)
        m_drawEvents->doMapScreenshot(std::move(fileName));
}
