// The light map: sources and shades collected on the light pool's building
// thread, the map computed there, uploaded and drawn on the main thread.

#include "game/map/light_view.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "game/assets/thing_type.h"
#include "game/session/game_config.h"
#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_hash.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/texture.h"

namespace {

constexpr uint64_t kGolden = 0x9e3779b9u;
// A colour byte is a number in a cube of six levels per channel, so the top level 5 gives 5 * 51 =
// 255 and the whole cube holds 6 * 6 * 6 = 216 values.
constexpr int kCubeStep = 51;
constexpr int kCubeColors = 216;
// Below this a light's strength is not seen.
constexpr float kMinStrength = 0.01f;
// Strength lost per tile of distance. A light is at full strength until it is within five tiles of
// its reach, then fades evenly to nothing.
constexpr float kFalloff = 0.2f;

// Order matters: the key so far is shifted and mixed before the new value goes in, so the same
// values folded in another order generally give another key. The added constant lets even a value
// of 0 change a key of 0.
uint64_t fold(uint64_t key, uint64_t value)
{
    return key ^ ((key << 6) + (key >> 2) + kGolden + value);
}

// The multiplication is done unsigned so that a large coordinate wraps instead of overflowing a
// signed int. Opacity enters the key only below 1, so a fully opaque light keeps the plain key.
uint64_t sourceKey(const Point& point, const Light& light, float opacity)
{
    const int32_t base = int32_t(15u * uint32_t(point.x + 105) + uint32_t(point.y));
    uint64_t key = drawhash::widen(base);
    key = fold(key, light.intensity);
    key = fold(key, light.color);
    if (opacity < 1.0f)
        key = fold(key, drawhash::real(opacity));
    return key;
}

// A negative side counts as 0, and both sides are widened before they are multiplied.
size_t tileCount(const Size& size)
{
    return size_t(std::max(size.width(), 0)) * size_t(std::max(size.height(), 0));
}

} // namespace

LightView::LightView(const Size& size) :
    m_mapSize(size), m_pool(g_drawPool.get(DrawPoolType::Light)), m_upload(std::make_shared<Upload>())
{
    const size_t tiles = tileCount(size);
    m_shades.resize(tiles, 0);
    m_pixels.resize(tiles * 4, 0);
    m_upload->pixels.resize(tiles * 4, 0);
    m_upload->size = size;
    // Without a graphics device the first upload makes the texture.
    if (!g_graphics.isLoaded())
        return;
    // The event holds the shared upload state, not the view, so it may run after the view is gone.
    UploadPtr upload = m_upload;
    g_mainDispatcher.addEvent([upload] {
        Size current;
        {
            std::scoped_lock guard(upload->lock);
            current = upload->size;
        }
        // A draw may have made the texture before this event got its turn.
        if (upload->texture)
            return;
        upload->texture = std::make_shared<Texture>(current);
        upload->texture->setSmooth(true);
    });
}

LightView::~LightView()
{
    // Only the view's own reference goes; queued events and draw actions keep the state alive
    // until they have run.
    m_upload.reset();
}

bool LightView::isEnabled() const
{
    return m_pool && m_pool->isEnabled();
}

void LightView::setEnabled(bool enabled)
{
    if (m_pool)
        m_pool->setEnable(enabled);
}

void LightView::resize(const Size& size, uint16_t tileSize)
{
    if (size == m_mapSize && tileSize == m_tileSize)
        return;
    // Squares of no pixels would scale every light to nothing and divide
    // by zero in the shading.
    if (tileSize == 0) {
        g_logger.traceError("a light map needs squares of at least one pixel");
        return;
    }
    m_tileSize = tileSize;
    m_mapSize = size;
    if (m_pool) {
        // The quotient in floats: a tile smaller than a sprite keeps its
        // fraction instead of collapsing every light offset to 0.
        const int spriteSize = std::max<int>(g_gameConfig.getSpriteSize(), 1);
        m_pool->setScaleFactor(float(tileSize) / float(spriteSize));
    }
    const size_t tiles = tileCount(size);
    m_shades.resize(tiles, 0);
    // Shades left over from the old size do no harm with an empty source list, as shadeTile then
    // finds no source to start from.
    m_sources.clear();
    m_pixels.resize(tiles * 4, 0);
    // The pool's content hash may be the same after a resize, so the next draw is told to compute
    // regardless.
    m_forceUpdate = true;
    // The texture follows the new size on the main thread, at the next upload.
    std::scoped_lock guard(m_upload->lock);
    // Both pixel buffers must have the same size, because draw swaps them.
    m_upload->pixels.resize(tiles * 4, 0);
    m_upload->size = size;
    m_upload->tileSize = tileSize;
    // A map still waiting for its upload was computed for the old size and must not go into a
    // texture of the new one.
    m_upload->pending = false;
}

