#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/app/seams/pre_drawing.h"
#include "graphics/draw_pool.h"
#include "graphics/frame_damage.h"
#include "graphics/present_history.h"

// Owns the five draw pools and the two texture atlases, keeps the pool each
// thread draws into (a thread-local selection), builds a pool on its building
// thread (preDraw) and draws all of them on the main thread (draw). Drawing
// code queues through the operations below into the pool selected on its
// own thread; a request with an invalid rect is dropped, and a once-only
// setting made for it ends all the same.
class DrawPoolManager
{
public:
    // Main thread, with the graphics device up. A sprite size of 0 keeps 32.
    void init(uint16_t spriteSize = 0);
    void terminate();
    // Draws every pool onto the window. A back buffer age of N >= 1 (see
    // PlatformWindow::getBackBufferAge) lets a frame that only the interface
    // pool changes be drawn under the union of its last N changes; 0 draws
    // the window in full.
    void draw(int backBufferAge = 0);
    // Whether draw would now show something other than what it drew last: a
    // pool holds a new frame or may change its picture by itself, a screen
    // shader is set, or the viewport changed. Main thread.
    bool hasNewPicture() const;
    void drawPool(DrawPoolType type);
    void setScreenShader(const PainterShaderProgramPtr& shader) { m_screenShader = shader; }
    const PainterShaderProgramPtr& getScreenShader() const { return m_screenShader; }

    // The calling thread's selection.
    void select(DrawPoolType type);
    DrawPoolType getCurrentType() const;
    bool isValid() const { return getCurrentType() < DrawPoolType::Last; }
    bool isPreDrawing() const { return isPreDrawingThread(); }
    DrawPool* getCurrentPool() const { return get(getCurrentType()); }
    // Null before init, after terminate and for Last.
    DrawPool* get(DrawPoolType type) const { return type < DrawPoolType::Last ? m_pools[size_t(type)].get() : nullptr; }
    // Asks the pool, when it exists, to let its next build through (any thread).
    void repaint(DrawPoolType type) const;
    bool shaderNeedFramebuffer() const;

    // Builds the pool on the calling thread: the callbacks queue the frame,
    // which is then handed to the main thread.
    void preDraw(DrawPoolType type, const std::function<void()>& first, const std::function<void()>& second,
                 const Rect& dest, const Rect& src, const Color& clearColor = Color::alpha);
    void preDraw(DrawPoolType type, const std::function<void()>& first)
    {
        preDraw(type, first, nullptr, Rect(), Rect(), Color::alpha);
    }

    void addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src,
                         const Color& color = Color::white) const;
    void addTexturedPos(const TexturePtr& texture, int x, int y, const Color& color = Color::white) const;
    void addUpsideDownTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src,
                                   const Color& color = Color::white) const;
    void addTexturedRepeatedRect(const Rect& dest, const TexturePtr& texture, const Rect& src,
                                 const Color& color = Color::white) const;
    void addFilledRect(const Rect& dest, const Color& color = Color::white) const;
    void addFilledTriangle(const Point& a, const Point& b, const Point& c, const Color& color = Color::white) const;
    void addBoundingRect(const Rect& dest, const Color& color = Color::white, uint16_t lineWidth = 1) const;
    void addTexturedCoordsBuffer(const TexturePtr& texture, const CoordsBufferPtr& buffer,
                                 const Color& color = Color::white) const;

    // Main thread: takes the texture out of every pool's atlas.
    void removeTextureFromAtlas(uint32_t textureId, bool smooth) const;
    std::string getAtlasStats() const;

    uint16_t getSpriteSize() const { return m_spriteSize; }
    const Size& getSize() const { return m_size; }
    // Where the last draw drew on the window; std::nullopt: all of it.
    const std::optional<Rect>& getLastPresentArea() const { return m_lastPresentArea; }

    // The main thread's side of a pool: swaps in a released frame and draws
    // it. Into a frame buffer of the pool's own, only the area where the
    // frame changes the picture is drawn again, when it can be told.
    void drawObjects(DrawPool& pool);
    void drawObject(DrawPool& pool, const DrawPool::DrawObject& object) const;

private:
    // The interface pool's frame as drawn before the others.
    struct InterfaceFrame
    {
        bool drawn = false;
        // Its picture lies on the window pixel for pixel.
        bool asIs = false;
        // Where the window's picture changes with it.
        std::optional<Rect> change;
    };

    void clearWindow();
    // Draws the interface pool's frame into its frame buffer when no other
    // pool shows anything, and tells where the window's picture changes.
    InterfaceFrame drawInterfaceAlone();
    void showPicture(DrawPool& pool);
    void noteChange(const DrawPool& pool, const std::optional<Rect>& area);
    void addTextured(DrawPool::DrawMethodType type, const Rect& dest, const TexturePtr& texture, const Rect& src,
                     const Color& color) const;
    void drawAll(DrawPool& pool) const;
    // Draws again what reaches the area of the pool's frame buffer (nothing
    // for an invalid one) and places the picture.
    void drawArea(DrawPool& pool, const Rect& area) const;
    bool beginScreenPass();
    void endScreenPass();

    std::array<DrawPoolPtr, size_t(DrawPoolType::Last)> m_pools;
    // The last frame drawn into each pool's own frame buffer (main thread).
    std::array<FrameDamage, size_t(DrawPoolType::Last)> m_damage;
    Size m_size{-1, -1};
    PresentHistory m_presents;
    // Where the interface pool's last drawn frame changed its picture.
    std::optional<Rect> m_interfaceChange;
    std::optional<Rect> m_lastPresentArea;
    bool m_lastShownAlone = false;
    Matrix3 m_projection;
    FrameBufferPtr m_screenFramebuffer;
    PainterShaderProgramPtr m_screenShader;
    uint16_t m_spriteSize = 32;
};

extern DrawPoolManager g_drawPool;

// Clears the calling thread's selection.
void resetSelectedPool();
