/*
 * Turns a file name into a shared texture by trying a finished download, then the cache, then the
 * disk. Videos are picked by name and other pictures by content, and the moving ones join lists
 * that poll advances. m_mutex guards the cache, the lists and the downloads; it is not recursive,
 * so the loaders that register a texture must be called without it. Trimming compares use counts
 * with the holders known here, while live reload changes cached textures in place so that their
 * holders see the new picture. The matrix registry stands apart under m_matrixMutex.
 */
#include "graphics/texture_manager.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/app/scheduled_event.h"
#include "core/base/clock.h"
#include "core/base/scope_guard.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "graphics/animated_texture.h"
#include "graphics/image.h"
#include "graphics/png_codec.h"
#include "graphics/texture.h"
#include "graphics/video_texture.h"

namespace {

constexpr std::string_view kDownloadsPrefix = "/downloads/";
constexpr std::string_view kVideoSuffix = ".mpg";
constexpr std::string_view kAlphaVideoSuffix = ".alpha.mpg";

// Videos are named by their extension exactly (".MPG" is a picture name).
bool isVideoPath(std::string_view key)
{
    // The strict size test keeps a bare ".mpg" from counting as a video. "clip.alpha.mpg" passes
    // here too and is told apart in loadVideo.
    return key.size() > kVideoSuffix.size() && key.ends_with(kVideoSuffix);
}

// The name of the download a "/downloads/..." key stands for; nothing for
// any other key.
std::optional<std::string_view> downloadNameOf(std::string_view key)
{
    if (key.size() <= kDownloadsPrefix.size() - 1 || !key.starts_with(kDownloadsPrefix))
        return std::nullopt;
    std::string_view name = key.substr(kDownloadsPrefix.size());
    // "/downloads/a.png" and "/downloads//a.png" both give "a.png". The result is a view into key,
    // so key must outlive it.
    if (name.starts_with('/'))
        name.remove_prefix(1);
    return name;
}

// Textures of the frames of a decoded PNG or animated PNG.
TexturePtr textureOfApng(const apng_data& apng, AnimatedTexturePtr& animated)
{
    const size_t frameBytes = size_t(apng.bpp) * apng.width * apng.height;
    const Size size(int(apng.width), int(apng.height));
    const bool hasAnimation = apng.first < apng.last;
    // Pixels are indexed from first but delays from 0: with first 1, last 4 and numFrames 3, count
    // is 3 and frames 1, 2 and 3 take delays 0, 1 and 2.
    const uint32_t count = hasAnimation ? std::min(apng.numFrames, apng.last - apng.first) : 0;
    if (count > 1 && apng.delays) {
        std::vector<ImagePtr> images;
        std::vector<uint16_t> durations;
        for (uint32_t j = 0; j < count; ++j) {
            images.push_back(
                std::make_shared<Image>(size, apng.bpp, apng.pixels + size_t(apng.first + j) * frameBytes));
            durations.push_back(apng.delays[j]);
        }
        // The play count is 32-bit in the file; more plays than fit still play that often.
        const auto numPlays = uint16_t(std::min<uint32_t>(apng.numPlays, UINT16_MAX));
        animated = std::make_shared<AnimatedTexture>(size, images, std::move(durations), numPlays);
        return animated;
    }
    // An animation of one frame, or one without delays, becomes a still of its first animation
    // frame. Without an animation range the still is frame 0.
    const uint32_t shown = hasAnimation ? apng.first : 0;
    return std::make_shared<Texture>(std::make_shared<Image>(size, apng.bpp, apng.pixels + size_t(shown) * frameBytes));
}

} // namespace

void TextureManager::init()
{
    m_emptyTexture = std::make_shared<Texture>();
    m_lastPoll = 0;
    g_textureCache = this;
}

void TextureManager::terminate()
{
    // Another cache may have been installed since init; only this object's own registration is
    // withdrawn.
    if (g_textureCache == this)
        g_textureCache = nullptr;
    // The event's callback captures this, so it is cancelled before the state it walks is torn
    // down.
    if (m_liveReloadEvent) {
        m_liveReloadEvent->cancel();
        m_liveReloadEvent = nullptr;
    }
    clearCache();
    // The matrix registry stays: textures that outlive the device keep ids
    // that must never come to name another size's matrix.
    m_emptyTexture = nullptr;
}

