/*
 * Keeps a colour, a speed and flags for map squares, in blocks stored per floor, and turns those
 * blocks into textures. A changed tile is reduced to a small record and written through
 * getBlockLocked, which creates the block on first use, while plain lookups go through
 * findBlockLocked and create nothing. m_lock guards the maps of blocks, and the methods ending in
 * Locked expect the caller to hold it. A block notes for itself when its image or compressed bytes
 * are out of date, so both are rebuilt only on demand. init must size the floor list before
 * anything can be stored.
 */
#include "game/map/minimap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include <zlib.h>

#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"
#include "graphics/image.h"
#include "graphics/texture.h"

namespace {

constexpr int kZlibLevel = 3;
constexpr int kMaxSpeed = 255;
constexpr float kSpeedUnit = 10.0f;

// What the minimap stores of a map square: a missing tile is a square that
// cannot be walked and was not seen.
MinimapTile minimapTileOf(const TilePtr& tile)
{
    MinimapTile square;
    if (!tile) {
        square.flags = MinimapTile::kNotPathable | MinimapTile::kNotWalkable;
        return square;
    }
    square.color = tile->getMinimapColorByte();
    // Speeds are stored in units of ten, rounded up, to fit a byte: 145 becomes 15, and anything
    // above 2550 is held at 255.
    const float speed = std::ceil(float(tile->getGroundSpeed()) / kSpeedUnit);
    square.speed = uint8_t(std::min(speed, float(kMaxSpeed)));
    square.flags = MinimapTile::kSeen;
    if (tile->hasFlag(NotPathable))
        square.flags |= MinimapTile::kNotPathable;
    if (!tile->isWalkable(true))
        square.flags |= MinimapTile::kNotWalkable;
    return square;
}

} // namespace

// Returns whether the square changed. A change of speed or flags leaves the image valid but still
// drops the compressed bytes, which cover the whole record.
bool MinimapBlock::updateTile(int x, int y, const MinimapTile& tile)
{
    MinimapTile& stored = m_tiles[indexOf(x, y)];
    if (stored == tile)
        return false;
    // The image shows colours only.
    if (stored.color != tile.color)
        m_mustUpdate = true;
    stored = tile;
    m_compressedTiles.clear();
    return true;
}

// The source must hold kTileBytes bytes, and the compressed data must belong to those same bytes,
// because compressedTiles hands it out unchecked. If it is empty, it is made on the next request.
void MinimapBlock::replaceTiles(const uint8_t* tileBytes, std::vector<uint8_t> compressed)
{
    std::memcpy(m_tiles.data(), tileBytes, kTileBytes);
    m_compressedTiles = std::move(compressed);
    m_mustUpdate = true;
    m_wasSeen = true;
}

void MinimapBlock::importColor(int x, int y, uint8_t color)
{
    MinimapTile& stored = m_tiles[indexOf(x, y)];
    stored.color = color;
    // The square stays unseen, so a later import may overwrite it. Its stored speed is not
    // touched.
    stored.flags = 0;
    m_compressedTiles.clear();
    m_mustUpdate = true;
}

// An empty vector stands for "not compressed yet", which cannot be mistaken for a result, as zlib
// output is never empty. The returned reference shows valid data only until the block changes
// again.
const std::vector<uint8_t>& MinimapBlock::compressedTiles()
{
    if (!m_compressedTiles.empty())
        return m_compressedTiles;
    // compressBound gives the worst case; compress2 then sets length to the size really used, and
    // the buffer is cut to it.
    uLongf length = compressBound(kTileBytes);
    std::vector<uint8_t> buffer(length);
    if (compress2(buffer.data(), &length, reinterpret_cast<const Bytef*>(m_tiles.data()), kTileBytes, kZlibLevel) !=
        Z_OK)
        throw stdext::exception("unable to compress minimap block");
    buffer.resize(length);
    m_compressedTiles = std::move(buffer);
    return m_compressedTiles;
}

// Clears the flag and copies the tiles in one step, to be done under the minimap's lock. A change
// that arrives while the image is being built sets the flag again, so the next request rebuilds
// it.
std::optional<MinimapBlock::Tiles> MinimapBlock::takeImageTiles()
{
    if (!m_mustUpdate)
        return std::nullopt;
    m_mustUpdate = false;
    return m_tiles;
}

// Works from the copy, not from the block's tiles, so it can run without the lock.
void MinimapBlock::buildImage(const Tiles& tiles, uint8_t z)
{
    auto image = std::make_shared<Image>(m_imageSize, 4);
    uint8_t* pixels = image->getPixelData();
    bool hasColor = false;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const uint8_t color = tiles[i].color;
        hasColor |= color != MinimapTile::kUnknownColor;
        const uint32_t rgba = Minimap::colorOf(color, z).rgba();
        std::memcpy(pixels + i * 4, &rgba, 4);
    }
    m_image = image;
    // A block holding nothing but unknown squares gets no texture, so callers must expect a null
    // one.
    if (hasColor)
        m_texture = std::make_shared<Texture>(image, true, false);
    else
        m_texture.reset();
}

