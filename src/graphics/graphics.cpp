#include "graphics/graphics.h"

#include <GL/glew.h>

#include "core/app/logger.h"
#include "graphics/painter.h"
#include "graphics/text/font_manager.h"
#include "graphics/texture_manager.h"

namespace {

// The text of a glGetString query; empty when the driver answers nothing.
std::string glText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

} // namespace

void Graphics::init()
{
    m_vendor = glText(GL_VENDOR);
    m_renderer = glText(GL_RENDERER);
    m_version = glText(GL_VERSION);
    g_logger.info("GPU {}", glText(GL_RENDERER));
    g_logger.info("OpenGL {}", glText(GL_VERSION));

    if (const GLenum result = glewInit(); result != GLEW_OK)
        g_logger.fatal(
            fmt::format("Unable to init GLEW: {}", reinterpret_cast<const char*>(glewGetErrorString(result))));
    if (GLEW_EXT_framebuffer_object && !GLEW_ARB_framebuffer_object)
        useExtFramebufferObjects();

    // Blending stays on for the whole run.
    glEnable(GL_BLEND);
    // Pixel rows are packed (images of 1 to 3 bytes per pixel and odd widths
    // included): OpenGL must not read rows padded to four bytes past the end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    readLimits();

    m_loaded.store(true, std::memory_order_release);
    g_painter = new Painter;
    g_textures.init();
    g_fonts.init();
}

void Graphics::terminate()
{
    delete g_painter;
    g_painter = nullptr;
    g_fonts.terminate();
    g_textures.terminate();
    m_loaded.store(false, std::memory_order_release);
}

void Graphics::useExtFramebufferObjects()
{
    glGenFramebuffers = glGenFramebuffersEXT;
    glDeleteFramebuffers = glDeleteFramebuffersEXT;
    glBindFramebuffer = glBindFramebufferEXT;
    glFramebufferTexture2D = glFramebufferTexture2DEXT;
    glCheckFramebufferStatus = glCheckFramebufferStatusEXT;
    glGenerateMipmap = glGenerateMipmapEXT;
}

void Graphics::readLimits()
{
    GLint driverMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMax);
    const int current = getMaxTextureSize();
    if (current == -1 || current > driverMax)
        setMaxTextureSize(driverMax);
}
