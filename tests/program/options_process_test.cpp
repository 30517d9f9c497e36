// The bundled options screen as a user meets it: started with the word
// "options", the HTML screen covers the window; the pointer, moved and
// clicked on the X server, lights its buttons, checks its boxes and closes
// it; the setting a box changes is in the settings file once the client has
// stopped, and the welcome screen shows it. Its About page is laid out by
// CSS flow as options.css says, and follows the window when it grows; its
// tab row and its Sound page's cards are laid out in flex: the tabs share
// the row by their grow values and the cards wrap when the window narrows.

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "program/client_process_support.h"
#include "program/options_process_support.h"

namespace {

namespace fs = std::filesystem;
using namespace optionstest;
using processtest::ClientProcess;
using processtest::findWindow;
using processtest::numbersAfter;
using processtest::readFile;
using processtest::waitForText;

// While the About page shows: the rects of the window, the page's heading,
// picture and first paragraph, on one line at each change. When the test
// leaves the file "grow" in the work directory, the window grows by
// kGrowth and the line is noted again at each change from then on.
const std::string kAboutProbe = R"(
local kGrowth = 200
local kParts = {"options", "about-title", "about-picture", "about-lead"}
local showsAbout = g_app.onRun
g_app.onRun = function()
  showsAbout()
  local root = g_ui.getRootWidget()
  local grown, last = false, ""
  g_dispatcher.cycleEvent(function()
    local page = root:recursiveGetChildById("page-about")
    if not page or not page:isVisible() or root:getWidth() ~= g_window.getWidth() then
      return
    end
    local rects = {}
    for i, id in ipairs(kParts) do
      rects[i] = rectText(root:recursiveGetChildById(id):getRect())
    end
    local now = (grown and "grown " or "about ") .. table.concat(rects, " ")
    if now ~= last then
      last = now
      note(now)
    end
    local asked = not grown and io.open("grow")
    if asked then
      asked:close()
      grown = true
      g_window.resize({width = g_window.getWidth() + kGrowth, height = g_window.getHeight()})
    end
  end, 50)
end
)";

// While the options are open: the rects of the tabs and, while the Sound
// page shows, of its cards, each on one line at each change, after the
// name of the window's phase. When the test leaves the file "grow" in the
// work directory, the window grows by kGrowth; when it then leaves
// "narrow", the window goes back to its width at start.
const std::string kFlexProbe = R"(
local kGrowth = 300
local kTabs = {"tab-general", "tab-display", "tab-sound", "tab-keys", "tab-about"}
local kCards = {"volume-card", "music-card"}
local kPhases = {start = {"grow", "grown", kGrowth}, grown = {"narrow", "narrowed", 0}}
local watchesOptions = g_app.onRun
g_app.onRun = function()
  watchesOptions()
  local root = g_ui.getRootWidget()
  local startWidth = g_window.getWidth()
  local phase, last = "start", {}
  local function noteRects(label, ids)
    local rects = {}
    for i, id in ipairs(ids) do
      rects[i] = rectText(root:recursiveGetChildById(id):getRect())
    end
    local now = phase .. " " .. table.concat(rects, " ")
    if now ~= last[label] then
      last[label] = now
      note(label .. " " .. now)
    end
  end
  g_dispatcher.cycleEvent(function()
    if not Options.isOpen() or root:getWidth() ~= g_window.getWidth() then
      return
    end
    noteRects("tabs", kTabs)
    if root:recursiveGetChildById("page-sound"):isVisible() then
      noteRects("cards", kCards)
    end
    local next = kPhases[phase]
    local asked = next and io.open(next[1])
    if asked then
      asked:close()
      phase = next[2]
      g_window.resize({width = startWidth + next[3], height = g_window.getHeight()})
    end
  end, 50)
end
)";

