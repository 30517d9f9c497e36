#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/app/seams/texture_cache.h"
#include "core/base/matrix.h"
#include "core/base/size.h"

class Image;
class Texture;
class AnimatedTexture;
class VideoTexture;
class ScheduledEvent;
using ImagePtr = std::shared_ptr<Image>;
using TexturePtr = std::shared_ptr<Texture>;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;
using VideoTexturePtr = std::shared_ptr<VideoTexture>;

// Where picture files become textures: a file is loaded and decoded once (by
// content: still or animated PNG, JPEG, GIF, or played as an MPEG-1 video when
// the name ends in ".mpg"), cached under its resolved path and handed out as a
// shared texture. Keeps the animated and video textures moving,
// reloads changed files on request, and owns the registry of the
// texture-coordinate matrices that textures name by a 16-bit id. Between init
// and terminate it is the texture cache that the garbage collection trims.
//
// Threads: lookups and loads come from the logic thread (and the main thread
// at start-up); poll and live reload run on the main thread. A reader-writer
// lock guards the cache and the lists; decoding runs without it. The matrix
// registry has a lock of its own and is used from every thread that sizes a
// texture; a published matrix never moves.
class TextureManager : public TextureCache
{
public:
    // Milliseconds between two advances of the animations.
    static constexpr int64_t kPollInterval = 16;
    static constexpr int kLiveReloadInterval = 1000;

    void init();
    void terminate();

    // The texture of the file, loaded on first use; null when the file cannot
    // be read or decoded (logged when it cannot be read). A path under
    // "/downloads/" is served from the finished download of that name when
    // there is one. The texture's smoothness is set to smooth.
    TexturePtr getTexture(const std::string& fileName, bool smooth);
    void preload(const std::string& fileName, bool smooth) { getTexture(fileName, smooth); }
    // Decodes the stream's bytes into a texture (animated ones join the
    // animations); null when no decoder accepts them. Not cached.
    TexturePtr loadTexture(std::stringstream& file);

    // Advances the animations, at most once per kPollInterval (main thread).
    void poll();
    // Forgets every cached texture and stops advancing the animations;
    // textures held elsewhere live on.
    void clearCache();
    // Starts reloading changed files once a second on the main thread.
    void liveReload();
    // Under the write lock: forgets the cached files, and drops the animations,
    // that went unused for more than idleMillis and that nobody else holds (an
    // animated file is held by the cache and by the animations; when those are
    // its only holders, it leaves both). The dropped textures are destroyed
    // after the lock is let go.
    void releaseUnusedTextures(int64_t idleMillis) override;

    // Starts or pauses the cached video of the file; false when the file's
    // cached texture is no video (or nothing is cached for it).
    bool setVideoEnabled(const std::string& fileName, bool enabled);
    // Frames the cached video of the file has decoded so far; 0 without one.
    uint32_t getVideoDecodedFrames(const std::string& fileName);

    uint16_t getMatrixId(const Size& size, bool upsideDown);
    // Null for an id never handed out. The matrix stays where it is for the
    // rest of the run.
    const Matrix3* getMatrixById(uint16_t id);
    static Matrix3 toMatrix(const Size& size, bool upsideDown);

    const TexturePtr& getEmptyTexture() const { return m_emptyTexture; }

private:
    // A texture decoded from a finished download, and the bytes it came from.
    struct DownloadedTexture
    {
        std::shared_ptr<const std::string> bytes;
        TexturePtr texture;
    };

    TexturePtr findCached(const std::string& key);
    // For a "/downloads/..." key with a finished download: the texture of its
    // bytes (decoded again only when the bytes change; null when they do not
    // decode). Nothing without such a download.
    std::optional<TexturePtr> findDownloaded(const std::string& key);
    TexturePtr loadFromFile(const std::string& fileName, const std::string& key);
    // A video of the file's bytes (alpha-masked for ".alpha.mpg"); null, logged,
    // when the bytes are no video it can play.
    TexturePtr loadVideo(const std::string& fileName, const std::string& key, std::string bytes);
    VideoTexturePtr findVideo(const std::string& fileName);
    TexturePtr loadDecodedImage(const ImagePtr& image);
    TexturePtr addAnimated(const AnimatedTexturePtr& texture);
    // One live-reload run: reloads every cached file changed since it was loaded.
    void reloadChangedFiles();
    void reload(const std::string& key, const TexturePtr& texture);
    // The two halves of releaseUnusedTextures, run under the write lock; what
    // they drop goes to released.
    void releaseUnusedCached(int64_t idleMillis, std::vector<TexturePtr>& released);
    void releaseUnusedAnimated(int64_t idleMillis, std::vector<TexturePtr>& released);
    bool isAnimating(const TexturePtr& texture) const;

    std::unordered_map<std::string, TexturePtr> m_cache;
    std::vector<AnimatedTexturePtr> m_animatedTextures;
    std::vector<VideoTexturePtr> m_videoTextures;
    TexturePtr m_emptyTexture;
    std::shared_ptr<ScheduledEvent> m_liveReloadEvent;
    std::shared_mutex m_mutex;
    std::unordered_map<std::string, DownloadedTexture> m_downloads;
    int64_t m_lastPoll = 0;

    std::mutex m_matrixMutex;
    std::unordered_map<uint64_t, uint16_t> m_matrixIds;
    std::deque<Matrix3> m_matrices;
};

extern TextureManager g_textures;
