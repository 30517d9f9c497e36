#pragma once

// The texture manager over a temporary directory mounted at the root of the
// virtual file system, with the graphics device up and a settable clock:
// what the texture manager's tests and the texture collector's tests share.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/resources/download_store.h"
#include "core/test_support.h"
#include "graphics/gl_test_support.h"
#include "graphics/image_test_support.h"
#include "graphics/texture_manager.h"

namespace texturetest {

class TextureManagerFixture : public gltest::GraphicsFixture
{
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        gltest::mountForTest(m_dir.path());
    }

    void TearDown() override
    {
        g_downloadStore = nullptr;
        g_textures.clearCache();
        g_resources.terminate();
        GraphicsFixture::TearDown();
    }

    void writePng(const std::string& name, int width, int height, std::vector<uint8_t> rgba)
    {
        testsupport::writeFileMakingParents(
            m_dir / name, imagetest::encodeRgba(width, height, imagetest::filled(width, height, rgba)));
    }

    // Three frames of 8 x 8, 100 ms each, played twice, made by ffmpeg.
    std::string animatedPng()
    {
        const auto path = m_dir / "made-by-ffmpeg.png";
        const auto made = imagetest::commandOutput(
            "/usr/bin/ffmpeg -y -v error -f lavfi -i testsrc=size=8x8:rate=10:duration=0.3 -plays 2 "
            "-f apng '" +
            path.string() + "'");
        EXPECT_TRUE(made.has_value()) << "ffmpeg made no animated PNG";
        return testsupport::readFile(path);
    }

    // Marks the file as changed a while after anything loaded so far.
    void touchLater(const std::string& name)
    {
        const auto path = m_dir / name;
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    }

    gltest::ManualClock m_clock;
    testsupport::TempDir m_dir{"corvanth-textures"};
};

} // namespace texturetest
