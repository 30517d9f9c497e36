/*
 * Checks how a texture atlas takes in textures, copies them into its layers and reuses the space
 * of removed ones. addTexture reserves a region and queues the copy, and flush draws the queued
 * textures into the layer and enables their regions, so pixels are compared after a flush.
 * Textures with nearest and with linear filtering are kept in separate groups of layers. The tests
 * look at the result in three ways: through the region a texture reports, the text of getStats,
 * and the layer's pixels read back from OpenGL. Layer factories passed to the atlas count the
 * layers or replace them with empty frame buffers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/settings/config_manager.h"
#include "core/test_support.h"
#include "graphics/frame_buffer.h"
#include "graphics/gl_test_support.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/texture_atlas.h"

#include <GL/glew.h>

namespace {

using Rgba = std::array<int, 4>;

// Every pixel of a texture up to 16 x 16 has its own colour.
Rgba patternPixel(int x, int y)
{
    // The largest coordinate, 15, gives 10 + 15 * 15 = 235, which fits a byte. Alpha is 255, so no
    // pattern pixel can be mistaken for the transparent background of a layer.
    return {10 + x * 15, 10 + y * 15, 128, 255};
}

// Coordinates repeat after 16 so that larger textures stay within a byte: column 35 would give
// 535, but it takes the colour of column 3. create() runs here because the atlas identifies a
// texture by its id.
TexturePtr patternTexture(int width, int height, bool smooth = false)
{
    auto image = std::make_shared<Image>(Size(width, height));
    uint8_t* pixels = image->getPixelData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (size_t c = 0; c < 4; ++c)
                pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + c] = uint8_t(patternPixel(x % 16, y % 16)[c]);
    auto texture = std::make_shared<Texture>(image);
    texture->setSmooth(smooth);
    texture->create();
    return texture;
}

// A texture with a size and no pixels, for the size checks.
TexturePtr sizedTexture(int width, int height, bool smooth = false)
{
    auto texture = std::make_shared<Texture>();
    EXPECT_TRUE(texture->setupSize(Size(width, height)));
    texture->setSmooth(smooth);
    return texture;
}

// Layers without GL objects, counted.
class CountingLayerFactory : public AtlasLayerFactory
{
public:
    // The counter belongs to the test and must outlive the atlas that owns this factory, so tests
    // declare it before the atlas.
    explicit CountingLayerFactory(int* count) : m_count(count) {}
    FrameBufferPtr createLayer(int size, bool smooth) override
    {
        ++*m_count;
        return m_real.createLayer(size, smooth);
    }

private:
    int* m_count;
    FrameBufferLayerFactory m_real;
};

// Returns a default-constructed frame buffer whatever size is asked for. It suits tests that look
// at limits and dimensions and never place a texture.
class EmptyLayerFactory : public AtlasLayerFactory
{
public:
    FrameBufferPtr createLayer(int, bool) override { return std::make_shared<FrameBuffer>(); }
};

// The pixels of a layer with the painter's top-down rows.
class LayerPixels
{
public:
    // Reads the whole layer once, so the object is a snapshot: it has to be made after the flush
    // whose result is checked. One size is enough because layers are square.
    explicit LayerPixels(const FrameBufferPtr& layer) :
        m_size(layer->getSize().width()), m_pixels(gltest::readLevel(layer->getTexture()->getId(), 0))
    {
    }
    // Takes coordinates from 0 to the layer size - 1, without a check. In a layer of 64, the pixel
    // at (0, 0) is found in stored row 63.
    Rgba at(int x, int y) const
    {
        // Frame buffer textures hold their rows bottom-up.
        const size_t i = (size_t(m_size - 1 - y) * size_t(m_size) + size_t(x)) * 4;
        return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2], m_pixels[i + 3]};
    }

private:
    int m_size;
    std::vector<uint8_t> m_pixels;
};

class TextureAtlasDisplayTest : public gltest::GraphicsFixture
{
protected:
    // Runs the work still queued on the main dispatcher and resets the painter before the base
    // fixture is torn down, so neither carries over into the next test.
    void TearDown() override
    {
        g_mainDispatcher.poll();
        g_painter->resetState();
        GraphicsFixture::TearDown();
    }
};

// The cases mark out three limits. Each side must be at least 8 and at most 4096, and the area is
// limited too: 2423 x 2423 is accepted while 2424 x 2424 is not. A smooth texture counts with a
// border of 2 on each side, so 4 x 4 passes as 8 x 8, 4094 fails as 4098, and 2420 fails as 2424.
TEST_F(TextureAtlasDisplayTest, SizesOutsideTheLimitsAreRefused)
{
    struct Case
    {
        int width;
        int height;
        bool smooth;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {1024, 1024, false, true}, {2800, 2200, false, false}, {7, 100, false, false},     {4097, 10, false, false},
        {4, 4, true, true},        {4, 4, false, false},       {8, 8, false, true},        {4096, 8, false, true},
        {4094, 4094, true, false}, {2423, 2423, false, true},  {2424, 2424, false, false}, {2420, 2420, true, false},
    };
    TextureAtlas atlas(Fw::ForegroundAtlas, 4096, true, TextureAtlas::kDefaultMaxLayers,
                       std::make_unique<EmptyLayerFactory>());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.smooth ? " smooth" : ""));
        EXPECT_EQ(atlas.canAdd(*sizedTexture(c.width, c.height, c.smooth)), c.accepted);
    }
}

// Asks for far more than the configuration allows and expects both sides to be cut down to the
// configured maximum.
TEST_F(TextureAtlasDisplayTest, TheSizeIsLimitedByTheConfiguredMaximum)
{
    TextureAtlas atlas(Fw::MapAtlas, 100000, false, 1, std::make_unique<EmptyLayerFactory>());
    EXPECT_EQ(atlas.getWidth(), g_configs.getMaxAtlasSize());
    EXPECT_EQ(atlas.getHeight(), g_configs.getMaxAtlasSize());
}

// The region is filled in as soon as the texture is added, with its position, texture id and layer
// texture, but it stays disabled until flush has copied the pixels. Drawing from it earlier would
// show an empty part of the layer.
TEST_F(TextureAtlasDisplayTest, AQueuedTextureIsCopiedIntoItsLayerAtFlush)
{
    TextureAtlas atlas(Fw::MapAtlas, 64, false);
    const TexturePtr texture = patternTexture(12, 9);
    atlas.addTexture(texture);
    AtlasRegion* region = texture->getAtlasRegion(Fw::MapAtlas);
    ASSERT_NE(region, nullptr);
    // A texture has a separate slot for each kind of atlas, so being placed in the map atlas does
    // not give it a foreground region.
    EXPECT_EQ(texture->getAtlasRegion(Fw::ForegroundAtlas), nullptr);
    EXPECT_EQ(region->x, 0);
    EXPECT_EQ(region->y, 0);
    EXPECT_EQ(region->textureId.load(), texture->getId());
    EXPECT_EQ(region->textureMatrixId, texture->getMatrixId());
    EXPECT_EQ(region->atlasTexture, atlas.getLayer(false, 0)->getTexture().get());
    EXPECT_FALSE(region->enabled);
    // Here textures counts the copies still waiting, and cached the textures that have a region.
    // After the flush textures falls to 0.
    EXPECT_EQ(atlas.getStats(),
              "size=64x64 cached=1 | nearest:layers=1 textures=1 free=3 inactive=0 | linear:layers=0 textures=0 free=0 "
              "inactive=0");

    // A second texture of the same atlas lands beside the first.
    const TexturePtr second = patternTexture(8, 8);
    atlas.addTexture(second);
    AtlasRegion* secondRegion = second->getAtlasRegion(Fw::MapAtlas);
    ASSERT_NE(secondRegion, nullptr);
    atlas.flush();
    EXPECT_TRUE(region->enabled);
    EXPECT_TRUE(secondRegion->enabled);
    EXPECT_NE(atlas.getStats().find("nearest:layers=1 textures=0"), std::string::npos) << atlas.getStats();

    LayerPixels layer(atlas.getLayer(false, 0));
    // The position of the second texture is left to the atlas, so the comparison starts from
    // whatever x and y its region reports.
    for (const auto* placed : {region, secondRegion})
        for (int y = 0; y < placed->height; ++y)
            for (int x = 0; x < placed->width; ++x)
                ASSERT_EQ(layer.at(placed->x + x, placed->y + y), patternPixel(x, y)) << x << "," << y;
    // Nothing was drawn outside the placed textures.
    EXPECT_EQ(layer.at(40, 40), (Rgba{0, 0, 0, 0}));
}

// The width OpenGL reports for level 0 of a texture: 0 while it has no pixels.
int storedWidth(const FrameBufferPtr& layer)
{
    // Starts at -1 so that a query that writes nothing is not taken for a texture without pixels,
    // which reports 0.
    GLint width = -1;
    glBindTexture(GL_TEXTURE_2D, layer->getTexture()->getId());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    return width;
}

// Both layers have a texture id from the start, but their storage is allocated per layer when
// something is first placed there. An atlas with an unused filtering group therefore holds no
// pixel memory for it.
TEST_F(TextureAtlasDisplayTest, ALayerTakesItsPixelsWhenItsFirstTextureIsPlaced)
{
    // The third argument decides whether a linear layer exists from the start; with false, as in
    // the map atlas tests, the linear group begins with none.
    TextureAtlas atlas(Fw::ForegroundAtlas, 64, true);
    const FrameBufferPtr nearest = atlas.getLayer(false, 0);
    const FrameBufferPtr linear = atlas.getLayer(true, 0);
    ASSERT_NE(nearest->getTexture()->getId(), 0u);
    EXPECT_EQ(storedWidth(nearest), 0);
    EXPECT_EQ(storedWidth(linear), 0);

    const TexturePtr texture = patternTexture(12, 9);
    atlas.addTexture(texture);
    EXPECT_EQ(storedWidth(nearest), 64);
    EXPECT_EQ(storedWidth(linear), 0) << "the smooth layer holds nothing yet";
    // The painter's idea of the bound texture survived the allocation: the
    // copy lands where it belongs.
    atlas.flush();
    LayerPixels layer(nearest);
    const AtlasRegion* region = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(layer.at(region->x + 3, region->y + 2), patternPixel(3, 2));
    EXPECT_EQ(layer.at(40, 40), (Rgba{0, 0, 0, 0}));
}

// The region's x and y point at the texture itself, inside the border: a 10 x 6 texture takes 14 x
// 10 pixels and starts at (2, 2). Linear filtering blends neighbouring pixels, so the repeated
// edge keeps the colours of other textures from bleeding in.
TEST_F(TextureAtlasDisplayTest, ASmoothTextureGetsABorderFilledFromItsEdges)
{
    TextureAtlas atlas(Fw::ForegroundAtlas, 64, true);
    const TexturePtr texture = patternTexture(10, 6, true);
    atlas.addTexture(texture);
    AtlasRegion* region = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->x, 2);
    EXPECT_EQ(region->y, 2);
    EXPECT_EQ(region->atlasTexture, atlas.getLayer(true, 0)->getTexture().get());
    atlas.flush();

    LayerPixels layer(atlas.getLayer(true, 0));
    // Border (0, 0)-(w + 3, h + 3): every pixel is the nearest pixel of the texture.
    for (int y = 0; y < 6 + 4; ++y) {
        for (int x = 0; x < 10 + 4; ++x) {
            // Clamping gives the nearest texture pixel: layer column 0 becomes -2 and then 0,
            // column 13 becomes 11 and then 9.
            const int tx = std::clamp(x - 2, 0, 9);
            const int ty = std::clamp(y - 2, 0, 5);
            ASSERT_EQ(layer.at(x, y), patternPixel(tx, ty)) << x << "," << y;
        }
    }
    // These two are the first pixels past the border, to the right and below, and must stay
    // untouched.
    EXPECT_EQ(layer.at(14, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(layer.at(0, 10), (Rgba{0, 0, 0, 0}));
}

TEST_F(TextureAtlasDisplayTest, NearestAndLinearTexturesGoToTheirOwnLayers)
{
    // The map atlas starts without linear layers and makes one when needed.
    TextureAtlas atlas(Fw::MapAtlas, 64, false);
    EXPECT_EQ(atlas.getLayerCount(false), 1u);
    EXPECT_EQ(atlas.getLayerCount(true), 0u);
    const TexturePtr plain = patternTexture(8, 8);
    const TexturePtr smooth = patternTexture(8, 8, true);
    atlas.addTexture(plain);
    atlas.addTexture(smooth);
    EXPECT_EQ(atlas.getLayerCount(true), 1u);
    const AtlasRegion* plainRegion = plain->getAtlasRegion(Fw::MapAtlas);
    const AtlasRegion* smoothRegion = smooth->getAtlasRegion(Fw::MapAtlas);
    ASSERT_TRUE(plainRegion && smoothRegion);
    EXPECT_EQ(plainRegion->atlasTexture, atlas.getLayer(false, 0)->getTexture().get());
    EXPECT_EQ(smoothRegion->atlasTexture, atlas.getLayer(true, 0)->getTexture().get());
    EXPECT_EQ(plainRegion->x, 0);
    EXPECT_EQ(smoothRegion->x, 2);
    EXPECT_TRUE(atlas.getLayer(true, 0)->getTexture()->isSmooth());
    EXPECT_FALSE(atlas.getLayer(false, 0)->getTexture()->isSmooth());

    // Adding a placed texture again changes nothing.
    const std::string stats = atlas.getStats();
    // A texture that already has a region keeps it. Equal statistics also show that no second copy
    // was queued and no space was taken.
    atlas.addTexture(plain);
    EXPECT_EQ(plain->getAtlasRegion(Fw::MapAtlas), plainRegion);
    EXPECT_EQ(atlas.getStats(), stats);
}

// A removed region is not merged back into the free space. It waits in an inactive list for a
// texture with the same size and filtering, which then takes over the same region object.
TEST_F(TextureAtlasDisplayTest, ARemovedRegionGoesToTheNextTextureOfExactlyItsSize)
{
    TextureAtlas atlas(Fw::ForegroundAtlas, 128, true);
    const TexturePtr small = patternTexture(8, 8);
    const TexturePtr first = patternTexture(16, 16);
    atlas.addTexture(small);
    atlas.addTexture(first);
    atlas.flush();
    AtlasRegion* region = first->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    const int placedX = region->x;
    const int placedY = region->y;

    // The atlas disables the region at once, and the texture stops reporting it although the
    // region object still exists.
    atlas.removeTexture(first->getId(), false);
    EXPECT_FALSE(region->enabled);
    EXPECT_EQ(first->getAtlasRegion(Fw::ForegroundAtlas), nullptr);
    const std::string afterRemoval = atlas.getStats();
    EXPECT_NE(afterRemoval.find("cached=1 "), std::string::npos) << afterRemoval;
    EXPECT_NE(afterRemoval.find("nearest:layers=1 textures=0 free=5 inactive=1"), std::string::npos) << afterRemoval;

    // Another size, or the same size with the other filtering, takes new space.
    const TexturePtr taller = patternTexture(16, 17);
    const TexturePtr smooth = patternTexture(16, 16, true);
    atlas.addTexture(taller);
    atlas.addTexture(smooth);
    EXPECT_NE(taller->getAtlasRegion(Fw::ForegroundAtlas), region);
    EXPECT_NE(smooth->getAtlasRegion(Fw::ForegroundAtlas), region);
    // The nearest group is the one followed by " |", so this pins down its count and not that of
    // the linear group.
    EXPECT_NE(atlas.getStats().find("inactive=1 |"), std::string::npos) << atlas.getStats();

    const TexturePtr next = patternTexture(16, 16);
    atlas.addTexture(next);
    // The very same object is handed on, so a pointer kept from the first texture now describes
    // the next one. The region is disabled again until its new pixels are copied.
    EXPECT_EQ(next->getAtlasRegion(Fw::ForegroundAtlas), region);
    EXPECT_EQ(region->x, placedX);
    EXPECT_EQ(region->y, placedY);
    EXPECT_EQ(region->textureId.load(), next->getId());
    EXPECT_FALSE(region->enabled);
    // The free regions are as they were: 5 nearest, 3 linear.
    EXPECT_EQ(atlas.getStats(), "size=128x128 cached=4 | nearest:layers=1 textures=2 free=5 inactive=0 | "
                                "linear:layers=1 textures=1 free=3 inactive=0");
    // The old texture's slot still points at the region, which is no longer its own.
    EXPECT_EQ(first->getAtlasRegion(Fw::ForegroundAtlas), nullptr);

    atlas.flush();
    LayerPixels layer(atlas.getLayer(false, 0));
    EXPECT_EQ(layer.at(region->x + 3, region->y + 5), patternPixel(3, 5));
}

// The region's own layer decides which group it returns to, not the filtering flag passed to
// removeTexture.
TEST_F(TextureAtlasDisplayTest, ARemovalNamingTheOtherFilteringReturnsTheRegionToItsOwnGroup)
{
    TextureAtlas atlas(Fw::ForegroundAtlas, 64, true);
    const TexturePtr plain = patternTexture(8, 8);
    atlas.addTexture(plain);
    // Later layers of the nearest group, which the linear group does not have.
    const TexturePtr big = patternTexture(36, 36);
    // Two textures of 36 need 72 pixels side by side and a layer has 64, so the second one opens
    // layer 1.
    const TexturePtr bigger = patternTexture(36, 36);
    atlas.addTexture(big);
    atlas.addTexture(bigger);
    AtlasRegion* region = bigger->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->layer, 1);

    // Passes true for a nearest texture. The linear group has just one layer, so looking up the
    // region's layer index 1 there would reach past its end.
    atlas.removeTexture(bigger->getId(), true);
    EXPECT_NE(atlas.getStats().find("nearest:layers=2 textures=2 free=8 inactive=1"), std::string::npos)
        << atlas.getStats();
    // A smooth 32 x 32 (36 x 36 with its border) does not take it; a plain 36 x 36 does.
    const TexturePtr smooth = patternTexture(32, 32, true);
    atlas.addTexture(smooth);
    EXPECT_NE(smooth->getAtlasRegion(Fw::ForegroundAtlas), region);
    const TexturePtr next = patternTexture(36, 36);
    atlas.addTexture(next);
    EXPECT_EQ(next->getAtlasRegion(Fw::ForegroundAtlas), region);
    atlas.flush();
    EXPECT_EQ(LayerPixels(atlas.getLayer(false, 1)).at(region->x + 1, region->y + 2), patternPixel(1, 2));
}

// Removal must also take the texture out of the copy queue. The texture is released before the
// flush, and the region stays readable because the atlas keeps it.
TEST_F(TextureAtlasDisplayTest, ATextureRemovedBeforeItsCopyIsNotCopied)
{
    TextureAtlas atlas(Fw::MapAtlas, 64, false);
    TexturePtr texture = patternTexture(8, 8);
    atlas.addTexture(texture);
    AtlasRegion* region = texture->getAtlasRegion(Fw::MapAtlas);
    ASSERT_NE(region, nullptr);
    atlas.removeTexture(texture->getId(), false);
    EXPECT_NE(atlas.getStats().find("nearest:layers=1 textures=0"), std::string::npos) << atlas.getStats();
    texture.reset();
    g_mainDispatcher.poll();
    atlas.flush();
    EXPECT_FALSE(region->enabled);
    // A copy would have left the pattern's first pixel, (10, 10, 128, 255), in this place.
    EXPECT_EQ(LayerPixels(atlas.getLayer(false, 0)).at(0, 0), (Rgba{0, 0, 0, 0}));
}

// The cap of 2 holds for the group. Once it is reached, a texture that does not fit is left
// without a region, and the message is logged once although two textures fail.
TEST_F(TextureAtlasDisplayTest, ATextureThatFitsNowhereGetsANewLayerUpToTheCap)
{
    int layersMade = 0;
    TextureAtlas atlas(Fw::MapAtlas, 64, false, 2, std::make_unique<CountingLayerFactory>(&layersMade));
    // The first nearest layer is made by the constructor; the map atlas adds no linear one.
    EXPECT_EQ(layersMade, 1);
    // 40 x 35 takes more than half of each side: two never share a layer.
    std::vector<TexturePtr> textures;
    for (int i = 0; i < 4; ++i)
        textures.push_back(patternTexture(40, 35));

    atlas.addTexture(textures[0]);
    atlas.addTexture(textures[1]);
    EXPECT_EQ(layersMade, 2);
    EXPECT_EQ(textures[1]->getAtlasRegion(Fw::MapAtlas)->layer, 1);
    EXPECT_NE(atlas.getStats().find("nearest:layers=2 "), std::string::npos) << atlas.getStats();

    // Watches the log from here on, so that just the two refused textures are counted.
    testsupport::LogWatch log;
    atlas.addTexture(textures[2]);
    atlas.addTexture(textures[3]);
    EXPECT_EQ(layersMade, 2);
    EXPECT_EQ(textures[2]->getAtlasRegion(Fw::MapAtlas), nullptr);
    EXPECT_EQ(textures[3]->getAtlasRegion(Fw::MapAtlas), nullptr);
    EXPECT_EQ(log.count("all 2 nearest layers are full"), 1);
    EXPECT_NE(atlas.getStats().find("cached=2 "), std::string::npos) << atlas.getStats();

    // A texture that still fits the free space of a full group is placed.
    const TexturePtr small = patternTexture(16, 16);
    // A full group is still searched: beside a 40 wide texture a layer of 64 has 24 columns left,
    // enough for 16 x 16.
    atlas.addTexture(small);
    EXPECT_NE(small->getAtlasRegion(Fw::MapAtlas), nullptr);
}

// flush draws with a state of its own in the middle of whatever the caller is doing. The clip
// rectangle and blending set before it must be back in place afterwards, or later drawing would be
// clipped or blended wrongly.
TEST_F(TextureAtlasDisplayTest, FlushKeepsThePaintersClipRectAndBlending)
{
    TextureAtlas atlas(Fw::MapAtlas, 64, false);
    atlas.addTexture(patternTexture(8, 8));
    g_painter->setClipRect(Rect(1, 2, 30, 40));
    glEnable(GL_BLEND);
    atlas.flush();
    EXPECT_EQ(g_painter->getClipRect(), Rect(1, 2, 30, 40));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

} // namespace
