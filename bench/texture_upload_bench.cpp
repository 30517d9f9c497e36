// Uploading an atlas-sized RGBA image through Texture::create, beside a plain
// glTexImage2D of the same bytes with the same parameters. Both wait for the
// driver to finish (glFinish), so the time is the whole upload. Needs an X
// display with OpenGL (Mesa's llvmpipe under Xvfb serves).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/platform_window.h"
#include "graphics/texture.h"

// After the project's headers: GLEW must come before any other OpenGL header.
#include <GL/glew.h>

#include "gl_bench_main.h"

namespace {

std::vector<uint8_t> pixelsOf(int side)
{
    std::vector<uint8_t> pixels(size_t(side) * size_t(side) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 31 + (i >> 12));
    return pixels;
}

void BM_TextureCreate(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t> pixels = pixelsOf(side);
    for (auto _ : state) {
        state.PauseTiming();
        auto texture = std::make_unique<Texture>(std::make_shared<Image>(Size(side, side), 4, pixels.data()));
        state.ResumeTiming();
        texture->create();
        glFinish();
        state.PauseTiming();
        texture.reset();
        glFinish();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_TextureCreate)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same bytes through glTexImage2D alone.
void BM_TextureCreate_RawTexImage2D(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t> pixels = pixelsOf(side);
    for (auto _ : state) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glFinish();
        state.PauseTiming();
        glDeleteTextures(1, &id);
        glFinish();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_TextureCreate_RawTexImage2D)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runGlBenchmarks("texture_upload_bench", argc, argv);
}
