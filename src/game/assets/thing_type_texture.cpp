// Thing-type textures: one texture per animation phase holding every frame
// of the phase, built from the sprite tiles or the sprite sheets.

#include <algorithm>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/thread_pool.h"
#include "core/base/clock.h"
#include "game/assets/sprite_manager.h"
#include "game/assets/thing_draw_target.h"
#include "game/assets/thing_type.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"

namespace {

constexpr uint16_t kLastLegacyProtocol = 1280;
// One base layer and four colour masks.
constexpr int kMaskLayers = 5;
// When the device has not told its limit yet.
constexpr int kFallbackMaxTextureSize = 16384;

// One shared slot without texture or frames, so callers can read through the result without a null
// check.
const ThingTextureSlotPtr& emptySlot()
{
    static const ThingTextureSlotPtr slot = std::make_shared<const ThingTextureSlot>();
    return slot;
}

// Rounds up, so 33 gives 64; values of 1 and below give 1.
int powerOfTwoAtLeast(int value)
{
    int power = 1;
    while (power < value)
        power *= 2;
    return power;
}

// Decides between one sheet sprite per cell and separate tiles: sheets need both a protocol above
// 1280 and the legacy feature switched off.
bool usesSpriteSheets()
{
    return gameFeatures().getProtocolVersion() > kLastLegacyProtocol &&
           !gameFeatures().getFeature(Crv::kFeatureLegacySprites);
}

const char* categoryName(ThingCategory category)
{
    switch (category) {
        case ThingCategoryItem:
            return "item";
        case ThingCategoryCreature:
            return "creature";
        case ThingCategoryEffect:
            return "effect";
        case ThingCategoryMissile:
            return "missile";
        default:
            return "unknown";
    }
}

// The mask colour of each texture layer of an outfit.
const Color& maskColor(int textureLayer)
{
    // Indexed without a check, so the layer must be 0 to 4. The order ties each mask layer to its
    // colour.
    static const Color colors[] = {Color::white, Color::red, Color::green, Color::blue, Color::yellow};
    return colors[textureLayer];
}

// The grid of cells inside the texture: the best dimension, widened and
// lengthened when the cells would not all fit in it.
struct TextureGrid
{
    Size tiles;
    int cellsPerRow = 1;
};

// Sizes are in tiles, not pixels, and the cell must be at least 1x1. With 2000 cells of 1x1 and a
// best dimension of 32x32, a row holds 32 cells, 63 rows are needed and the height grows to 64.
TextureGrid gridFor(const Size& cell, int count)
{
    TextureGrid grid;
    grid.tiles = ThingType::getBestTextureDimension(cell.width(), cell.height(), count);
    const int width = std::max(grid.tiles.width(), powerOfTwoAtLeast(cell.width()));
    grid.cellsPerRow = std::max(1, width / cell.width());
    // Rounds up, so a partly filled last row still gets its space.
    const int rows = (count + grid.cellsPerRow - 1) / grid.cellsPerRow;
    const int height = std::max(grid.tiles.height(), powerOfTwoAtLeast(rows * cell.height()));
    grid.tiles = Size(width, height);
    return grid;
}

// The bounding box of the cell's pixels with alpha, scanned column by column.
ThingTextureFrame measureFrame(const Image& image, const Rect& cell)
{
    ThingTextureFrame frame;
    frame.cell = cell;
    frame.visible = Rect();
    // Starts as an inside-out box, left at the cell's right edge and so on, so the first visible
    // pixel sets all four sides. If none is found it stays inside out, which is the test for an
    // empty cell.
    frame.visible.setLeft(cell.right());
    frame.visible.setTop(cell.bottom());
    frame.visible.setRight(cell.left());
    frame.visible.setBottom(cell.top());
    const uint8_t* pixels = image.getPixelData();
    // A custom image keeps its own size and may be smaller than the grid, so the scan stops at the
    // image's edge.
    const int right = std::min(cell.right(), image.getWidth() - 1);
    const int bottom = std::min(cell.bottom(), image.getHeight() - 1);
    for (int x = cell.left(); x <= right; ++x) {
        for (int y = cell.top(); y <= bottom; ++y) {
            // Four bytes per pixel with alpha last: pixel (5, 2) of a 64-wide image is byte (2 *
            // 64 + 5) * 4 + 3 = 535.
            if (pixels[(size_t(y) * size_t(image.getWidth()) + size_t(x)) * 4 + 3] == 0)
                continue;
            frame.visible.setLeft(std::min(frame.visible.left(), x));
            frame.visible.setTop(std::min(frame.visible.top(), y));
            frame.visible.setRight(std::max(frame.visible.right(), x));
            frame.visible.setBottom(std::max(frame.visible.bottom(), y));
        }
    }
    const bool empty = frame.visible.left() > frame.visible.right();
    // The offset is relative to the cell, not the texture. An empty 64x64 cell gets (63, 63).
    frame.offset = empty ? Point(cell.width() - 1, cell.height() - 1)
                         : Point(frame.visible.left() - cell.left(), frame.visible.top() - cell.top());
    return frame;
}

// Masks a copy, because the masking writes into the image and the passed sprite must keep its
// colours for the other layers.
std::shared_ptr<Image> recoloured(const std::shared_ptr<Image>& sprite, int textureLayer)
{
    auto copy = std::make_shared<Image>(sprite->getSize(), sprite->getBpp(), sprite->getPixelData());
    copy->setTransparentPixel(sprite->hasTransparentPixel());
    copy->overwriteMask(maskColor(textureLayer), Color::white, Color::alpha);
    return copy;
}

} // namespace

