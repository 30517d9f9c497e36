#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/app/seams/draw_pool_type.h"
#include "core/base/size.h"
#include "core/stdext/time.h"

// What the application's life cycle and loops ask of the layers above the
// core. The program's entry registers one object per layer with g_app before
// it initialises the application; a layer that is not registered has no step
// (its subsystems do not run). None of these is ever deleted through the
// interface.

// The scripting engine.
class ScriptLayer
{
public:
    // Makes the script state and binds the framework's functions.
    virtual void init() = 0;
    virtual void registerFunctions() = 0;
    virtual void terminate() = 0;
    // Raises the field of the scripts' g_app object; true when a handler
    // answered true (the scripts veto a close that way).
    virtual bool raiseAppEvent(const std::string& event) = 0;
    virtual void raiseFps(uint16_t fps) = 0;
    // Unloads every module (their unload scripts run) and forgets them.
    virtual void unloadModules() = 0;
    // Two full collections in a row.
    virtual void collectGarbage() = 0;
    // False, with the cause logged, when the script cannot be loaded or fails.
    virtual bool runScript(const std::string& fileName) = 0;

protected:
    ~ScriptLayer() = default;
};

// The window, the graphics device, the draw pools and the textures.
class GraphicsLayer
{
public:
    struct WindowCallbacks
    {
        std::function<void(const Size&)> onResize;
        std::function<void()> onClose;
    };

    // Creates the window hidden and installs the callbacks (main thread).
    virtual void initWindow(WindowCallbacks callbacks) = 0;
    // The graphics device and the draw pools.
    virtual void initGraphics(uint8_t spriteSize) = 0;
    // Draw pools, graphics device, window, in this order.
    virtual void terminate() = 0;

    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual bool isWindowVisible() const = 0;
    virtual bool isVerticalSync() const = 0;
    virtual Size getWindowSize() const = 0;
    virtual float getDisplayDensity() const = 0;
    virtual void setDisplayDensity(float density) = 0;
    // Window messages and held keys; the callbacks run inside.
    virtual void pollWindow() = 0;
    // Waits until the window has a message for pollWindow or the time is
    // up; a window that cannot tell just waits (main thread).
    virtual void waitForWindowMessages(int timeoutMillis) { stdext::millisleep(uint64_t(timeoutMillis)); }
    // Animated and video textures.
    virtual void pollTextures() = 0;
    // Advances the live particle effects (logic thread, and the start-up rounds).
    virtual void pollParticles() {}
    // Drops the live particle effects and the particle registries.
    virtual void terminateParticles() {}

    // The viewport and projection take the window size.
    virtual void resize(const Size& size) = 0;
    virtual Size getViewportSize() const = 0;
    // Gives the user-interface pool a frame buffer of that size (main thread).
    virtual void setInterfaceFramebuffer(const Size& size) = 0;
    // Draws the pools' released frames and shows them; in full, or only
    // where the window's buffer lacks the new picture when it can be told.
    virtual void draw(bool wholeWindow) = 0;
    // Whether a draw now would show something the window does not show yet:
    // a pool's new frame or a picture that moves by itself, a new viewport,
    // or a window that lost part of its picture (this call takes that note).
    // Main thread.
    virtual bool hasNewPicture() = 0;
    virtual void swapBuffers() = 0;
    // The pool is enabled and its released frame has not been drawn yet.
    virtual bool hasUndrawnFrame(DrawPoolType type) const = 0;
    // The pool may be rebuilt now by its own repaint interval.
    virtual bool canRepaint(DrawPoolType type) const = 0;

    // The pixels of the frame just drawn, before its swap: RGBA, bottom row
    // first (main thread).
    virtual std::vector<uint8_t> readScreen(const Size& size) = 0;
    // Writes the pixels as a PNG file into the write directory, top row first
    // and opaque; throws stdext::exception when it cannot (any thread).
    virtual void saveScreenshot(const std::vector<uint8_t>& pixels, const Size& size, const std::string& fileName) = 0;

protected:
    ~GraphicsLayer() = default;
};

// The user interface.
class InterfaceLayer
{
public:
    virtual void init() = 0;
    virtual void terminate() = 0;
    virtual void resize(const Size& size) = 0;
    // Builds the user-interface pool on the calling thread.
    virtual void render() = 0;
    // Installs the window's input callback. Each event comes to route as a
    // handler that passes it to the interface; route runs it now or later.
    virtual void routeInput(std::function<void(std::function<void()>)> route) = 0;

protected:
    ~InterfaceLayer() = default;
};

// The network: connections and their handlers run inside its poll.
class NetworkLayer
{
public:
    // Starts the network's own threads, once the script API is bound.
    virtual void init() {}
    // Runs every ready network handler on the calling thread, without waiting.
    virtual void poll() = 0;
    // Stops the network context after the last poll.
    virtual void terminate() = 0;

protected:
    ~NetworkLayer() = default;
};

// The sound engine: opened after the draw pools, ticked in the loops, closed
// after the worker pool has been joined.
class SoundLayer
{
public:
    // Called first in the start-up: begins what init needs and takes long
    // (opening the output device) while the window opens.
    virtual void prepare() {}
    virtual void init() = 0;
    // The engine's tick; it does its work at most every 100 ms.
    virtual void poll() = 0;
    virtual void terminate() = 0;

protected:
    ~SoundLayer() = default;
};

// The HTML documents: they come up after the user interface, whose widget
// tree then reaches them, and are taken down before it ends, while the
// scripts their widgets call still run.
class DocumentLayer
{
public:
    virtual void init() = 0;
    virtual void terminate() = 0;

protected:
    ~DocumentLayer() = default;
};

struct AppLayers
{
    ScriptLayer* script = nullptr;
    GraphicsLayer* graphics = nullptr;
    InterfaceLayer* ui = nullptr;
    NetworkLayer* network = nullptr;
    SoundLayer* sound = nullptr;
    DocumentLayer* documents = nullptr;
};
