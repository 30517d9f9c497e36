#pragma once

// Helpers the painter and frame buffer tests share: an off-screen RGBA
// target made with bare OpenGL, and pixels read back from what is bound.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/gl_test_support.h"
#include "graphics/painter.h"
#include "graphics/texture.h"

#include <GL/glew.h>

namespace gltest {

using Rgba = std::array<int, 4>;

// A framebuffer object with an RGBA texture of the size, bound while it
// lives, with the painter's resolution set to it and alpha written.
class RenderTarget
{
public:
    explicit RenderTarget(const Size& size) : m_texture(size)
    {
        glGenFramebuffers(1, &m_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture.getId(), 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g_painter->setResolution(size);
        g_painter->setAlphaWriting(true);
    }
    ~RenderTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_fbo);
    }
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    int height() const { return m_texture.getHeight(); }

private:
    Texture m_texture;
    GLuint m_fbo = 0;
};

// The pixel at (x, y) of the bound target in OpenGL's bottom-up coordinates.
inline Rgba readPixelGl(int x, int y)
{
    uint8_t pixel[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// The pixel at (x, y) with the painter's top-down rows.
inline Rgba readPixel(int x, int y)
{
    return readPixelGl(x, g_painter->getResolution().height() - 1 - y);
}

// Each channel within the tolerance of the expected one.
inline ::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance = 2)
{
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << actual[0] << "," << actual[1] << "," << actual[2] << "," << actual[3] << ") expected ("
                   << expected[0] << "," << expected[1] << "," << expected[2] << "," << expected[3] << ")";
    return ::testing::AssertionSuccess();
}

} // namespace gltest
