#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/app/seams/draw_pool_type.h"
#include "core/base/color.h"
#include "core/base/matrix.h"
#include "core/base/rect.h"
#include "core/base/spin_lock.h"
#include "graphics/coords_buffer.h"
#include "graphics/painter.h"

class FrameBuffer;
class TextureAtlas;
using FrameBufferPtr = std::shared_ptr<FrameBuffer>;
using TextureAtlasPtr = std::shared_ptr<TextureAtlas>;

// A pool's five object lists: a later slot is painted over an earlier one,
// whatever the order of the requests.
enum class DrawOrder : uint8_t { First = 0, Second = 1, Third = 2, Fourth = 3, Fifth = 4 };

// The deferred command list of one drawing layer. Drawing code queues
// requests with a drawing state (transform, opacity, blending, clip, shader,
// colour, texture) on the thread that builds the pool; requests of one state
// share one object and one coordinate buffer. When the frame is built the
// pool hands its objects to the main thread under its lock; the main thread
// applies each object's state to the painter and draws its buffer in one call.
//
// Threads: one building thread at a time touches the lists, states, stacks,
// hashes and timer; the main thread touches the frame buffers and the objects
// handed to it. repaint is the exception: any thread, at any time.
class alignas(64) DrawPool
{
public:
    static constexpr size_t kStateStackSize = 10;
    static constexpr uint64_t kRepaintMarker = 1;

    // The kinds of geometry a request queues. The enumerator Rect names the
    // kind, never the rect type, which gcc's shadowing check cannot tell.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
    enum class DrawMethodType : uint8_t {
        Rect = 0,
        Triangle = 1,
        RepeatedRect = 2,
        BoundingRect = 3,
        UpsideDownRect = 4
    };
#pragma GCC diagnostic pop

    // One request's geometry.
    struct DrawMethod
    {
        DrawMethodType type = DrawMethodType::Rect;
        Rect dest;
        Rect src;
        Point a, b, c;
        uint16_t lineWidth = 0;
    };

    struct PoolState
    {
        Matrix3 transformMatrix;
        float opacity = 1.0f;
        CompositionMode compositionMode = CompositionMode::Normal;
        BlendEquation blendEquation = BlendEquation::Add;
        Rect clipRect;
        PainterShaderProgram* shaderProgram = nullptr;
        std::function<void()> action;
        Color color = Color::white;
        TexturePtr texture;
        uint32_t textureId = 0;
        uint16_t textureMatrixId = 0;
        uint64_t hash = 0;

        // Applies the state to the painter (main thread); a texture kept by
        // pointer is made and may be placed in the pool's atlas.
        void execute(DrawPool* pool) const;
    };

    // An action object runs its action; a geometry object draws its buffer
    // with its state. An action queued with a key draws what the key names,
    // from the painter state it finds; one without a key may do anything.
    struct DrawObject
    {
        std::function<void()> action;
        CoordsBufferPtr coords;
        PoolState state;
        uint64_t actionKey = 0;
    };

    // The action that ends a frame of a pool with its own frame buffer: where
    // the picture goes on the screen, and the clear colour of the next frame.
    // It draws nothing into the picture.
    struct FramePlacement
    {
        DrawPool* pool;
        Rect dest;
        Rect src;
        Color clearColor;

        void operator()() const;
    };

    ~DrawPool();
    DrawPool(const DrawPool&) = delete;
    DrawPool& operator=(const DrawPool&) = delete;

    // A pool configured for its layer (main thread: the map and foreground
    // pools make frame buffers).
    static std::unique_ptr<DrawPool> create(DrawPoolType type);

    // Queueing, on the building thread.
    void add(const Color& color, const TexturePtr& texture, DrawMethod&& method,
             const CoordsBufferPtr& coordsBuffer = nullptr);
    void addAction(std::function<void()> action, uint64_t key = 0);
    static void addCoords(CoordsBuffer& buffer, const DrawMethod& method);

    // Lets the next build through although it may queue what the last did.
    // Any thread.
    void repaint();

    void setOpacity(float opacity, bool onlyOnce = false);
    void setClipRect(const Rect& clipRect, bool onlyOnce = false);
    void setCompositionMode(CompositionMode mode, bool onlyOnce = false);
    void setBlendEquation(BlendEquation equation, bool onlyOnce = false);
    void setShaderProgram(const PainterShaderProgramPtr& program, bool onlyOnce = false,
                          const std::function<void()>& action = nullptr);
    void resetOnlyOnceParameters();

