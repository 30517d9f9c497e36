// The deferred HTML layout tasks: 3,000 widgets in HTML mode, each scheduled
// three times (a size update, an alignment, a size update again), then one
// dispatcher pass that flushes them (the tasks themselves only count), beside
// a reference that de-duplicates the same 9,000 pointers with a hash set and
// visits each once.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "core/app/event_dispatcher.h"
#include "ui/ui_widget.h"
#include "ui/widget_css_test.h"

namespace {

constexpr int kWidgets = 3000;

std::vector<UIWidgetPtr> htmlWidgets()
{
    std::vector<UIWidgetPtr> widgets;
    for (int i = 0; i < kWidgets; ++i) {
        widgets.push_back(std::make_shared<UIWidget>());
        testsupport::putOnHtml(*widgets.back());
    }
    return widgets;
}

void BM_HtmlTasks_ScheduleAndFlush(benchmark::State& state)
{
    const std::vector<UIWidgetPtr> widgets = htmlWidgets();
    for (auto _ : state) {
        for (const UIWidgetPtr& widget : widgets) {
            widget->scheduleHtmlTask(PropHtmlUpdateSize);
            widget->scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
            widget->scheduleHtmlTask(PropHtmlUpdateSize);
        }
        g_dispatcher.poll();
    }
    if (widgets.front()->getHtmlTaskCalls().sizeUpdates != int(state.iterations()))
        state.SkipWithError("a widget was not updated once per flush");
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets * 3);
}
BENCHMARK(BM_HtmlTasks_ScheduleAndFlush)->Unit(benchmark::kMicrosecond);

void BM_HashSetDeduplicateAndVisit_Reference(benchmark::State& state)
{
    const std::vector<UIWidgetPtr> widgets = htmlWidgets();
    std::vector<UIWidget*> scheduled;
    for (const UIWidgetPtr& widget : widgets)
        scheduled.insert(scheduled.end(), 3, widget.get());
    for (auto _ : state) {
        absl::flat_hash_set<UIWidget*> seen;
        std::vector<UIWidget*> queue;
        for (UIWidget* widget : scheduled) {
            if (seen.insert(widget).second)
                queue.push_back(widget);
        }
        int visited = 0;
        for (UIWidget* widget : queue)
            visited += widget->isDestroyed() ? 0 : 1;
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets * 3);
}
BENCHMARK(BM_HashSetDeduplicateAndVisit_Reference)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
