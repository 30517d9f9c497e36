// The bundled options screen's markup reads as the screen will load it:
// nothing repaired, each id once, and its serialisation reads back to the
// same tree.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "html/dom/html_parser.h"
#include "html/dom/html_tree_checks.h"

namespace {

using htmltest::dumpChildren;
using htmltest::nodesOf;

std::string optionsScreen()
{
    std::ifstream file(std::string(CORVANTH_SOURCE_DIR) + "/data/modules/options/options.html", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(HtmlOptionsScreen, ReadsCleanWithEachIdOnce)
{
    const std::string html = optionsScreen();
    ASSERT_FALSE(html.empty());
    std::vector<HtmlRepair> repairs;
    const HtmlNodePtr document = parseHtml(html, repairs);
    for (const HtmlRepair& repair : repairs)
        ADD_FAILURE() << "byte " << repair.offset << ": " << repair.what;

    std::map<std::string, int> ids;
    for (const auto& [node, depth] : nodesOf(document)) {
        if (const std::string id = node->getAttr("id"); !id.empty()) {
            ++ids[id];
            const auto entry = document->getIdIndex().find(id);
            ASSERT_NE(entry, document->getIdIndex().end()) << id;
            EXPECT_EQ(entry->second.lock(), node) << id;
        }
    }
    for (const auto& [id, count] : ids)
        EXPECT_EQ(count, 1) << id;
    EXPECT_EQ(document->getIdIndex().size(), ids.size());
    for (const char* page : {"page-general", "page-display", "page-sound", "page-keys", "page-about"})
        EXPECT_EQ(ids.count(page), 1u) << page;
    EXPECT_EQ(document->getByTag("style").size(), 1u);
    EXPECT_EQ(document->getChildren()[0]->getTag(), "style") << "the style element stands first";
    EXPECT_EQ(document->getByTag("tr").size(), 4u);
}

TEST(HtmlOptionsScreen, ItsSerialisationReadsBackToTheSameTree)
{
    const HtmlNodePtr document = parseHtml(optionsScreen());
    std::vector<HtmlRepair> repairs;
    const HtmlNodePtr again = parseHtml(document->toString(true), repairs);
    EXPECT_EQ(dumpChildren(*again), dumpChildren(*document));
    EXPECT_TRUE(repairs.empty());
}

} // namespace
