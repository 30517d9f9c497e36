// The HTML layer's hot paths, each beside a reference doing the same work:
// reading a generated 1 MB document (5,000 elements with attributes, text and
// character references) and writing it back, beside libxml2's HTML reader on
// the same text; attaching and removing 10,000 nodes in one document, beside
// as many inserts and erases of shared pointers in a std::vector.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <libxml/HTMLparser.h>

#include "html/dom/html_node.h"
#include "html/dom/html_parser.h"

namespace {

constexpr int kElements = 5000;
constexpr size_t kDocumentBytes = 1 << 20;
constexpr int kNodes = 10000;

// Rows of elements in sections, each with a few attributes and text with
// references, padded with prose until the text reaches 1 MB.
std::string largeDocument()
{
    std::string html = "<!DOCTYPE html><html><head><title>Bench</title></head><body>";
    const size_t proseBytes = kDocumentBytes / kElements;
    const std::string prose(proseBytes - 120, 'x');
    for (int i = 0; i < kElements; ++i) {
        if (i % 50 == 0)
            html += i ? "</section><section class=\"group\">" : "<section class=\"group\">";
        html += "<div id=\"item" + std::to_string(i) + "\" class=\"row r" + std::to_string(i % 7) + "\" data-index=\"" +
                std::to_string(i) + "\" title=\"a &amp; b\">Row " + std::to_string(i) + " &lt;" + prose +
                "&gt; &#x263A;</div>\n";
    }
    return html + "</section></body></html>";
}

void BM_ParseDocument(benchmark::State& state)
{
    const std::string html = largeDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseHtml(html));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

void BM_SerialiseDocument(benchmark::State& state)
{
    const HtmlNodePtr document = parseHtml(largeDocument());
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = document->toString(true);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_SerialiseDocument)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReadDocument(benchmark::State& state)
{
    const std::string html = largeDocument();
    const int options = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    for (auto _ : state) {
        htmlDocPtr document = htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8", options);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}
BENCHMARK(BM_Libxml2ReadDocument)->Unit(benchmark::kMillisecond);

std::vector<HtmlNodePtr> elementsToAttach()
{
    std::vector<HtmlNodePtr> nodes;
    for (int i = 0; i < kNodes; ++i) {
        HtmlNodePtr node = HtmlNode::createElement(i % 2 ? "li" : "div");
        node->setAttr("id", "n" + std::to_string(i));
        node->addClass("item");
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// Ten containers of 1,000 nodes each, filled and emptied again.
void BM_AttachAndRemoveNodes(benchmark::State& state)
{
    const HtmlNodePtr document = HtmlNode::createElement("root");
    std::vector<HtmlNodePtr> containers;
    for (int i = 0; i < 10; ++i) {
        containers.push_back(HtmlNode::createElement("ul"));
        document->append(containers.back());
    }
    const std::vector<HtmlNodePtr> nodes = elementsToAttach();
    for (auto _ : state) {
        for (int i = 0; i < kNodes; ++i)
            containers[size_t(i % 10)]->append(nodes[size_t(i)]);
        for (int i = 0; i < kNodes; ++i)
            containers[size_t(i % 10)]->remove(nodes[size_t(i)]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_AttachAndRemoveNodes)->Unit(benchmark::kMillisecond);

void BM_VectorInsertAndEraseSharedPointers(benchmark::State& state)
{
    std::vector<std::vector<HtmlNodePtr>> containers(10);
    const std::vector<HtmlNodePtr> nodes = elementsToAttach();
    for (auto _ : state) {
        for (int i = 0; i < kNodes; ++i)
            containers[size_t(i % 10)].push_back(nodes[size_t(i)]);
        for (int i = 0; i < kNodes; ++i) {
            auto& list = containers[size_t(i % 10)];
            list.erase(std::find(list.begin(), list.end(), nodes[size_t(i)]));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_VectorInsertAndEraseSharedPointers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
