// The textures and programs of queued states: a texture named by GL name or
// kept by pointer, drawn from its atlas layer once copied there, and the
// shader-program setter with its silhouette rule and once-only form.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/draw_pool.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/gl_test_support.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/texture_atlas.h"

namespace {

using pooltest::addFilled;
using pooltest::corners;
using pooltest::queuedCounts;
using pooltest::textured;

class DrawPoolTextureDisplayTest : public gltest::GraphicsFixture
{
protected:
    void TearDown() override
    {
        // Runs what is still posted to the main thread and resets the painter before the base
        // class takes down its part.
        g_mainDispatcher.poll();
        g_painter->resetState();
        GraphicsFixture::TearDown();
    }

    static TexturePtr glTexture(int width, int height)
    {
        auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(width, height)));
        texture->setSmooth(false);
        // Created at once, so that the texture has its GL name before a test queues it.
        texture->create();
        return texture;
    }
};

TEST_F(DrawPoolTextureDisplayTest, ATextureIsNamedByIdOnlyWhenNoAtlasWillTakeIt)
{
    const TexturePtr cacheable = glTexture(16, 16);
    cacheable->allowAtlasCache();
    // Never given permission for an atlas, unlike the other two textures.
    const TexturePtr ownOnly = glTexture(16, 16);
    const auto atlas = std::make_shared<TextureAtlas>(Fw::ForegroundAtlas, 64, true);
    // An atlas of 64 takes 16 x 16, never 48 x 48.
    const TexturePtr tooLarge = glTexture(48, 48);
    tooLarge->allowAtlasCache();
    struct Case
    {
        TexturePtr texture;
        TextureAtlasPtr atlas;
        bool byId;
    };
    // A texture that may still move into the pool's atlas is kept by pointer. Without an atlas, or
    // when it is too large for it, its id can be fixed at once. A texture without the permission
    // stays a pointer even when there is no atlas.
    const std::vector<Case> cases = {
        {cacheable, nullptr, true},
        {cacheable, atlas, false},
        {tooLarge, atlas, true},
        {ownOnly, nullptr, false},
    };
    for (const auto& c : cases) {
        const auto pool = DrawPool::create(DrawPoolType::Light);
        pool->setAtlas(c.atlas);
        pool->add(Color::white, c.texture, textured(corners(0, 0, 9, 9), corners(0, 0, 9, 9)));
        const auto& state = pool->getObjects(DrawOrder::First).at(0).state;
        // The two forms exclude each other: either both ids are set and the pointer is null, or
        // the ids are 0 and the pointer is set.
        EXPECT_EQ(state.textureId, c.byId ? c.texture->getId() : 0u);
        EXPECT_EQ(state.textureMatrixId, c.byId ? c.texture->getMatrixId() : 0);
        EXPECT_EQ(state.texture, c.byId ? nullptr : c.texture);
    }
}

TEST_F(DrawPoolTextureDisplayTest, ATextureInAnEnabledAtlasRegionIsDrawnFromItsLayer)
{
    const auto atlas = std::make_shared<TextureAtlas>(Fw::ForegroundAtlas, 64, true);
    // Added first so that the tested texture does not land at the layer's origin, where a missing
    // offset would go unnoticed.
    const TexturePtr first = glTexture(12, 9);
    const TexturePtr texture = glTexture(10, 10);
    for (const TexturePtr& t : {first, texture}) {
        t->allowAtlasCache();
        atlas->addTexture(t);
    }
    const AtlasRegion* region = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    const auto pool = DrawPool::create(DrawPoolType::CreatureInformation);
    pool->setAtlas(atlas);

    // Placed but not copied yet: drawn from the texture itself.
    pool->add(Color::white, texture, textured(corners(0, 0, 9, 9), corners(0, 0, 9, 9)));
    EXPECT_EQ(pool->getObjects(DrawOrder::First).at(0).state.texture, texture);

    // The flush does the copying and enables the region; from then on requests use the layer.
    atlas->flush();
    ASSERT_TRUE(region->enabled);
    ASSERT_TRUE(region->x != 0 || region->y != 0);
    const Texture* layer = region->atlasTexture;
    pool->add(Color::white, texture, textured(corners(0, 0, 9, 9), corners(2, 3, 9, 9)));
    const auto& fromLayer = pool->getObjects(DrawOrder::First).at(1);
    EXPECT_EQ(fromLayer.state.textureId, layer->getId());
    EXPECT_EQ(fromLayer.state.textureMatrixId, layer->getMatrixId());
    EXPECT_EQ(fromLayer.state.texture, nullptr);
    // The source corner (2, 3) is moved by the region's place in the layer; the caller still gives
    // coordinates within its own texture.
    EXPECT_EQ(pooltest::firstPoint(fromLayer.coords->getTextureCoordArray()),
              (std::array<float, 2>{float(2 + region->x), float(3 + region->y)}));

    // A buffer's texture coordinates already point into the layer.
    auto buffer = std::make_shared<CoordsBuffer>();
    buffer->addRect(corners(20, 0, 29, 9), corners(1, 1, 5, 5));
    pool->add(Color::white, texture, DrawPool::DrawMethod(), buffer);
    // Same state as the request before: joined to it, coordinates unmoved.
    ASSERT_EQ(queuedCounts(*pool), (std::vector<size_t>{6, 12}));
    const VertexArray& coords = pool->getObjects(DrawOrder::First)[1].coords->getTextureCoordArray();
    // The rectangle before fills the first 6 x 2 = 12 floats, so 12 and 13 are the buffer's first
    // point, still (1, 1).
    EXPECT_EQ(coords.vertices()[12], 1.0f);
    EXPECT_EQ(coords.vertices()[13], 1.0f);
}

