/*
 * Compiles, links and binds shader programs on a live GL context, then compares what the wrapper
 * reports with the GL calls it makes and the lines it logs. A test first does its setup, then
 * starts a call counter or log watch, so that the counts cover just the steps under test. The
 * current program is static state shared by all ShaderProgram objects, so teardown releases it
 * before the GL fixture goes. A second fixture adds small pictures on disk and the texture cache,
 * for the textures a program binds besides unit zero.
 */
#include <gtest/gtest.h>

#include <physfs.h>

#include <sstream>

#include "core/test_support.h"
#include "graphics/gl_call_counter.h"
#include "graphics/gl_test_support.h"
#include "graphics/painter_shader_program.h"
#include "graphics/painter_shader_sources.h"
#include "graphics/png_codec.h"
#include "graphics/shader.h"
#include "graphics/texture.h"

#include <GL/glew.h>

namespace {

using gltest::GlCallCounter;

const std::string kPlainFragment = "void main() { gl_FragColor = vec4(1.0); }\n";

class ShaderProgramDisplayTest : public gltest::GraphicsFixture
{
protected:
    void TearDown() override
    {
        // The current program outlives the test's own objects, so without this the next test could
        // start with an id left over from this one.
        ShaderProgram::release();
        GraphicsFixture::TearDown();
    }

