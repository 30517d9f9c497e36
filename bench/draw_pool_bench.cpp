// Building and drawing a draw pool of 20,000 textured rects taken from 50
// small textures. The pool side is measured twice: through a pool with an
// atlas, where the first frame placed the textures in the atlas and every
// rect then shares the layer texture and merges into one draw, and through a
// pool without an atlas, where every change of texture starts a new object.
// Each run builds the frame (preDraw), draws it (draw) and ends with
// glFinish, so the time includes the driver's work. Beside them: the
// reference for the atlas pool, one raw glDrawArrays of the same 20,000 rects
// from the same atlas layer with the coordinates built once outside the timed
// region; and the painter drawing the rects one by one (texture set and one
// draw call per rect), the work the pool without an atlas saves. Needs an X
// display with OpenGL (Mesa's llvmpipe under Xvfb serves).

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/resources/resource_manager.h"
#include "core/settings/config_manager.h"
#include "graphics/atlas_region.h"
#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

// After the project's headers: GLEW must come before any other OpenGL header.
#include <GL/glew.h>

#include "gl_bench_main.h"
#include "raw_gl_draw.h"

namespace {

constexpr int kRects = 20'000;
constexpr int kTextures = 50;
constexpr int kTextureSide = 16;
constexpr int kTargetSide = 256;

// Small atlases, read from a config.ini of the benchmark's own: the map atlas
// is not used here and stays off.
void useSmallAtlases()
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("corvanth-draw-pool-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "config.ini") << "[graphics]\nmapAtlasSize=-1\nforegroundAtlasSize=512\n";
    g_resources.init(nullptr);
    if (!g_resources.addSearchPath(dir.string()))
        std::abort();
    g_configs.loadPublicConfig("config.ini");
    g_resources.terminate();
    std::filesystem::remove_all(dir);
}

// What every side draws: 50 textures, the rects, and a render target.
struct Scene
{
    Scene()
    {
        useSmallAtlases();
        g_drawPool.init();
        g_graphics.resize(Size(kTargetSide, kTargetSide));
        target.resize(Size(kTargetSide, kTargetSide));
        std::vector<uint8_t> texels(size_t(kTextureSide * kTextureSide * 4));
        for (int t = 0; t < kTextures; ++t) {
            for (size_t i = 0; i < texels.size(); ++i)
                texels[i] = uint8_t(i * 37 + size_t(t) * 11);
            auto texture =
                std::make_shared<Texture>(std::make_shared<Image>(Size(kTextureSide, kTextureSide), 4, texels.data()));
            texture->allowAtlasCache();
            texture->create();
            textures.push_back(std::move(texture));
        }
        const Rect src(0, 0, kTextureSide, kTextureSide);
        for (int i = 0; i < kRects; ++i) {
            dests.emplace_back((i * 7) % (kTargetSide - kTextureSide), (i * 13) % (kTargetSide - kTextureSide),
                               kTextureSide, kTextureSide);
            single.emplace_back();
            single.back().addRect(dests.back(), src);
        }
    }

    const TexturePtr& textureOf(int rect) const { return textures[size_t(rect % kTextures)]; }

    std::vector<TexturePtr> textures;
    std::vector<Rect> dests;
    std::vector<CoordsBuffer> single;
    FrameBuffer target;
};

Scene& scene()
{
    static Scene s_scene;
    return s_scene;
}

// One frame of the pool: built, drawn into the target, finished.
void poolFrame(Scene& s, DrawPoolType type)
{
    const Rect src(0, 0, kTextureSide, kTextureSide);
    g_drawPool.preDraw(type, [&s, &src] {
        for (int i = 0; i < kRects; ++i)
            g_drawPool.addTexturedRect(s.dests[size_t(i)], s.textureOf(i), src);
    });
    s.target.bind();
    g_drawPool.draw();
    s.target.release();
    glFinish();
}

// Leaves the pool empty, so that it draws nothing in the other benchmarks.
void emptyPool(Scene& s, DrawPoolType type)
{
    g_drawPool.preDraw(type, [] {});
    s.target.bind();
    g_drawPool.draw();
    s.target.release();
}

void measurePool(benchmark::State& state, DrawPoolType type)
{
    Scene& s = scene();
    // The first frame places the textures in the atlas, if the pool has one;
    // by the third the pool reuses the coordinate buffers of the frames it
    // got back.
    for (int frame = 0; frame < 3; ++frame)
        poolFrame(s, type);
    for (auto _ : state)
        poolFrame(s, type);
    state.counters["objects"] = double(g_drawPool.get(type)->getDrawingObjects().size());
    emptyPool(s, type);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRects);
}