// While the silhouette program is current, setting another program or null is ignored without an
// error. Drawing code has to call resetShaderProgram() before a new program takes hold.
TEST_F(DrawPoolTextureDisplayTest, TheSilhouetteProgramCannotBeReplacedWhileItIsCurrent)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    const PainterShaderProgramPtr& silhouette = g_painter->getReplaceColorShader();
    ASSERT_NE(silhouette, nullptr);
    pool->setShaderProgram(silhouette);
    // Its own program does not hold the pool back.
    EXPECT_EQ(pool->getShaderRefreshDelay(), 0);
    const PainterShaderProgramPtr other = pooltest::linkedProgram();
    pool->setShaderProgram(other);
    EXPECT_EQ(pool->currentState().shaderProgram, silhouette.get());
    pool->setShaderProgram(nullptr);
    EXPECT_EQ(pool->currentState().shaderProgram, silhouette.get());
    // The refused program must not leave its refresh delay behind either.
    EXPECT_EQ(pool->getShaderRefreshDelay(), 0);
    // Only the plain reset takes it away.
    pool->resetShaderProgram();
    pool->setShaderProgram(other);
    EXPECT_EQ(pool->currentState().shaderProgram, other.get());
    // Once the program is accepted its delay of 50 applies, where the refused call had left 0.
    EXPECT_EQ(pool->getShaderRefreshDelay(), 50);
}

TEST_F(DrawPoolTextureDisplayTest, AOnceOnlyProgramAndItsActionGiveWayToTheSavedOnes)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    const PainterShaderProgramPtr outer = pooltest::linkedProgram();
    const PainterShaderProgramPtr inner = pooltest::linkedProgram();
    // The objects below are kept apart by state, so the two programs need different hashes.
    ASSERT_NE(outer->getHash(), inner->getHash());
    std::vector<std::string> ran;
    pool->setShaderProgram(outer, false, [&ran] { ran.push_back("outer"); });
    // Both the program and its action are set for one request; the outer pair is saved and returns
    // after it.
    pool->setShaderProgram(inner, true, [&ran] { ran.push_back("inner"); });
    addFilled(*pool, corners(0, 0, 9, 9));
    addFilled(*pool, corners(0, 0, 9, 9));
    pool->setShaderProgram(inner, true);
    // The empty source rect gets this request dropped, which must still end the second once-only
    // program.
    pool->add(Color::white, std::make_shared<Texture>(), textured(corners(0, 0, 9, 9), Rect()));
    addFilled(*pool, corners(0, 0, 9, 9));

    const auto& objects = pool->getObjects(DrawOrder::First);
    // The first rectangle used the inner program. The other two used the outer one and share an
    // object, although a dropped request came between them.
    ASSERT_EQ(queuedCounts(*pool), (std::vector<size_t>{6, 12}));
    EXPECT_EQ(objects[0].state.shaderProgram, inner.get());
    EXPECT_EQ(objects[1].state.shaderProgram, outer.get());
    for (const auto& object : objects)
        object.state.action();
    // Each object runs the action that was set with its own program, once per object and not once
    // per request.
    EXPECT_EQ(ran, (std::vector<std::string>{"inner", "outer"}));
}

} // namespace