TEST_F(OptionsProcessDisplayTest, TheScreenAnswersThePointerAndKeepsTheGraphSetting)
{
    ClientProcess client(dir(), {"--user-dir=" + profile().string(), "options"});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(notes(), "ready open true graph false checked false")) << client.out() << readFile(notes());
    m_size = numbersAfter(readFile(notes()), "window ");
    const std::vector<int> box = lastNumbers("box rect ");
    const std::vector<int> close = lastNumbers("close rect ");
    ASSERT_EQ(m_size.size(), 2u);
    ASSERT_EQ(box.size(), 4u);
    ASSERT_EQ(close.size(), 4u);
    const std::string windowId = findWindow("BASED_ON_ALDMOOR_GAME_ENGINE");
    ASSERT_FALSE(windowId.empty());

    // The backdrop and the window of the screen cover most of the client.
    const size_t area = size_t(m_size[0]) * m_size[1];
    EXPECT_TRUE(waitForPixels(
        windowId,
        [&](const std::string& pixels) { return count(pixels, kBackdrop) + count(pixels, kWindow) > area * 3 / 4; }))
        << "no options screen in the window\n"
        << client.out();
    EXPECT_EQ(client.out().find("did not load"), std::string::npos) << client.out();

    // The pointer over "Close" (away from its text) lights it.
    const int closeX = close[0] + 4;
    const int closeY = close[1] + close[3] / 2;
    ASSERT_TRUE(pointAt(windowId, closeX, closeY));
    EXPECT_TRUE(waitForPixels(windowId,
                              [&](const std::string& pixels) { return pixel(pixels, closeX, closeY) == kButtonHover; }))
        << std::hex << pixel(m_pixels, closeX, closeY);

    // A click on the box checks it, shows its mark and keeps the setting.
    const int boxX = box[0] + box[2] / 2;
    const int boxY = box[1] + box[3] / 2;
    ASSERT_TRUE(clickAt(windowId, boxX, boxY));
    ASSERT_TRUE(waitForText(notes(), "ready open true graph true checked true")) << readFile(notes());
    EXPECT_TRUE(
        waitForPixels(windowId, [&](const std::string& pixels) { return pixel(pixels, boxX, boxY) == kChecked; }))
        << std::hex << pixel(m_pixels, boxX, boxY);
    EXPECT_NE(readFile(profile() / "settings.cvml").find("showFrameGraph: true"), std::string::npos)
        << readFile(profile() / "settings.cvml");

    // "Close" brings the welcome screen back, with its graph shown.
    ASSERT_TRUE(clickAt(windowId, closeX, closeY));
    ASSERT_TRUE(waitForText(notes(), "ready open false graph true checked false")) << readFile(notes());
    EXPECT_TRUE(waitForPixels(windowId, [&](const std::string& pixels) { return count(pixels, kBanner) > 1000; }))
        << "no welcome banner";

    // The welcome screen's button opens the options again.
    const std::vector<int> button = lastNumbers("button rect ");
    ASSERT_EQ(button.size(), 4u);
    ASSERT_TRUE(clickAt(windowId, button[0] + button[2] / 2, button[1] + button[3] / 2));
    EXPECT_TRUE(waitForText(notes(), "ready open true graph true checked true")) << readFile(notes());

    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
    EXPECT_NE(readFile(profile() / "settings.cvml").find("showFrameGraph: true"), std::string::npos)
        << readFile(profile() / "settings.cvml");
}