void BM_DrawPoolThroughTheAtlas(benchmark::State& state)
{
    measurePool(state, DrawPoolType::ForegroundMap);
}
BENCHMARK(BM_DrawPoolThroughTheAtlas)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawPoolWithoutAnAtlas(benchmark::State& state)
{
    measurePool(state, DrawPoolType::Light);
}
BENCHMARK(BM_DrawPoolWithoutAnAtlas)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the painter alone, one texture change and one draw per rect.
void BM_PainterRectByRect(benchmark::State& state)
{
    Scene& s = scene();
    s.target.bind();
    for (auto _ : state) {
        for (int i = 0; i < kRects; ++i) {
            g_painter->setTexture(s.textureOf(i));
            g_painter->drawCoords(s.single[size_t(i)]);
        }
        glFinish();
    }
    s.target.release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kRects);
}
BENCHMARK(BM_PainterRectByRect)->Unit(benchmark::kMillisecond)->UseRealTime();

// The atlas region every texture of the scene was placed in by the atlas
// pool's frames, all in one layer; none when a texture stayed outside it.
std::optional<std::vector<const AtlasRegion*>> sharedAtlasRegions(Scene& s)
{
    for (int frame = 0; frame < 3; ++frame)
        poolFrame(s, DrawPoolType::ForegroundMap);
    emptyPool(s, DrawPoolType::ForegroundMap);
    const AtlasRegion* first = s.textures.front()->getAtlasRegion(Fw::ForegroundAtlas);
    std::vector<const AtlasRegion*> regions;
    for (const TexturePtr& texture : s.textures) {
        const AtlasRegion* region = texture->getAtlasRegion(Fw::ForegroundAtlas);
        if (!region || !region->enabled || region->atlasTexture != first->atlasTexture)
            return std::nullopt;
        regions.push_back(region);
    }
    return regions;
}

// Reference: the same 20,000 rects from the same atlas layer in one raw
// glDrawArrays through the painter's textured program. The vertex and
// texture coordinates are built once, outside the timed region, from the
// regions the atlas pool placed the textures in, and drawn from client-side
// arrays as the pool draws its own.
void BM_OneDrawFromTheAtlas(benchmark::State& state)
{
    Scene& s = scene();
    const auto regions = sharedAtlasRegions(s);
    if (!regions) {
        state.SkipWithError("the textures did not share one atlas layer");
        return;
    }
    CoordsBuffer quads;
    for (int i = 0; i < kRects; ++i) {
        const AtlasRegion& region = *(*regions)[size_t(i % kTextures)];
        quads.addRect(s.dests[size_t(i)], Rect(region.x, region.y, kTextureSide, kTextureSide));
    }
    const AtlasRegion& layer = *regions->front();
    s.target.bind();
    PainterShaderProgram& program = *g_painter->getTexturedProgram();
    rawgl::useProgram(program, Size(kTargetSide, kTargetSide), *g_textures.getMatrixById(layer.textureMatrixId));
    rawgl::setColor(program, Color::white);
    glBindTexture(GL_TEXTURE_2D, layer.atlasTexture->getId());
    for (auto _ : state) {
        rawgl::drawTextured(quads);
        glFinish();
    }
    rawgl::handBack();
    s.target.release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kRects);
}
BENCHMARK(BM_OneDrawFromTheAtlas)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runGlBenchmarks("draw_pool_bench", argc, argv);
}