    float getOpacity() const
    {
        return currentState().opacity;
    }
    const Rect& getClipRect() const
    {
        return currentState().clipRect;
    }
    void resetOpacity()
    {
        currentState().opacity = 1.0f;
    }
    void resetCompositionMode()
    {
        currentState().compositionMode = CompositionMode::Normal;
    }
    void resetShaderProgram();

    void pushTransformMatrix();
    void popTransformMatrix();
    void scale(float factor);
    void translate(float x, float y);
    void rotate(float angle);
    void rotate(float x, float y, float angle);

    void setDrawOrder(DrawOrder order)
    {
        m_currentOrder = order;
    }
    DrawOrder getDrawOrder() const
    {
        return m_currentOrder;
    }
    void setScaleFactor(float factor)
    {
        m_scaleFactor = factor;
    }
    float getScaleFactor() const
    {
        return m_scaleFactor;
    }
    // Requests of equal states share one buffer wherever they were queued.
    void setGroupByState(bool group)
    {
        m_groupByState = group;
    }
    bool isGroupingByState() const
    {
        return m_groupByState;
    }
    bool isEnabled() const
    {
        return m_enabled.load(std::memory_order_relaxed);
    }
    void setEnable(bool enabled)
    {
        m_enabled.store(enabled, std::memory_order_relaxed);
    }
    DrawPoolType getType() const
    {
        return m_type;
    }
    const TextureAtlasPtr& getAtlas() const
    {
        return m_atlas;
    }
    void setAtlas(const TextureAtlasPtr& atlas)
    {
        m_atlas = atlas;
    }

    // The frame's content hash. Other views fold their own keys into it
    // and compare it with the previous frame's.
    uint64_t getContentHash() const
    {
        return m_contentHash.load(std::memory_order_relaxed);
    }
    uint64_t getPreviousContentHash() const
    {
        return m_previousContentHash;
    }
    uint64_t getLastDrawHash() const
    {
        return m_lastDrawHash;
    }
    void updateContentHash(uint64_t key);
    // Opens a frame build.
    void resetState();

    // Frame buffers, repaint decision and hand-over.
    void setFramebuffer(const Size& size);
    void removeFramebuffer();
    bool hasFrameBuffer() const
    {
        return m_framebuffer != nullptr;
    }
    const FrameBufferPtr& getFrameBuffer() const
    {
        return m_framebuffer;
    }
    // Main thread.
    FrameBufferPtr& getTemporaryFrameBuffer(uint8_t index);
    void bindFrameBuffer(const Size& size, const Color& color = Color::white);
    void releaseFrameBuffer(const Rect& dest, uint8_t flipDirection = 0);
    bool canRepaint() const;
    void flush();
    void release();

    void setOnBeforeDraw(std::function<void()> hook)
    {
        m_beforeDraw = std::move(hook);
    }
    void setOnAfterDraw(std::function<void()> hook)
    {
        m_afterDraw = std::move(hook);
    }
    const std::function<void()>& getOnBeforeDraw() const
    {
        return m_beforeDraw;
    }
    const std::function<void()>& getOnAfterDraw() const
    {
        return m_afterDraw;
    }

    // Guards the released objects and the ready flag; other views hand their
    // own data to the main thread under it too.
    SpinLock& getLock()
    {
        return m_lock;
    }
    bool isReady() const
    {
        return m_ready.load(std::memory_order_acquire);
    }
    int64_t refreshElapsed() const;
    uint16_t getRefreshDelay() const
    {
        return m_refreshDelay;
    }
    uint16_t getShaderRefreshDelay() const
    {
        return m_shaderRefreshDelay;
    }

    // What the current build queued so far, per draw order.
    const std::vector<DrawObject>& getObjects(DrawOrder order) const
    {
        return m_objects[size_t(order)];
    }
    // Main thread: the frame being drawn, taken from the released frame.
    // ready set means a newer one waits; takeReleased swaps it in under the lock.
    std::vector<DrawObject>& getDrawingObjects()
    {
        return m_objectsDraw;
    }
    void takeReleased();
    size_t getCachedCoordsBuffers() const
    {
        return m_coordsCache.size();
    }
    // Frees the spent buffers kept for reuse (each keeps the storage of the
    // largest draw it held), for a pool that will not be built for a while.
    // On the thread that builds the pool, while no build runs.
    void releaseCachedCoordsBuffers();

