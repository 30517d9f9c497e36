// Tables of coloured cells with 1-px borders loaded through g_html into a
// real window: every cell's rect is the one the test works out by hand from
// the table's column widths and row heights, and the pixels read back show
// the border's colour on the cell's edge and the cell's own one pixel
// inside it. A dialog box placed by its offsets keeps its close button in
// its corner when the window is resized.

#include <gtest/gtest.h>

#include <vector>

#include "html/layout/html_boxes_display.h"

namespace {

using namespace testsupport;

const drawpooltest::Rgb kBorder{255, 255, 255};

class HtmlTableDisplayTest : public HtmlBoxesDisplay
{
protected:
    uint32_t loadAndDraw(const char* html, drawpooltest::Screen& screen)
    {
        foreground().setFramebuffer(screen.size());
        const uint32_t document = load(html, screen.size());
        EXPECT_NE(document, 0u);
        draw(screen);
        return document;
    }

    // The cell's rect, white on each edge's middle and its colour one pixel
    // in from there.
    static void expectCells(uint32_t document, const std::vector<Box>& cells, const drawpooltest::Screen& screen)
    {
        for (const Box& cell : cells) {
            const UIWidgetPtr w = widget(document, cell.id);
            ASSERT_TRUE(w) << cell.id;
            EXPECT_EQ(w->getRect(), cell.rect) << cell.id;
            const Rect& r = cell.rect;
            const drawpooltest::Rgb colour{cell.colour[0], cell.colour[1], cell.colour[2]};
            const int cx = r.left() + r.width() / 2, cy = r.top() + r.height() / 2;
            const std::pair<Point, drawpooltest::Rgb> probes[] = {
                {{r.left(), cy}, kBorder},   {{r.right(), cy}, kBorder},     {{cx, r.top()}, kBorder},
                {{cx, r.bottom()}, kBorder}, {{r.left() + 1, cy}, colour},   {{r.right() - 1, cy}, colour},
                {{cx, r.top() + 1}, colour}, {{cx, r.bottom() - 1}, colour},
            };
            for (const auto& [p, rgb] : probes)
                EXPECT_TRUE(drawpooltest::near(screen.at(p.x, p.y), rgb)) << cell.id << " at " << p.x << "," << p.y;
        }
    }
};

// No white space between the tags: every box is an element.
constexpr const char* kSpans =
    "<html><style>"
    "table { display: table; width: 300px; height: auto; background-color: #000080 }"
    "thead { display: table-header-group } tbody { display: table-row-group }"
    "thead, tbody, tr { width: auto; height: auto } tr { display: table-row }"
    "td { display: table-cell; width: auto; height: 20px; border: 1px solid #ffffff }"
    "#h { background-color: #ffff00 }"
    "#a { height: auto; background-color: #ff0000 } #b { background-color: #00ff00 }"
    "#c { background-color: #ff00ff } #d { background-color: #00ffff }"
    "#e { background-color: #800000 } #f { background-color: #008000 } #g { background-color: #808000 }"
    "</style><table id=\"t\"><thead id=\"head\"><tr id=\"r0\"><td id=\"h\" colspan=\"3\"></td></tr></thead>"
    "<tbody id=\"body\"><tr id=\"r1\"><td id=\"a\" rowspan=\"2\"></td><td id=\"b\"></td><td id=\"c\"></td></tr>"
    "<tr id=\"r2\"><td id=\"d\" colspan=\"2\"></td></tr>"
    "<tr id=\"r3\"><td id=\"e\"></td><td id=\"f\"></td><td id=\"g\"></td></tr></tbody></table></html>";

TEST_F(HtmlTableDisplayTest, CellsStandOnTheirColumnsAndRows)
{
    drawpooltest::Screen screen(Size(320, 120));
    const uint32_t document = loadAndDraw(kSpans, screen);
    // Three empty columns share 300: 100 each. Every row is 20 high (its
    // cells' px height); a spans rows 1 and 2 and reaches down through both.
    // d follows the slot a covers, so it stands at column 1, 200 wide.
    expectCells(document,
                {
                    {"h", Rect(0, 0, 300, 20), kYellow},
                    {"a", Rect(0, 20, 100, 40), kRed},
                    {"b", Rect(100, 20, 100, 20), kGreen},
                    {"c", Rect(200, 20, 100, 20), kMagenta},
                    {"d", Rect(100, 40, 200, 20), kCyan},
                    {"e", Rect(0, 60, 100, 20), kMaroon},
                    {"f", Rect(100, 60, 100, 20), kDarkGreen},
                    {"g", Rect(200, 60, 100, 20), kOlive},
                },
                screen);
    EXPECT_EQ(widget(document, "t")->getRect(), Rect(0, 0, 300, 80));
    EXPECT_EQ(widget(document, "body")->getRect(), Rect(0, 20, 300, 60));
}

// A window with a dialog over it, as the options screen's reset question:
// the dialog is placed by its offsets against the positioned window and its
// close button by its own against the dialog's corner.
constexpr const char* kDialog =
    "<html><style>"
    "div { display: block; width: auto }"
    "#window { position: relative; width: 80%; height: 200px; background-color: #0000ff }"
    "#dialog { position: absolute; top: 20px; left: 30px; right: 30px; height: 100px; background-color: #00ff00 }"
    "#close { position: absolute; top: 4px; right: 4px; width: 18px; height: 18px; background-color: #ff0000 }"
    "</style><div id=\"window\"><div id=\"dialog\"><div id=\"close\"></div></div></div></html>";

TEST_F(HtmlTableDisplayTest, ADialogsCloseButtonStaysInItsCornerWhenTheWindowIsResized)
{
    const struct
    {
        int width;
    } windows[] = {{400}, {600}, {400}};
    drawpooltest::Screen screen(Size(600, 240));
    foreground().setFramebuffer(screen.size());
    const uint32_t document = load(kDialog, Size(windows[0].width, 240));
    ASSERT_NE(document, 0u);
    for (const auto& window : windows) {
        g_ui.resize(Size(window.width, 240));
        flush();
        draw(screen);
        // The window is 80% of the root; the dialog 30 in from both its
        // sides and 20 down; the button 18 square, 4 in from the dialog's
        // top and right.
        const int outer = window.width * 8 / 10, inner = outer - 60;
        expectBoxes(document,
                    {
                        {"window", Rect(0, 0, outer, 200), kBlue},
                        {"dialog", Rect(30, 20, inner, 100), kGreen},
                        {"close", Rect(30 + inner - 4 - 18, 24, 18, 18), kRed},
                    },
                    screen);
    }
}

} // namespace
