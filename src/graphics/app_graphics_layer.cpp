/*
 * Passes the application's calls on to the global window, graphics device, draw pools, textures
 * and particles, and keeps no state of its own. Setup runs from the window to the device to the
 * pools, and terminate undoes it in reverse. A frame is drawn with draw, may then be copied with
 * readScreen, and is shown by swapBuffers, which presents the area the draw pools report.
 */
#include "graphics/app_graphics_layer.h"

#include <GL/glew.h>

#include <cstring>

#include "core/base/color.h"
#include "core/stdext/exception.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/mouse.h"
#include "graphics/particles/particle_manager.h"
#include "graphics/platform_window.h"
#include "graphics/texture_manager.h"

AppGraphicsLayer g_appGraphicsLayer;

void AppGraphicsLayer::initWindow(WindowCallbacks callbacks)
{
    g_window.init();
    // Hidden straight after its creation, so the window does not show until showWindow is called.
    g_window.hide();
    g_window.setTitleBarColor(Color::white);
    g_window.setResizeCallback(std::move(callbacks.onResize));
    g_window.setCloseCallback(std::move(callbacks.onClose));
}

void AppGraphicsLayer::initGraphics(uint8_t spriteSize)
{
    g_graphics.init();
    g_drawPool.init(spriteSize);
}

void AppGraphicsLayer::terminate()
{
    // The pools go before the graphics device and the device before the window, the reverse of
    // their setup. Particles are not ended here: terminateParticles is a separate call.
    g_mouse.terminate();
    g_drawPool.terminate();
    g_graphics.terminate();
    g_window.terminate();
}

void AppGraphicsLayer::showWindow()
{
    g_window.show();
}

void AppGraphicsLayer::hideWindow()
{
    g_window.hide();
}

bool AppGraphicsLayer::isWindowVisible() const
{
    return g_window.isVisible();
}

bool AppGraphicsLayer::isVerticalSync() const
{
    return g_window.isVerticalSync();
}

Size AppGraphicsLayer::getWindowSize() const
{
    return g_window.getSize();
}

float AppGraphicsLayer::getDisplayDensity() const
{
    return g_window.getDisplayDensity();
}

void AppGraphicsLayer::setDisplayDensity(float density)
{
    g_window.setDisplayDensity(density);
}

void AppGraphicsLayer::pollWindow()
{
    g_window.poll();
}

void AppGraphicsLayer::waitForWindowMessages(int timeoutMillis)
{
    g_window.waitForMessages(timeoutMillis);
}

void AppGraphicsLayer::pollTextures()
{
    g_textures.poll();
}

void AppGraphicsLayer::pollParticles()
{
    g_particles.poll();
}

void AppGraphicsLayer::terminateParticles()
{
    g_particles.terminate();
}

void AppGraphicsLayer::resize(const Size& size)
{
    g_graphics.resize(size);
}

Size AppGraphicsLayer::getViewportSize() const
{
    return g_graphics.getViewportSize();
}

void AppGraphicsLayer::setInterfaceFramebuffer(const Size& size)
{
    // Without a foreground pool the size is dropped, not kept for later.
    if (DrawPool* pool = g_drawPool.get(DrawPoolType::Foreground))
        pool->setFramebuffer(size);
}

void AppGraphicsLayer::draw(bool wholeWindow)
{
    // An age of 0 tells the draw pools that nothing in the back buffer can be reused, which is how
    // a redraw of the whole window is requested.
    g_drawPool.draw(wholeWindow ? 0 : g_window.getBackBufferAge());
}

bool AppGraphicsLayer::hasNewPicture()
{
    // Taken into a local first, so the window is asked on every call. Inside the || after the
    // pool's answer, it would be skipped whenever the pool had a new picture.
    const bool exposed = g_window.takeExposed();
    return exposed || g_drawPool.hasNewPicture();
}

void AppGraphicsLayer::swapBuffers()
{
    g_window.present(g_drawPool.getLastPresentArea());
}

bool AppGraphicsLayer::hasUndrawnFrame(DrawPoolType type) const
{
    const DrawPool* pool = g_drawPool.get(type);
    // A missing or disabled pool counts as having nothing left to draw.
    return pool && pool->isEnabled() && pool->isReady();
}

bool AppGraphicsLayer::canRepaint(DrawPoolType type) const
{
    const DrawPool* pool = g_drawPool.get(type);
    return pool && pool->canRepaint();
}

std::vector<uint8_t> AppGraphicsLayer::readScreen(const Size& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    // Four bytes per pixel, so 2x3 pixels take 24 bytes. The sides are widened before the
    // multiplication, which could overflow an int.
    std::vector<uint8_t> pixels(size_t(size.width()) * size_t(size.height()) * 4, 0);
    // Called between drawing a frame and swapping it: the frame is in the back
    // buffer (the front buffer is undefined once the window system composites).
    GLint readBuffer = GL_BACK;
    // The current read buffer is remembered and put back after the read, so other code that reads
    // pixels keeps its setting.
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_BACK);
    // Rows must be packed without padding to fit the buffer: at an alignment of 8, a row of 3
    // pixels would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glReadBuffer(GLenum(readBuffer));
    return pixels;
}

void AppGraphicsLayer::saveScreenshot(const std::vector<uint8_t>& pixels, const Size& size, const std::string& fileName)
{
    // This also rejects the empty result readScreen gives for an empty size, and ensures that the
    // image is built from as many bytes as its size calls for.
    if (size.width() <= 0 || size.height() <= 0 || pixels.size() != size_t(size.width()) * size_t(size.height()) * 4)
        throw stdext::exception(fmt::format("no picture of {}x{} pixels was read", size.width(), size.height()));
    Image image(size, 4, pixels.data());
    // OpenGL returns the bottom row first, while a PNG starts with the top row.
    image.flipVertically();
    std::vector<uint8_t>& data = image.getPixels();
    // Alpha is the fourth byte of each pixel, at 3, 7, 11 and so on. Values left by blending would
    // make the saved picture translucent.
    for (size_t i = 3; i < data.size(); i += 4)
        data[i] = 255;
    image.savePNG(fileName);
}