    // The state queued requests use.
    PoolState& currentState()
    {
        return m_states[m_stateIndex];
    }
    const PoolState& currentState() const
    {
        return m_states[m_stateIndex];
    }

    // Internal steps of add, reachable for the drawing code's own checks.
    bool updateHash(const DrawMethod& method, const Texture* texture, const Color& color, bool hasCoords);
    PoolState getState(const TexturePtr& texture, Texture* atlasTexture, const Color& color) const;
    CoordsBufferPtr getCoordsBuffer();

private:
    enum OnlyOnce : uint32_t {
        kOpacity = 1,
        kClipRect = 2,
        kShaderProgram = 4,
        kCompositionMode = 8,
        kBlendEquation = 16,
    };

    explicit DrawPool(DrawPoolType type);

    // False when the textured request is to be dropped; otherwise moves the
    // source into the texture's atlas region and names the region's layer.
    bool acceptsTexture(const TexturePtr& texture, DrawMethod& method, const CoordsBuffer* coordsBuffer,
                        Texture*& atlasTexture) const;
    // Where action objects and frame-buffer sections go.
    std::vector<DrawObject>& actionList();
    DrawObject& appendObject(const TexturePtr& texture, Texture* atlasTexture, const Color& color);
    CoordsBuffer* targetBuffer(const TexturePtr& texture, Texture* atlasTexture, const Color& color);
    void setTransform(const Matrix3& transform);
    uint16_t effectiveDelay() const;
    void restartRefreshTimer();
    // Moves the list onto the end of out, joining its first object into the
    // last one of out when their states match.
    static void joinInto(std::vector<DrawObject>& out, std::vector<DrawObject>& list);
    void clearBuildObjects();
    // The content hash becomes the previous one (unless it is the repaint
    // marker) and starts again from 0.
    void startContentHash();

    std::atomic<bool> m_enabled{true};
    bool m_groupByState = false;
    int8_t m_framebufferDepth = -1;
    uint64_t m_bindCount = 0;

    uint16_t m_refreshDelay = 0;
    uint16_t m_shaderRefreshDelay = 0;

    uint32_t m_onlyOnceFlags = 0;
    float m_savedOpacity = 1.0f;
    BlendEquation m_savedBlendEquation = BlendEquation::Add;
    CompositionMode m_savedCompositionMode = CompositionMode::Normal;
    Rect m_savedClipRect;
    PainterShaderProgram* m_savedShaderProgram = nullptr;
    std::function<void()> m_savedShaderAction;

    std::array<PoolState, kStateStackSize> m_states;
    uint8_t m_stateIndex = 0;

    DrawPoolType m_type = DrawPoolType::Last;
    DrawOrder m_currentOrder = DrawOrder::First;

    // The refresh timer's start in g_clock milliseconds; repaint moves it
    // back from any thread.
    std::atomic<int64_t> m_refreshStart{0};

    // repaint writes the marker from any thread; the builder folds with a
    // compare-and-swap so that a marker written meanwhile is never lost.
    std::atomic<uint64_t> m_contentHash{0};
    uint64_t m_previousContentHash = 0;
    uint64_t m_lastDrawHash = 0;

    std::vector<Matrix3> m_transformStack;
    std::vector<FrameBufferPtr> m_temporaryFramebuffers;

    std::array<std::vector<DrawObject>, 5> m_objects;
    std::vector<DrawObject> m_objectsFlushed;
    std::vector<DrawObject> m_objectsReleased;
    std::vector<DrawObject> m_objectsDraw;

    std::vector<CoordsBuffer*> m_coordsCache;
    std::unordered_map<uint64_t, CoordsBuffer*> m_groupedBuffers;

    float m_scaleFactor = 1.0f;
    float m_scale = 1.0f;

    FrameBufferPtr m_framebuffer;
    std::function<void()> m_beforeDraw;
    std::function<void()> m_afterDraw;
    TextureAtlasPtr m_atlas;

    std::atomic<bool> m_ready{false};
    alignas(64) SpinLock m_lock;
};

using DrawPoolPtr = std::unique_ptr<DrawPool>;
