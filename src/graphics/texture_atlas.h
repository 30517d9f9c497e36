#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/atlas_packer.h"
#include "graphics/atlas_region.h"
#include "graphics/coords_buffer.h"

class Texture;
class FrameBuffer;
using TexturePtr = std::shared_ptr<Texture>;
using FrameBufferPtr = std::shared_ptr<FrameBuffer>;

// Makes the layers of a texture atlas: square render targets of the atlas
// size with the group's filtering.
class AtlasLayerFactory
{
public:
    virtual ~AtlasLayerFactory() = default;
    virtual FrameBufferPtr createLayer(int size, bool smooth) = 0;
};

// Frame buffers that keep their pixels between binds and reset the painter
// when bound.
class FrameBufferLayerFactory : public AtlasLayerFactory
{
public:
    FrameBufferPtr createLayer(int size, bool smooth) override;
};

// Copies small textures into a few large layer textures so that draws of
// different textures share one texture and merge. Layers come in two groups,
// nearest and linear filtering; a smooth texture gets a 2-pixel border filled
// from its edges so that linear filtering at its rim blends in nothing else.
//
// Threads: everything but canAdd runs on the main thread, which owns the
// layers. Building threads call canAdd and read a texture's region and its
// enabled flag.
class TextureAtlas
{
public:
    // Smooth textures get this many pixels of border on every side.
    static constexpr int kSmoothBorder = 2;
    // Textures smaller than this on a side, border included, stay on their own.
    static constexpr int kMinPaddedSide = 8;
    // The largest share of a layer one texture may take.
    static constexpr float kMaxLayerShare = 0.35f;
    // Layers per group; past it textures that do not fit stay on their own.
    static constexpr int kDefaultMaxLayers = 8;
    static constexpr int kLayerLimit = 127;

    // size is limited to the "maxAtlasSize" setting; maxLayers to kLayerLimit.
    TextureAtlas(Fw::TextureAtlasType type, int size, bool createLinearLayer, int maxLayers = kDefaultMaxLayers,
                 std::unique_ptr<AtlasLayerFactory> layerFactory = nullptr);
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    // The texture's size, border included, suits this atlas. Any thread.
    bool canAdd(const Texture& texture) const;
    // Places the texture and queues it for copying; nothing when it does not
    // suit the atlas, is placed already, or every layer of its group is full.
    void addTexture(const TexturePtr& texture);
    // Takes the texture out; its space waits for the next texture of exactly
    // its size and filtering. smooth names the filtering it was placed with;
    // when it names the other one, the region still returns to its own group.
    void removeTexture(uint32_t textureId, bool smooth);
    // Copies the queued textures into their layers (main thread).
    void flush();
    // False, with a warning the first time, when the group has all its layers.
    bool createNewLayer(bool smooth);
    std::string getStats() const;

    Fw::TextureAtlasType getType() const { return m_type; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    size_t getLayerCount(bool smooth) const { return m_groups[smooth ? 1 : 0].layers.size(); }
    const FrameBufferPtr& getLayer(bool smooth, size_t index) const
    {
        return m_groups[smooth ? 1 : 0].layers[index].frameBuffer;
    }

private:
    struct Layer
    {
        FrameBufferPtr frameBuffer;
        // Placed, not yet copied.
        std::vector<AtlasRegion*> pending;
    };
    struct Group
    {
        std::vector<Layer> layers;
        AtlasPacker packer;
        bool fullWarned = false;
    };

    std::unique_ptr<AtlasRegion> placeInFreeSpace(const Texture& texture, Group& group, int border);
    bool groupHolds(size_t groupIndex, const AtlasRegion& region) const;
    void flushLayer(Layer& layer, int border);
    void copyRegion(const AtlasRegion& region, int border);
    static const char* groupName(size_t group) { return group == 0 ? "nearest" : "linear"; }

    Fw::TextureAtlasType m_type;
    int m_width;
    int m_height;
    int m_maxLayers;
    std::unique_ptr<AtlasLayerFactory> m_layerFactory;
    std::array<Group, 2> m_groups;
    // A placed texture's region, and the texture, which is told to forget
    // the region when it leaves the atlas: the region lives on in the packer
    // only as long as the atlas does.
    struct Placed
    {
        std::unique_ptr<AtlasRegion> region;
        std::weak_ptr<Texture> texture;
    };
    void forgetRegion(const Placed& placed) const;

    std::unordered_map<uint32_t, Placed> m_textures;
    CoordsBuffer m_copyCoords;
};

using TextureAtlasPtr = std::shared_ptr<TextureAtlas>;