TEST_F(OptionsProcessDisplayTest, TheTabsShareTheirRowAndTheSoundCardsWrapWhenTheWindowNarrows)
{
    std::ofstream(dir() / "init.lua", std::ios::app) << kFlexProbe;
    ClientProcess client(dir(), {"--user-dir=" + profile().string(), "options"});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(notes(), "ready open true")) << client.out() << readFile(notes());
    m_size = numbersAfter(readFile(notes()), "window ");
    ASSERT_EQ(m_size.size(), 2u);
    const std::string windowId = findWindow("BASED_ON_ALDMOOR_GAME_ENGINE");
    ASSERT_FALSE(windowId.empty());

    // The tabs meet edge to edge across the row: each border box starts
    // where the one before it ends (give or take the pixel that rounding
    // its place and its size apart leaves), and the last ends at the row's
    // end.
    const FlexRows start(m_size);
    const std::vector<std::vector<int>>& tabs = start.tabs;
    ASSERT_TRUE(waitForText(notes(), "tabs start " + FlexRows::text(tabs))) << readFile(notes());
    EXPECT_EQ(lastNumbers("tabs "), FlexRows::numbers(tabs));
    EXPECT_GT(tabs[0][2], tabs[1][2]) << "the General tab grows twice as much";
    for (size_t i = 1; i < tabs.size(); ++i)
        EXPECT_LE(std::abs(tabs[i][0] - (tabs[i - 1][0] + tabs[i - 1][2] + FlexRows::kBorders)), 1) << i;
    EXPECT_EQ(tabs[4][0] + tabs[4][2] + FlexRows::kBorders,
              AboutLayout(m_size).window[0] + AboutLayout::kPadding + AboutLayout::contentWidth(m_size[0]));

    // One pixel inside each tab's side edges its colour shows (the General
    // tab's is the page shown), one pixel outside them the row's separator.
    const auto tabsShow = [&](const std::string& pixels) {
        for (size_t i = 0; i < tabs.size(); ++i) {
            const std::vector<int>& t = tabs[i];
            const int midY = t[1] + t[3] / 2, right = t[0] + t[2] - 1;
            const uint32_t colour = i == 0 ? kCurrentTab : kTab;
            if (pixel(pixels, t[0] + 1, midY) != colour || pixel(pixels, right - 1, midY) != colour ||
                pixel(pixels, right + 1, midY) != kSeparator || (i > 0 && pixel(pixels, t[0] - 1, midY) != kSeparator))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(waitForPixels(windowId, tabsShow)) << std::hex << pixel(m_pixels, tabs[1][0] + 1, tabs[1][1] + 10)
                                                   << " " << pixel(m_pixels, tabs[1][0] - 1, tabs[1][1] + 10);

    // The Sound page in the window at start: its cards, each too wide to
    // stand beside the other, take a line each.
    const std::vector<int>& sound = tabs[2];
    ASSERT_TRUE(clickAt(windowId, sound[0] + sound[2] / 2, sound[1] + sound[3] / 2));
    EXPECT_EQ(start.cards[1][0], start.cards[0][0]);
    EXPECT_TRUE(waitForText(notes(), "cards start " + FlexRows::text(start.cards))) << readFile(notes());

    // Wider, the two share one line; narrowed again, the second wraps below
    // the first.
    std::ofstream(dir() / "grow") << "\n";
    const FlexRows grown({m_size[0] + 300, m_size[1]});
    EXPECT_EQ(grown.cards[1][1], grown.cards[0][1]);
    EXPECT_TRUE(waitForText(notes(), "cards grown " + FlexRows::text(grown.cards))) << readFile(notes());
    EXPECT_TRUE(waitForText(notes(), "tabs grown " + FlexRows::text(grown.tabs))) << readFile(notes());
    std::ofstream(dir() / "narrow") << "\n";
    EXPECT_TRUE(waitForText(notes(), "cards narrowed " + FlexRows::text(start.cards))) << readFile(notes());
    EXPECT_EQ(lastNumbers("cards "), FlexRows::numbers(start.cards));

    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

TEST_F(OptionsProcessDisplayTest, TheAboutPageFlowsAsItsStylesheetSays)
{
    std::ofstream(dir() / "init.lua", std::ios::app) << kAboutProbe;
    ClientProcess client(dir(), {"--user-dir=" + profile().string(), "options"});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(notes(), "ready open true")) << client.out() << readFile(notes());
    m_size = numbersAfter(readFile(notes()), "window ");
    ASSERT_EQ(m_size.size(), 2u);
    const std::string windowId = findWindow("BASED_ON_ALDMOOR_GAME_ENGINE");
    ASSERT_FALSE(windowId.empty());

    // The About tab is the last of the tab row.
    const AboutLayout layout(m_size);
    const std::vector<int> about = FlexRows(m_size).tabs[4];
    ASSERT_TRUE(clickAt(windowId, about[0] + about[2] / 2, about[1] + about[3] / 2));
    EXPECT_TRUE(waitForText(notes(), "about " + layout.text())) << readFile(notes());
    EXPECT_EQ(lastNumbers("about "), layout.numbers());

    // One pixel inside each edge of the picture its colour shows, one pixel
    // outside it the window's under the page.
    const std::vector<int>& p = layout.picture;
    const int midX = p[0] + p[2] / 2, midY = p[1] + p[3] / 2;
    const std::vector<std::pair<int, int>> inside = {
        {p[0], midY}, {p[0] + p[2] - 1, midY}, {midX, p[1]}, {midX, p[1] + p[3] - 1}};
    const std::vector<std::pair<int, int>> outside = {
        {p[0] - 1, midY}, {p[0] + p[2], midY}, {midX, p[1] - 1}, {midX, p[1] + p[3]}};
    const auto shows = [&](const std::string& pixels, const std::vector<std::pair<int, int>>& points, uint32_t color) {
        return std::all_of(points.begin(), points.end(),
                           [&](const auto& at) { return pixel(pixels, at.first, at.second) == color; });
    };
    EXPECT_TRUE(waitForPixels(
        windowId,
        [&](const std::string& pixels) { return shows(pixels, inside, kPicture) && shows(pixels, outside, kWindow); }))
        << std::hex << pixel(m_pixels, inside[0].first, inside[0].second) << " "
        << pixel(m_pixels, outside[0].first, outside[0].second);

    // A wider window: the window keeps its 90 %, re-centred, and the
    // paragraph its 90 % of the wider page.
    std::ofstream(dir() / "grow") << "\n";
    const AboutLayout grown({m_size[0] + 200, m_size[1]});
    EXPECT_NE(grown.lead[2], layout.lead[2]);
    EXPECT_TRUE(waitForText(notes(), "grown " + grown.text())) << readFile(notes());
    EXPECT_EQ(lastNumbers("grown "), grown.numbers());

    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

} // namespace
