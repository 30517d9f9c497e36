#pragma once

// What the HTML screen benchmarks share: the module "bench" in a temporary
// work directory holding one HTML file, the widget manager with the
// fallback widget style, and the document manager installed, with or
// without the HTML layout that the document layer installs beside it.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "core/app/event_dispatcher.h"
#include "core/resources/resource_manager.h"
#include "html/app_html_layer.h"
#include "html/document/html_manager.h"
#include "ui/ui_manager.h"

class HtmlBenchScreen
{
public:
    HtmlBenchScreen(const std::string& name, const std::string& fileName, const std::string& html, bool withLayout) :
        m_dir(std::filesystem::temp_directory_path() / ("corvanth-" + name + "-" + std::to_string(getpid()))),
        m_withLayout(withLayout)
    {
        std::filesystem::create_directories(m_dir / "modules" / "bench");
        std::ofstream(m_dir / "modules" / "bench" / fileName) << html;
        g_resources.init(nullptr);
        g_resources.addSearchPath(m_dir.string());
        g_ui.init();
        g_ui.loadUIFromString("UIHTML < UIWidget\n", nullptr, true);
        if (m_withLayout)
            g_appDocumentLayer.init();
        else
            g_html.init();
    }
    ~HtmlBenchScreen()
    {
        if (m_withLayout)
            g_appDocumentLayer.terminate();
        else
            g_html.terminate();
        g_ui.terminate();
        g_ui.clearStyles();
        g_resources.terminate();
        std::filesystem::remove_all(m_dir);
    }
    HtmlBenchScreen(const HtmlBenchScreen&) = delete;
    HtmlBenchScreen& operator=(const HtmlBenchScreen&) = delete;

private:
    std::filesystem::path m_dir;
    bool m_withLayout;
};

// The deferred work of one change: the HTML flush and the layout passes it
// asks for.
inline void settleHtmlScreen()
{
    for (int round = 0; round < 4; ++round)
        g_dispatcher.poll();
}

// Alternates the window between two widths, settling the screen after each;
// `followed` (timing paused) tells whether the change reached what it must.
template<typename Followed>
void measureWindowWidthChanges(benchmark::State& state, Size wide, int narrowWidth, Followed followed,
                               const char* missedError)
{
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        g_ui.resize({narrow ? narrowWidth : wide.width(), wide.height()});
        settleHtmlScreen();
        state.PauseTiming();
        const bool reached = followed();
        state.ResumeTiming();
        if (!reached) {
            state.SkipWithError(missedError);
            break;
        }
    }
}