TexturePtr TextureManager::getTexture(const std::string& fileName, bool smooth)
{
    const std::string key = g_resources.resolvePath(fileName);
    // A finished download of that name takes the place of the file.
    std::optional<TexturePtr> downloaded = findDownloaded(key);
    TexturePtr texture = downloaded ? *downloaded : findCached(key);
    if (!texture) {
        texture = loadFromFile(fileName, key);
        if (!texture)
            return nullptr;
        // reload compares this time with the file's, so it must be set before the texture enters
        // the cache, where live reload can find it.
        texture->setLoadTime(g_platform.getCurrentFileTime());
        texture->allowAtlasCache();
        std::unique_lock lock(m_mutex);
        m_cache[key] = texture;
    }
    // Every request restarts the idle timer that isIdle reads, which keeps a texture that is still
    // asked for from being trimmed.
    texture->getLastUse().restart();
    // All callers of a key share one texture, so the latest request decides its smoothness for
    // everyone.
    if (texture->isSmooth() != smooth)
        texture->setSmooth(smooth);
    return texture;
}

TexturePtr TextureManager::findCached(const std::string& key)
{
    std::shared_lock lock(m_mutex);
    const auto it = m_cache.find(key);
    return it == m_cache.end() ? nullptr : it->second;
}

std::optional<TexturePtr> TextureManager::findDownloaded(const std::string& key)
{
    const auto name = downloadNameOf(key);
    if (!name)
        return std::nullopt;
    std::shared_ptr<const std::string> bytes = findDownload(*name);
    if (!bytes)
        return std::nullopt;
    {
        // Bytes are compared by pointer, not content. The stored entry keeps its bytes alive, so a
        // newer download cannot reuse the address and pass for the old one. The lock ends with
        // this block because loadTexture may reach addAnimated, which takes it for writing.
        std::shared_lock lock(m_mutex);
        const auto it = m_downloads.find(key);
        if (it != m_downloads.end() && it->second.bytes == bytes)
            return it->second.texture;
    }
    std::stringstream stream(*bytes);
    TexturePtr texture = loadTexture(stream);
    std::unique_lock lock(m_mutex);
    // A null texture is stored as well, so bytes that no decoder accepts are not decoded again on
    // each lookup.
    m_downloads[key] = {std::move(bytes), texture};
    return texture;
}

TexturePtr TextureManager::loadFromFile(const std::string& fileName, const std::string& key)
{
    try {
        const bool video = isVideoPath(key);
        std::stringstream stream;
        // A video is read under its exact key; any other name goes through guessFilePath with
        // "png", as it does in reload.
        g_resources.readFileStream(video ? key : ResourceManager::guessFilePath(key, "png"), stream);
        return video ? loadVideo(fileName, key, std::move(stream).str()) : loadTexture(stream);
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to load texture '{}': {}", fileName, e.what());
        return nullptr;
    }
}

TexturePtr TextureManager::loadVideo(const std::string& fileName, const std::string& key, std::string bytes)
{
    const bool alpha = key.ends_with(kAlphaVideoSuffix);
    auto video = std::make_shared<VideoTexture>(std::move(bytes), alpha);
    if (!video->valid()) {
        g_logger.error("Invalid packaged video: {}", fileName);
        return nullptr;
    }
    std::unique_lock lock(m_mutex);
    // Besides the cache, this list holds the video, and keeps it polled until clearCache.
    m_videoTextures.push_back(video);
    return video;
}

TexturePtr TextureManager::loadTexture(std::stringstream& file)
{
    apng_data apng;
    if (load_apng(file, &apng) == 0) {
        // The guard frees the decoded frames on every way out of this block, also when building a
        // texture throws.
        ScopeGuard release([&apng] { free_apng(&apng); });
        AnimatedTexturePtr animated;
        TexturePtr texture = textureOfApng(apng, animated);
        return animated ? addAnimated(animated) : texture;
    }
    // str() returns the whole buffer wherever the PNG attempt left the read position, so the next
    // decoders start at the first byte.
    const std::string bytes = file.str();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ImagePtr image = Image::loadJPEG(data, bytes.size());
    if (!image)
        image = Image::loadGIF(data, bytes.size());
    return image ? loadDecodedImage(image) : nullptr;
}