void Minimap::init()
{
    // One more than the highest floor, because floors count from 0: a maximum of 15 needs 16 maps.
    m_tileBlocks.resize(size_t(g_gameConfig.getMapMaxZ()) + 1);
}

void Minimap::terminate()
{
    clean();
}

void Minimap::clean()
{
    // The blocks are taken out under the lock and freed outside it, so
    // path-finding readers do not spin while their textures go.
    std::vector<BlockMap> dropped(m_tileBlocks.size());
    {
        std::lock_guard lock(m_lock);
        // Swapping empties each floor but keeps the number of floors, so the minimap can be filled
        // again without another init.
        for (size_t z = 0; z < m_tileBlocks.size(); ++z)
            dropped[z].swap(m_tileBlocks[z]);
    }
}

MinimapBlockPtr Minimap::findBlockLocked(const Position& position) const
{
    if (!hasSquare(position))
        return nullptr;
    const BlockMap& blocks = m_tileBlocks[position.z];
    const auto it = blocks.find(keyOf(position.x, position.y));
    return it == blocks.end() ? nullptr : it->second;
}

// Throws for a position without a map square, so callers that cannot be sure have to test it
// first.
MinimapBlockPtr Minimap::getBlockLocked(const Position& position)
{
    if (!hasSquare(position))
        throw stdext::exception(fmt::format("no minimap square at {}", position.toString()));
    // The map inserts a null entry for a new key, which is then filled with a fresh block.
    MinimapBlockPtr& block = m_tileBlocks[position.z][keyOf(position.x, position.y)];
    if (!block)
        block = std::make_shared<MinimapBlock>();
    return block;
}

MinimapBlockPtr Minimap::getBlock(const Position& position)
{
    std::lock_guard lock(m_lock);
    return getBlockLocked(position);
}

MinimapTile Minimap::getTile(const Position& position)
{
    std::lock_guard lock(m_lock);
    const MinimapBlockPtr block = findBlockLocked(position);
    return block ? block->getTile(position.x, position.y) : MinimapTile{};
}

// The block is handed out with the tile, and the shared pointer keeps it alive after the lock is
// released, even if clean drops it from the map.
std::pair<MinimapBlockPtr, MinimapTile> Minimap::threadGetTile(const Position& position)
{
    std::lock_guard lock(m_lock);
    MinimapBlockPtr block = findBlockLocked(position);
    if (!block)
        return {nullptr, MinimapTile{}};
    const MinimapTile tile = block->getTile(position.x, position.y);
    return {std::move(block), tile};
}

void Minimap::updateTile(const Position& position, const TilePtr& tile)
{
    // Positions off the map are ignored here, as getBlockLocked would throw for them.
    if (!position.isMapPosition() || !hasFloor(position.z))
        return;
    // The tile is read before the other overload takes the lock, which keeps the locked section
    // short.
    updateTile(position, minimapTileOf(tile));
}

void Minimap::updateTile(const Position& position, const MinimapTile& square)
{
    std::lock_guard lock(m_lock);
    const MinimapBlockPtr block = getBlockLocked(position);
    block->updateTile(position.x, position.y, square);
    // The block counts as seen even if the square did not change.
    block->justSaw();
}

TexturePtr Minimap::updateBlockImage(const Position& position)
{
    MinimapBlockPtr block;
    std::optional<MinimapBlock::Tiles> tiles;
    {
        std::lock_guard lock(m_lock);
        block = findBlockLocked(position);
        if (!block)
            return nullptr;
        tiles = block->takeImageTiles();
    }
    // Making a texture, and dropping the one it replaces, post work to the
    // dispatchers: done outside the lock so that readers do not spin.
    if (tiles)
        block->buildImage(*tiles, position.z);
    return block->getTexture();
}

size_t Minimap::getBlockCount(uint8_t z) const
{
    std::lock_guard lock(m_lock);
    return hasFloor(z) ? m_tileBlocks[z].size() : 0;
}

// Returns a snapshot: the shared pointers stay usable after the lock is gone, but blocks added
// later are missing from it.
std::vector<std::pair<Position, MinimapBlockPtr>> Minimap::getBlocks(uint8_t z) const
{
    std::vector<std::pair<Position, MinimapBlockPtr>> blocks;
    std::lock_guard lock(m_lock);
    if (!hasFloor(z))
        return blocks;
    blocks.reserve(m_tileBlocks[z].size());
    for (const auto& [key, block] : m_tileBlocks[z]) {
        const Point topLeft = topLeftOf(key);
        blocks.emplace_back(Position(topLeft.x, topLeft.y, z), block);
    }
    return blocks;
}

