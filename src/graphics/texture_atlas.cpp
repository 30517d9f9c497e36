#include "graphics/texture_atlas.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/app/logger.h"
#include "core/settings/config_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/painter.h"
#include "graphics/texture.h"

FrameBufferPtr FrameBufferLayerFactory::createLayer(int size, bool smooth)
{
    auto frameBuffer = std::make_shared<FrameBuffer>();
    frameBuffer->setSmooth(smooth);
    frameBuffer->setAutoResetState(true);
    frameBuffer->setAutoClear(false);
    // A layer takes its memory when its first texture is placed on it.
    frameBuffer->setLazyStorage(true);
    frameBuffer->resize(Size(size, size));
    return frameBuffer;
}

TextureAtlas::TextureAtlas(Fw::TextureAtlasType type, int size, bool createLinearLayer, int maxLayers,
                           std::unique_ptr<AtlasLayerFactory> layerFactory) :
    m_type(type),
    m_width(std::min<int>(size, g_configs.getMaxAtlasSize())), m_height(m_width),
    m_maxLayers(std::clamp(maxLayers, 1, kLayerLimit)), m_layerFactory(std::move(layerFactory))
{
    if (!m_layerFactory)
        m_layerFactory = std::make_unique<FrameBufferLayerFactory>();
    createNewLayer(false);
    if (createLinearLayer)
        createNewLayer(true);
}

TextureAtlas::~TextureAtlas()
{
    for (const auto& [id, placed] : m_textures)
        forgetRegion(placed);
}

void TextureAtlas::forgetRegion(const Placed& placed) const
{
    if (const TexturePtr texture = placed.texture.lock())
        texture->forgetAtlasRegion(m_type, placed.region.get());
}

bool TextureAtlas::canAdd(const Texture& texture) const
{
    const int padding = texture.isSmooth() ? 2 * kSmoothBorder : 0;
    const int64_t width = int64_t(texture.getWidth()) + padding;
    const int64_t height = int64_t(texture.getHeight()) + padding;
    if (width < kMinPaddedSide || height < kMinPaddedSide || width > m_width || height > m_height)
        return false;
    const auto maxArea = int64_t(float(int64_t(m_width) * m_height) * kMaxLayerShare);
    return width * height <= maxArea;
}

void TextureAtlas::addTexture(const TexturePtr& texture)
{
    // A texture without a GL name has no pixels to copy yet.
    if (!texture || texture->getId() == 0 || !canAdd(*texture) || m_textures.contains(texture->getId()))
        return;
    const int group = texture->isSmooth() ? 1 : 0;
    Group& slot = m_groups[size_t(group)];
    std::unique_ptr<AtlasRegion> region =
        slot.packer.reclaim(uint16_t(texture->getWidth()), uint16_t(texture->getHeight()));
    if (!region)
        region = placeInFreeSpace(*texture, slot, group * kSmoothBorder);
    if (!region)
        return;
    region->textureId = texture->getId();
    region->textureMatrixId = texture->getMatrixId();
    region->enabled = false;
    texture->setAtlasRegion(m_type, region.get());
    Layer& layer = slot.layers[size_t(region->layer)];
    layer.frameBuffer->ensureStorage();
    layer.pending.push_back(region.get());
    m_textures.emplace(texture->getId(), Placed{std::move(region), texture});
}

std::unique_ptr<AtlasRegion> TextureAtlas::placeInFreeSpace(const Texture& texture, Group& group, int border)
{
    const int width = texture.getWidth() + 2 * border;
    const int height = texture.getHeight() + 2 * border;
    std::optional<FreeRegion> free = group.packer.take(width, height);
    // canAdd keeps the padded size within one layer, so a new layer always fits.
    if (!free && createNewLayer(border > 0))
        free = group.packer.take(width, height);
    if (!free)
        return nullptr;
    auto region = std::make_unique<AtlasRegion>();
    region->x = free->x + border;
    region->y = free->y + border;
    region->layer = int8_t(free->layer);
    region->width = uint16_t(texture.getWidth());
    region->height = uint16_t(texture.getHeight());
    region->atlasTexture = group.layers[size_t(free->layer)].frameBuffer->getTexture().get();
    return region;
}

