#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/base/size.h"
#include "core/base/timer.h"
#include "graphics/atlas_region.h"

class Image;
class Texture;
using ImagePtr = std::shared_ptr<Image>;
using TexturePtr = std::shared_ptr<Texture>;

// One OpenGL 2-D texture and what the renderer needs to know about it: size,
// texture-coordinate matrix id, filtering and wrapping, whether it may be
// copied into a texture atlas. A texture made from an image does no GL work
// until create, on the main thread, uploads the pixels and drops the image.
//
// Threads: the main thread owns every GL object. The flag setters may be
// called on any thread; off the main thread they only record the flag and
// mark the GL parameters for the next bind or create on the main thread,
// which applies them. The GL name is deleted on the main thread after the
// last holder lets go.
class Texture
{
public:
    enum Flag : uint16_t {
        kHasMipmaps = 0x01,
        kSmooth = 0x02,
        kUpsideDown = 0x04,
        kRepeat = 0x08,
        kCompress = 0x10,
        kBuildMipmaps = 0x20,
        kAtlasCache = 0x40,
    };

    // A texture without pixels.
    Texture();
    // An empty RGBA render target, made at once (main thread); no GL object
    // when the size is refused. With deferStorage only the GL name is made:
    // the pixels are allocated by allocateStorage, so that a large target
    // nobody draws into yet costs no memory. The flags (kSmooth,
    // kUpsideDown) are the texture's from the start.
    explicit Texture(const Size& size, bool deferStorage = false, uint16_t flags = 0);
    // Keeps the image for create; no GL work.
    Texture(const ImagePtr& image, bool buildMipmaps = false, bool compress = false);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Makes the GL object and uploads the kept image (main thread); nothing
    // when no image is kept.
    virtual void create();
    virtual void buildHardwareMipmaps();
    virtual void setSmooth(bool smooth);
    virtual void setRepeat(bool repeat);
    virtual bool isAnimatedTexture() const { return false; }
    // Lets the texture be copied into a texture atlas.
    virtual void allowAtlasCache();
    // The image a texture built off the main thread waits to upload; null
    // once uploaded.
    const ImagePtr& getPendingImage() const { return m_image; }

    // GL: sizes the texture for the image and uploads it into the bound GL object.
    void uploadPixels(const ImagePtr& image, bool buildMipmaps = false, bool compress = false);
    // GL: uploads the bytes as one mipmap level at the texture's full size.
    void updatePixels(const uint8_t* pixels, int level = 0, int bytesPerPixel = 4, bool compress = false);
    // Replaces the kept image and sizes the texture for it; no GL work.
    void updateImage(const ImagePtr& image);
    // False, with the error logged and nothing changed, for a size above the
    // graphics device's maximum texture size.
    bool setupSize(const Size& size);
    void setUpsideDown(bool upsideDown);
    void setupTranformMatrix();
    // GL: binds the texture, first applying parameters recorded off the main thread.
    void bind();
    // GL: allocates the empty pixels a render target made with deferStorage
    // waits for; nothing once they exist. Leaves the texture bound.
    void allocateStorage();
    bool hasStorage() const { return !m_storagePending; }

    // The texture's region in the atlas of the draw pool being built.
    AtlasRegion* getAtlasRegion() const;
    // The texture's region in the atlas of the type; null unless the region
    // still belongs to this texture (an atlas hands a removed texture's
    // region to the next texture of its size).
    AtlasRegion* getAtlasRegion(Fw::TextureAtlasType type) const;
    // Set by the atlas of the type when it places the texture (main thread).
    void setAtlasRegion(Fw::TextureAtlasType type, AtlasRegion* region) { m_atlasRegions[type] = region; }
    // Drops the region of the type when it is this one (the atlas let it go
    // or is going away), so that no freed region is ever read through it.
    void forgetAtlasRegion(Fw::TextureAtlasType type, AtlasRegion* region)
    {
        m_atlasRegions[type].compare_exchange_strong(region, nullptr);
    }

    uint32_t getId() const { return m_glId.load(std::memory_order_relaxed); }
    uint32_t getUniqueId() const { return m_uniqueId; }
    uint64_t hash() const { return m_hash; }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    uint16_t getMatrixId() const { return m_matrixId; }
    int64_t getLoadTime() const { return m_loadTime; }
    void setLoadTime(int64_t time) { m_loadTime = time; }
    // Restarted by the texture manager at every lookup.
    Timer& getLastUse() { return m_lastUse; }

    bool hasMipmaps() const { return hasFlag(kHasMipmaps); }
    bool isSmooth() const { return hasFlag(kSmooth); }
    bool isUpsideDown() const { return hasFlag(kUpsideDown); }
    bool isRepeat() const { return hasFlag(kRepeat); }
    bool isCompressed() const { return hasFlag(kCompress); }
    bool buildsMipmaps() const { return hasFlag(kBuildMipmaps); }
    bool canCacheInAtlas() const { return hasFlag(kAtlasCache); }

    // Counts the changes made to textures that may have been drawn already
    // (their pixels, filtering, wrapping, levels or orientation, and the
    // atlases' layers): a picture kept from an earlier frame may show such a
    // texture as it was. Any thread.
    static uint64_t contentEpoch();
    static void noteContentChange();

protected:
    // GL parameters recorded off the main thread, applied at the next bind or create.
    enum Pending : uint8_t {
        kPendingFilters = 0x01,
        kPendingWrap = 0x02,
        kPendingMipmaps = 0x04,
    };

    bool hasFlag(uint16_t flag) const { return (m_flags.load() & flag) != 0; }
    void setFlag(uint16_t flag, bool on);
    void markPending(uint8_t pending) { m_pending.fetch_or(pending); }
    static bool onMainThread();

    // GL: a new GL name, the old one deleted.
    void createTexture();
    // GL: wrap parameters, and the filters when there is a GL object, on the bound texture.
    void setupWrap();
    void setupFilters();
    void setupPixels(int level, const Size& size, const uint8_t* pixels, int bytesPerPixel = 4, bool compress = false);
    // GL: binds and uploads the image (levels too with buildMipmaps); the size is set.
    void upload(const ImagePtr& image, bool buildMipmaps, bool compress);
    // GL: applies what was recorded off the main thread to the bound texture.
    void applyPending();

    const uint32_t m_uniqueId;
    // Written on the main thread, read by the threads that build draw pools.
    std::atomic<AtlasRegion*> m_atlasRegions[Fw::kTextureAtlasTypes]{};
    // Written on the main thread (create, the frames of an animation), read
    // by the threads that build draw pools.
    std::atomic<uint32_t> m_glId{0};
    int64_t m_loadTime = 0;
    const uint64_t m_hash;
    Size m_size;
    Timer m_lastUse;
    uint16_t m_matrixId = 0;
    ImagePtr m_image;
    std::atomic<uint16_t> m_flags{0};
    std::atomic<uint8_t> m_pending{0};
    bool m_storagePending = false;
};