TexturePtr TextureManager::loadDecodedImage(const ImagePtr& image)
{
    const auto& frames = image->getFrames();
    if (frames.empty())
        return std::make_shared<Texture>(image);
    std::vector<ImagePtr> images;
    std::vector<uint16_t> durations;
    for (const auto& frame : frames) {
        images.push_back(frame.image);
        // Durations are stored in 16 bits: 70000 becomes 65535 and a negative one becomes 0
        // instead of wrapping.
        durations.push_back(uint16_t(std::clamp(frame.duration, 0, int(UINT16_MAX))));
    }
    return addAnimated(
        std::make_shared<AnimatedTexture>(image->getSize(), images, std::move(durations), image->getLoopCount()));
}

// Takes the write lock itself, so no caller may hold m_mutex.
TexturePtr TextureManager::addAnimated(const AnimatedTexturePtr& texture)
{
    std::unique_lock lock(m_mutex);
    m_animatedTextures.push_back(texture);
    return texture;
}

void TextureManager::poll()
{
    const int64_t now = g_clock.millis();
    if (now - m_lastPoll < kPollInterval)
        return;
    // Counting from now rather than adding kPollInterval means a long stall leads to one update,
    // not a burst of them.
    m_lastPoll = now;
    // A shared lock is enough because the lists do not change here, and lookups can go on
    // meanwhile. An update must not call back into anything that takes the write lock.
    std::shared_lock lock(m_mutex);
    for (const AnimatedTexturePtr& texture : m_animatedTextures)
        texture->update();
    for (const VideoTexturePtr& video : m_videoTextures)
        video->update();
}

void TextureManager::clearCache()
{
    std::unique_lock lock(m_mutex);
    m_animatedTextures.clear();
    m_videoTextures.clear();
    m_cache.clear();
    m_downloads.clear();
}

void TextureManager::releaseUnusedTextures(int64_t idleMillis)
{
    // Destroyed after the lock: a texture's destructor hands its GL object to
    // the main thread, which must never wait for this lock to get it.
    std::vector<TexturePtr> released;
    std::unique_lock lock(m_mutex);
    // The cached half runs first: the animated half subtracts the copies that it has put into
    // released.
    releaseUnusedCached(idleMillis, released);
    releaseUnusedAnimated(idleMillis, released);
    lock.unlock();
}

namespace {

bool isIdle(Texture& texture, int64_t idleMillis)
{
    return texture.getLastUse().ticksElapsed() > idleMillis;
}

// Counts how many of a texture's holders are entries of the released list, so that they can be
// left out of its use count.
long copiesIn(const std::vector<TexturePtr>& textures, const Texture* texture)
{
    return long(std::count_if(textures.begin(), textures.end(),
                              [texture](const TexturePtr& held) { return held.get() == texture; }));
}

} // namespace

