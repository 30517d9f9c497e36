#pragma once

// The fixture of the font tests that need no display: a temporary directory
// mounted as the virtual file system, and the texture size limit a graphics
// device would report, so that textures made from pictures take their size
// without OpenGL.

#include "graphics/graphics.h"
#include "graphics/image_test_support.h"
#include "graphics/texture_manager.h"

namespace fonttest {

// The smallest maximum texture size OpenGL drivers report today.
constexpr int kTextureSizeLimit = 16384;

class FontDirTest : public imagetest::ResourceDirTest
{
protected:
    void SetUp() override
    {
        ResourceDirTest::SetUp();
        g_graphics.setMaxTextureSize(kTextureSizeLimit);
    }

    void TearDown() override
    {
        g_textures.clearCache();
        g_graphics.setMaxTextureSize(-1);
        ResourceDirTest::TearDown();
    }
};

} // namespace fonttest
