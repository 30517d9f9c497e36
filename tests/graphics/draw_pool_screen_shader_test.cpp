// The screen shader: the whole frame drawn through one program, chosen by
// name through the shader manager (whose changes are posted to the main
// thread), skipped for an empty viewport; and the named vec2 uniform the pass
// sets.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/shader_manager.h"

#include <GL/glew.h>

namespace {

using drawpooltest::near;
using drawpooltest::Rgb;
using drawpooltest::Screen;

// Red and blue swapped, read u_WalkOffset (in texture coordinates) away.
const std::string kSwapFragment = R"glsl(
varying mediump vec2 v_TexCoord;
uniform sampler2D u_Tex0;
uniform vec2 u_WalkOffset;
void main() { gl_FragColor = texture2D(u_Tex0, v_TexCoord + u_WalkOffset).bgra; }
)glsl";

class DrawPoolScreenShaderDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void TearDown() override
    {
        g_shaders.clear();
        g_mainDispatcher.poll();
        DrawPoolManagerFixture::TearDown();
    }

    // The swapping program registered under the name, as scripts make it.
    static PainterShaderProgramPtr createSwap(const std::string& name)
    {
        g_shaders.createFragmentShaderFromCode(name, kSwapFragment, false);
        g_mainDispatcher.poll();
        return g_shaders.getShader(name);
    }

    // Scripts call the shader manager on the logic thread; its changes wait
    // for the main thread's next poll.
    static void onLogicThread(const std::function<void()>& call) { std::thread(call).join(); }

    // Red on the left half of a 32 x 16 screen, black on the right.
    static void buildRedLeftHalf()
    {
        g_drawPool.preDraw(DrawPoolType::Light, [] { g_drawPool.addFilledRect(Rect(0, 0, 16, 16), Color::red); });
    }
};

TEST_F(DrawPoolScreenShaderDisplayTest, TheWholeFramePassesThroughTheScreenShader)
{
    Screen screen(Size(32, 16));
    const PainterShaderProgramPtr swap = createSwap("swap");
    ASSERT_NE(swap, nullptr);
    g_drawPool.setScreenShader(swap);
    // A walk offset left behind by someone else: the pass sets it back to 0.
    ASSERT_TRUE(swap->bind());
    glUniform2f(glGetUniformLocation(swap->getProgramId(), "u_WalkOffset"), 0.5f, 0.0f);
    ShaderProgram::release();

    buildRedLeftHalf();
    screen.draw();
    EXPECT_TRUE(near(screen.at(2, 8), Rgb{0, 0, 255}));
    EXPECT_TRUE(near(screen.at(14, 8), Rgb{0, 0, 255}));
    EXPECT_TRUE(near(screen.at(20, 8), Rgb{0, 0, 0}));
    EXPECT_EQ(g_painter->getShaderProgram(), nullptr) << "the painter's own programs are back after the pass";

    // A wider viewport widens the screen's frame buffer: the rect keeps its
    // 16 pixels instead of being stretched with the old picture.
    Screen wider(Size(48, 16));
    wider.draw();
    EXPECT_TRUE(near(wider.at(14, 8), Rgb{0, 0, 255}));
    EXPECT_TRUE(near(wider.at(18, 8), Rgb{0, 0, 0}));
    EXPECT_TRUE(near(wider.at(40, 8), Rgb{0, 0, 0}));
}

// Whether the pools draw into the screen's frame buffer or straight into the
// target: a pool's action sees which one is bound.
TEST_F(DrawPoolScreenShaderDisplayTest, AnEmptyViewportOrNoShaderMeansNoScreenPass)
{
    Screen screen(Size(32, 16));
    const PainterShaderProgramPtr swap = createSwap("swap");
    const struct
    {
        Size viewport;
        bool shader;
        bool screenPass;
    } cases[] = {
        {Size(32, 16), true, true}, {Size(0, 0), true, false},    {Size(32, 0), true, false},
        {Size(0, 16), true, false}, {Size(32, 16), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.viewport.width()) + "x" + std::to_string(c.viewport.height()) +
                     (c.shader ? " with a shader" : " without a shader"));
        g_drawPool.setScreenShader(c.shader ? swap : nullptr);
        g_graphics.resize(c.viewport);
        uint32_t boundWhileDrawing = 0;
        g_drawPool.preDraw(DrawPoolType::Light, [&] {
            g_drawPool.getCurrentPool()->addAction(
                [&boundWhileDrawing] { boundWhileDrawing = FrameBuffer::getBoundFramebuffer(); });
        });
        screen.draw();
        EXPECT_EQ(boundWhileDrawing != screen.framebufferId(), c.screenPass);
    }
}

TEST_F(DrawPoolScreenShaderDisplayTest, TheShaderManagerSetsAndRemovesTheScreenShaderOnTheMainThread)
{
    Screen screen(Size(32, 16));
    const struct
    {
        const char* what;
        std::function<void()> remove;
    } cases[] = {
        {"empty name", [] { g_shaders.setScreenShader(""); }},
        {"unregistered name", [] { g_shaders.setScreenShader("no such shader"); }},
        {"clear", [] { g_shaders.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PainterShaderProgramPtr swap = createSwap("swap");
        ASSERT_NE(swap, nullptr);
        onLogicThread([] { g_shaders.setScreenShader("swap"); });
        EXPECT_EQ(g_drawPool.getScreenShader(), nullptr) << "posted, not yet run";
        g_mainDispatcher.poll();
        EXPECT_EQ(g_drawPool.getScreenShader(), swap);
        buildRedLeftHalf();
        screen.draw();
        EXPECT_TRUE(near(screen.at(4, 8), Rgb{0, 0, 255}));

        onLogicThread(c.remove);
        EXPECT_EQ(g_drawPool.getScreenShader(), swap) << "posted, not yet run";
        g_mainDispatcher.poll();
        EXPECT_EQ(g_drawPool.getScreenShader(), nullptr);
        screen.draw();
        EXPECT_TRUE(near(screen.at(4, 8), Rgb{255, 0, 0}));
    }
}

TEST_F(DrawPoolScreenShaderDisplayTest, ANamedVec2UniformIsSetOnTheBoundProgram)
{
    const PainterShaderProgramPtr swap = createSwap("swap");
    ASSERT_NE(swap, nullptr);
    ASSERT_TRUE(swap->bind());
    swap->setUniformValue("u_WalkOffset", 0.25f, -2.0f);
    GLfloat value[2] = {};
    glGetUniformfv(swap->getProgramId(), glGetUniformLocation(swap->getProgramId(), "u_WalkOffset"), value);
    EXPECT_EQ(value[0], 0.25f);
    EXPECT_EQ(value[1], -2.0f);

    // A name the program does not use is passed over without a GL error.
    while (glGetError() != GL_NO_ERROR) {
    }
    swap->setUniformValue("u_NotInTheShader", 1.0f, 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ShaderProgram::release();
}

} // namespace
