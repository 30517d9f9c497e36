/*
 * Carries a texture from a kept image or an empty size to a GL object, and keeps its GL parameters
 * in step with flags that may change on other threads. In the image path create makes the name,
 * checks the size, uploads the levels and then applies the parameters still pending. Setters store
 * the flag first and then either call GL on the main thread or leave a pending bit, which bind and
 * create consume through applyPending. Changes that could make an earlier picture stale also
 * advance one process-wide counter.
 */
#include "graphics/texture.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/stats.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture_atlas.h"
#include "graphics/texture_manager.h"

namespace {

// Every texture of the process gets the next id; the first is 65,535.
std::atomic<uint32_t> UID{65535};
std::atomic<uint64_t> s_contentEpoch{0};

// The draw-pool state hash of a texture: fixed for the texture's life, so it
// comes from the unique id and never from the GL name.
uint64_t hashOf(uint32_t uniqueId)
{
    // Multiplying by an odd constant and xoring with a right shift are both reversible in 64 bits,
    // so two different ids cannot share a hash.
    uint64_t x = uint64_t(uniqueId) * 0xff51afd7ed558ccdULL;
    return x ^ (x >> 33);
}

struct PixelFormat
{
    GLint internalFormat;
    GLenum format;
};

PixelFormat formatOf(int bytesPerPixel, bool compress)
{
    PixelFormat result{GL_R8, 0};
    switch (bytesPerPixel) {
        case 1:
            result = {GL_R8, GL_LUMINANCE};
            break;
        case 2:
            result = {GL_R8, GL_LUMINANCE_ALPHA};
            break;
        case 3:
            result = {GL_RGB, GL_RGB};
            break;
        case 4:
            result = {GL_RGBA, GL_RGBA};
            break;
        default:
            break;
    }
    // Compression changes only how GL stores the pixels; the format describing the source bytes
    // stays as chosen above.
    if (compress)
        result.internalFormat = GL_COMPRESSED_RGBA;
    return result;
}

} // namespace

uint64_t Texture::contentEpoch()
{
    // Pairs with the release increment in noteContentChange: a thread that sees the new count also
    // sees what the counting thread wrote before it.
    return s_contentEpoch.load(std::memory_order_acquire);
}

void Texture::noteContentChange()
{
    s_contentEpoch.fetch_add(1, std::memory_order_release);
}

// m_uniqueId is declared before m_hash, so it is already set when hashOf reads it. The other
// constructors delegate here, which counts each texture once in the statistics.
Texture::Texture() : m_uniqueId(UID.fetch_add(1)), m_hash(hashOf(m_uniqueId))
{
    g_stats.addTexture();
}

Texture::Texture(const Size& size, bool deferStorage, uint16_t flags) : Texture()
{
    // The flags go in before setupSize because the matrix id it looks up depends on kUpsideDown.
    m_flags = flags;
    if (!setupSize(size))
        return;
    createTexture();
    // Set even when the storage is wanted at once, since allocateStorage does nothing unless it is
    // pending.
    m_storagePending = true;
    if (!deferStorage)
        allocateStorage();
}

Texture::Texture(const ImagePtr& image, bool buildMipmaps, bool compress) : Texture()
{
    m_image = image;
    setFlag(kBuildMipmaps, buildMipmaps);
    setFlag(kCompress, compress);
    if (image)
        setupSize(image->getSize());
}

Texture::~Texture()
{
    g_stats.removeTexture();
    // Without a GL name, or once graphics is no longer loaded, there is nothing to delete.
    // Otherwise the event below captures values, not this, because the object is gone by the time
    // it runs.
    if (!g_graphics.isLoaded() || m_glId == 0)
        return;
    // The atlases keep smooth and non-smooth textures apart: the flag of this
    // moment names the group that holds the texture's region.
    g_mainDispatcher.addEvent([id = getId(), smooth = isSmooth()] {
        // The atlas looks textures up by GL name, and GL may hand a deleted name out again, so the
        // entry has to go before the name does.
        g_drawPool.removeTextureFromAtlas(id, smooth);
        glDeleteTextures(1, &id);
    });
}

bool Texture::onMainThread()
{
    return stdext::getThreadId() == g_mainThreadId.load(std::memory_order_relaxed);
}

