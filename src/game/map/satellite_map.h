#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/base/color.h"
#include "core/base/rect.h"
#include "game/map/position.h"

class Image;
class Texture;
using ImagePtr = std::shared_ptr<Image>;
using TexturePtr = std::shared_ptr<Texture>;

// Which chunk of which picture: its level of detail, its corner in units of
// 32 squares, and its floor.
struct SatelliteChunkKey
{
    int32_t lod = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    bool operator==(const SatelliteChunkKey& other) const = default;

    template<typename H>
    friend H AbslHashValue(H hash, const SatelliteChunkKey& key)
    {
        return H::combine(std::move(hash), key.lod, key.x, key.y, key.z);
    }
};

// What a chunk file's name says: "<kind>-<lod>-<x>-<y>-<floor>" and
// ".bmp.lzma" somewhere in it.
struct SatelliteChunkName
{
    SatelliteChunkKey key;
    bool satellite = false; // "satellite", else "minimap"
};

// Pre-rendered pictures of the world shown by the minimap widget in place of
// the squares the player has seen: "satellite" chunks (the terrain from the
// ground floor up to the camera's) and "minimap" chunks (a static minimap of
// one floor). Each chunk file of the folder the scripts name holds an
// LZMA-packed 512 x 512 bitmap of one floor's square area at one of three
// levels of detail. The index is built from the file names; a chunk's texture
// is made on its first draw and kept until the index is dropped.
//
// Threads: loading and clearing come from scripts on the logic thread, the
// drawing from the foreground pool's build, which the logic loop runs
// between script calls; nothing is locked.
class SatelliteMap
{
public:
    static constexpr int kChunkPixels = 512;
    static constexpr int kSquaresPerUnit = 32;
    static constexpr int32_t kLevelsOfDetail[3] = {16, 32, 64};
    static constexpr int32_t kLastFloor = 15;
    static constexpr int32_t kSurfaceFloor = 7;
    // The LZMA decoder's memory and the unpacked bytes are bounded.
    static constexpr uint64_t kDecoderMemoryLimit = 64ull << 20;
    static constexpr size_t kMaxUnpackedBytes = (64u << 20) + 2048;
    // A 512 x 512 32-bit bitmap with room for its header.
    static constexpr size_t kUnpackReserve = size_t(kChunkPixels) * kChunkPixels * 4 + 2048;
    static constexpr size_t kChunkPrefixBytes = 32;
    static constexpr size_t kLzmaHeaderBytes = 13;
    static constexpr int kMaxBitmapSide = 4096;

    struct ChunkInfo
    {
        std::string path;
        TexturePtr texture;
        bool failed = false;
    };

    struct FileEntry
    {
        SatelliteChunkKey key;
        std::string path;
        bool satellite = false;
    };

    int loadDirectory(const std::string& folder);
    int loadFloors(const std::string& folder, int firstFloor, int lastFloor);
    void buildFileCache(const std::string& folder);
    void clear();

    // False for floors outside 0..15.
    bool hasChunksForFloor(int z) const;
    bool hasChunksForView(int z) const;
    bool hasMinimapChunksForFloor(int z) const;

    void draw(const Rect& screenRect, const Position& center, float scale, const Color& color,
              float floorSeparatorOpacity);
    void drawStaticMinimap(const Rect& screenRect, const Position& center, float scale, const Color& color);

    // The level of detail for a scale in pixels per square.
    static int32_t pickLod(float scale);
    // The levels a draw visits at a scale: the coarse one, then the fine
    // one where it differs.
    static std::vector<int32_t> lodsToDraw(float scale);
    // The floors a satellite draw visits for a camera floor, each with the
    // opacity to draw it at (none: the pool's current opacity).
    static std::vector<std::pair<int32_t, std::optional<float>>> floorsToDraw(int32_t z, float floorSeparatorOpacity);
    // The screen rect a chunk lands on; none when one of its edges lies
    // beyond the range of screen coordinates (a chunk far off the map, or a
    // scale that no view uses), so it can never be on screen.
    static std::optional<Rect> chunkRect(const SatelliteChunkKey& key, const Rect& screenRect, const Position& center,
                                         float scale);

    // A chunk file's name read as the folder scan reads it; none when the
    // file is no chunk.
    static std::optional<SatelliteChunkName> parseChunkName(std::string_view name);
    // The bitmap of a chunk file's bytes; empty on failure (logged).
    static std::vector<uint8_t> decompressLzma(std::span<const uint8_t> bytes);
    // A "BM" bitmap of 24 or 32 bits (plain or bit fields) as RGBA; null
    // when the bytes are no such bitmap.
    static ImagePtr parseBmp(const std::vector<uint8_t>& bytes);
    // Reads, unpacks and decodes a chunk file; null on failure (logged).
    static TexturePtr loadChunkTexture(const std::string& path);

    // For tests and tools.
    const std::vector<FileEntry>& getFileCache() const { return m_fileCache; }
    const ChunkInfo* findChunk(const SatelliteChunkKey& key, bool satellite) const;

private:
    using ChunkMap = absl::flat_hash_map<SatelliteChunkKey, ChunkInfo>;
    using ChunkIndex = absl::flat_hash_map<int32_t, std::vector<SatelliteChunkKey>>;

    static int32_t indexKey(int32_t z, int32_t lod) { return z * 100 + lod; }
    static bool hasChunks(const ChunkIndex& index, int z);
    void dropChunks();
    // Queues the chunks of one floor and level; failedText names a chunk
    // whose texture cannot be made.
    static void drawChunks(ChunkMap& chunks, const ChunkIndex& index, int32_t z, int32_t lod, const Rect& screenRect,
                           const Position& center, float scale, std::string_view failedText);

    ChunkMap m_satelliteChunks;
    ChunkIndex m_satelliteIndex;
    ChunkMap m_minimapChunks;
    ChunkIndex m_minimapIndex;
    std::vector<FileEntry> m_fileCache;
    // None until a folder is scanned: the empty name is a folder too.
    std::optional<std::string> m_cachedFolder;
};

extern SatelliteMap g_satelliteMap;
