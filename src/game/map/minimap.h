#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/base/spin_lock.h"
#include "game/map/position.h"

class FileStream;
class Image;
class Texture;
class Tile;
using ImagePtr = std::shared_ptr<Image>;
using TexturePtr = std::shared_ptr<Texture>;
using TilePtr = std::shared_ptr<Tile>;

// What the minimap knows of one square: three bytes, in this order.
struct MinimapTile
{
    static constexpr uint8_t kSeen = 1;
    static constexpr uint8_t kNotPathable = 2;
    static constexpr uint8_t kNotWalkable = 4;
    // 1..215 the colour cube, 0 black, 216..254 transparent.
    static constexpr uint8_t kUnknownColor = 255;

    uint8_t flags = 0;
    uint8_t color = kUnknownColor;
    uint8_t speed = 10;

    bool hasFlag(uint8_t flag) const { return (flags & flag) != 0; }
    bool isSeen() const { return hasFlag(kSeen); }
    bool isPathable() const { return !hasFlag(kNotPathable); }
    bool isWalkable() const { return !hasFlag(kNotWalkable); }
    // The ground speed the square was seen with, in the map's units.
    int getSpeed() const { return speed * 10; }

    bool operator==(const MinimapTile& other) const = default;
};
static_assert(sizeof(MinimapTile) == 3);

// 64 × 64 squares of one floor, with the image drawn from their colours.
//
// Its squares are written only by the minimap that holds it, under the
// minimap's lock; everyone else reads.
class MinimapBlock
{
public:
    static constexpr int kSide = 64;
    static constexpr int kTileCount = kSide * kSide;
    static constexpr uint32_t kTileBytes = kTileCount * sizeof(MinimapTile);
    using Tiles = std::array<MinimapTile, kTileCount>;

    static size_t indexOf(int x, int y) { return size_t(y % kSide) * kSide + size_t(x % kSide); }

    // The tiles' zlib form, computed once between changes.
    const std::vector<uint8_t>& compressedTiles();

    const MinimapTile& getTile(int x, int y) const { return m_tiles[indexOf(x, y)]; }
    const Tiles& getTiles() const { return m_tiles; }

    const TexturePtr& getTexture() const { return m_texture; }
    const ImagePtr& getImage() const { return m_image; }
    bool mustUpdate() const { return m_mustUpdate; }
    bool wasSeen() const { return m_wasSeen; }

private:
    friend class Minimap;

    // The store step of a square: stores the bytes that differ and marks the
    // image for rebuilding when the colour changed; true when it stored.
    bool updateTile(int x, int y, const MinimapTile& tile);
    // Replaces every square with tile bytes (kTileBytes of them) and keeps
    // their compressed form.
    void replaceTiles(const uint8_t* tileBytes, std::vector<uint8_t> compressed);
    // An imported colour (flags cleared, speed kept).
    void importColor(int x, int y, uint8_t color);
    void justSaw() { m_wasSeen = true; }
    // The squares an image is to be built from, when a colour changed since
    // the last; taken with the lock held.
    std::optional<Tiles> takeImageTiles();
    // Builds the image and texture of floor z from squares taken before.
    void buildImage(const Tiles& tiles, uint8_t z);

    TexturePtr m_texture;
    ImagePtr m_image;
    Size m_imageSize{kSide, kSide};
    Tiles m_tiles{};
    bool m_mustUpdate = true;
    bool m_wasSeen = false;
    std::vector<uint8_t> m_compressedTiles;
};

using MinimapBlockPtr = std::shared_ptr<MinimapBlock>;

// The explored map beyond the aware area: colour, walkability and speed of
// every square ever seen, per floor in blocks, drawn by the minimap widget,
// read by path finding and kept between runs in a save file.
//
// The logic thread writes; path-finding workers read through threadGetTile.
// Every lookup, creation and square write happens under one spin lock, so a
// reader never sees half of a square.
class Minimap
{
public:
    // The last column and row of squares a block can hold.
    static constexpr int kMaxCoordinate = 65535;

