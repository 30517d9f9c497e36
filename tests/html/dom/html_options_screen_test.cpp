// The bundled options screen's markup reads as the screen will load it:
// nothing repaired, each id once, its serialisation reads back to the same
// tree, and the queries of its controller and style sheet find what it holds.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/html_query.h"
#include "html/dom/html_parser.h"
#include "html/dom/html_tree_checks.h"

namespace {

using htmltest::dumpChildren;
using htmltest::nodesOf;

std::string optionsScreen()
{
    // Binary mode keeps the line ends as they are in the file, so the byte offsets reported with a
    // repair match it. A file that cannot be opened gives an empty string, not an error, which is
    // why the first test asserts that there is text.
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
    // Every repair is reported as a failure of its own, so one run lists all the places in the
    // markup that need attention.
    for (const HtmlRepair& repair : repairs)
        ADD_FAILURE() << "byte " << repair.offset << ": " << repair.what;

    std::map<std::string, int> ids;
    for (const auto& [node, depth] : nodesOf(document)) {
        if (const std::string id = node->getAttr("id"); !id.empty()) {
            // Counted from the tree itself, so a repeated id shows here whatever the index keeps
            // for it.
            ++ids[id];
            const auto entry = document->getIdIndex().find(id);
            // This has to be an ASSERT, because the next line reads through the iterator. The
            // index holds weak pointers, so lock() is needed to compare the entry with the node.
            ASSERT_NE(entry, document->getIdIndex().end()) << id;
            EXPECT_EQ(entry->second.lock(), node) << id;
        }
    }
    for (const auto& [id, count] : ids)
        EXPECT_EQ(count, 1) << id;
    // The loop above shows that each id in the tree is in the index; equal sizes show that the
    // index holds no others.
    EXPECT_EQ(document->getIdIndex().size(), ids.size());
    for (const char* page : {"page-general", "page-display", "page-sound", "page-keys", "page-about"})
        EXPECT_EQ(ids.count(page), 1u) << page;
    EXPECT_EQ(document->getByTag("style").size(), 1u);
    EXPECT_EQ(document->getChildren()[0]->getTag(), "style") << "the style element stands first";
    // Tied to the present markup: adding or removing a table row on any page means changing this
    // number.
    EXPECT_EQ(document->getByTag("tr").size(), 17u);
}

TEST(HtmlOptionsScreen, ItsSerialisationReadsBackToTheSameTree)
{
    const HtmlNodePtr document = parseHtml(optionsScreen());
    std::vector<HtmlRepair> repairs;
    // The repairs are collected on the second reading because they judge the serialiser: what it
    // writes must need no mending. Comparing the dumps alone would miss output that is wrong but
    // gets repaired into the same tree.
    const HtmlNodePtr again = parseHtml(document->toString(true), repairs);
    EXPECT_EQ(dumpChildren(*again), dumpChildren(*document));
    EXPECT_TRUE(repairs.empty());
}

// Each match named by its id, else its value, else its text.
std::string names(const std::vector<HtmlNodePtr>& nodes)
{
    std::string out;
    for (const HtmlNodePtr& node : nodes) {
        // The first name that is not empty wins. A radio button without an id appears by its
        // value, as "welcome", and a heading by its text, as "General", while a heading with an id
        // appears as "about-title". Names are joined by single spaces, so one that contains a
        // space would look like two matches.
        std::string name = node->getAttr("id");
        name = name.empty() ? node->getAttr("value") : name;
        name = name.empty() ? node->textContent() : name;
        out += (out.empty() ? "" : " ") + name;
    }
    return out;
}

TEST(HtmlOptionsScreen, TheControllersQueriesFindTheMarkupsElements)
{
    const HtmlNodePtr document = parseHtml(optionsScreen());
    // The expected names also fix the order of the matches, even where a list of selectors is
    // given. Some rows describe the state the screen opens in, such as the current tab, the shown
    // page and the checked buttons, so changing a default in the markup means changing its row.
    const std::pair<const char*, const char*> cases[] = {
        {"#page-general, #page-display, #page-sound, #page-keys, #page-about",
         "page-general page-display page-sound page-keys page-about"},
        {".tab", "tab-general tab-display tab-sound tab-keys tab-about"},
        {"#options-tabs > .tab.current", "tab-general"},
        {".page.shown", "page-general"},
        {"input[type=checkbox]", "show-frame-graph full-screen vertical-sync"},
        {"input[type=radio][name=startScreen]:checked", "welcome"},
        {"input[type=radio]:checked", "welcome on"},
        {"#page-sound input[type=radio]:not(:checked)", "off"},
        {"section > h2", "General Display Sound Keys about-title"},
        {"#frame-limit > option:first-child", "0"},
        {"#key-table tbody td[rowspan]", "keys-action-fields keys-action-edit keys-action-walk keys-action-chat"},
        {"#key-table td[colspan=\"3\"]", "keys-section-screens keys-section-text keys-section-game keys-note"},
        {"#key-table > thead th:first-child", "Action"},
        {".dialog[hidden] > .close, .dialog[hidden] .button", "reset-close reset-confirm reset-cancel"},
    };
    for (const auto& [selectors, expected] : cases)
        EXPECT_EQ(names(document->querySelectorAll(selectors)), expected) << selectors;
    // The single-match form gives a pointer that is used at once, so the markup must contain this
    // id.
    EXPECT_EQ(document->querySelector("#page-keys")->getTag(), "section");
}

} // namespace