void TextureManager::releaseUnusedCached(int64_t idleMillis, std::vector<TexturePtr>& released)
{
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        const TexturePtr& texture = it->second;
        // The cache's own holders: the map, and the animations for an animated file.
        const long ownHolders = isAnimating(texture) ? 2 : 1;
        // The write lock keeps lookups from copying the pointer between this test and the erase.
        // texture is a reference, since a local copy would add a holder and the counts would never
        // match.
        if (texture.use_count() == ownHolders && isIdle(*texture, idleMillis)) {
            released.push_back(std::move(it->second));
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureManager::releaseUnusedAnimated(int64_t idleMillis, std::vector<TexturePtr>& released)
{
    // The kept textures stay in their order.
    auto kept = m_animatedTextures.begin();
    for (auto& texture : m_animatedTextures) {
        // Not counting the copy the cache half has just dropped into released.
        const long holders = texture.use_count() - copiesIn(released, texture.get());
        if (holders == 1 && isIdle(*texture, idleMillis)) {
            released.push_back(std::move(texture));
            continue;
        }
        // Survivors move down over the gaps: if B of A, B, C is dropped, C takes B's slot and the
        // erase below cuts the tail. The test avoids moving a pointer onto itself.
        if (&*kept != &texture)
            *kept = std::move(texture);
        ++kept;
    }
    m_animatedTextures.erase(kept, m_animatedTextures.end());
}

bool TextureManager::isAnimating(const TexturePtr& texture) const
{
    if (!texture->isAnimatedTexture())
        return false;
    return std::any_of(m_animatedTextures.begin(), m_animatedTextures.end(),
                       [&texture](const AnimatedTexturePtr& animated) { return animated == texture; });
}

void TextureManager::liveReload()
{
    if (m_liveReloadEvent)
        return;
    m_liveReloadEvent = g_mainDispatcher.cycleEvent([this] { reloadChangedFiles(); }, kLiveReloadInterval);
}

void TextureManager::reloadChangedFiles()
{
    // Textures are changed in place and the map itself is not, so a shared lock will do.
    std::shared_lock lock(m_mutex);
    for (const auto& [key, texture] : m_cache)
        reload(key, texture);
}

void TextureManager::reload(const std::string& key, const TexturePtr& texture)
{
    // An animation is not a still picture: its frames are never replaced by one.
    if (texture->isAnimatedTexture())
        return;
    const std::string path = ResourceManager::guessFilePath(key, "png");
    if (g_resources.getFileTime(path) <= texture->getLoadTime())
        return;
    // When the file does not load, the old load time stays, so the next run tries again.
    const ImagePtr image = Image::load(path);
    if (!image)
        return;
    // A texture never drawn has no GL object to upload into: its kept image is
    // replaced, and the first draw uploads the new picture.
    if (texture->getId() == 0)
        texture->updateImage(image);
    else
        texture->uploadPixels(image, texture->hasMipmaps(), false);
    texture->setLoadTime(g_platform.getCurrentFileTime());
}

// Equal size and orientation give the same id. For width 64, height 32 and upsideDown, the key is
// (32 << 33) | 128 | 1: the flag has bit 0, the width the bits above it, and the height starts at
// bit 33.
uint16_t TextureManager::getMatrixId(const Size& size, bool upsideDown)
{
    // (height << 33) | (width * 2) | upsideDown, over the signed sizes in 64 bits.
    const uint64_t key =
        (uint64_t(int64_t(size.height())) << 33) | uint64_t(int64_t(size.width()) * 2) | uint64_t(upsideDown ? 1 : 0);
    std::lock_guard lock(m_matrixMutex);
    const auto it = m_matrixIds.find(key);
    if (it != m_matrixIds.end())
        return it->second;
    // The id is the matrix's index, so it is taken before the push and entries must never be
    // removed or reordered.
    const auto id = uint16_t(m_matrices.size());
    m_matrices.push_back(toMatrix(size, upsideDown));
    m_matrixIds.emplace(key, id);
    return id;
}

const Matrix3* TextureManager::getMatrixById(uint16_t id)
{
    std::lock_guard lock(m_matrixMutex);
    // The pointer is used after the lock is gone. That holds because a deque's push_back leaves
    // its elements in place; a vector would move them.
    return id < m_matrices.size() ? &m_matrices[id] : nullptr;
}

// Scales texels to the 0 to 1 range: x 32 of width 128 gives 0.25. Upside down, y becomes 1 - y /
// h, so y 16 of height 64 gives 0.75. Both sides are divisors and must not be zero.
Matrix3 TextureManager::toMatrix(const Size& size, bool upsideDown)
{
    const float w = float(size.width());
    const float h = float(size.height());
    if (upsideDown)
        return Matrix3({1.0f / w, 0.0f, 0.0f, 0.0f, -1.0f / h, 0.0f, 0.0f, 1.0f, 1.0f});
    return Matrix3({1.0f / w, 0.0f, 0.0f, 0.0f, 1.0f / h, 0.0f, 0.0f, 0.0f, 1.0f});
}

bool TextureManager::setVideoEnabled(const std::string& fileName, bool enabled)
{
    const VideoTexturePtr video = findVideo(fileName);
    if (!video)
        return false;
    video->setEnabled(enabled);
    return true;
}

uint32_t TextureManager::getVideoDecodedFrames(const std::string& fileName)
{
    const VideoTexturePtr video = findVideo(fileName);
    return video ? video->getDecodedFrames() : 0;
}

// Looks only in the cache and loads nothing. The returned pointer keeps the video alive once the
// lock is released.
VideoTexturePtr TextureManager::findVideo(const std::string& fileName)
{
    const std::string key = g_resources.resolvePath(fileName);
    std::shared_lock lock(m_mutex);
    const auto it = m_cache.find(key);
    return it == m_cache.end() ? nullptr : std::dynamic_pointer_cast<VideoTexture>(it->second);
}