Size ThingType::getBestTextureDimension(int width, int height, int count)
{
    const int w0 = powerOfTwoAtLeast(std::max(width, 1));
    const int h0 = powerOfTwoAtLeast(std::max(height, 1));
    const int64_t needed = int64_t(w0) * h0 * count;
    const int limit = g_gameConfig.getSpriteSize();
    Size best(limit, limit);
    // A cell wider than the limit cannot be fitted, so the largest square is returned and gridFor
    // widens it.
    if (w0 > limit)
        return best;
    for (int w = w0; w <= limit; w *= 2) {
        for (int h = h0; h <= limit; h *= 2) {
            const int64_t area = int64_t(w) * h;
            if (area < needed)
                continue;
            const int64_t bestArea = int64_t(best.width()) * best.height();
            // Smallest area wins, then the smaller sum of sides, which favours squares: 16 cells
            // of 1x1 give 4x4 rather than 2x8. If nothing fits, the limit square remains.
            if (area < bestArea || (area == bestArea && w + h < best.width() + best.height()))
                best = Size(w, h);
        }
    }
    return best;
}

int ThingType::getTextureLayers() const
{
    // An outfit with more than one layer gets five cells per pattern, one for each mask. Layers of
    // other things are drawn over each other in a single cell.
    return m_category == ThingCategoryCreature && m_layers > 1 ? kMaskLayers : 1;
}

int ThingType::getTextureCellCount() const
{
    // Animation phases are not counted, as each has its own texture. Patterns of 4, 3 and 2 with 5
    // layers need 120 cells.
    return m_numPatternX * getTextureLayers() * m_numPatternY * m_numPatternZ;
}

// Returns a shared pointer copied under the lock, so the caller's slot stays alive even if it is
// replaced meanwhile. A bad phase or an unfilled slot gives the empty slot.
ThingTextureSlotPtr ThingType::currentSlot(int phase) const
{
    std::lock_guard lock(m_textureSlotsLock);
    if (phase < 0 || size_t(phase) >= m_textureSlots.size() || !m_textureSlots[size_t(phase)])
        return emptySlot();
    return m_textureSlots[size_t(phase)];
}

// Replaces the slot as a whole, so a reader gets either the old texture with its frames or the new
// pair, not a mix.
void ThingType::publishSlot(int phase, ThingTextureSlotPtr slot)
{
    std::lock_guard lock(m_textureSlotsLock);
    if (phase >= 0 && size_t(phase) < m_textureSlots.size())
        m_textureSlots[size_t(phase)] = std::move(slot);
}

void ThingType::touchTextures()
{
    // Every drawn thing asks for its texture: the pass's cached clock, not a
    // system clock read per thing.
    m_lastTextureUse.store(g_clock.millis(), std::memory_order_relaxed);
}

// Returns the phase at once if it is built; otherwise starts a load and may return the empty slot.
// Callers must accept a slot without a texture and ask again on a later draw.
ThingTextureSlotPtr ThingType::getTexture(int phase)
{
    if (m_null)
        return emptySlot();
    // Marked before the lookup, so a type that is still loading counts as in use too.
    touchTextures();
    if (auto slot = currentSlot(phase); slot->texture)
        return slot;

    bool expected = false;
    // Lets one load run per type. Requests that arrive during it get the empty slot instead of
    // starting a second load.
    if (!m_textureLoading.compare_exchange_strong(expected, true))
        return emptySlot();

    // Loads on the calling thread when sheets are drawn for the foreground interface, when
    // asynchronous loading is off, or when there is no dispatcher to take the work.
    const bool synchronous = (usesSpriteSheets() && thingDrawTarget().isForegroundInterface()) ||
                             !g_app.isLoadingAsyncTexture() || !g_asyncDispatcher;
    if (synchronous) {
        // This path builds just the requested phase, while the background path builds them all.
        loadTexture(phase);
        m_textureLoading.store(false);
        return currentSlot(phase);
    }
    // The task holds its own reference, so the type outlives the task even if the tables drop it.
    auto self = static_self_cast<ThingType>();
    g_asyncDispatcher->detach([self] {
        for (int p = 0; p < self->m_animationPhases; ++p)
            self->loadTexture(p);
        self->m_textureLoading.store(false);
    });
    return emptySlot();
}

