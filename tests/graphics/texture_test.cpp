// Textures against a real OpenGL (Mesa under Xvfb): what create uploads, read
// back level by level; the filters and wrapping the flags select; the size
// limit; the census and ids; deletion of the GL name; and flag setters called
// off the main thread.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/app/stats.h"
#include "core/test_support.h"
#include "graphics/gl_test_support.h"
#include "graphics/image.h"
#include "graphics/texture.h"

namespace {

using gltest::boundTexture;
using gltest::levelParameter;
using gltest::readLevel;
using gltest::textureParameter;
using testsupport::LogWatch;

class TextureDisplayTest : public gltest::GraphicsFixture
{
};

// pixels must hold at least width x height x bpp bytes, because only its raw pointer is passed on
// and the length is not checked here.
ImagePtr imageOf(int width, int height, int bpp, const std::vector<uint8_t>& pixels)
{
    return std::make_shared<Image>(Size(width, height), bpp, pixels.data());
}

// Pixels with no two bytes alike, so a wrong row stride or channel shows.
std::vector<uint8_t> distinctBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    // The cast wraps at 256: index 35 gives 255 and index 36 gives 6. Since 7 is odd, the values
    // repeat only after 256 bytes, so the 512 bytes of the 16 x 8 render target hold the sequence
    // twice.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(10 + 7 * i);
    return bytes;
}

// Textures created and destroyed in the process so far, from the census report.
int texturesCreated()
{
    const std::string report = g_stats.getWidgetsInfo(0, true);
    std::smatch match;
    // The census is only available as report text, so the numbers are picked out by pattern. The
    // result is -1 when the line is absent, which callers must rule out before doing arithmetic
    // with it.
    if (!std::regex_search(report, match, std::regex(R"(Textures: -?\d+ \((\d+)/(\d+)\))")))
        return -1;
    // The second number in the parentheses is the one that grows with each construction; the test
    // of unique ids sees it rise by two for two textures.
    return std::stoi(match[2].str());
}

