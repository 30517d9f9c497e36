// Setting 10,000 chat-like lines of coloured text with text events on
// 10,000 wrapping labels that listen for clicks: the markup read, the tags
// taken out, the colour runs made and the text wrapped and laid out. The
// reference sets plain lines of the same length on the same labels, which
// wraps and lays out as much text without any markup; the ratio is the
// price of the coloured text. No OpenGL: layout does no GL work.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_grid_font.h"
#include "core/resources/resource_manager.h"
#include "graphics/graphics.h"
#include "graphics/text/font_manager.h"
#include "ui/ui_widget.h"
#include "ui_bench_engine.h"

namespace {

constexpr int kLines = 10'000;
const Rect kLabelRect(0, 0, 240, 40);

void useGridFont()
{
    g_fonts.setDefaultWidgetFont(benchGridFont());
}

// A chat line: a coloured speaker, a tagged item, a tagged name without
// underline and plain words. Two variants, so that setting a line again is
// never the same text.
std::string colouredLine(int i, int variant)
{
    return "{Player" + std::to_string(i) + ", #ffaa00}: " + (variant ? "sells" : "buys") +
           " [text-event]Sword of Fire[/text-event] for " + std::to_string(100 + i % 900) +
           " gold, ask {[text-event]\x01Trader" + std::to_string(i % 50) + "[/text-event], #00ff00} in town";
}

// Plain words of the same length as the coloured line.
std::string plainLine(int i, int variant)
{
    const std::string coloured = colouredLine(i, variant);
    std::string plain;
    static const char* const kWords[] = {"the", "trader", "sells", "a", "sword", "for", "gold", "in", "town"};
    for (size_t word = size_t(i) + size_t(variant); plain.size() < coloured.size(); ++word)
        plain += std::string(kWords[word % std::size(kWords)]) + ' ';
    plain.resize(coloured.size());
    return plain;
}

std::vector<UIWidgetPtr> makeLabels()
{
    std::vector<UIWidgetPtr> labels(kLines);
    for (auto& label : labels) {
        label = std::make_shared<UIWidget>();
        label->setRect(kLabelRect);
        label->setTextWrap(true);
        label->setTextVerticalAutoResize(true);
        label->setEventListener(EVENT_TEXT_CLICK);
    }
    return labels;
}

template<typename Make, typename Set>
void setLines(benchmark::State& state, Make&& make, Set&& set)
{
    UIBenchEngine engine;
    useGridFont();
    const std::vector<UIWidgetPtr> labels = makeLabels();
    std::vector<std::string> lines[2];
    size_t bytes = 0;
    for (int variant = 0; variant < 2; ++variant) {
        for (int i = 0; i < kLines; ++i) {
            lines[variant].push_back(make(i, variant));
            bytes += lines[variant].back().size();
        }
    }
    int variant = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i)
            set(*labels[size_t(i)], lines[variant][size_t(i)]);
        variant ^= 1;
    }
    if (labels[0]->getDrawText().find('\n') == std::string::npos)
        state.SkipWithError("the lines were not wrapped");
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes / 2));
    g_fonts.setDefaultWidgetFont(nullptr);
}

void BM_ChatLines_ColouredWithTextEvents(benchmark::State& state)
{
    setLines(state, colouredLine, [](UIWidget& label, const std::string& line) { label.setColoredText(line); });
}
BENCHMARK(BM_ChatLines_ColouredWithTextEvents)->Unit(benchmark::kMillisecond);

void BM_ChatLines_PlainReference(benchmark::State& state)
{
    setLines(state, plainLine, [](UIWidget& label, const std::string& line) { label.setText(line); });
}
BENCHMARK(BM_ChatLines_PlainReference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