void LightView::clear()
{
    m_sources.clear();
    std::fill(m_shades.begin(), m_shades.end(), 0);
}

// A tile's shade is the index of the first source that may light it. Storing the current source
// count shuts out the lights added so far, while later ones still reach the tile. With 32-pixel
// tiles and a map 15 wide, point (70, 40) is column 2, row 1, index 17; with three sources held,
// the tile skips sources 0 to 2.
void LightView::resetShade(const Point& point)
{
    if (m_tileSize == 0 || point.x < 0 || point.y < 0)
        return;
    const size_t column = size_t(point.x / m_tileSize);
    // A column past the right edge would otherwise land on a tile of the next row. A row that is
    // too low is caught by the index check below.
    if (column >= size_t(std::max(m_mapSize.width(), 0)))
        return;
    const size_t index = size_t(point.y / m_tileSize) * size_t(m_mapSize.width()) + column;
    if (index < m_shades.size())
        m_shades[index] = m_sources.size();
}

bool LightView::offerKey(uint64_t key) const
{
    if (!m_pool)
        return true;
    // A key equal to the pool's last draw hash is refused and stays out of the content hash, which
    // draw uses to tell whether the map must be computed again.
    if (key == m_pool->getLastDrawHash())
        return false;
    m_pool->updateContentHash(key);
    return true;
}

void LightView::addLightSource(const Point& point, const Light& light, float /*brightness*/)
{
    if (!m_isDark || light.intensity == 0)
        return;
    // A light with the place and colour of the last one is merged into it and the stronger
    // intensity stays: 5 followed by 7 leaves one source of 7.
    if (!m_sources.empty()) {
        LightSource& last = m_sources.back();
        if (last.pos == point && last.color == light.color) {
            last.intensity = std::max(last.intensity, light.intensity);
            return;
        }
    }
    const float opacity = m_pool ? m_pool->getOpacity() : 1.0f;
    if (!offerKey(sourceKey(point, light, opacity)))
        return;
    m_sources.push_back({light.intensity, light.color, point});
}

Color LightView::colorFromByte(uint8_t color)
{
    // Byte 0 and bytes past the cube carry no cube colour. Others split into base-six digits: 200
    // gives 5, 3 and 2, so red 255, green 153 and blue 102.
    if (color == 0 || color >= kCubeColors)
        return Color::alpha;
    return Color((color / 36) * kCubeStep, ((color / 6) % 6) * kCubeStep, (color % 6) * kCubeStep);
}

// Starts from the ambient light and keeps the larger value per channel for each source from first
// on, so overlapping lights never add up and no light darkens a tile.
std::array<uint8_t, 3> LightView::shadeTile(const Color& ambient, const std::vector<LightSource>& sources,
                                            uint64_t first, int x, int y, uint16_t tileSize)
{
    std::array<uint8_t, 3> rgb{uint8_t(ambient.rF() * 255.0f), uint8_t(ambient.gF() * 255.0f),
                               uint8_t(ambient.bF() * 255.0f)};
    const int half = tileSize / 2;
    const float inverseTile = 1.0f / float(tileSize);
    for (uint64_t i = first; i < sources.size(); ++i) {
        const LightSource& source = sources[i];
        // Distance is taken from the tile's centre, in 64 bits so that the squares below do not
        // overflow.
        const int64_t dx = int64_t(x) * tileSize + half - source.pos.x;
        const int64_t dy = int64_t(y) * tileSize + half - source.pos.y;
        const int64_t distanceSquared = dx * dx + dy * dy;
        const int64_t reach = int64_t(tileSize) * source.intensity;
        // Comparing squares spares the root for tiles out of reach.
        if (distanceSquared > reach * reach)
            continue;
        // With 32-pixel tiles, intensity 3 and a centre 64 pixels away, this is (3 - 2) * 0.2 =
        // 0.2, so a full colour channel gives 51.
        float strength = float((double(source.intensity) - std::sqrt(double(distanceSquared)) * double(inverseTile)) *
                               double(kFalloff));
        if (strength < kMinStrength)
            continue;
        // Close to a strong light the value passes 1, which would not fit the byte conversion
        // below.
        strength = std::min(strength, 1.0f);
        const Color color = colorFromByte(source.color);
        const std::array<float, 3> components{color.rF(), color.gF(), color.bF()};
        for (size_t c = 0; c < 3; ++c)
            rgb[c] = std::max(rgb[c], uint8_t(components[c] * strength * 255.0f));
    }
    return rgb;
}

void LightView::updatePixels()
{
    ++m_computeCount;
    const int width = m_mapSize.width();
    const int height = m_mapSize.height();
    if (width < 1 || height < 1)
        return;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t index = size_t(y) * size_t(width) + size_t(x);
            // Every texel is written in full, so whatever the swapped buffer held before does not
            // matter.
            const std::array<uint8_t, 3> rgb = shadeTile(m_globalLight, m_sources, m_shades[index], x, y, m_tileSize);
            uint8_t* texel = m_pixels.data() + index * 4;
            texel[0] = rgb[0];
            texel[1] = rgb[1];
            texel[2] = rgb[2];
            texel[3] = 255;
        }
    }
}

