// Typing 10,000 characters into a multi-line text edit that holds 500 lines:
// every key inserts at the cursor in the middle of the text, rebuilds the
// position maps, lays the whole text out again, scrolls to the cursor and
// clips every glyph. The reference sets the same growing text on a plain
// widget, which lays it out once per key without cursor, maps or glyph
// rectangles; the ratio is the price of the edit's own work. One
// iteration is one key. No OpenGL: layout does no GL work.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_grid_font.h"
#include "core/resources/resource_manager.h"
#include "graphics/graphics.h"
#include "graphics/input_event.h"
#include "graphics/text/font_manager.h"
#include "ui/ui_text_edit.h"
#include "ui_bench_engine.h"

namespace {

constexpr int kLines = 500;
constexpr int kKeys = 10'000;
// A line break every this many keys, as a player types lines.
constexpr int kLineLength = 40;
const Rect kEditRect(0, 0, 300, 200);

void useGridFont()
{
    g_fonts.setDefaultWidgetFont(benchGridFont());
}

std::string startText()
{
    std::string text;
    for (int i = 0; i < kLines; ++i)
        text += "line " + std::to_string(i) + ": the quick brown fox jumps over\n";
    return text;
}

char keyAt(int i)
{
    return char('a' + i % 26);
}

void BM_TextEdit_TypeIntoFiveHundredLines(benchmark::State& state)
{
    UIBenchEngine engine;
    api::bindUITextEdit();
    useGridFont();
    const auto edit = std::make_shared<UITextEdit>();
    edit->setRect(kEditRect);
    edit->setMultiline(true);
    const std::string text = startText();
    edit->setText(text);
    edit->setCursorPos(int(text.size() / 2));
    int key = 0;
    for (auto _ : state) {
        if (key % kLineLength == kLineLength - 1)
            edit->onKeyPress(Fw::KeyEnter, Fw::KeyboardNoModifier, 0);
        else
            edit->onKeyText(std::string(1, keyAt(key)));
        ++key;
    }
    if (edit->getText().size() != text.size() + size_t(key) || edit->getTextVirtualOffset().y == 0)
        state.SkipWithError("the keys did not land or the text did not scroll");
    state.SetItemsProcessed(state.iterations());
    g_fonts.setDefaultWidgetFont(nullptr);
}
BENCHMARK(BM_TextEdit_TypeIntoFiveHundredLines)->Iterations(kKeys)->Unit(benchmark::kMicrosecond);

void BM_TextEdit_PlainWidgetReference(benchmark::State& state)
{
    UIBenchEngine engine;
    useGridFont();
    const auto widget = std::make_shared<UIWidget>();
    widget->setRect(kEditRect);
    std::string text = startText();
    size_t cursor = text.size() / 2;
    int key = 0;
    for (auto _ : state) {
        text.insert(cursor, 1, key % kLineLength == kLineLength - 1 ? '\n' : keyAt(key));
        ++cursor;
        widget->setText(text);
        ++key;
    }
    state.SetItemsProcessed(state.iterations());
    g_fonts.setDefaultWidgetFont(nullptr);
}
BENCHMARK(BM_TextEdit_PlainWidgetReference)->Iterations(kKeys)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
