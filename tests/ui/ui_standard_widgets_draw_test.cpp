// The progress rectangle, QR-code and graph widgets drawn on the screen and
// read back: the sweep's covered part, the code read by an independent
// decoder, and the graph's line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/ui_widget.h"
#include "ui/widget_image_test.h"

namespace {

using namespace imagewidgettest;
using drawpooltest::Rgb;

// Renders widgets made by Lua scripts and judges them by the pixels on a 64 x 64 screen. SetUp
// registers the three widget classes, a test creates its widget as a Lua global through run(), and
// drawAlone looks that global up, builds it and draws it. A change made by a later script shows
// once drawAlone has run again. The code test goes further and passes the pixels as a PNG through
// two external programs.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kZbarimg = "/usr/bin/zbarimg";
const Rgb kRed{255, 0, 0};
const Rgb kBlack{0, 0, 0};

class StandardWidgetsDisplayTest : public WidgetImageDisplayTest
{
protected:
    void SetUp() override
    {
        WidgetImageDisplayTest::SetUp();
        api::bindUIQrCode();
        api::bindUIProgressRect();
        api::bindUIGraph();
    }

    // Draws the widget alone on a black screen.
    void drawAlone(drawpooltest::Screen& screen, const std::string& global)
    {
        build(widget(global), Rect(Point(0, 0), kScreen));
        screen.draw();
    }

    static constexpr Size kScreen{64, 64};
};

TEST_F(StandardWidgetsDisplayTest, TheSweepCoversTheRemainingOrTheElapsedPart)
{
    // The widget is centred on (20, 20), and the sweep starts at the top and runs clockwise. The
    // probes lie near its left, right, upper right and lower edges.
    drawpooltest::Screen screen(kScreen);
    foreground().setFramebuffer(kScreen);
    run("p = UIProgressRect.create() p:setRect({x = 0, y = 0, width = 40, height = 40})"
        " p:setBackgroundColor('#ff0000')");
    struct Probe
    {
        Point at;
        bool covered;
    };
    struct Case
    {
        float percent;
        bool reverse;
        std::vector<Probe> probes;
    };
    // Without reverse the part still to come is covered: at 50 percent the right half is gone, so
    // (15, 36) is red and (30, 36) black. With reverse the elapsed part is covered: 12.5 percent
    // is a wedge of 45 degrees from the top, which holds (30, 3) at about 32 degrees but not (36,
    // 20) at about 90.
    const std::vector<Case> cases = {
        {0.0f, false, {{{3, 20}, true}, {{36, 20}, true}, {{30, 3}, true}, {{20, 36}, true}}},
        {50.0f, false, {{{3, 20}, true}, {{15, 36}, true}, {{36, 20}, false}, {{30, 36}, false}}},
        {100.0f, false, {{{3, 20}, false}, {{36, 20}, false}}},
        {12.5f, true, {{{30, 3}, true}, {{36, 20}, false}, {{3, 20}, false}}},
        {100.0f, true, {{{3, 20}, true}, {{36, 20}, true}}},
    };
    for (const Case& c : cases) {
        // One widget serves all the cases, so both values are set every time. The bool is
        // formatted as true or false, which Lua reads as it stands.
        run(fmt::format("p:setPercent({}) p:setPercentReverse({})", c.percent, c.reverse));
        drawAlone(screen, "p");
        for (const Probe& probe : c.probes)
            EXPECT_TRUE(near(screen.at(probe.at.x, probe.at.y), probe.covered ? kRed : kBlack))
                << c.percent << (c.reverse ? " reverse at " : " at ") << probe.at.x << "," << probe.at.y;
    }
    // Without the sweep nothing of the background shows.
    run("p:setPercent(0) p:setPercentReverse(false) p:showProgress(false)");
    // At 0 percent the sweep would cover the whole widget, as in the first case, so black here
    // comes from showProgress(false).
    drawAlone(screen, "p");
    EXPECT_TRUE(near(screen.at(3, 20), kBlack));
}

TEST_F(StandardWidgetsDisplayTest, TheDrawnCodeReadsBackAsItsText)
{
    if (const auto missing = imagetest::missingTools({kConvert, kZbarimg}); !missing.empty())
        GTEST_SKIP() << missing << " missing; scripts/setup installs them";
    drawpooltest::Screen screen(kScreen);
    foreground().setFramebuffer(kScreen);
    const std::string text = "Corvanth widgets";
    run("q = UIQrCode.create() q:setCode('" + text + "', 4)");
    // A code 25 modules wide plus a border of 4 on both sides gives 33. The loops and the encoder
    // below rely on this size, so a mismatch ends the test here.
    ASSERT_EQ(eval<int>("q:getWidth()"), 33);
    drawAlone(screen, "q");

    std::vector<uint8_t> pixels;
    for (int y = 0; y < 33; ++y) {
        for (int x = 0; x < 33; ++x) {
            const Rgb rgb = screen.at(x, y);
            // Rows are appended from the top with four bytes a pixel, and the alpha is fixed at
            // 255 to make the picture opaque.
            pixels.insert(pixels.end(), {uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]), 255});
        }
    }
    const auto file = m_dir.path() / "drawn_qr.png";
    testsupport::writeFile(file, imagetest::encodeRgba(33, 33, pixels));
    // One pixel a module is too small for the reader: scaled up first.
    const auto read = imagetest::commandOutput(
        fmt::format("{} '{}' -scale 800% png:- | {} --raw -q -", kConvert, file.string(), kZbarimg));
    // The result is dereferenced below, so an empty one has to stop the test.
    ASSERT_TRUE(read.has_value()) << "zbarimg found no code";
    EXPECT_EQ(*read, text + "\n");
}

TEST_F(StandardWidgetsDisplayTest, TheGraphLineRunsThroughItsPoints)
{
    // Three values spread over 40 columns put the points at x 0, 19 and 39; the value 0 lies on
    // the bottom row and 10 on the top row.
    drawpooltest::Screen screen(kScreen);
    foreground().setFramebuffer(kScreen);
    run("g = UIGraph.create() g:setRect({x = 0, y = 0, width = 40, height = 40}) g:setShowLabels(false)"
        " g:createGraph() g:setLineColor(1, '#ff0000') g:setLineWidth(1, 3)"
        " g:addValue(1, 0, false) g:addValue(1, 10, false) g:addValue(1, 10, false)");
    drawAlone(screen, "g");
    // From (0, 39) up to (19, 0), then along the top to (39, 0).
    const auto redNear = [&](int x, int y) {
        // Looks at the 3 x 3 pixels around the point, which allows for rounding of the line. Just
        // the lower bounds are checked, so a probe must stay at least one pixel inside the right
        // and bottom screen edges.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && y + dy >= 0 && screen.at(x + dx, y + dy)[0] > 128)
                    return true;
        return false;
    };
    // Halfway up the slope, at x 10, the line is at about y 18.5. The next probe lies on the flat
    // stretch, and the two after it lie below and above the line.
    EXPECT_TRUE(redNear(10, 19));
    EXPECT_TRUE(redNear(30, 1));
    EXPECT_FALSE(redNear(30, 30));
    EXPECT_FALSE(redNear(5, 5));
    run("g:setGraphVisible(1, false)");
    drawAlone(screen, "g");
    EXPECT_FALSE(redNear(30, 1));
}

} // namespace
