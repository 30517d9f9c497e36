#pragma once

#include <atomic>
#include <string>

#include "core/base/atomic_pair.h"
#include "core/base/size.h"

// The graphics device: OpenGL access through GLEW once the window's context is
// current, the device's identity and limits, and the viewport size. Brought up
// and taken down on the main thread, which owns the context. Other threads
// read the loaded flag (to know whether a GL name may still be deleted), the
// maximum texture size (textures are sized on any thread) and the viewport
// size.
class Graphics
{
public:
    // After the window's OpenGL context is current; a GLEW failure is fatal.
    void init();
    void terminate();
    // The size of the window's drawable area; no OpenGL call.
    void resize(const Size& size) { m_viewportSize.store(size); }

    std::string getVendor() const { return m_vendor; }
    std::string getRenderer() const { return m_renderer; }
    std::string getVersion() const { return m_version; }
    Size getViewportSize() const { return m_viewportSize.load(); }

    bool isLoaded() const { return m_loaded.load(std::memory_order_acquire); }
    // Largest texture edge in pixels; -1 before init.
    int getMaxTextureSize() const { return m_maxTextureSize.load(std::memory_order_relaxed); }
    // A limit below what the driver allows; init keeps it when it is smaller
    // than the driver's.
    void setMaxTextureSize(int size) { m_maxTextureSize.store(size, std::memory_order_relaxed); }

private:
    // Entry points of framebuffer objects, taken from their EXT variants when
    // the driver offers only those.
    static void useExtFramebufferObjects();
    void readLimits();

    std::atomic<bool> m_loaded{false};
    std::string m_vendor;
    std::string m_renderer;
    std::string m_version;
    std::atomic<int> m_maxTextureSize{-1};
    detail::AtomicSize m_viewportSize{Size()};
};

extern Graphics g_graphics;
