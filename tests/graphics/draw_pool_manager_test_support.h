#pragma once

// Helpers the draw-pool manager tests share: the manager brought up with
// small atlases read from a config.ini of the test's own, an off-screen
// target the manager draws into as into the window, and textures whose
// pixels tell where they were read from.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/config_manager.h"
#include "core/test_support.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/gl_test_support.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/texture_atlas.h"

namespace drawpooltest {

using Rgb = std::array<int, 3>;

constexpr int kMapAtlasSide = 64;
constexpr int kForegroundAtlasSide = 128;

// The manager with a 64-pixel map atlas and a 128-pixel foreground atlas,
// terminated after each test; the atlas settings go back to their defaults.
class DrawPoolManagerFixture : public gltest::GraphicsFixture
{
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        gltest::mountForTest(m_dir.path());
        useAtlasSettings("mapAtlasSize=" + std::to_string(kMapAtlasSide) +
                         "\nforegroundAtlasSize=" + std::to_string(kForegroundAtlasSide) + "\n");
        g_drawPool.init();
    }

    void TearDown() override
    {
        g_drawPool.terminate();
        resetSelectedPool();
        g_mainDispatcher.poll();
        g_painter->resetState();
        ShaderProgram::release();
        useAtlasSettings("maxAtlasSize=8192\nmapAtlasSize=0\nforegroundAtlasSize=2048\n");
        g_resources.terminate();
        GraphicsFixture::TearDown();
    }

    // Reads the lines as the "graphics" section of config.ini.
    void useAtlasSettings(const std::string& lines)
    {
        testsupport::writeFile(m_dir.path() / "config.ini", "[graphics]\n" + lines);
        g_configs.loadPublicConfig("config.ini");
    }

    testsupport::TempDir m_dir{"corvanth-draw-pools"};
};

// Stands for the window: the manager draws into it with the viewport set to
// its size, and its pixels are read back with the painter's top-down rows.
class Screen
{
public:
    explicit Screen(const Size& size)
    {
        m_target.resize(size);
        g_graphics.resize(size);
    }

    void draw()
    {
        m_target.bind();
        g_drawPool.draw();
        m_target.release();
        m_pixels = gltest::readLevel(m_target.getTexture()->getId(), 0);
    }

    Rgb at(int x, int y) const
    {
        const Size size = m_target.getSize();
        // Frame buffer textures hold their rows bottom-up.
        const size_t i = (size_t(size.height() - 1 - y) * size_t(size.width()) + size_t(x)) * 4;
        return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2]};
    }

    uint32_t framebufferId() const { return m_target.getFramebufferId(); }
    Size size() const { return m_target.getSize(); }

private:
    FrameBuffer m_target;
    std::vector<uint8_t> m_pixels;
};

// Each channel within a small tolerance.
inline ::testing::AssertionResult near(const Rgb& actual, const Rgb& expected, int tolerance = 2)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << actual[0] << "," << actual[1] << "," << actual[2] << ") expected (" << expected[0]
                   << "," << expected[1] << "," << expected[2] << ")";
    return ::testing::AssertionSuccess();
}

// Every pixel of a 16 x 16 pattern has its own colour.
inline Rgb patternPixel(int x, int y)
{
    return {10 + (x % 16) * 15, 10 + (y % 16) * 15, 128};
}

// A texture of the pattern, allowed in the atlases, created at once.
inline TexturePtr patternTexture(int width, int height)
{
    auto image = std::make_shared<Image>(Size(width, height));
    uint8_t* pixels = image->getPixelData();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb rgb = patternPixel(x, y);
            uint8_t* pixel = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (size_t c = 0; c < 3; ++c)
                pixel[c] = uint8_t(rgb[c]);
            pixel[3] = 255;
        }
    }
    auto texture = std::make_shared<Texture>(image);
    texture->allowAtlasCache();
    texture->create();
    return texture;
}

inline Rgb rgbOf(const Color& color)
{
    return {color.r(), color.g(), color.b()};
}

} // namespace drawpooltest