    // Checks with EXPECT because gtest's ASSERT macros need a function that returns void. A failed
    // step is therefore reported and the program still returned, so the caller's own checks may
    // fail after it.
    static PainterShaderProgramPtr texturedProgram()
    {
        auto program = std::make_shared<PainterShaderProgram>();
        const auto sources = texturedProgramSources();
        EXPECT_TRUE(program->addShaderFromSourceCode(ShaderType::Vertex, sources.vertex));
        EXPECT_TRUE(program->addShaderFromSourceCode(ShaderType::Fragment, sources.fragment));
        EXPECT_TRUE(program->link());
        return program;
    }
};

TEST_F(ShaderProgramDisplayTest, CompileFailuresAreLoggedWithTheDriversTextAndAttachNothing)
{
    testsupport::LogWatch log;
    ShaderProgram program;
    EXPECT_FALSE(program.addShaderFromSourceCode(ShaderType::Fragment, "void main() { this is not glsl }"));
    EXPECT_TRUE(program.getShaders().empty());
    EXPECT_EQ(program.getHash(), 0u);
    ASSERT_EQ(log.count("Failed to compile shader: "), 1);
    // The driver's own text follows the prefix.
    for (const auto& message : log.messages()) {
        if (message.rfind("Failed to compile shader: ", 0) == 0) {
            EXPECT_GT(message.size(), std::string("Failed to compile shader: ").size());
        }
    }

    // A second watch counts from here on, so the compile failure logged above does not add to the
    // one expected below.
    testsupport::LogWatch fileLog;
    // A file that cannot be read is reported twice: once with its path, and once as a failed
    // compile.
    EXPECT_FALSE(program.addShaderFromSourceFile(ShaderType::Fragment, "/no/such/shader.frag"));
    EXPECT_EQ(fileLog.count("Unable to load shader source form file '/no/such/shader.frag': "), 1);
    EXPECT_EQ(fileLog.count("Failed to compile shader: "), 1);
}

TEST_F(ShaderProgramDisplayTest, PrecisionDefinesGoAfterALeadingVersionLine)
{
    struct Case
    {
        std::string source;
        std::string expected;
    };
    // Empty defines make the precision qualifiers vanish for desktop GLSL. They cannot simply go
    // first, since GLSL allows nothing but white space and comments before #version.
    const std::string defines = "#define lowp\n#define mediump\n#define highp\n";
    // Leading blanks are skipped in the search for #version but kept in the result. A version line
    // without a line feed gets one, or the first define would land on the same line. A
    // commented-out version does not count, so the defines go in front of it.
    const std::vector<Case> cases = {
        {"void main() {}\n", defines + "void main() {}\n"},
        {"#version 120\nvoid main() {}\n", "#version 120\n" + defines + "void main() {}\n"},
        {"\n  #version 120\nvoid main() {}\n", "\n  #version 120\n" + defines + "void main() {}\n"},
        {"#version 120", "#version 120\n" + defines},
        {"// #version 120\nvoid main() {}\n", defines + "// #version 120\nvoid main() {}\n"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Shader::withPrecisionDefines(testCase.source), testCase.expected) << testCase.source;

    // And the driver takes both forms, precision qualifiers included.
    for (const std::string version : {"", "#version 120\n"}) {
        Shader shader(ShaderType::Fragment);
        EXPECT_TRUE(shader.compileSourceCode(version + "uniform lowp vec4 c; void main() { gl_FragColor = c; }"))
            << shader.log();
    }
}

TEST_F(ShaderProgramDisplayTest, ALinkFailureIsLoggedOnceAndNeverMadeCurrent)
{
    ShaderProgram program;
    // A function that is declared but not defined passes the compiler and is missed by the linker,
    // which puts the failure in the link step.
    ASSERT_TRUE(program.addShaderFromSourceCode(ShaderType::Fragment,
                                                "vec4 missing();\nvoid main() { gl_FragColor = missing(); }\n"));
    testsupport::LogWatch log;
    GlCallCounter counter;
    // The first bind links on demand and fails. The second bind and the explicit link answer from
    // the remembered failure, hence one glLinkProgram for three calls.
    EXPECT_FALSE(program.bind());
    EXPECT_FALSE(program.bind());
    EXPECT_FALSE(program.link());
    EXPECT_TRUE(program.hasLinkFailed());
    EXPECT_EQ(counter.count("glLinkProgram"), 1);
    EXPECT_EQ(counter.count("glUseProgram"), 0);
    EXPECT_NE(ShaderProgram::getCurrentProgram(), program.getProgramId());
    int warnings = 0;
    for (const auto& entry : log.entries())
        warnings += entry.level == Fw::LogWarning ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    // The warning carries where it came from.
    EXPECT_EQ(log.count("traceWarning"), 1);

    // New sources: it links again.
    program.removeAllShaders();
    ASSERT_TRUE(program.addShaderFromSourceCode(ShaderType::Fragment, kPlainFragment));
    // No link call comes before this bind, so it also shows that changing the shaders clears the
    // remembered failure.
    EXPECT_TRUE(program.bind());
    EXPECT_EQ(ShaderProgram::getCurrentProgram(), program.getProgramId());
}

TEST_F(ShaderProgramDisplayTest, BindingTheCurrentProgramAgainMakesNoGlCall)
{
    const auto program = texturedProgram();
    EXPECT_TRUE(program->bind());
    GlCallCounter counter;
    // False here means that nothing had to change, not that binding failed; a program that cannot
    // link returns false as well, so the result alone does not tell the two apart.
    EXPECT_FALSE(program->bind());
    EXPECT_TRUE(counter.calls().empty());
    ShaderProgram::release();
    EXPECT_EQ(counter.count("glUseProgram"), 1);
    ShaderProgram::release();
    EXPECT_EQ(counter.count("glUseProgram"), 1);
}

TEST_F(ShaderProgramDisplayTest, UniformsUploadOnlyWhenTheirValueChanges)
{
    const auto program = texturedProgram();
    GlCallCounter counter;
    program->setColor(Color(10, 20, 30, 40));
    program->setColor(Color(10, 20, 30, 40));
    EXPECT_EQ(counter.count("glUniform4f"), 1);
    // Other floats, the same packed bytes: nothing to upload.
    program->setColor(Color(10.4f / 255.0f, 20.4f / 255.0f, 30.4f / 255.0f, 40.4f / 255.0f));
    // 10.4 / 255 is less than half a byte step from 10 / 255, so both pack to the byte 10 and the
    // cached colour counts as equal.
    EXPECT_EQ(counter.count("glUniform4f"), 1);

    program->setOpacity(0.5f);
    program->setOpacity(0.5f);
    program->setResolution(Size(10, 20));
    program->setResolution(Size(10, 20));
    program->setProjectionMatrix(Matrix3({2, 0, 0, 0, 2, 0, 0, 0, 1}));
    program->setProjectionMatrix(Matrix3({2, 0, 0, 0, 2, 0, 0, 0, 1}));
    // A null texture matrix uploads nothing: the one glUniformMatrix3fv counted below belongs to
    // the projection matrix.
    program->setTextureMatrix(nullptr);
    EXPECT_EQ(counter.count("glUniform1f"), 1);
    EXPECT_EQ(counter.count("glUniform2f"), 1);
    EXPECT_EQ(counter.count("glUniformMatrix3fv"), 1);

    // Reads the value back from the driver. It is still 10 / 255, so the 10.4 / 255 of the later
    // call did not reach GL.
    GLfloat color[4] = {};
    glGetUniformfv(program->getProgramId(), program->getUniformLocation(PainterShaderProgram::kColorUniform), color);
    EXPECT_FLOAT_EQ(color[0], 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(color[3], 40.0f / 255.0f);
}

TEST_F(ShaderProgramDisplayTest, RemovingAShaderClearsTheHashAndTheNextBindRelinks)
{
    const auto program = texturedProgram();
    // The expected hash depends on the program id alone: a 64-bit product that wraps on overflow,
    // with its high bits folded into the low ones.
    const uint64_t product = uint64_t(program->getProgramId()) * 0xff51afd7ed558ccdULL;
    EXPECT_EQ(program->getHash(), product ^ (product >> 33));

    const ShaderPtr fragment = program->getShaders().back();
    // This shader was not attached to the program, so removing it must leave the link intact.
    program->removeShader(std::make_shared<Shader>(ShaderType::Fragment));
    EXPECT_TRUE(program->isLinked());
    program->removeShader(fragment);
    EXPECT_EQ(program->getHash(), 0u);
    EXPECT_FALSE(program->isLinked());
    ASSERT_TRUE(program->addShaderFromSourceCode(ShaderType::Fragment, kPlainFragment));

    GlCallCounter counter;
    program->bind();
    EXPECT_EQ(counter.count("glLinkProgram"), 1);
    EXPECT_TRUE(program->isLinked());
    // The plain fragment shader uses no uniforms, so this one comes from the vertex shader that
    // stayed attached, and its location is found again after the relink.
    EXPECT_NE(program->getUniformLocation(PainterShaderProgram::kProjectionMatrixUniform), -1);
}

class MultiTextureDisplayTest : public ShaderProgramDisplayTest
{
protected:
    void SetUp() override
    {
        ShaderProgramDisplayTest::SetUp();
        gltest::mountForTest(m_dir.path());
        for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
            writePng(name);
    }

    void TearDown() override
    {
        // Cached textures go while the GL context of the base fixture is still up.
        g_textures.clearCache();
        g_resources.terminate();
        ShaderProgramDisplayTest::TearDown();
    }

    void writePng(const std::string& name)
    {
        // Four opaque RGBA pixels, 2 x 2: red, green, blue and white.
        const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        std::ostringstream png;
        save_png(png, 2, 2, 4, pixels);
        testsupport::writeFile(m_dir / name, png.str());
    }

    static GLint boundOnUnit(int unit)
    {
        // The binding is read from the active unit, so the unit is switched for the query and set
        // back to zero for the code that runs next.
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        const GLint bound = gltest::boundTexture();
        glActiveTexture(GL_TEXTURE0);
        return bound;
    }

    testsupport::TempDir m_dir{"multi-texture"};
};

TEST_F(MultiTextureDisplayTest, ExtraTexturesGoToUnitsOneAndUpWithUnitZeroActiveAgain)
{
    const auto program = texturedProgram();
    {
        GlCallCounter counter;
        program->bindMultiTextures();
        EXPECT_TRUE(counter.calls().empty());
    }

    program->addMultiTexture("/a.png");
    program->addMultiTexture("/b.png");
    ASSERT_EQ(program->getMultiTextures().size(), 2u);
    EXPECT_TRUE(program->getMultiTextures()[0]->isSmooth());
    EXPECT_TRUE(program->getMultiTextures()[0]->isRepeat());
    program->bindMultiTextures();
    GLint active = 0;
    // Asked before the first boundOnUnit call, which sets unit zero itself and would hide a wrong
    // active unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(boundOnUnit(1), GLint(program->getMultiTextures()[0]->getId()));
    EXPECT_EQ(boundOnUnit(2), GLint(program->getMultiTextures()[1]->getId()));
    EXPECT_EQ(boundOnUnit(3), 0);

    // A missing file adds nothing.
    program->addMultiTexture("/missing.png");
    EXPECT_EQ(program->getMultiTextures().size(), 2u);

    // The third texture fills the last place; the watch starts after it, so the one message
    // counted comes from the fourth.
    program->addMultiTexture("/c.png");
    testsupport::LogWatch log;
    program->addMultiTexture("/d.png");
    EXPECT_EQ(program->getMultiTextures().size(), 3u);
    EXPECT_EQ(log.count("Cannot add more multi textures to shader, the max is 3"), 1);
}

} // namespace
