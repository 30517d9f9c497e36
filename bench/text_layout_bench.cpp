// Laying out 100,000 glyphs of mixed text (a thousand labels of one to three
// lines) and filling their glyph quads into a coordinate buffer, as widgets
// and cached text do when a text or its rectangle changes, beside a reference
// loop that only copies the same quads, computed beforehand, into a
// coordinate buffer. The ratio is the price of the layout and the clipping.
// No OpenGL: the font texture does no GL work until it is drawn.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_grid_font.h"
#include "core/resources/resource_manager.h"
#include "graphics/coords_buffer.h"
#include "graphics/graphics.h"

namespace {

constexpr int kGlyphs = 100'000;
constexpr int kTexts = 1000;
const Rect kLabelRect(0, 0, 160, 48);

const BitmapFont& font()
{
    return *benchGridFont();
}

// Words, numbers, punctuation and line feeds: kTexts texts of kGlyphs bytes in all.
const std::vector<std::string>& texts()
{
    static const std::vector<std::string> s_texts = [] {
        static const char* const kWords[] = {"Sword", "of", "the",    "Ancient", "King", "(x3)", "12,345", "gold",
                                             "coins", "-",  "Dragon", "Scale",   "Mail", "hp:",  "100%"};
        std::vector<std::string> made(kTexts);
        size_t word = 0;
        for (std::string& text : made) {
            while (text.size() < size_t(kGlyphs / kTexts)) {
                text += kWords[word % std::size(kWords)];
                text += (word % 7 == 6) ? '\n' : ' ';
                ++word;
            }
            text.resize(kGlyphs / kTexts);
        }
        return made;
    }();
    return s_texts;
}

void BM_TextLayout_PositionsAndQuads(benchmark::State& state)
{
    const BitmapFont& grid = font();
    std::vector<Point> positions;
    auto buffer = std::make_shared<CoordsBuffer>();
    size_t vertices = 0;
    for (auto _ : state) {
        vertices = 0;
        for (const std::string& text : texts()) {
            Size box;
            grid.calculateGlyphsPositions(text, Fw::AlignCenter, positions, &box);
            grid.fillTextCoords(buffer, text, box, Fw::AlignCenter, kLabelRect, positions);
            vertices += buffer->getVertexCount();
        }
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["quads"] = double(vertices / 6);
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
}
BENCHMARK(BM_TextLayout_PositionsAndQuads);

// Reference: the same quads, laid out once beforehand, copied into the buffer.
void BM_TextLayout_CopyPrecomputedQuads(benchmark::State& state)
{
    const BitmapFont& grid = font();
    std::vector<std::vector<std::pair<Rect, Rect>>> quads;
    for (const std::string& text : texts()) {
        std::vector<Point> positions;
        Size box;
        grid.calculateGlyphsPositions(text, Fw::AlignCenter, positions, &box);
        quads.push_back(grid.getDrawTextCoords(text, box, Fw::AlignCenter, kLabelRect, positions));
    }
    CoordsBuffer buffer;
    size_t vertices = 0;
    for (auto _ : state) {
        vertices = 0;
        for (const auto& textQuads : quads) {
            buffer.clear();
            for (const auto& [screen, texture] : textQuads)
                buffer.addRect(screen, texture);
            vertices += buffer.getVertexCount();
        }
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["quads"] = double(vertices / 6);
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
}
BENCHMARK(BM_TextLayout_CopyPrecomputedQuads);

} // namespace

BENCHMARK_MAIN();
