/*
 * Implements the GraphicsLayer interface from core/app, so that code written against the interface
 * can drive the graphics without including their headers. The calls cover setup and shutdown, the
 * work of each frame, and screenshots. initWindow comes before initGraphics, and draw before
 * swapBuffers.
 */
#pragma once

#include "core/app/app_layers.h"

// The application's access to the window, the graphics device, the draw
// pools and the textures.
class AppGraphicsLayer final : public GraphicsLayer
{
public:
    void initWindow(WindowCallbacks callbacks) override;
    void initGraphics(uint8_t spriteSize) override;
    void terminate() override;

    void showWindow() override;
    void hideWindow() override;
    bool isWindowVisible() const override;
    bool isVerticalSync() const override;
    Size getWindowSize() const override;
    float getDisplayDensity() const override;
    void setDisplayDensity(float density) override;
    void pollWindow() override;
    void waitForWindowMessages(int timeoutMillis) override;
    void pollTextures() override;
    void pollParticles() override;
    void terminateParticles() override;

    void resize(const Size& size) override;
    Size getViewportSize() const override;
    void setInterfaceFramebuffer(const Size& size) override;
    void draw(bool wholeWindow) override;
    bool hasNewPicture() override;
    void swapBuffers() override;
    bool hasUndrawnFrame(DrawPoolType type) const override;
    bool canRepaint(DrawPoolType type) const override;

    // Call it between draw and swapBuffers. Its bytes go to saveScreenshot with the same size,
    // which throws when the two do not match.
    std::vector<uint8_t> readScreen(const Size& size) override;
    void saveScreenshot(const std::vector<uint8_t>& pixels, const Size& size, const std::string& fileName) override;
};

extern AppGraphicsLayer g_appGraphicsLayer;
