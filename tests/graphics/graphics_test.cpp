// The graphics device under Xvfb with Mesa: what it reads from the driver, the
// maximum texture size rule, the framebuffer objects of a driver that offers
// only the EXT extension, and the state after terminate.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/test_support.h"
#include "graphics/gl_test_support.h"
#include "graphics/painter.h"
#include "graphics/texture.h"

namespace {

using testsupport::LogWatch;

class GraphicsDisplayTest : public gltest::GraphicsFixture
{
};

std::string glText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

TEST_F(GraphicsDisplayTest, InitReadsTheDriverAndLogsIt)
{
    g_graphics.terminate();
    LogWatch log;
    g_graphics.init();

    EXPECT_EQ(g_graphics.getVendor(), glText(GL_VENDOR));
    EXPECT_EQ(g_graphics.getRenderer(), glText(GL_RENDERER));
    EXPECT_EQ(g_graphics.getVersion(), glText(GL_VERSION));
    EXPECT_FALSE(g_graphics.getRenderer().empty());
    EXPECT_EQ(log.count("GPU " + glText(GL_RENDERER)), 1);
    EXPECT_EQ(log.count("OpenGL " + glText(GL_VERSION)), 1);

    GLint driverMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMax);
    EXPECT_EQ(g_graphics.getMaxTextureSize(), driverMax);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(g_graphics.isLoaded());
    EXPECT_NE(g_textures.getEmptyTexture(), nullptr);
    EXPECT_NE(glGenerateMipmap, nullptr);
}

TEST_F(GraphicsDisplayTest, InitMakesThePainterAndTerminateDeletesIt)
{
    ASSERT_NE(g_painter, nullptr);
    // Its four programs linked, none left current, both attribute arrays on.
    for (const auto& program : {g_painter->getTexturedProgram(), g_painter->getSolidColorProgram(),
                                g_painter->getReplaceColorShader(), g_painter->getLineProgram()})
        EXPECT_TRUE(program->isLinked());
    EXPECT_EQ(ShaderProgram::getCurrentProgram(), 0u);
    for (GLuint attribute : {0u, 1u}) {
        GLint enabled = 0;
        glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, GL_TRUE) << attribute;
    }
    EXPECT_EQ(g_painter->getResolution(), g_window.getSize());

    // Its programs are deleted on the main thread, current or not.
    const GLuint textured = g_painter->getTexturedProgram()->getProgramId();
    g_painter->getTexturedProgram()->bind();
    g_graphics.terminate();
    EXPECT_EQ(g_painter, nullptr);
    EXPECT_EQ(ShaderProgram::getCurrentProgram(), 0u);
    g_mainDispatcher.poll();
    EXPECT_FALSE(glIsProgram(textured));
}

TEST_F(GraphicsDisplayTest, MaxTextureSizeKeepsASmallerLimit)
{
    GLint driverMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMax);
    const struct
    {
        int before;
        int after;
    } cases[] = {{-1, driverMax}, {1024, 1024}, {driverMax, driverMax}, {driverMax * 2, driverMax}};
    for (const auto& c : cases) {
        g_graphics.terminate();
        g_graphics.setMaxTextureSize(c.before);
        g_graphics.init();
        EXPECT_EQ(g_graphics.getMaxTextureSize(), c.after) << "limit before init " << c.before;
    }
}

TEST_F(GraphicsDisplayTest, ResizeRecordsTheViewportWithoutTheDevice)
{
    g_graphics.terminate();
    g_graphics.resize(Size(640, 480));
    EXPECT_EQ(g_graphics.getViewportSize(), Size(640, 480));
    g_graphics.init();
    EXPECT_EQ(g_graphics.getViewportSize(), Size(640, 480));
}

TEST_F(GraphicsDisplayTest, TexturesDestroyedAfterTerminateDeleteNothing)
{
    auto texture = std::make_shared<Texture>(Size(4, 4));
    const GLuint id = texture->getId();
    ASSERT_NE(id, 0u);
    g_graphics.terminate();
    EXPECT_FALSE(g_graphics.isLoaded());
    EXPECT_EQ(g_textures.getEmptyTexture(), nullptr);

    // Destroyed off the main thread, so a deletion would be posted.
    std::thread([&texture] { texture.reset(); }).join();
    g_mainDispatcher.poll();
    EXPECT_TRUE(glIsTexture(id));
    glDeleteTextures(1, &id);
}

// A driver with framebuffer objects only through GL_EXT_framebuffer_object
// (OpenGL 2.1 without the ARB extension): the test run starts this test with
// Mesa told to offer exactly that; under a full driver there is nothing to see.
TEST_F(GraphicsDisplayTest, ExtOnlyFramebufferObjectsGoThroughTheExtEntryPoints)
{
    if (GLEW_ARB_framebuffer_object || !GLEW_EXT_framebuffer_object)
        GTEST_SKIP() << "the driver offers ARB framebuffer objects";

    EXPECT_EQ(glGenFramebuffers, glGenFramebuffersEXT);
    EXPECT_EQ(glDeleteFramebuffers, glDeleteFramebuffersEXT);
    EXPECT_EQ(glBindFramebuffer, glBindFramebufferEXT);
    EXPECT_EQ(glFramebufferTexture2D, glFramebufferTexture2DEXT);
    EXPECT_EQ(glCheckFramebufferStatus, glCheckFramebufferStatusEXT);
    EXPECT_EQ(glGenerateMipmap, glGenerateMipmapEXT);
    ASSERT_NE(glGenFramebuffers, nullptr);

    Texture target(Size(8, 8));
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.getId(), 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    // The painter writes no alpha unless asked to.
    g_painter->setAlphaWriting(true);
    glDisable(GL_BLEND);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    uint8_t pixel[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[3], 255);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    g_painter->setAlphaWriting(false);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
