#pragma once

// Helpers the graphics device and texture tests share: the window's OpenGL
// context current on the test's (main) thread with the graphics device up,
// a settable clock, and textures read back from OpenGL.

#include <gtest/gtest.h>

#include <physfs.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/time.h"
#include "graphics/graphics.h"
#include "graphics/platform_window.h"
#include "graphics/texture_manager.h"

// After the project's headers: GLEW must come before any other OpenGL header.
#include <GL/glew.h>

namespace gltest {

// The window (made once per process) with its context current, and the
// graphics device brought up; for fixtures that derive from another one.
inline void bringUpGraphics()
{
    static bool windowMade = false;
    if (!windowMade) {
        g_window.init();
        windowMade = true;
    }
    g_clock.update();
    g_graphics.setMaxTextureSize(-1);
    g_graphics.init();
    ASSERT_TRUE(g_graphics.isLoaded());
}

inline void takeDownGraphics()
{
    if (g_graphics.isLoaded())
        g_graphics.terminate();
    g_mainDispatcher.poll();
    g_graphics.setMaxTextureSize(-1);
}

// The graphics device brought up for each test and taken down after it.
class GraphicsFixture : public ::testing::Test
{
protected:
    void SetUp() override { bringUpGraphics(); }
    void TearDown() override { takeDownGraphics(); }
};

// Starts the virtual file system when no earlier test did, and mounts the
// directory at its root for the test.
inline void mountForTest(const std::filesystem::path& dir)
{
    if (!PHYSFS_isInit())
        g_resources.init(nullptr);
    ASSERT_TRUE(g_resources.addSearchPath(dir.string()));
}

// A clock that moves only when the test says so, read by g_clock.
class ManualClock
{
public:
    ManualClock() { g_clock.update(); }
    ~ManualClock() { g_clock.update(); }

    void advance(int64_t millis)
    {
        m_source.advanceMillis(millis);
        g_clock.update();
    }

private:
    stdext::ManualTimeSource m_source{1'000'000'000};
    stdext::ScopedTimeSource m_scope{m_source};
};

inline GLint boundTexture()
{
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return bound;
}

inline GLint levelParameter(GLuint id, int level, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, id);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

inline GLint textureParameter(GLuint id, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, id);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// The pixels of one level in the given format, rows packed.
inline std::vector<uint8_t> readLevel(GLuint id, int level, GLenum format = GL_RGBA, int channels = 4)
{
    const GLint width = levelParameter(id, level, GL_TEXTURE_WIDTH);
    const GLint height = levelParameter(id, level, GL_TEXTURE_HEIGHT);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace gltest