TEST_F(TextureDisplayTest, UploadsEachPixelLayoutWithItsFormat)
{
    // An odd width: rows are not a multiple of four bytes for 1 to 3 bytes per pixel.
    constexpr int kWidth = 3, kHeight = 2;
    // The first two layouts are both stored in a single red channel, so only the first byte of
    // each pixel is compared. For 2 bytes per pixel, pixel 4 is checked against source byte 8 and
    // source byte 9 is left out.
    const struct
    {
        int bpp;
        GLint internalFormat;
        GLenum readFormat;
        int readChannels;
        int comparedChannels;
    } cases[] = {
        {1, GL_R8, GL_RED, 1, 1},
        {2, GL_R8, GL_RED, 1, 1},
        {3, GL_RGB, GL_RGB, 3, 3},
        {4, GL_RGBA, GL_RGBA, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("bytes per pixel " + std::to_string(c.bpp));
        // At 3 bytes per pixel a row takes 9 bytes. With OpenGL's default unpack alignment of 4
        // the second row would be read from byte 12 instead of byte 9, and the comparison below
        // would show it.
        const auto pixels = distinctBytes(size_t(kWidth * kHeight * c.bpp));
        Texture texture(imageOf(kWidth, kHeight, c.bpp, pixels));
        texture.create();
        ASSERT_NE(texture.getId(), 0u);
        EXPECT_EQ(levelParameter(texture.getId(), 0, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
        const auto back = readLevel(texture.getId(), 0, c.readFormat, c.readChannels);
        for (int p = 0; p < kWidth * kHeight; ++p)
            for (int ch = 0; ch < c.comparedChannels; ++ch)
                EXPECT_EQ(back[size_t(p * c.readChannels + ch)], pixels[size_t(p * c.bpp + ch)])
                    << "pixel " << p << " channel " << ch;
        // OpenGL keeps an error until it is asked for, so this one check covers the upload and the
        // readbacks before it.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(TextureDisplayTest, CreateUploadsOnceAndDropsTheImage)
{
    const auto pixels = distinctBytes(2 * 2 * 4);
    Texture texture(imageOf(2, 2, 4, pixels));
    // Taken while the image is still held, to compare with the value after create has dropped it.
    const uint64_t hash = texture.hash();
    // The constructor only takes the image: there is no GL name before create, though the size is
    // already known.
    EXPECT_EQ(texture.getId(), 0u);
    EXPECT_EQ(texture.getSize(), Size(2, 2));

    texture.create();
    const GLuint id = texture.getId();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(readLevel(id, 0), pixels);
    EXPECT_EQ(texture.hash(), hash) << "the hash stays fixed for the texture's life";
    // OpenGL's own defaults are a mipmapped minifying filter and GL_REPEAT, so these values show
    // that create sets both. With the default filter a texture of one level would be incomplete.
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

    texture.create();
    EXPECT_EQ(texture.getId(), id) << "the second create has no image and does nothing";
    EXPECT_TRUE(glIsTexture(id));
}

TEST_F(TextureDisplayTest, SoftwareMipmapsUploadEveryLevel)
{
    // Left block red over green; right block blue beside transparent.
    Texture texture(imageOf(4, 2, 4, {255, 0,   0, 255, 255, 0,   0, 255, 0, 0, 255, 255, 9, 9, 9, 0, //
                                      0,   255, 0, 255, 0,   255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0}),
                    true);
    texture.create();
    const GLuint id = texture.getId();
    ASSERT_NE(id, 0u);

    // Each level halves both sides and stops at 1: 4 x 2, then 2 x 1, then 1 x 1. The chain must
    // go on until both sides are 1.
    EXPECT_EQ(levelParameter(id, 0, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(levelParameter(id, 0, GL_TEXTURE_HEIGHT), 2);
    EXPECT_EQ(levelParameter(id, 1, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(levelParameter(id, 1, GL_TEXTURE_HEIGHT), 1);
    EXPECT_EQ(levelParameter(id, 2, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(levelParameter(id, 2, GL_TEXTURE_HEIGHT), 1);
    // The transparent pixels take no part in the colour and count as 0 in
    // the alpha: two blue pixels give alpha 2 x 255 / 4.
    EXPECT_EQ(readLevel(id, 1), (std::vector<uint8_t>{127, 127, 0, 255, 0, 0, 255, 127}));
    // Its source level is one pixel high: opaque white.
    EXPECT_EQ(readLevel(id, 2), (std::vector<uint8_t>{255, 255, 255, 255}));

    // The two flags are separate: levels built in software do not count as hardware mipmaps. The
    // filter therefore stays GL_NEAREST, which samples level 0 only.
    EXPECT_TRUE(texture.buildsMipmaps());
    EXPECT_FALSE(texture.hasMipmaps());
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

TEST_F(TextureDisplayTest, SizesAboveTheMaximumAreRefused)
{
    // A fixed limit keeps the expected sizes and the log text independent of the driver.
    g_graphics.setMaxTextureSize(4096);
    {
        // The inner scope ends this watch before the one for the refused texture begins.
        LogWatch log;
        Texture accepted(std::make_shared<Image>(Size(4096, 10)));
        EXPECT_EQ(accepted.getSize(), Size(4096, 10));
        EXPECT_EQ(log.count("Loading texture with size"), 0);
    }
    LogWatch log;
    Texture refused(std::make_shared<Image>(Size(4097, 10)));
    // The refusal happens in the constructor, and the texture then reports an invalid size rather
    // than the 4097 x 10 it was given.
    EXPECT_EQ(refused.getSize(), Size(-1, -1));
    EXPECT_EQ(log.count("Loading texture with size 4097x10 failed, the maximum size allowed by the graphics card is "
                        "4096x4096, to prevent crashes the texture will be displayed as a blank texture"),
              1);

    // One side above the limit is enough, even with a height of 1.
    Texture target(Size(4097, 1));
    EXPECT_EQ(target.getId(), 0u) << "a refused render target gets no GL object";
}

TEST_F(TextureDisplayTest, UniqueIdsCountFrom65535WithTheCensus)
{
    // Must be read before the two textures below are constructed, as the expected id is an offset
    // from it: with 3 textures created earlier, the first id here would be 65,538.
    const int created = texturesCreated();
    ASSERT_GE(created, 0);
    Texture first;
    Texture second;
    // Alone in its process this is the first texture: 65,535 exactly.
    EXPECT_EQ(first.getUniqueId(), 65535u + uint32_t(created));
    EXPECT_EQ(second.getUniqueId(), first.getUniqueId() + 1);
    EXPECT_EQ(texturesCreated(), created + 2);
    // Neither texture has an image, so the hash cannot depend on pixels alone.
    EXPECT_NE(first.hash(), second.hash());
}

TEST_F(TextureDisplayTest, RenderTargetIsAnEmptyRgbaTexture)
{
    Texture target(Size(16, 8));
    // Constructing from a size makes the GL object at once; unlike a texture made from an image,
    // it needs no call to create.
    ASSERT_NE(target.getId(), 0u);
    EXPECT_EQ(levelParameter(target.getId(), 0, GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(levelParameter(target.getId(), 0, GL_TEXTURE_HEIGHT), 8);
    EXPECT_EQ(levelParameter(target.getId(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    EXPECT_EQ(textureParameter(target.getId(), GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(textureParameter(target.getId(), GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

    const auto pixels = distinctBytes(16 * 8 * 4);
    // Only a pointer is passed, so the buffer must cover the whole texture: 16 x 8 x 4 = 512
    // bytes.
    target.updatePixels(pixels.data());
    EXPECT_EQ(readLevel(target.getId(), 0), pixels);
}

TEST_F(TextureDisplayTest, FlagsSelectTheFiltersAndWrapping)
{
    Texture texture(std::make_shared<Image>(Size(2, 2)));
    texture.create();
    const GLuint id = texture.getId();

    // Once the GL object exists, a setter called on the main thread changes its parameters at
    // once, with no bind by the caller.
    texture.setSmooth(true);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    texture.setRepeat(true);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_WRAP_T), GL_REPEAT);
    texture.buildHardwareMipmaps();
    EXPECT_TRUE(texture.hasMipmaps());
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(levelParameter(id, 1, GL_TEXTURE_WIDTH), 1);
    // The mipmap flag outlives the change of smoothing, so the minifying filter becomes the
    // nearest mipmapped one. The magnifying filter has no mipmapped form in OpenGL and falls back
    // to plain GL_NEAREST.
    texture.setSmooth(false);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

TEST_F(TextureDisplayTest, AtlasCachedTexturesKeepTheirOwnFilters)
{
    Texture cached(std::make_shared<Image>(Size(2, 2)));
    cached.create();
    cached.allowAtlasCache();
    // The flag is recorded, but after allowAtlasCache it no longer reaches the filters of the
    // texture's own GL object.
    cached.setSmooth(true);
    EXPECT_TRUE(cached.isSmooth());
    EXPECT_EQ(textureParameter(cached.getId(), GL_TEXTURE_MIN_FILTER), GL_NEAREST);

    // Smooth and without a GL object: allowing the atlas touches no GL state.
    Texture other(Size(2, 2));
    // glTexParameteri acts on whichever texture is bound, so this one serves as the witness. If
    // allowAtlasCache reset the filters without a GL object of its own, the GL_LINEAR set here
    // would turn into GL_NEAREST.
    other.bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    Texture smooth(std::make_shared<Image>(Size(2, 2)));
    smooth.setSmooth(true);
    smooth.allowAtlasCache();
    EXPECT_TRUE(smooth.isSmooth());
    EXPECT_TRUE(smooth.canCacheInAtlas());
    EXPECT_EQ(smooth.getId(), 0u);
    EXPECT_EQ(boundTexture(), GLint(other.getId()));
    EXPECT_EQ(textureParameter(other.getId(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(TextureDisplayTest, UpsideDownSelectsAnotherMatrix)
{
    Texture texture(std::make_shared<Image>(Size(24, 12)));
    const uint16_t upright = texture.getMatrixId();
    texture.setUpsideDown(true);
    EXPECT_NE(texture.getMatrixId(), upright);
    // The matrix id is looked up by size and orientation, which is why turning the texture back
    // below gives the same id as before.
    EXPECT_EQ(texture.getMatrixId(), g_textures.getMatrixId(Size(24, 12), true));
    texture.setUpsideDown(false);
    EXPECT_EQ(texture.getMatrixId(), upright);
}

TEST_F(TextureDisplayTest, DestructionDeletesTheNameOnTheMainThread)
{
    auto onMain = std::make_shared<Texture>(Size(2, 2));
    const GLuint mainId = onMain->getId();
    onMain.reset();
    EXPECT_FALSE(glIsTexture(mainId)) << "a deletion posted on the main thread runs at once";

    auto elsewhere = std::make_shared<Texture>(Size(2, 2));
    const GLuint id = elsewhere->getId();
    // The thread drops the last reference, so the destructor runs there. The join makes sure it
    // has finished before the main thread looks at the name.
    std::thread([&elsewhere] { elsewhere.reset(); }).join();
    EXPECT_TRUE(glIsTexture(id)) << "no GL call off the main thread";
    // The deletion waits in the main dispatcher's queue until this poll; without it the GL name
    // would stay alive.
    g_mainDispatcher.poll();
    EXPECT_FALSE(glIsTexture(id));
}

TEST_F(TextureDisplayTest, SettersOffTheMainThreadApplyAtTheNextBind)
{
    Texture texture(std::make_shared<Image>(Size(4, 4)));
    texture.create();
    const GLuint id = texture.getId();
    // Left bound as a marker: a bind made by the setters would replace it.
    Texture other(Size(2, 2));
    other.bind();

    std::thread([&texture] {
        texture.setSmooth(true);
        texture.setRepeat(true);
        texture.buildHardwareMipmaps();
    }).join();
    EXPECT_TRUE(texture.isSmooth());
    EXPECT_TRUE(texture.isRepeat());
    EXPECT_TRUE(texture.hasMipmaps());
    EXPECT_EQ(boundTexture(), GLint(other.getId())) << "nothing was bound off the main thread";
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    // A width of 0 means that level 1 has not been defined: the request for mipmaps is recorded,
    // but nothing is generated yet.
    EXPECT_EQ(levelParameter(id, 1, GL_TEXTURE_WIDTH), 0);

    // Binding on the main thread applies all three pending changes together: smoothing and mipmaps
    // combine into one filter, and level 1 is built at 4 / 2 = 2 pixels wide.
    texture.bind();
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(levelParameter(id, 1, GL_TEXTURE_WIDTH), 2);
}

TEST_F(TextureDisplayTest, MipmapsAskedBeforeCreationAreBuiltByCreate)
{
    Texture texture(imageOf(2, 2, 4, distinctBytes(16)));
    // With no GL object yet this can only set the flag; create has to honour it after uploading
    // level 0.
    texture.buildHardwareMipmaps();
    EXPECT_TRUE(texture.hasMipmaps());
    texture.create();
    EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    // Otherwise the mipmapped filter would sample an incomplete texture.
    EXPECT_EQ(levelParameter(texture.getId(), 1, GL_TEXTURE_WIDTH), 1);
}

} // namespace
