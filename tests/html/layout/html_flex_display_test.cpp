// Flex containers of coloured boxes loaded through g_html into a real window:
// every item's rect is the one the test works out by hand from its CSS
// values (a border box placed at the container's padding edge), and the
// pixels read back show each box's colour at its corners and edges and its
// neighbour's or the container's one pixel outside.

#include <gtest/gtest.h>

#include <vector>

#include "html/layout/html_boxes_display.h"

namespace {

using namespace testsupport;

class HtmlFlexDisplayTest : public HtmlBoxesDisplay
{
protected:
    uint32_t expectLaidOut(const char* html, drawpooltest::Screen& screen, const std::vector<Box>& boxes)
    {
        foreground().setFramebuffer(screen.size());
        const uint32_t document = load(html, screen.size());
        EXPECT_NE(document, 0u);
        if (document == 0)
            return 0;
        draw(screen);
        expectBoxes(document, boxes, screen);
        return document;
    }
};

// No white space between the tags: every box is an element.
constexpr const char* kRowAndCentred =
    "<html><style>"
    "div { display: block; width: auto }"
    "#row { display: flex; width: 300px; height: 40px; padding: 10px; column-gap: 6px; background-color: #0000ff }"
    "#g1 { flex: 1 1 60px; background-color: #ff0000 }"
    "#g2 { flex: 2 1 60px; background-color: #00ff00 }"
    "#g3 { flex: 0 0 60px; background-color: #ffff00 }"
    "#centred { display: flex; width: 200px; height: 80px; justify-content: center; align-items: center;"
    "  background-color: #00ffff }"
    ".dot { width: 40px; height: 20px }"
    "#d1 { background-color: #ff00ff }"
    "#d2 { align-self: end; margin-bottom: 5px; background-color: #ffffff }"
    "</style><div id=\"row\"><div id=\"g1\"></div><div id=\"g2\"></div><div id=\"g3\"></div></div>"
    "<div id=\"centred\"><div class=\"dot\" id=\"d1\"></div><div class=\"dot\" id=\"d2\"></div></div></html>";

TEST_F(HtmlFlexDisplayTest, ARowGrowsItsItemsAndCentresOthers)
{
    // The row's content is 300 from (10, 10): the bases of 60 and the two
    // gaps of 6 leave 108, a third of it for each grow unit; the items
    // without a height stretch to the row's 40.
    // Below it, two items of 40 x 20 in 200 x 80: 120 to spare puts the
    // first at 60; the first sits in the middle of the line, the second at
    // its bottom less its margin of 5.
    drawpooltest::Screen screen(Size(340, 160));
    expectLaidOut(kRowAndCentred, screen,
                  {
                      {"row", Rect(0, 0, 320, 60), kBlue},
                      {"g1", Rect(10, 10, 60 + 36, 40), kRed},
                      {"g2", Rect(10 + 96 + 6, 10, 60 + 72, 40), kGreen},
                      {"g3", Rect(10 + 96 + 6 + 132 + 6, 10, 60, 40), kYellow},
                      {"centred", Rect(0, 60, 200, 80), kCyan},
                      {"d1", Rect(60, 60 + 30, 40, 20), kMagenta},
                      {"d2", Rect(100, 60 + 80 - 5 - 20, 40, 20), kWhite},
                  });
}

constexpr const char* kGridAndColumn =
    "<html><style>"
    "div { display: block; width: auto }"
    "#grid { display: flex; flex-wrap: wrap; width: 200px; height: auto; padding: 5px; gap: 10px;"
    "  justify-content: center; background-color: #0000ff }"
    ".cell { flex: 0 0 60px; height: 30px }"
    "#c1, #c3, #c5 { background-color: #ff0000 } #c2, #c4 { background-color: #00ff00 }"
    "#column { display: flex; flex-direction: column; width: 120px; height: 200px; background-color: #000080 }"
    "#head { height: 30px; background-color: #ffff00 }"
    "#body { flex-grow: 1; margin: 4px 0 4px 8px; background-color: #00ffff }"
    "#foot { height: 24px; background-color: #ff00ff }"
    "</style><div id=\"grid\"><div class=\"cell\" id=\"c1\"></div><div class=\"cell\" id=\"c2\"></div>"
    "<div class=\"cell\" id=\"c3\"></div><div class=\"cell\" id=\"c4\"></div><div class=\"cell\" id=\"c5\"></div>"
    "</div><div id=\"column\"><div id=\"head\"></div><div id=\"body\"></div><div id=\"foot\"></div></div></html>";

TEST_F(HtmlFlexDisplayTest, AGridWrapsItsCellsAndAColumnGrowsItsBody)
{
    // Three cells of 60 and two gaps of 10 fill the grid's 200 exactly; the
    // last two start a second line 30 + 10 lower and are centred in it (70
    // to spare). The grid's height is its two lines and the gap, plus its
    // paddings.
    // Below it, the column's fixed head and foot keep 30 and 24 and the body
    // takes the rest of the 200 less its margins of 4 above and below; it is
    // stretched across the 120 less its left margin of 8.
    const int column = 80;
    drawpooltest::Screen screen(Size(240, 300));
    expectLaidOut(kGridAndColumn, screen,
                  {
                      {"grid", Rect(0, 0, 210, 5 + 30 + 10 + 30 + 5), kBlue},
                      {"c1", Rect(5, 5, 60, 30), kRed},
                      {"c2", Rect(5 + 70, 5, 60, 30), kGreen},
                      {"c3", Rect(5 + 140, 5, 60, 30), kRed},
                      {"c4", Rect(5 + 35, 5 + 40, 60, 30), kGreen},
                      {"c5", Rect(5 + 35 + 70, 5 + 40, 60, 30), kRed},
                      {"column", Rect(0, column, 120, 200), kNavy},
                      {"head", Rect(0, column, 120, 30), kYellow},
                      {"body", Rect(8, column + 30 + 4, 112, 200 - 30 - 24 - 8), kCyan},
                      {"foot", Rect(0, column + 200 - 24, 120, 24), kMagenta},
                  });
}

// Three items of 60 grow into a row of 240 without gaps.
constexpr const char* kThree =
    "<html><style>"
    "div { display: block; width: auto }"
    "#three { display: flex; width: 240px; height: 30px; background-color: #0000ff }"
    "#t1, #t2, #t3 { flex: 1 1 60px; height: 30px }"
    "#t1 { background-color: #ff0000 } #t2 { background-color: #00ff00 } #t3 { background-color: #ffff00 }"
    "</style><div id=\"three\"><div id=\"t1\"></div><div id=\"t2\"></div><div id=\"t3\"></div></div></html>";

TEST_F(HtmlFlexDisplayTest, AnItemHiddenLeavesItsRowAndShownAgainTakesItsShareBack)
{
    drawpooltest::Screen screen(Size(260, 60));
    const std::vector<Box> all = {{"three", Rect(0, 0, 240, 30), kBlue},
                                  {"t1", Rect(0, 0, 80, 30), kRed},
                                  {"t2", Rect(80, 0, 80, 30), kGreen},
                                  {"t3", Rect(160, 0, 80, 30), kYellow}};
    const uint32_t document = expectLaidOut(kThree, screen, all);
    ASSERT_NE(document, 0u);

    // Without the middle item the other two share the 120 it leaves.
    widget(document, "t2")->setDisplay(DisplayType::None);
    flush();
    draw(screen);
    expectBoxes(document,
                {{"three", Rect(0, 0, 240, 30), kBlue},
                 {"t1", Rect(0, 0, 120, 30), kRed},
                 {"t3", Rect(120, 0, 120, 30), kYellow}},
                screen);

    widget(document, "t2")->setDisplay(DisplayType::Block);
    flush();
    draw(screen);
    expectBoxes(document, all, screen);
}

} // namespace
