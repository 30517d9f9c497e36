// Documents of coloured boxes loaded through g_html into a real window: each
// widget's rect is the one the test works out by hand from the CSS values,
// and the pixels read back show each box's colour one pixel inside its edges
// and its surroundings' one pixel outside. A resize of the window flows the
// percent widths and the wrapping runs again in the next flush.

#include <gtest/gtest.h>

#include <vector>

#include "html/layout/html_boxes_display.h"

namespace {

using namespace testsupport;

class HtmlFlowDisplayTest : public HtmlBoxesDisplay
{
};

// No white space between the tags: every box is an element.
constexpr const char* kBoxes =
    "<html><style>"
    "div { display: block; width: auto }"
    "#page { width: 200px; height: 160px; padding: 10px; background-color: #0000ff }"
    "#a { height: 20px; margin-bottom: 8px; background-color: #ff0000 }"
    "#b { width: 50%; height: 20px; margin-top: 12px; margin-left: 5px; background-color: #00ff00 }"
    "#chips { height: 32px }"
    ".chip { display: inline-block; width: 80px; height: 16px }"
    "#c1 { background-color: #ffff00 } #c2 { background-color: #ff00ff } #c3 { background-color: #00ffff }"
    "#floats { height: 40px }"
    "#float { float: left; width: 40px; height: 30px; background-color: #ffffff }"
    "#beside { height: 10px; background-color: #800000 }"
    "#cleared { clear: left; height: 10px; background-color: #008000 }"
    "#centre { text-align: center; height: 16px; background-color: #000080 }"
    "#mid { display: inline-block; width: 60px; height: 10px; background-color: #808000 }"
    "</style><div id=\"page\"><div id=\"a\"></div><div id=\"b\"></div>"
    "<div id=\"chips\"><div class=\"chip\" id=\"c1\"></div><div class=\"chip\" id=\"c2\"></div>"
    "<div class=\"chip\" id=\"c3\"></div></div>"
    "<div id=\"floats\"><div id=\"float\"></div><div id=\"beside\"></div><div id=\"cleared\"></div></div>"
    "<div id=\"centre\"><div id=\"mid\"></div></div></div></html>";

TEST_F(HtmlFlowDisplayTest, BoxesStackWrapFloatAndCentreAsTheirCssSays)
{
    const Size window(240, 200);
    drawpooltest::Screen screen(window);
    foreground().setFramebuffer(window);
    const uint32_t document = load(kBoxes, window);
    ASSERT_NE(document, 0u);
    // The page's px sizes hold its paddings: 220 x 180, content from (10, 10).
    // Block tops sit one pixel below the box above, after the larger of the
    // two margins that meet; auto widths fill the 200 of content.
    const std::vector<Box> boxes = {
        {"page", Rect(0, 0, 220, 180), kBlue},
        {"a", Rect(10, 10, 200, 20), kRed},
        {"b", Rect(15, 29 + 1 + 12, 100, 20), kGreen},
        {"chips", Rect(10, 62, 200, 32), {}},
        {"c1", Rect(10, 62, 80, 16), kYellow},
        {"c2", Rect(90, 62, 80, 16), kMagenta},
        {"c3", Rect(10, 78, 80, 16), kCyan},
        {"floats", Rect(10, 94, 200, 40), {}},
        {"float", Rect(10, 94, 40, 30), kWhite},
        {"beside", Rect(50, 94, 160, 10), kMaroon},
        {"cleared", Rect(10, 124, 200, 10), kDarkGreen},
        {"centre", Rect(10, 134, 200, 16), kNavy},
        {"mid", Rect(10 + (200 - 60) / 2, 134, 60, 10), kOlive},
    };
    draw(screen);
    expectBoxes(document, boxes, screen);
}

constexpr const char* kPercents =
    "<html><style>"
    "div { display: block; width: auto }"
    "#page { width: 50%; height: 100px; background-color: #0000ff }"
    "#half { width: 50%; height: 20px; background-color: #ff0000 }"
    "#chips { height: 40px }"
    ".chip { display: inline-block; width: 60px; height: 20px }"
    "#c1 { background-color: #ffff00 } #c2 { background-color: #ff00ff } #c3 { background-color: #00ffff }"
    "</style><div id=\"page\"><div id=\"half\"></div><div id=\"chips\"><div class=\"chip\" id=\"c1\"></div>"
    "<div class=\"chip\" id=\"c2\"></div><div class=\"chip\" id=\"c3\"></div></div></div></html>";

TEST_F(HtmlFlowDisplayTest, AResizedWindowFlowsThePercentsAndTheRunsAgain)
{
    const Size wide(400, 120), narrow(300, 120);
    drawpooltest::Screen screen(wide);
    foreground().setFramebuffer(wide);
    const uint32_t document = load(kPercents, wide);
    ASSERT_NE(document, 0u);
    draw(screen);
    // 200 of content: the three chips of 60 share one line.
    expectBoxes(document,
                {{"page", Rect(0, 0, 200, 100), kBlue},
                 {"half", Rect(0, 0, 100, 20), kRed},
                 {"chips", Rect(0, 20, 200, 40), {}},
                 {"c1", Rect(0, 20, 60, 20), kYellow},
                 {"c2", Rect(60, 20, 60, 20), kMagenta},
                 {"c3", Rect(120, 20, 60, 20), kCyan}},
                screen);

    g_ui.resize(narrow);
    flush();
    draw(screen);
    // 150 of content: the third chip goes to the next line.
    expectBoxes(document,
                {{"page", Rect(0, 0, 150, 100), kBlue},
                 {"half", Rect(0, 0, 75, 20), kRed},
                 {"chips", Rect(0, 20, 150, 40), {}},
                 {"c1", Rect(0, 20, 60, 20), kYellow},
                 {"c2", Rect(60, 20, 60, 20), kMagenta},
                 {"c3", Rect(0, 40, 60, 20), kCyan}},
                screen);
}

} // namespace