void LightView::draw(const Rect& dest, const Rect& src)
{
    // The view's corner and the ambient light join the sources in the content hash, so scrolling
    // or a change of daylight also leads to a new map.
    offerKey(drawhash::corner(src.left(), src.top()));
    offerKey(m_globalLight.rgba());

    // Without a pool there is no hash to compare, so the value is made to differ and each draw
    // computes the map.
    const uint64_t hash = m_pool ? m_pool->getContentHash() : m_lastHash + 1;
    if (hash != m_lastHash || m_forceUpdate) {
        updatePixels();
        std::scoped_lock guard(m_upload->lock);
        // The swap hands the finished map over without a copy and takes the older buffer back for
        // the next computation, which keeps the time under the lock short.
        m_pixels.swap(m_upload->pixels);
        m_upload->pending = true;
        m_forceUpdate = false;
    }
    // The repaint marker describes no content, so m_lastHash keeps the last real hash.
    if (hash != DrawPool::kRepaintMarker)
        m_lastHash = hash;

    DrawPool* current = g_drawPool.getCurrentPool();
    if (!current)
        return;
    UploadPtr upload = m_upload;
    // The action runs later, so it takes the rectangles by value and shares the upload state
    // instead of pointing at the view.
    current->addAction([upload, dest, src] { drawOnMainThread(upload, dest, src); });
}

void LightView::drawOnMainThread(const UploadPtr& upload, const Rect& dest, const Rect& src)
{
    // A resize on the logic thread writes these under the lock at any time.
    uint16_t tileSize = 0;
    {
        std::scoped_lock guard(upload->lock);
        const Size size = upload->size;
        tileSize = upload->tileSize;
        if (upload->pending) {
            // The texture is replaced only together with a finished map, so a resize alone leaves
            // the old one in use until new pixels arrive.
            if (!upload->texture || upload->texture->getSize() != size) {
                upload->texture = std::make_shared<Texture>(size);
                upload->texture->setSmooth(true);
            }
            if (!upload->pixels.empty())
                upload->texture->updatePixels(upload->pixels.data(), 0, 4, false);
            upload->pending = false;
            ++upload->uploads;
        }
    }
    if (!upload->texture)
        return;
    updateCoords(*upload, dest, src, tileSize);

    Painter& painter = *g_painter;
    // Multiplying darkens what is already drawn: a white texel leaves it as it is, a black one
    // turns it black. White as the painter's colour keeps the map from being tinted.
    if (painter.getCompositionMode() != CompositionMode::Multiply)
        painter.setCompositionMode(CompositionMode::Multiply);
    painter.setTransformMatrix(DEFAULT_MATRIX3);
    if (painter.getColor().rgba() != Color::white.rgba())
        painter.setColor(Color::white);
    painter.setTexture(upload->texture);
    painter.drawCoords(*upload->coords, DrawMode::Triangles);
}

void LightView::updateCoords(Upload& upload, const Rect& dest, const Rect& src, uint16_t tileSize)
{
    // The quad is kept between frames and rebuilt only when a rectangle or the tile size changes.
    if (upload.coords && upload.dest == dest && upload.src == src && upload.coordsTileSize == tileSize)
        return;
    if (!upload.coords)
        upload.coords = std::make_shared<CoordsBuffer>();
    upload.dest = dest;
    upload.src = src;
    upload.coordsTileSize = tileSize;
    upload.coords->clear();

    const float left = float(dest.left());
    const float top = float(dest.top());
    upload.coords->getVertexArray().addQuad(left, top, left + float(dest.width()), top + float(dest.height()));

    const float tile = float(std::max<uint16_t>(tileSize, 1));
    // The map has one texel per tile, so source pixels are divided by the tile size: a left edge
    // of 48 with 32-pixel tiles starts at 1.5, which lets the light scroll by parts of a tile.
    const float srcLeft = float(src.left()) / tile;
    const float srcTop = float(src.top()) / tile;
    upload.coords->getTextureCoordArray().addQuad(srcLeft, srcTop, srcLeft + float(src.width()) / tile,
                                                  srcTop + float(src.height()) / tile);
}

// Returns a copy of the map last handed over by draw; uploading does not empty the buffer. The
// lock keeps a swap or resize from changing it during the copy.
std::vector<uint8_t> LightView::getFinishedPixels() const
{
    std::scoped_lock guard(m_upload->lock);
    return m_upload->pixels;
}

uint64_t LightView::getUploadCount() const
{
    std::scoped_lock guard(m_upload->lock);
    return m_upload->uploads;
}
