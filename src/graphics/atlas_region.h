#pragma once

#include <atomic>
#include <cstdint>

class Texture;

namespace Fw {

// The two texture atlases: one for the map pool, one shared by the pools
// drawn over it.
enum TextureAtlasType : uint8_t { MapAtlas = 0, ForegroundAtlas = 1 };

constexpr int kTextureAtlasTypes = 2;

} // namespace Fw

// Where one texture sits in a texture atlas. The position is the texture's
// top-left pixel in the layer (inside the border of a smooth texture); it is
// 32-bit so that any atlas size the configuration allows fits. A region is
// handed to another texture of the same size after its texture is removed, so
// it speaks for a texture only while textureId still names that texture.
class AtlasRegion
{
public:
    // The GL name of the texture that holds the region, 0 for none; read by
    // the building threads while the main thread hands the region on.
    std::atomic<uint32_t> textureId{0};
    int32_t x = 0;
    int32_t y = 0;
    int8_t layer = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t textureMatrixId = 0;
    // The layer's texture, which draws use instead of the placed texture.
    Texture* atlasTexture = nullptr;
    // The texture's pixels are in the layer: written on the main thread after
    // the copy, read by the threads that build draw pools.
    std::atomic<bool> enabled{false};

    bool belongsTo(uint32_t glId) const { return glId != 0 && textureId == glId; }
};