void ThingType::loadTexture(int phase)
{
    // currentSlot accepts a bad phase, so testing the texture first is harmless and the bounds
    // test still follows.
    if (currentSlot(phase)->texture || phase < 0 || size_t(phase) >= getTextureSlotCount())
        return;
    std::vector<ThingTextureFrame> frames;
    auto image = buildPhaseImage(phase, frames);
    // No image means a sprite is still loading or the build failed. The slot stays without
    // texture, so the next request tries again.
    if (!image)
        return;
    if (m_opacity < 1.0f)
        image->setTransparentPixel(true);
    // 255 means not decided yet. The first phase built settles it as 1 for opaque or 0 for
    // transparent, and later phases leave it alone.
    if (m_opaque.load() == 255)
        m_opaque.store(image->hasTransparentPixel() ? 0 : 1);

    auto texture = std::make_shared<Texture>(image, true, false);
    texture->allowAtlasCache();
    // The slot is completed before it is published, because readers use it without holding the
    // lock.
    auto slot = std::make_shared<ThingTextureSlot>();
    slot->texture = std::move(texture);
    slot->frames = std::move(frames);
    publishSlot(phase, std::move(slot));
}

std::shared_ptr<Image> ThingType::createPhaseImage(int phase, const Size& tiles)
{
    const int side = g_gameConfig.getSpriteSize();
    const int maxSide = g_graphics.getMaxTextureSize() > 0 ? g_graphics.getMaxTextureSize() : kFallbackMaxTextureSize;
    // Multiplied in 64 bits, so a huge grid is rejected rather than overflowing into a size that
    // seems to fit.
    if (int64_t(tiles.width()) * side > maxSide || int64_t(tiles.height()) * side > maxSide) {
        g_logger.error("Thing {} ({}) needs a texture of {}x{} tiles, more than the device allows", m_id,
                       categoryName(m_category), tiles.width(), tiles.height());
        return nullptr;
    }
    if (phase != 0 || m_customImage.empty())
        return std::make_shared<Image>(Size(tiles.width() * side, tiles.height() * side), 4);
    auto image = Image::load(m_customImage);
    // Four bytes per pixel are required because measureFrame reads alpha at a fixed position.
    return image && image->getBpp() == 4 ? image : nullptr;
}

// Fills every cell of one phase and records its frame. Returns null if a sprite is not ready, and
// the half-built image is then dropped.
std::shared_ptr<Image> ThingType::buildPhaseImage(int phase, std::vector<ThingTextureFrame>& frames)
{
    const int side = g_gameConfig.getSpriteSize();
    const int textureLayers = getTextureLayers();
    // Outfits with masks run five passes, whatever their own layer count; other things run one
    // pass per layer, all into the same cell.
    const int layerLoop = textureLayers == kMaskLayers ? kMaskLayers : m_layers;
    const Size cellTiles(std::max(1, getWidth()), std::max(1, getHeight()));
    const TextureGrid grid = gridFor(cellTiles, getTextureCellCount());
    auto image = createPhaseImage(phase, grid.tiles);
    if (!image)
        return nullptr;
    const bool custom = phase == 0 && !m_customImage.empty();
    frames.assign(size_t(std::max(0, getTextureCellCount())), ThingTextureFrame{});

    const bool sheets = usesSpriteSheets();
    for (int z = 0; z < m_numPatternZ; ++z) {
        for (int y = 0; y < m_numPatternY; ++y) {
            for (int x = 0; x < m_numPatternX; ++x) {
                for (int n = 0; n < layerLoop; ++n) {
                    const int cell = getTextureIndex(n % textureLayers, x, y, z);
                    // The cell number runs along rows: cell 5 with 4 cells per row is column 1,
                    // row 1. With cells of 1x2 tiles of 32 pixels it starts at (32, 64).
                    const Point topLeft((cell % grid.cellsPerRow) * cellTiles.width() * side,
                                        (cell / grid.cellsPerRow) * cellTiles.height() * side);
                    if (!custom) {
                        const bool masked = textureLayers == kMaskLayers && n > 0;
                        // The four mask passes all read sprite layer 1 and differ only in the
                        // colour picked from it.
                        const int spriteLayer = masked ? 1 : n;
                        const bool done = sheets
                                              ? blitSheetSprite(*image, topLeft, spriteLayer, n, x, y, z, phase)
                                              : blitTiles(*image, topLeft, spriteLayer, masked ? n : 0, x, y, z, phase);
                        if (!done)
                            return nullptr;
                    }
                    const Rect cellRect(topLeft, Size(cellTiles.width() * side, cellTiles.height() * side));
                    // Measured after each pass, so when layers share a cell the last measurement
                    // covers them all. A custom image is measured without drawing anything.
                    if (size_t(cell) < frames.size())
                        frames[size_t(cell)] = measureFrame(*image, cellRect);
                }
            }
        }
    }
    return image;
}

