// g_html from scripts: a module's document loaded under a widget, its root
// widget, a fragment built inside it, a global stylesheet, and the document
// taken down; a file that cannot be read is a Lua error.

#include <gtest/gtest.h>

#include <string>

#include "api/api_test_support.h"
#include "html/document/html_document_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

// Takes one document through its life from a script: a global stylesheet, loading under a host
// widget, adding a fragment, destroying and loading again. The fixture writes the UIHTML style and
// starts the HTML screens before the test, then stops them before the base fixture goes down. The
// script leaves its results in Lua globals, which the C++ side then checks.
class HtmlManagerBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        testsupport::writeFileMakingParents(m_workDir / "ui" / "html.cvui", "UIHTML < UIWidget\n");
        testsupport::HtmlScreens::start();
    }

    void TearDown() override
    {
        testsupport::HtmlScreens::stop();
        ApiTest::TearDown();
    }
};

TEST_F(HtmlManagerBindingsTest, ScriptsLoadBuildAndDestroyDocuments)
{
    // The module name 'mod' leads to this file under modules/mod. The two divs inside html become
    // the host's two children, "top" being the first.
    testsupport::writeFileMakingParents(m_workDir / "modules" / "mod" / "page.html",
                                        "<html><div id=top><p></p></div><div id=next></div></html>");
    testsupport::writeFile(m_workDir / "global.css", ".never { color: red }");
    run("g_html.addGlobalStyle('/global.css')\n"
        "host = g_ui.createWidget('UIHTML', g_ui.getRootWidget())\n"
        "id = g_html.load('mod', 'page.html', host)\n"
        "top = g_html.getRootWidget(id)\n"
        "added = g_html.createWidgetFromHTML('<b></b>', top, id)\n"
        "missing = g_html.createWidgetFromHTML('<b></b>', top, id + 1)");
    // Ids are positive. id + 1 belongs to no document yet, so building a fragment for it gives
    // nil.
    EXPECT_GT(evalInt("id"), 0);
    EXPECT_EQ(evalInt("host:getChildCount()"), 2);
    EXPECT_TRUE(evalBool("top == host:getChildren()[1]"));
    EXPECT_TRUE(evalBool("added:getParent() == top"));
    EXPECT_TRUE(evalBool("missing == nil"));
    // The paragraph from the page plus the added fragment; the call with the unknown id added
    // nothing.
    EXPECT_EQ(evalInt("top:getChildCount()"), 2);

    run("g_html.destroy(id)");
    EXPECT_EQ(evalInt("host:getChildCount()"), 0);
    EXPECT_TRUE(evalBool("g_html.getRootWidget(id) == nil"));
    // The destroyed document's id is not reused: the next load takes the following number.
    EXPECT_EQ(evalInt("g_html.load('mod', 'page.html')"), evalInt("id + 1")) << "under the root widget";

    EXPECT_NE(luaError("g_html.load('mod', 'absent.html')").find("unable to open file"), std::string::npos);
    EXPECT_NE(luaError("g_html.addGlobalStyle('/absent.css')").find("unable to open file"), std::string::npos);
}

} // namespace