    void init();
    void terminate();
    void clean();

    // The square's block, made (with null tiles) when missing. The floor
    // must be a map floor.
    MinimapBlockPtr getBlock(const Position& position);
    // The null tile for a square without a block or above the last floor.
    MinimapTile getTile(const Position& position);
    // For other threads: the block (kept alive while held) and a copy of the
    // square; a null block and the null tile when there is none.
    std::pair<MinimapBlockPtr, MinimapTile> threadGetTile(const Position& position);
    // Stores what the map's tile (null for none) shows of the square, as
    // seen in play.
    void updateTile(const Position& position, const TilePtr& tile);
    // Stores a square as seen in play. The position must be a minimap square.
    void updateTile(const Position& position, const MinimapTile& square);
    // The texture of the square's block (null for none), its image and
    // texture rebuilt first when a colour changed since. The squares are
    // copied under the lock and the image is built outside it.
    TexturePtr updateBlockImage(const Position& position);

    void draw(const Rect& screenRect, const Position& mapCenter, float scale, const Color& color);
    Point getTilePoint(const Position& position, const Rect& screenRect, const Position& mapCenter, float scale);
    Position getTilePosition(const Point& point, const Rect& screenRect, const Position& mapCenter, float scale);
    Rect getTileRect(const Position& position, const Rect& screenRect, const Position& mapCenter, float scale);
    Rect calcMapRect(const Rect& screenRect, const Position& mapCenter, float scale);

    // Colours squares never seen in play from an image whose top-left pixel
    // lies on topLeft.
    bool loadImage(const std::string& fileName, const Position& topLeft, float colorFactor);
    void saveImage(const std::string& /*fileName*/, const Rect& /*rect*/) {}
    void saveCvmm(const std::string& fileName);
    bool loadCvmm(const std::string& fileName);

    // The save file's bytes for every block seen in play.
    std::string encodeCvmm();
    // Reads save-file bytes from the stream; throws stdext::exception naming
    // what was wrong, keeping the blocks read before.
    void decodeCvmm(FileStream& in);

    size_t getBlockCount(uint8_t z) const;
    // The blocks of a floor with their top-left squares, in no set order.
    std::vector<std::pair<Position, MinimapBlockPtr>> getBlocks(uint8_t z) const;

    // The minimap's 8-bit colour as an RGBA colour (unknown squares as the
    // floor shows them).
    static Color colorOf(uint8_t color, uint8_t z);
    // The colour index of an RGB colour whose components are 0..255.
    static uint8_t colorIndexOf(int r, int g, int b);

private:
    using BlockMap = absl::flat_hash_map<uint32_t, MinimapBlockPtr>;

    static uint32_t keyOf(int x, int y)
    {
        return uint32_t(y / MinimapBlock::kSide) * 1024 + uint32_t(x / MinimapBlock::kSide);
    }
    static Point topLeftOf(uint32_t key)
    {
        return {int(key % 1024) * MinimapBlock::kSide, int(key / 1024) * MinimapBlock::kSide};
    }
    bool hasFloor(uint8_t z) const { return z < m_tileBlocks.size(); }
    // Whether a block can hold the square: past the last row or column a
    // block key would name another row's block.
    bool hasSquare(const Position& position) const
    {
        return hasFloor(position.z) && position.x >= 0 && position.y >= 0 && position.x <= kMaxCoordinate &&
               position.y <= kMaxCoordinate;
    }
    // Lookups with the lock held by the caller.
    MinimapBlockPtr findBlockLocked(const Position& position) const;
    MinimapBlockPtr getBlockLocked(const Position& position);
    void drawBlocks(const Rect& screenRect, const Position& mapCenter, float scale);

    std::vector<BlockMap> m_tileBlocks;
    mutable SpinLock m_lock;
};

extern Minimap g_minimap;
