// Reading and writing a large markup document beside yaml-cpp doing the same
// with the same text: the generated document uses only forms that read the
// same in both languages (nested maps, "- " items, "[a, b]" lists, "|" blocks).

#include <string>

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include "core/cvml/cvml_document.h"

namespace {

void appendWidget(std::string& text, int id, int depth, int level)
{
    const std::string indent(size_t(level) * 2, ' ');
    const std::string n = std::to_string(id);
    text += indent + "Widget" + n + ":\n";
    const std::string in = indent + "  ";
    text += in + "id: widget-" + n + "\n";
    text += in + "text: Hello world " + n + " with a few more words\n";
    text += in + "size: " + std::to_string(100 + id % 50) + " 40\n";
    text += in + "margin: 4 8 4 8\n";
    text += in + "color: red\n";
    text += in + "enabled: true\n";
    text += in + "opacity: 0.75\n";
    text += in + "anchors:\n";
    text += in + "  left: parent.left\n";
    text += in + "  top: prev.bottom\n";
    text += in + "icons: [home, back, next, close]\n";
    text += in + "items:\n";
    for (int i = 0; i < 3; ++i)
        text += in + "  - item " + std::to_string(i) + " of " + n + "\n";
    text += in + "description: |\n";
    text += in + "  A longer text for widget " + n + "\n";
    text += in + "  spread over two lines\n";
    if (depth > 0) {
        for (int child = 0; child < 2; ++child)
            appendWidget(text, id * 2 + child, depth - 1, level + 1);
    }
}

// About 5 MiB: 1,500 top-level widgets, each with two levels of children.
const std::string& documentText()
{
    static const std::string text = [] {
        std::string out;
        for (int i = 0; i < 1500; ++i)
            appendWidget(out, i, 2, 0);
        return out;
    }();
    return text;
}

// The parses warm up first, untimed: the first one pays for the process's
// first touch of some 50 MiB of nodes.
void BM_CvmlParse(benchmark::State& state)
{
    const std::string& text = documentText();
    CVMLDocument::parseText(text, "bench.cvui");
    for (auto _ : state) {
        auto document = CVMLDocument::parseText(text, "bench.cvui");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CvmlParse)->Unit(benchmark::kMillisecond);

void BM_CvmlParse_YamlCpp(benchmark::State& state)
{
    const std::string& text = documentText();
    YAML::Load(text);
    for (auto _ : state) {
        YAML::Node node = YAML::Load(text);
        benchmark::DoNotOptimize(node);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CvmlParse_YamlCpp)->Unit(benchmark::kMillisecond);

void BM_CvmlEmit(benchmark::State& state)
{
    const auto document = CVMLDocument::parseText(documentText(), "bench.cvui");
    size_t size = 0;
    for (auto _ : state) {
        const std::string text = document->emit();
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_CvmlEmit)->Unit(benchmark::kMillisecond);

void BM_CvmlEmit_YamlCpp(benchmark::State& state)
{
    const YAML::Node node = YAML::Load(documentText());
    size_t size = 0;
    for (auto _ : state) {
        YAML::Emitter out;
        out << node;
        size = out.size();
        benchmark::DoNotOptimize(out.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_CvmlEmit_YamlCpp)->Unit(benchmark::kMillisecond);

} // namespace