void TextureAtlas::removeTexture(uint32_t textureId, bool smooth)
{
    const auto it = m_textures.find(textureId);
    if (it == m_textures.end())
        return;
    forgetRegion(it->second);
    // The region's pixels may be given to another texture of its size.
    Texture::noteContentChange();
    std::unique_ptr<AtlasRegion> region = std::move(it->second.region);
    m_textures.erase(it);
    region->enabled = false;
    // The region goes back to the group whose layer holds it, even when the
    // caller names the other filtering: in the other group its layer index
    // would name another layer, or none.
    size_t groupIndex = smooth ? 1 : 0;
    if (!groupHolds(groupIndex, *region) && groupHolds(1 - groupIndex, *region))
        groupIndex = 1 - groupIndex;
    Group& group = m_groups[groupIndex];
    // A region removed before its copy is not copied: its texture may be gone.
    std::erase(group.layers[size_t(region->layer)].pending, region.get());
    // Owned by nobody now; the texture that held it sees a region of another.
    region->textureId = 0;
    group.packer.park(std::move(region));
}

bool TextureAtlas::groupHolds(size_t groupIndex, const AtlasRegion& region) const
{
    const auto& layers = m_groups[groupIndex].layers;
    const auto layer = size_t(region.layer);
    return layer < layers.size() && layers[layer].frameBuffer->getTexture().get() == region.atlasTexture;
}

bool TextureAtlas::createNewLayer(bool smooth)
{
    const size_t groupIndex = smooth ? 1 : 0;
    Group& group = m_groups[groupIndex];
    if (group.layers.size() >= size_t(m_maxLayers)) {
        if (!group.fullWarned) {
            g_logger.warning("Texture atlas {}: all {} {} layers are full, further textures are drawn on their own",
                             int(m_type), group.layers.size(), groupName(groupIndex));
            group.fullWarned = true;
        }
        return false;
    }
    const auto index = int32_t(group.layers.size());
    group.layers.push_back(Layer{m_layerFactory->createLayer(m_width, smooth), {}});
    group.packer.addLayer(index, m_width, m_height);
    return true;
}

void TextureAtlas::flush()
{
    const Rect oldClipRect = g_painter->getClipRect();
    bool flushed = false;
    for (size_t group = 0; group < m_groups.size(); ++group) {
        for (Layer& layer : m_groups[group].layers) {
            if (layer.pending.empty())
                continue;
            flushLayer(layer, int(group) * kSmoothBorder);
            flushed = true;
        }
    }
    // The clears leave a clip rect of the layer behind.
    if (flushed)
        g_painter->setClipRect(oldClipRect);
}

void TextureAtlas::flushLayer(Layer& layer, int border)
{
    // A reclaimed region is written over pixels drawn before.
    Texture::noteContentChange();
    layer.frameBuffer->bind();
    // The copies replace the layer's pixels, alpha included.
    glDisable(GL_BLEND);
    for (AtlasRegion* region : layer.pending) {
        copyRegion(*region, border);
        region->enabled = true;
    }
    glEnable(GL_BLEND);
    layer.pending.clear();
    layer.frameBuffer->release();
}

void TextureAtlas::copyRegion(const AtlasRegion& region, int border)
{
    const int w = region.width;
    const int h = region.height;
    g_painter->clearRect(Color::alpha, Rect(region.x - border, region.y - border, w + 2 * border, h + 2 * border));
    if (border > 0) {
        // Texture coordinates past the edges read the edge pixels (the
        // texture is clamped), which fills the border.
        m_copyCoords.clear();
        m_copyCoords.addRect(Rect(region.x - border, region.y - border, w + 2 * border, h + 2 * border),
                             Rect(-border, -border, w + 2 * border, h + 2 * border));
        g_painter->setTexture(region.textureId, region.textureMatrixId);
        g_painter->drawCoords(m_copyCoords, DrawMode::TriangleStrip);
    }
    m_copyCoords.clear();
    m_copyCoords.addRect(Rect(region.x, region.y, w, h), Rect(0, 0, w, h));
    g_painter->setTexture(region.textureId, region.textureMatrixId);
    g_painter->drawCoords(m_copyCoords, DrawMode::TriangleStrip);
}

std::string TextureAtlas::getStats() const
{
    std::string stats = "size=" + std::to_string(m_width) + "x" + std::to_string(m_height) +
                        " cached=" + std::to_string(m_textures.size());
    for (size_t group = 0; group < m_groups.size(); ++group) {
        const Group& g = m_groups[group];
        size_t pending = 0;
        for (const Layer& layer : g.layers)
            pending += layer.pending.size();
        stats += std::string(" | ") + groupName(group) + ":layers=" + std::to_string(g.layers.size()) +
                 " textures=" + std::to_string(pending) + " free=" + std::to_string(g.packer.freeRegions().size()) +
                 " inactive=" + std::to_string(g.packer.inactiveSizes());
    }
    return stats;
}
