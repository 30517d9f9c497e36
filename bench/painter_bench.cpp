// Drawing 100,000 small textured quads through the painter, beside the same
// quads drawn with bare OpenGL calls through the same program, the same
// texture and the same vertex arrays: once as one batched buffer and once as
// one draw per quad. Every run ends with glFinish, so the time includes the
// driver's work. Needs an X display with OpenGL (Mesa's llvmpipe under Xvfb
// serves).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "graphics/coords_buffer.h"
#include "graphics/frame_buffer.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/platform_window.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

// After the project's headers: GLEW must come before any other OpenGL header.
#include <GL/glew.h>

#include "gl_bench_main.h"
#include "raw_gl_draw.h"

namespace {

constexpr int kQuads = 100'000;
constexpr int kTargetSide = 256;
constexpr int kQuadSide = 4;

// What both sides draw: a small texture, a render target, and the quads.
struct Scene
{
    Scene()
    {
        std::vector<uint8_t> texels(16 * 16 * 4);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint8_t(i * 37);
        texture = std::make_shared<Texture>(std::make_shared<Image>(Size(16, 16), 4, texels.data()));
        texture->create();
        target.resize(Size(kTargetSide, kTargetSide));
        for (int i = 0; i < kQuads; ++i) {
            const Rect dest((i * 7) % (kTargetSide - kQuadSide), (i * 13) % (kTargetSide - kQuadSide), kQuadSide,
                            kQuadSide);
            const Rect src((i % 4) * 4, (i / 4 % 4) * 4, 4, 4);
            batch.addRect(dest, src);
            single.emplace_back();
            single.back().addRect(dest, src);
        }
    }

    TexturePtr texture;
    FrameBuffer target;
    CoordsBuffer batch;
    std::vector<CoordsBuffer> single;
};

Scene& scene()
{
    static Scene s_scene;
    return s_scene;
}

void BM_PainterBatchedQuads(benchmark::State& state)
{
    Scene& s = scene();
    s.target.bind();
    for (auto _ : state) {
        g_painter->setTexture(s.texture);
        g_painter->drawCoords(s.batch);
        glFinish();
    }
    s.target.release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_PainterBatchedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PainterQuadByQuad(benchmark::State& state)
{
    Scene& s = scene();
    s.target.bind();
    for (auto _ : state) {
        g_painter->setTexture(s.texture);
        for (const CoordsBuffer& quad : s.single)
            g_painter->drawCoords(quad);
        glFinish();
    }
    s.target.release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_PainterQuadByQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference set-up: the painter's textured program made current by hand, with
// the uniforms the painter gives it.
void useTexturedProgram(const Scene& s)
{
    PainterShaderProgram& program = *g_painter->getTexturedProgram();
    rawgl::useProgram(program, Size(kTargetSide, kTargetSide), TextureManager::toMatrix(s.texture->getSize(), false));
    glBindTexture(GL_TEXTURE_2D, s.texture->getId());
}

void BM_RawGlBatchedQuads(benchmark::State& state)
{
    Scene& s = scene();
    s.target.bind();
    useTexturedProgram(s);
    for (auto _ : state) {
        rawgl::drawTextured(s.batch);
        glFinish();
    }
    rawgl::handBack();
    s.target.release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_RawGlBatchedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGlQuadByQuad(benchmark::State& state)
{
    Scene& s = scene();
    s.target.bind();
    useTexturedProgram(s);
    for (auto _ : state) {
        for (const CoordsBuffer& quad : s.single)
            rawgl::drawTextured(quad);
        glFinish();
    }
    rawgl::handBack();
    s.target.release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_RawGlQuadByQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runGlBenchmarks("painter_bench", argc, argv);
}
