// The query engine on a generated document of 10,000 elements, each query
// beside libxml2's XPath evaluation of the same query on the same document:
// an id, a class, a tag, "div > p.x" and ":nth-child(3n+1)". The cached
// selector text is also measured beside a text parsed for the first time.

#include <benchmark/benchmark.h>

#include <string>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include "html/css/selector.h"
#include "html/css/selector_matching.h"
#include "html/dom/html_parser.h"

namespace {

constexpr int kDivs = 2500; // each with three p children: 10,000 elements

std::string document()
{
    std::string html = "<html><body>";
    for (int i = 0; i < kDivs; ++i) {
        html += "<div id=\"d" + std::to_string(i) + "\" class=\"row\">";
        for (int j = 0; j < 3; ++j)
            html += std::string("<p") + (j == 1 ? " class=\"x\"" : "") + ">t</p>";
        html += "</div>";
    }
    return html + "</body></html>";
}

struct Query
{
    const char* selector;
    const char* xpath;
};

const Query kQueries[] = {
    {"#d1250", "//*[@id='d1250']"},
    {".x", "//*[contains(concat(' ', normalize-space(@class), ' '), ' x ')]"},
    {"p", "//p"},
    {"div > p.x", "//div/p[contains(concat(' ', normalize-space(@class), ' '), ' x ')]"},
    {":nth-child(3n+1)", "//*[(count(preceding-sibling::*) + 1) mod 3 = 1]"},
};

void BM_QuerySelectorAll(benchmark::State& state)
{
    const Query& query = kQueries[state.range(0)];
    const HtmlNodePtr root = parseHtml(document());
    state.SetLabel(query.selector);
    for (auto _ : state)
        benchmark::DoNotOptimize(root->querySelectorAll(query.selector));
}
BENCHMARK(BM_QuerySelectorAll)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_Libxml2XPath(benchmark::State& state)
{
    const Query& query = kQueries[state.range(0)];
    const std::string html = document();
    const int options = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    htmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8", options);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    state.SetLabel(query.xpath);
    for (auto _ : state) {
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST query.xpath, context);
        benchmark::DoNotOptimize(result->nodesetval);
        xmlXPathFreeObject(result);
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}
BENCHMARK(BM_Libxml2XPath)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The same text again: one lookup in the cache.
void BM_SelectorCacheHit(benchmark::State& state)
{
    const std::string text = "div > p.x:nth-child(3n+1)";
    getOrParseSelector(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(&getOrParseSelector(text));
}
BENCHMARK(BM_SelectorCacheHit);

// What the first use of a text costs: the parse that the cache then keeps.
void BM_SelectorFirstParse(benchmark::State& state)
{
    const std::string text = "div > p.x:nth-child(3n+1)";
    for (auto _ : state)
        benchmark::DoNotOptimize(Selector::parse(text));
}
BENCHMARK(BM_SelectorFirstParse);

} // namespace

BENCHMARK_MAIN();
