/*
 * Exercises the painter by drawing small shapes into a RenderTarget and reading single pixels
 * back, and by recording the GL calls made meanwhile. The tests work on the global g_painter,
 * which caches colour, clip, blend and transform, so a state set for one draw stays in force for
 * the next until it is changed or reset. A RenderTarget is created before the clears and draws
 * whose pixels are read. A GlCallCounter is constructed only after the preparation, so that its
 * list holds just the calls under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/test_support.h"
#include "graphics/coords_buffer.h"
#include "graphics/gl_call_counter.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/painter_test_support.h"
#include "graphics/texture.h"

namespace {

using gltest::GlCallCounter;
using gltest::near;
using gltest::readPixel;
using gltest::RenderTarget;
using gltest::Rgba;

// Right and bottom are inclusive: coords(10, 20, 109, 69) is 100 pixels wide and 50 high, which is
// what the scissor boxes below expect.
Rect coords(int left, int top, int right, int bottom)
{
    Rect rect;
    rect.setCoords(left, top, right, bottom);
    return rect;
}

// The offsets sit in elements 6 and 7, the third column when the nine floats are read column by
// column, as the projection test reads them.
Matrix3 translation(float x, float y)
{
    return Matrix3({1, 0, 0, 0, 1, 0, x, y, 1});
}

// Gives the tests a painter to draw with. The base SetUp has to run before the check on g_painter,
// and a failed ASSERT in SetUp makes gtest skip the test body, so the bodies use the pointer
// without checking it again.
class PainterDisplayTest : public gltest::GraphicsFixture
{
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        ASSERT_NE(g_painter, nullptr);
    }

    // Draws with the clip, transform, composition mode and program that are in force at the call,
    // and leaves the painter's colour set to the given one. Tests that need another state set it
    // beforehand.
    static void fillRect(const Rect& rect, const Color& color)
    {
        CoordsBuffer buffer;
        buffer.addRect(rect);
        g_painter->setColor(color);
        g_painter->drawCoords(buffer);
    }
};

TEST_F(PainterDisplayTest, ProjectionPutsTheOriginTopLeftWithRowsGrowingDown)
{
    // Pixel (0, 0) must land on (-1, 1) and (800, 600) on (1, -1), so y changes sign on the way to
    // OpenGL's clip space. The floats are compared exactly.
    const Matrix3 projection = Painter::getTransformMatrix(Size(800, 600));
    // Read column by column, as OpenGL reads the uploaded floats.
    const auto apply = [&](float x, float y) {
        return std::pair(projection[0] * x + projection[3] * y + projection[6],
                         projection[1] * x + projection[4] * y + projection[7]);
    };
    EXPECT_EQ(apply(0, 0), std::pair(-1.0f, 1.0f));
    EXPECT_EQ(apply(800, 600), std::pair(1.0f, -1.0f));

    RenderTarget target(Size(64, 32));
    g_painter->clear(Color::black);
    // Covers columns 4 to 6 and rows 2 to 4, so (6, 4) is the last pixel inside and (7, 4) the
    // first one outside. The final check reads row 29, where row 2 would end up if the picture
    // were upside down.
    fillRect(Rect(4, 2, 3, 3), Color::red);
    EXPECT_TRUE(near(readPixel(4, 2), {255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(6, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(7, 4), {0, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(4, 32 - 1 - 2), {0, 0, 0, 255}));
}

// The expected result of one blend, per channel in 0..1: source, destination,
// source alpha, destination alpha.
using Blend = std::function<float(float s, float d, float sa, float da)>;

// Colour and alpha have separate formulas because the normal mode treats them differently: it
// mixes the colours by source alpha but simply adds the alphas.
struct CompositionCase
{
    CompositionMode mode;
    Blend color;
    Blend alpha;
};

TEST_F(PainterDisplayTest, EachCompositionModeBlendsOverAKnownBackground)
{
    // With the colours below, red gives 200 * 0.502 + 40 * 0.498, about 120.
    const Blend normal = [](float s, float d, float sa, float) { return s * sa + d * (1 - sa); };
    const Blend multiply = [](float s, float d, float sa, float) { return s * d + d * (1 - sa); };
    // Both terms are weighted by one minus the source channel. For red that is (200 + 40) * 55 /
    // 255, about 52.
    const Blend addition = [](float s, float d, float, float) { return s * (1 - s) + d * (1 - s); };
    const Blend replace = [](float s, float, float, float) { return s; };
    const Blend destination = [](float s, float d, float, float da) { return s * (1 - da) + d * da; };
    const Blend light = [](float s, float d, float, float) { return d * s; };
    const std::vector<CompositionCase> cases = {
        {CompositionMode::Normal, normal, [](float, float, float sa, float da) { return sa + da; }},
        {CompositionMode::Multiply, multiply, multiply},
        {CompositionMode::Addition, addition, addition},
        {CompositionMode::Replace, replace, replace},
        {CompositionMode::DestinationBlending, destination, destination},
        {CompositionMode::Light, light, light},
    };
    const Color source(200, 100, 50, 128);
    const Color background(40, 80, 160, 200);

    RenderTarget target(Size(16, 16));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(int(testCase.mode));
        // The background is laid down afresh for each case, so that no blend builds on the result
        // of the one before.
        g_painter->setCompositionMode(CompositionMode::Normal);
        g_painter->clear(background);
        g_painter->setCompositionMode(testCase.mode);
        fillRect(Rect(0, 0, 16, 16), source);

        const float sa = source.aF();
        const float da = background.aF();
        const auto expect = [&](const Blend& blend, float s, float d) {
            // A framebuffer channel cannot exceed 1, so the sum is clamped before it is scaled to
            // 0..255: the normal mode's alpha of 128 + 200 becomes 255.
            return int(std::lround(std::clamp(blend(s, d, sa, da), 0.0f, 1.0f) * 255.0f));
        };
        // For the alpha channel the two alphas are also passed as s and d, which lets multiply,
        // addition and the others serve as alpha formulas unchanged. Multiply then gives sa * da +
        // da * (1 - sa) = da, so alpha stays at 200.
        const Rgba expected = {expect(testCase.color, source.rF(), background.rF()),
                               expect(testCase.color, source.gF(), background.gF()),
                               expect(testCase.color, source.bF(), background.bF()), expect(testCase.alpha, sa, da)};
        EXPECT_TRUE(near(readPixel(8, 8), expected));
    }
}

TEST_F(PainterDisplayTest, CompositionModesOutsideTheTableAreKeptWithoutABlendCall)
{
    GlCallCounter counter;
    // The getter reports the value 9 although the GL blend state was not touched.
    g_painter->setCompositionMode(CompositionMode(9));
    EXPECT_EQ(g_painter->getCompositionMode(), CompositionMode(9));
    EXPECT_TRUE(counter.calls().empty());
}

TEST_F(PainterDisplayTest, ClipRectScissorsInBottomUpRowsAndClearRectKeepsIt)
{
    RenderTarget target(Size(800, 600));
    g_painter->clear(Color::red);
    {
        GlCallCounter counter;
        // OpenGL counts scissor rows from the bottom, so the lowest row of the rect, 69, becomes
        // 600 - 1 - 69 = 530. The test is enabled before the box is set, and the order of the
        // calls is part of the check.
        g_painter->clearRect(Color::green, coords(10, 20, 109, 69));
        EXPECT_EQ(counter.calls().at(0), "glEnable(0xc11)");
        EXPECT_EQ(counter.calls().at(1), "glScissor(10,530,100,50)");
    }
    // The clip outlives the call, both in the painter and in the GL state; the blue fill further
    // down relies on it.
    EXPECT_EQ(g_painter->getClipRect(), coords(10, 20, 109, 69));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{10, 530, 100, 50}));

    const Rgba red = {255, 0, 0, 255};
    const Rgba green = {0, 255, 0, 255};
    // Two opposite corners inside the clip, then the pixels just beyond its left, right, top and
    // bottom edges, to catch a bound that is off by one.
    EXPECT_TRUE(near(readPixel(10, 20), green));
    EXPECT_TRUE(near(readPixel(109, 69), green));
    EXPECT_TRUE(near(readPixel(9, 20), red));
    EXPECT_TRUE(near(readPixel(110, 69), red));
    EXPECT_TRUE(near(readPixel(10, 19), red));
    EXPECT_TRUE(near(readPixel(10, 70), red));

    // Drawing is clipped too, and an invalid rect switches clipping off.
    fillRect(Rect(0, 0, 800, 600), Color::blue);
    EXPECT_TRUE(near(readPixel(50, 50), {0, 0, 255, 255}));
    EXPECT_TRUE(near(readPixel(200, 200), red));
    GlCallCounter counter;
    g_painter->setClipRect(Rect());
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glScissor(0,0,800,600)", "glDisable(0xc11)"}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// A clip bound cuts every clip rect; where the cut leaves nothing, nothing
// is drawn at all (an invalid rect would otherwise mean no clip).
TEST_F(PainterDisplayTest, AClipBoundCutsEveryClipAndANothingCutDrawsNothing)
{
    RenderTarget target(Size(800, 600));
    const struct
    {
        const char* what;
        Rect clip;
        Rect bound;
        std::vector<GLint> box;
    } cases[] = {
        {"the bound alone", Rect(), coords(10, 20, 109, 69), {10, 530, 100, 50}},
        {"a clip across the bound", coords(50, 0, 799, 599), coords(10, 20, 109, 69), {50, 530, 60, 50}},
        {"a clip beside the bound", coords(200, 200, 299, 299), coords(10, 20, 109, 69), {0, 0, 0, 0}},
        {"no bound", coords(200, 200, 299, 299), Rect(), {200, 300, 100, 100}},
    };
    // Where clip and bound overlap, only the common part remains: columns 50..799 cut by 10..109
    // leave 50..109, which is 60 wide.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_painter->clear(Color::red);
        g_painter->setClipRect(c.clip);
        g_painter->setClipBound(c.bound);
        // Holds for the empty cut as well: clipping stays on with a box of size zero, which lets
        // no pixel through.
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(std::vector<GLint>(box, box + 4), c.box);
        fillRect(Rect(0, 0, 800, 600), Color::blue);
        const bool drawn = c.box[2] > 0;
        // Turns the box's bottom row back into a top-down one: 599 - 530 = 69. For the empty box
        // this reads (0, 599), which must still show the red of the clear.
        EXPECT_TRUE(near(readPixel(c.box[0], 599 - c.box[1]), drawn ? Rgba{0, 0, 255, 255} : Rgba{255, 0, 0, 255}));
        // Both are dropped so that the next case's clear reaches the whole target and its clip is
        // not cut by this bound.
        g_painter->setClipBound(Rect());
        g_painter->setClipRect(Rect());
    }
}

TEST_F(PainterDisplayTest, TransformMovesWhatIsDrawn)
{
    RenderTarget target(Size(64, 64));
    g_painter->clear(Color::black);
    // Moves the square to columns 20..23 and rows 10..13. Pixel (1, 1) would be white if the
    // transform were ignored.
    g_painter->setTransformMatrix(translation(20, 10));
    fillRect(Rect(0, 0, 4, 4), Color::white);
    EXPECT_TRUE(near(readPixel(21, 11), {255, 255, 255, 255}));
    EXPECT_TRUE(near(readPixel(1, 1), {0, 0, 0, 255}));

    // The same transform again uploads nothing.
    GlCallCounter counter;
    fillRect(Rect(0, 0, 4, 4), Color::white);
    EXPECT_EQ(counter.count("glUniformMatrix3fv"), 0);
    EXPECT_EQ(counter.count("glDrawArrays"), 1);
}

TEST_F(PainterDisplayTest, LinesFollowTheStripAndIgnoreTheCustomProgram)
{
    RenderTarget target(Size(64, 32));
    g_painter->clear(Color::black);
    g_painter->setShaderProgram(g_painter->getReplaceColorShader());
    g_painter->setColor(Color::yellow);
    // Three x, y pairs at pixel centres: along row 10 to column 60, then down that column to row
    // 25. Mode 0x3 in the expected call is GL_LINE_STRIP.
    const float strip[] = {2.5f, 10.5f, 60.5f, 10.5f, 60.5f, 25.5f};
    GlCallCounter counter;
    g_painter->drawLine(strip, 3, 1);
    EXPECT_EQ(counter.count("glLineWidth(1)"), 1);
    EXPECT_EQ(counter.count("glDrawArrays(0x3,3)"), 1);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));

    // Line smoothing may leave the edges partly covered: the middle of the line counts.
    EXPECT_GT(readPixel(30, 10)[0], 128);
    EXPECT_GT(readPixel(60, 20)[1], 128);
    EXPECT_TRUE(near(readPixel(30, 14), {0, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(30, 20), {0, 0, 0, 255}));
}

TEST_F(PainterDisplayTest, ResetStateAtTheDefaultsMakesNoGlCall)
{
    // The first reset brings the painter to its defaults from whatever state it was in; only the
    // second one can be expected to make no call.
    g_painter->resetState();
    {
        GlCallCounter counter;
        g_painter->resetState();
        EXPECT_TRUE(counter.calls().empty()) << fmt::format("{}", fmt::join(counter.calls(), " "));
    }

    g_painter->setCompositionMode(CompositionMode::Addition);
    g_painter->setBlendEquation(BlendEquation::Max);
    g_painter->setClipRect(coords(1, 1, 5, 5));
    g_painter->setAlphaWriting(true);
    g_painter->setColor(Color::red);
    g_painter->setOpacity(0.5f);
    g_painter->setTransformMatrix(translation(3, 3));
    const Size size = g_painter->getResolution();
    GlCallCounter counter;
    g_painter->resetState();
    // The list is exact and in order. Colour, opacity and transform cause no GL call on reset, so
    // they are checked through the getters instead. Switching the clip off first widens the
    // scissor box to the full resolution.
    EXPECT_EQ(counter.calls(),
              (std::vector<std::string>{"glBlendFuncSeparate", "glBlendEquation",
                                        fmt::format("glScissor(0,0,{},{})", size.width(), size.height()),
                                        "glDisable(0xc11)", "glColorMask(0)"}));
    EXPECT_EQ(g_painter->getColor(), Color::white);
    EXPECT_EQ(g_painter->getOpacity(), 1.0f);
    EXPECT_EQ(g_painter->getTransformMatrix().hash(), DEFAULT_MATRIX3.hash());
}

TEST_F(PainterDisplayTest, CachedStateAgainMakesNoGlCall)
{
    auto texture = std::make_shared<Texture>(Size(4, 4));
    g_painter->setTexture(texture);
    g_painter->setCompositionMode(CompositionMode::Light);
    g_painter->setClipRect(coords(0, 0, 3, 3));
    g_painter->setAlphaWriting(true);
    const Size size = g_painter->getResolution();
    const Matrix3 projection = g_painter->getProjectionMatrix();

    GlCallCounter counter;
    g_painter->setTexture(texture);
    g_painter->setCompositionMode(CompositionMode::Light);
    g_painter->setClipRect(coords(0, 0, 3, 3));
    g_painter->setAlphaWriting(true);
    g_painter->setBlendEquation(BlendEquation::Add);
    // An unchanged size makes the painter ignore the matrix passed with it, which is why a
    // different one is given here and the old projection's hash is expected afterwards.
    g_painter->setResolution(size, translation(7, 7));
    EXPECT_TRUE(counter.calls().empty());
    EXPECT_EQ(g_painter->getProjectionMatrix().hash(), projection.hash());

    // A null texture forgets the binding without a call.
    g_painter->setTexture(TexturePtr());
    EXPECT_EQ(g_painter->getTextureId(), 0u);
    EXPECT_TRUE(counter.calls().empty());
    g_painter->resetState();
}

TEST_F(PainterDisplayTest, EmptyBuffersAndTexturelessTexturedDrawsMakeNoGlCall)
{
    // A texture without pixels has no GL name yet: the painter keeps none.
    g_painter->setTexture(std::make_shared<Texture>());
    EXPECT_EQ(g_painter->getTextureId(), 0u);

    GlCallCounter counter;
    g_painter->drawCoords(CoordsBuffer());
    // This buffer has texture coordinates but the painter has no texture to sample, so the draw is
    // skipped as a whole.
    CoordsBuffer textured;
    textured.addRect(Rect(0, 0, 4, 4), Rect(0, 0, 4, 4));
    g_painter->drawCoords(textured);
    EXPECT_TRUE(counter.calls().empty());
}

TEST_F(PainterDisplayTest, TexturedDrawSamplesTheTextureWithColourAndOpacity)
{
    // Four RGBA texels, row by row: red and green above, blue and fully transparent below.
    // Stretched over 8 x 8 pixels, each covers a 4 x 4 quarter, and the pixels read lie away from
    // the borders between them.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(2, 2), 4, texels));
    texture->create();
    RenderTarget target(Size(16, 16));
    g_painter->clear(Color::alpha);
    g_painter->setTexture(texture);
    CoordsBuffer buffer;
    buffer.addRect(Rect(0, 0, 8, 8), Rect(0, 0, 2, 2));
    g_painter->setColor(Color::white);
    g_painter->drawCoords(buffer);
    EXPECT_TRUE(near(readPixel(1, 1), {255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(6, 1), {0, 255, 0, 255}));
    EXPECT_TRUE(near(readPixel(1, 6), {0, 0, 255, 255}));
    EXPECT_TRUE(near(readPixel(6, 6), {0, 0, 0, 0}));
    EXPECT_TRUE(near(readPixel(12, 12), {0, 0, 0, 0}));

    // Replace colour: every texel with alpha becomes the colour.
    g_painter->clear(Color::alpha);
    // Pixel (1, 6) lies on the blue texel, so a blue channel of 0 there shows that the texel's own
    // colour was dropped. The transparent texel must stay empty.
    g_painter->setShaderProgram(g_painter->getReplaceColorShader());
    g_painter->setColor(Color::yellow);
    g_painter->setOpacity(0.5f);
    g_painter->drawCoords(buffer);
    EXPECT_EQ(g_painter->getDrawProgram(), g_painter->getReplaceColorShader().get());
    // Half the alpha over transparent black; alpha adds up in the normal mode.
    EXPECT_TRUE(near(readPixel(1, 6), {128, 128, 0, 128}));
    EXPECT_TRUE(near(readPixel(6, 6), {0, 0, 0, 0}));
    g_painter->resetState();
}

TEST_F(PainterDisplayTest, AProgramThatCannotLinkDrawsNothingAndIsLoggedOnce)
{
    auto broken = std::make_shared<PainterShaderProgram>();
    // The function is declared but has no body, so the shader compiles, as the ASSERT requires,
    // and the failure comes only at linking.
    ASSERT_TRUE(broken->addShaderFromSourceCode(ShaderType::Fragment, "vec4 missing();\n"
                                                                      "void main() { gl_FragColor = missing(); }\n"));
    RenderTarget target(Size(8, 8));
    g_painter->clear(Color::black);
    g_painter->setShaderProgram(broken);
    testsupport::LogWatch log;
    GlCallCounter counter;
    fillRect(Rect(0, 0, 8, 8), Color::white);
    // The second draw must not try to link again: one glLinkProgram and one warning are expected
    // for both.
    fillRect(Rect(0, 0, 8, 8), Color::white);
    EXPECT_EQ(counter.count("glDrawArrays"), 0);
    EXPECT_EQ(counter.count("glUseProgram"), 0);
    EXPECT_EQ(counter.count("glLinkProgram"), 1);
    EXPECT_TRUE(near(readPixel(4, 4), {0, 0, 0, 255}));
    int warnings = 0;
    // Only warnings are counted, so entries of other levels do not affect the result.
    for (const auto& entry : log.entries())
        warnings += entry.level == Fw::LogWarning ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    g_painter->resetState();
}

} // namespace