// Assembles one cell from single tiles. Returns false only when a tile is still loading; a tile
// without a sprite is left as it is.
bool ThingType::blitTiles(Image& image, const Point& cellTopLeft, int spriteLayer, int maskLayer, int x, int y, int z,
                          int phase)
{
    const int side = g_gameConfig.getSpriteSize();
    const int width = std::max(1, getWidth());
    const int height = std::max(1, getHeight());
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int index = getSpriteIndex(c, r, spriteLayer, x, y, z, phase);
            // An index outside the sprite list becomes sprite id 0.
            const uint32_t id = index >= 0 && size_t(index) < m_sprites.size() ? m_sprites[size_t(index)] : 0;
            bool loading = false;
            auto sprite = g_sprites.getSpriteImage(int(id), loading);
            if (loading)
                return false;
            if (!sprite)
                continue;
            if (maskLayer > 0)
                sprite = recoloured(sprite, maskLayer);
            if (c == 0 && r == 0 && sprite->hasTransparentPixel())
                image.setTransparentPixel(true);
            // Tiles are stored from the bottom-right corner backwards. In a 2x2 cell with 32-pixel
            // tiles, tile (0, 0) lands at (32, 32) and tile (1, 1) at (0, 0).
            image.blit(cellTopLeft + Point((width - c - 1) * side, (height - r - 1) * side), sprite);
        }
    }
    return true;
}

// Draws one sprite for the whole cell. Unlike with tiles, a sprite that cannot be fetched is
// logged and fails the phase.
bool ThingType::blitSheetSprite(Image& image, const Point& cellTopLeft, int spriteLayer, int textureLayer, int x, int y,
                                int z, int phase)
{
    const int side = g_gameConfig.getSpriteSize();
    const int index = getSpriteIndex(-1, -1, spriteLayer, x, y, z, phase);
    const uint32_t id = index >= 0 && size_t(index) < m_sprites.size() ? m_sprites[size_t(index)] : 0;
    bool loading = false;
    auto sprite = g_sprites.getSpriteImage(int(id), loading);
    if (loading)
        return false;
    if (!sprite) {
        g_logger.error("Failed to fetch sprite id {} for thing {} ({}, {}), layer {}, pattern {}x{}x{}, frame {}", id,
                       m_name, m_id, categoryName(m_category), textureLayer, x, y, z, phase);
        return false;
    }
    // Both conditions are needed: for other things a layer above 0 is ordinary artwork and keeps
    // its colours.
    if (textureLayer > 0 && getTextureLayers() == kMaskLayers)
        sprite = recoloured(sprite, textureLayer);
    if (sprite->hasTransparentPixel())
        image.setTransparentPixel(true);
    // Bottom-right aligned in the cell; a sprite larger than the cell starts at its corner.
    const int offsetX = std::max(0, (std::max(1, getWidth()) - sprite->getWidth() / side) * side);
    // In a 2x2 cell with 32-pixel tiles, a 32x64 sprite gets offset (32, 0). The floor of 0 keeps
    // a larger sprite from starting in a neighbouring cell.
    const int offsetY = std::max(0, (std::max(1, getHeight()) - sprite->getHeight() / side) * side);
    image.blit(cellTopLeft + Point(offsetX, offsetY), sprite);
    return true;
}

bool ThingType::hasLoadedTextures() const
{
    std::lock_guard lock(m_textureSlotsLock);
    // Looks at phase 0 only.
    return !m_textureSlots.empty() && m_textureSlots.front() && m_textureSlots.front()->texture;
}

int64_t ThingType::getTextureIdleTime() const
{
    // Milliseconds on the same cached clock that touchTextures writes, so the two values can be
    // compared.
    return g_clock.millis() - m_lastTextureUse.load(std::memory_order_relaxed);
}

// Drops the textures but not the type; the next getTexture call finds none and builds them again.
void ThingType::releaseTextures()
{
    std::lock_guard lock(m_textureSlotsLock);
    for (auto& slot : m_textureSlots) {
        if (!slot || !slot->texture)
            continue;
        // A published slot is not changed, since a drawer may still hold it. A new one takes its
        // place, keeping the measured frames, and the old texture is freed when its last holder
        // lets go.
        auto bare = std::make_shared<ThingTextureSlot>();
        bare->frames = slot->frames;
        slot = std::move(bare);
    }
}
