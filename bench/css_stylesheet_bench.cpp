// The style sheet reader on a generated sheet of about 200 KB (rules with
// selector lists, event pseudo-classes, important values, custom properties,
// url values and comments, some inside at-rules), beside one find_first_of
// pass over the same text for braces, semicolons and quotes: the scan that
// any reader of the sheet pays.

#include <benchmark/benchmark.h>

#include <string>

#include "html/css/stylesheet.h"

namespace {

constexpr size_t kSheetBytes = 200 * 1024;

std::string ruleText(int i)
{
    const std::string n = std::to_string(i);
    std::string rule = "/* row " + n + " */\n";
    rule += ".row-" + n + " > p.x, #item" + n + ":hover, li:not(:focus):nth-child(2n+1) {\n";
    rule += "  color: #" + std::to_string(100000 + i) + " !important;\n";
    rule += "  --gap-" + n + ": " + std::to_string(i % 17) + "px;\n";
    rule += "  background: url('images/row;" + n + ".png') no-repeat;\n";
    rule += "  margin: 0 4px 2px 1px; font-family: \"Verdana\", sans-serif;\n}\n";
    return i % 10 == 0 ? "@media screen and (min-width: 100px) {\n" + rule + "}\n" : rule;
}

const std::string& sheet()
{
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < kSheetBytes; ++i)
            out += ruleText(i);
        return out;
    }();
    return text;
}

void BM_CssParse(benchmark::State& state)
{
    const std::string& text = sheet();
    for (auto _ : state)
        benchmark::DoNotOptimize(css::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CssParse)->Unit(benchmark::kMicrosecond);

void BM_FindStructureBytes(benchmark::State& state)
{
    const std::string& text = sheet();
    for (auto _ : state) {
        size_t found = 0;
        for (size_t at = text.find_first_of("{};\"'"); at != std::string::npos;
             at = text.find_first_of("{};\"'", at + 1))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FindStructureBytes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