void Texture::setFlag(uint16_t flag, bool on)
{
    // Atomic read-modify-write keeps flags set by other threads at the same moment. Clearing
    // kSmooth (0x02), for example, ands with 0xFFFD and touches no other bit.
    if (on)
        m_flags.fetch_or(flag);
    else
        m_flags.fetch_and(uint16_t(~flag));
}

void Texture::create()
{
    if (!m_image)
        return;
    createTexture();
    if (setupSize(m_image->getSize())) {
        upload(m_image, buildsMipmaps(), isCompressed());
        // Comes after the upload because generating mipmaps needs the pixels of level 0.
        if (m_glId != 0)
            applyPending();
    }
    // Dropped even when the size was refused, so a second call does nothing until updateImage
    // supplies another image.
    m_image.reset();
}

void Texture::uploadPixels(const ImagePtr& image, bool buildMipmaps, bool compress)
{
    noteContentChange();
    if (image && setupSize(image->getSize()))
        upload(image, buildMipmaps, compress);
}

void Texture::upload(const ImagePtr& image, bool buildMipmaps, bool compress)
{
    if (m_glId != 0)
        glBindTexture(GL_TEXTURE_2D, m_glId);
    int level = 0;
    do {
        // Size and pixels are read from the image again on every pass, as nextMipmap advances the
        // image itself. Level 0 is uploaded whether or not mipmaps are wanted.
        setupPixels(level++, image->getSize(), image->getPixelData(), image->getBpp(), compress);
    } while (buildMipmaps && image->nextMipmap());
    if (buildMipmaps)
        setFlag(kBuildMipmaps, true);
    setupWrap();
    setupFilters();
}

void Texture::updatePixels(const uint8_t* pixels, int level, int bytesPerPixel, bool compress)
{
    noteContentChange();
    bind();
    setupPixels(level, m_size, pixels, bytesPerPixel, compress);
}

void Texture::updateImage(const ImagePtr& image)
{
    noteContentChange();
    // An existing GL object keeps its old pixels until create replaces it with a new one.
    m_image = image;
    if (image)
        setupSize(image->getSize());
}

bool Texture::setupSize(const Size& size)
{
    if (size == m_size)
        return true;
    const int maxSize = g_graphics.getMaxTextureSize();
    // The larger side decides: with a limit of 4096, 5000x100 is refused and m_size keeps its
    // former value.
    if (std::max(size.width(), size.height()) > maxSize) {
        g_logger.error("Loading texture with size {}x{} failed, the maximum size allowed by the graphics card is "
                       "{}x{}, to prevent crashes the texture will be displayed as a blank texture",
                       size.width(), size.height(), maxSize, maxSize);
        return false;
    }
    m_size = size;
    setupTranformMatrix();
    return true;
}

void Texture::setUpsideDown(bool upsideDown)
{
    if (upsideDown == isUpsideDown())
        return;
    setFlag(kUpsideDown, upsideDown);
    // setupSize returns early for an unchanged size, so a new orientation has to refresh the
    // matrix id here.
    setupTranformMatrix();
    noteContentChange();
}

void Texture::setupTranformMatrix()
{
    m_matrixId = g_textures.getMatrixId(m_size, isUpsideDown());
}

void Texture::bind()
{
    if (m_glId == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, m_glId);
    // glTexParameteri and glGenerateMipmap act on the bound texture, so pending work can only be
    // applied after the bind.
    applyPending();
}

void Texture::allocateStorage()
{
    if (!m_storagePending || m_glId == 0)
        return;
    m_storagePending = false;
    bind();
    // The null pointer reserves memory without filling it; the contents are undefined until
    // something is drawn or uploaded.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_size.width(), m_size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    setupWrap();
    setupFilters();
}

AtlasRegion* Texture::getAtlasRegion() const
{
    const DrawPool* pool = g_drawPool.isValid() ? g_drawPool.getCurrentPool() : nullptr;
    if (!pool || !pool->getAtlas())
        return nullptr;
    AtlasRegion* region = getAtlasRegion(pool->getAtlas()->getType());
    // The atlas enables a region only after flush has copied the pixels into its layer. Until then
    // this returns null, as if the texture had no region.
    return region && region->enabled.load(std::memory_order_acquire) ? region : nullptr;
}

AtlasRegion* Texture::getAtlasRegion(Fw::TextureAtlasType type) const
{
    AtlasRegion* region = m_atlasRegions[type];
    return region && region->belongsTo(m_glId) ? region : nullptr;
}