Color Minimap::colorOf(uint8_t color, uint8_t z)
{
    constexpr uint8_t kCubeColors = 215;
    constexpr int kStep = 51;
    constexpr uint8_t kSurface = 7;
    // Unknown squares look like water on the surface and black on other floors.
    if (color == MinimapTile::kUnknownColor)
        return z == kSurface ? Color(0x33, 0x00, 0xcc) : Color(0, 0, 0);
    if (color == 0)
        return Color(0, 0, 0);
    if (color > kCubeColors)
        return Color(0, 0, 0, 0);
    // The index splits into base-six digits: 40 gives 1, 0 and 4, so 51, 0 and 204.
    return Color(color / 36 * kStep, color / 6 % 6 * kStep, color % 6 * kStep);
}

// The reverse of colorOf for exact steps: 51, 0 and 204 give 36 + 0 + 4 = 40. Values in between
// round down, so 254 counts as level 4. Components must lie between 0 and 255 to stay inside the
// cube.
uint8_t Minimap::colorIndexOf(int r, int g, int b)
{
    constexpr int kStep = 51;
    return uint8_t(r / kStep * 36 + g / kStep * 6 + b / kStep);
}

namespace {

// The RGBA components of pixel i of an image of 1 (grey), 2 (grey and
// alpha), 3 (RGB) or 4 (RGBA) channels.
std::array<uint8_t, 4> pixelAt(const Image& image, size_t i)
{
    const int bpp = image.getBpp();
    const uint8_t* p = image.getPixelData() + i * size_t(bpp);
    switch (bpp) {
        case 1:
            return {p[0], p[0], p[0], 255};
        case 2:
            return {p[0], p[0], p[0], p[1]};
        case 3:
            return {p[0], p[1], p[2], 255};
        default:
            return {p[0], p[1], p[2], p[3]};
    }
}

// A factor too small to scale by, or not a number at all, leaves the
// colours as they are: like a factor of 0, a NaN or infinite one is no
// brightness anyone asked for, and the picture is still worth importing.
float usableColorFactor(float factor)
{
    constexpr float kMinFactor = 0.01f;
    return std::isfinite(factor) && factor > kMinFactor ? factor : 1.0f;
}

// A component times the factor, wrapped to a byte. Large factors wrap as the
// small ones do; the product is truncated in double precision, where any
// float factor times a byte is finite and exact.
int scaledComponent(uint8_t component, float factor)
{
    constexpr double kByteValues = 256.0;
    // With a factor of 1.5, a component of 200 becomes 300 and wraps to 44. Double precision is
    // used only when the float product overflows to infinity.
    const float product = float(component) * factor;
    const double scaled = std::isfinite(product) ? double(product) : double(component) * double(factor);
    return int(std::fmod(std::trunc(scaled), kByteValues));
}

} // namespace

// Fills in colours only where nothing has been seen. Exceptions are logged and turned into false;
// squares imported before the failure remain.
bool Minimap::loadImage(const std::string& fileName, const Position& topLeft, float colorFactor)
{
    try {
        if (!hasSquare(topLeft)) {
            g_logger.error("Unable to load minimap image '{}': {} is not a map square", fileName, topLeft.toString());
            return false;
        }
        const ImagePtr image = Image::load(fileName);
        if (!image)
            return false;
        // Water is what an unknown surface square shows anyway, so such pixels are skipped and
        // create no blocks. The comparison is made after the colour factor has been applied.
        const uint8_t water = colorIndexOf(0x33, 0x00, 0xcc);
        const auto byteOf = [factor = usableColorFactor(colorFactor)](uint8_t component) {
            return scaledComponent(component, factor);
        };
        const int width = image->getWidth();
        const int height = image->getHeight();
        // The part of the picture that would pass the largest map coordinate is cut off.
        for (int i = 0; i < height && topLeft.y + i <= kMaxCoordinate; ++i) {
            for (int j = 0; j < width && topLeft.x + j <= kMaxCoordinate; ++j) {
                const auto [r, g, b, a] = pixelAt(*image, size_t(i) * size_t(width) + size_t(j));
                const uint8_t color = colorIndexOf(byteOf(r), byteOf(g), byteOf(b));
                if (color == water || a == 0)
                    continue;
                const Position square(topLeft.x + j, topLeft.y + i, topLeft.z);
                // Taken anew for each square, so that readers on other threads get their turn
                // during a large import.
                std::lock_guard lock(m_lock);
                const MinimapBlockPtr block = getBlockLocked(square);
                // What was seen in play is worth more than the picture.
                if (!block->getTile(square.x, square.y).isSeen())
                    block->importColor(square.x, square.y, color);
            }
        }
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load CVMM minimap: {}", e.what());
        return false;
    }
}