void Texture::buildHardwareMipmaps()
{
    // GLEW leaves the function pointer null when the driver does not offer the call.
    if (hasMipmaps() || !glGenerateMipmap)
        return;
    // Must precede setupFilters, which picks the mipmap filters from this flag.
    setFlag(kHasMipmaps, true);
    noteContentChange();
    // Without a GL object yet, create generates the levels after its upload;
    // off the main thread, the next bind does.
    if (m_glId == 0 || !onMainThread()) {
        markPending(kPendingFilters | kPendingMipmaps);
        return;
    }
    bind();
    setupFilters();
    glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture::setSmooth(bool smooth)
{
    if (smooth == isSmooth())
        return;
    setFlag(kSmooth, smooth);
    noteContentChange();
    // An atlas-cached texture changes smoothness through the atlases (which
    // keep smooth and non-smooth textures apart), not through its own
    // filters: it leaves the group of its old filtering and is placed again
    // at its next draw.
    if (canCacheInAtlas()) {
        if (m_glId == 0)
            return;
        // The flag already holds the new value, so !smooth names the group the texture was placed
        // in.
        if (onMainThread())
            g_drawPool.removeTextureFromAtlas(m_glId, !smooth);
        else
            g_mainDispatcher.addEvent([id = getId(), smooth] { g_drawPool.removeTextureFromAtlas(id, !smooth); });
        return;
    }
    if (!onMainThread()) {
        markPending(kPendingFilters);
        return;
    }
    // No GL object yet: upload sets the filters from the flag when create runs.
    if (m_glId == 0)
        return;
    bind();
    setupFilters();
}

void Texture::setRepeat(bool repeat)
{
    if (repeat == isRepeat())
        return;
    setFlag(kRepeat, repeat);
    noteContentChange();
    if (!onMainThread()) {
        markPending(kPendingWrap);
        return;
    }
    if (m_glId == 0)
        return;
    bind();
    setupWrap();
}

void Texture::allowAtlasCache()
{
    if (!isSmooth()) {
        setFlag(kAtlasCache, true);
        return;
    }
    // The order matters for a texture not yet cacheable. On the main thread, with a GL object,
    // setSmooth(false) sets its own filters to nearest while the cache flag is off;
    // setSmooth(true) then takes the atlas path and leaves those filters alone.
    setSmooth(false);
    setFlag(kAtlasCache, true);
    setSmooth(true);
}

void Texture::createTexture()
{
    const GLuint old = m_glId;
    if (g_graphics.isLoaded() && old != 0)
        glDeleteTextures(1, &old);
    // Published whole: the threads that build draw pools read it.
    GLuint id = 0;
    // A new name starts with GL's default wrapping and filtering, so setupWrap and setupFilters
    // have to follow before it is drawn.
    glGenTextures(1, &id);
    m_glId = id;
}

void Texture::setupWrap()
{
    // Clamping is also what fills the border of a smooth atlas region: the copy reads past the
    // edges and gets the edge pixels, where repeating would bring in the opposite side.
    const GLint wrap = isRepeat() ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void Texture::setupFilters()
{
    if (m_glId == 0)
        return;
    const bool mipmaps = hasMipmaps();
    // A mipmap filter is chosen only when levels are expected, because GL treats a texture with
    // missing levels as incomplete and does not sample its pixels. Magnification has no mipmap
    // variants.
    GLint minFilter = mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    GLint magFilter = GL_NEAREST;
    if (isSmooth()) {
        minFilter = mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        magFilter = GL_LINEAR;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

void Texture::setupPixels(int level, const Size& size, const uint8_t* pixels, int bytesPerPixel, bool compress)
{
    const PixelFormat format = formatOf(bytesPerPixel, compress);
    glTexImage2D(GL_TEXTURE_2D, level, format.internalFormat, size.width(), size.height(), 0, format.format,
                 GL_UNSIGNED_BYTE, pixels);
}

void Texture::applyPending()
{
    // Taking and clearing the bits in one step means a bit marked by another thread meanwhile
    // stays for the next bind. Setters store the flag before marking, so the flag read below is at
    // least as new as the bit.
    const uint8_t pending = m_pending.exchange(0);
    if (pending & kPendingWrap)
        setupWrap();
    if (pending & kPendingFilters)
        setupFilters();
    if ((pending & kPendingMipmaps) && hasMipmaps() && glGenerateMipmap)
        glGenerateMipmap(GL_TEXTURE_2D);
}
