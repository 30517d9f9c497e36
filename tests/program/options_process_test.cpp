// The bundled options screen as a user meets it: started with the word
// "options", the HTML screen covers the window; the pointer, moved and
// clicked on the X server, lights its buttons, checks its boxes and closes
// it; the setting a box changes is in the settings file once the client has
// stopped, and the welcome screen shows it. Its About page is laid out by
// CSS flow as options.css says, and follows the window when it grows.

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/test_support.h"
#include "program/client_process_support.h"

namespace {

namespace fs = std::filesystem;
using processtest::ClientProcess;
using processtest::copyBundledWorkDirectory;
using processtest::findWindow;
using processtest::kNoteFunction;
using processtest::lastNumbersAfter;
using processtest::numbersAfter;
using processtest::readFile;
using processtest::waitForText;
using processtest::windowPixels;
using processtest::xdotool;

// The colours of the screen's stylesheet and of the shared styles.
constexpr uint32_t kBackdrop = 0x16202a;
constexpr uint32_t kWindow = 0x1c2630;
constexpr uint32_t kButtonHover = 0x5a82a8;
constexpr uint32_t kChecked = 0x50c070;
constexpr uint32_t kBanner = 0x2d6a9f;
// The edges of the About page's picture (emblem.png).
constexpr uint32_t kPicture = 0xc0803a;

// Notes the rects of the controls once the client runs, then, at each
// change, whether the options are open, the graph shown and the box
// checked, and the rect of the welcome screen's button whenever it moves.
const std::string kOptionsProbe = std::string(kNoteFunction) + R"(
local function rectText(r) return r.x .. " " .. r.y .. " " .. r.width .. " " .. r.height end
g_app.onRun = function()
  local root = g_ui.getRootWidget()
  root:getChildById("sparkles"):hide()
  note("window " .. g_window.getWidth() .. " " .. g_window.getHeight())
  local last, lastButton = "", ""
  g_dispatcher.cycleEvent(function()
    local welcome = root:getChildById("welcomeWindow")
    local graph = welcome:getChildById("frameRateGraph")
    local box = root:recursiveGetChildById("show-frame-graph")
    local close = root:recursiveGetChildById("close-options")
    local now = "open " .. tostring(Options.isOpen()) .. " graph " .. tostring(graph:isExplicitlyVisible()) ..
                " checked " .. tostring(box ~= nil and box:isChecked())
    if now ~= last then
      last = now
      note(now)
      if box then
        note("box rect " .. rectText(box:getRect()))
        note("close rect " .. rectText(close:getRect()))
      end
      note("ready " .. now)
    end
    local button = "button rect " .. rectText(welcome:getChildById("optionsButton"):getRect())
    if button ~= lastButton then
      lastButton = button
      note(button)
    end
  end, 50)
end
)";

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

class OptionsProcessDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        copyBundledWorkDirectory(dir());
        std::ofstream(dir() / "init.lua", std::ios::app) << kOptionsProbe;
        // Kept from an earlier run: the welcome screen's graph hidden.
        testsupport::writeFileMakingParents(profile() / "settings.cvml", "showFrameGraph: false\n");
    }

    const fs::path& dir() const { return m_dir.path(); }
    fs::path profile() const { return dir() / "profile"; }
    fs::path notes() const { return dir() / "events.txt"; }

    // Moves the pointer onto the point of the window, and clicks there.
    static bool pointAt(const std::string& windowId, int x, int y)
    {
        return xdotool({"mousemove", "--window", windowId, std::to_string(x), std::to_string(y)});
    }
    static bool clickAt(const std::string& windowId, int x, int y)
    {
        return pointAt(windowId, x, y) && xdotool({"click", "1"});
    }

    // Reads the window until the test holds for its pixels; whether it did.
    bool waitForPixels(const std::string& windowId, const std::function<bool(const std::string&)>& test)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_pixels = windowPixels(windowId, dir());
            if (m_pixels.size() == size_t(m_size[0]) * m_size[1] * 3 && test(m_pixels))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    uint32_t pixel(const std::string& pixels, int x, int y) const
    {
        const size_t i = (size_t(y) * m_size[0] + x) * 3;
        return (uint8_t(pixels[i]) << 16) | (uint8_t(pixels[i + 1]) << 8) | uint8_t(pixels[i + 2]);
    }

    static size_t count(const std::string& pixels, uint32_t color)
    {
        size_t found = 0;
        for (size_t i = 0; i + 2 < pixels.size(); i += 3)
            found += ((uint8_t(pixels[i]) << 16) | (uint8_t(pixels[i + 1]) << 8) | uint8_t(pixels[i + 2])) == color;
        return found;
    }

    std::vector<int> lastNumbers(const std::string& label) const { return lastNumbersAfter(readFile(notes()), label); }

    testsupport::TempDir m_dir{"corvanth-options"};
    std::vector<int> m_size;
    std::string m_pixels;
};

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

// The About page as options.css lays it out: the window takes 90 % of the
// client's width and 440 px plus its paddings of 10 in height, centred;
// below its title (22 + 8) and tab row (24 + 8) the page stacks a heading
// of 20, a paragraph of 90 % and 48 and a picture of 48 x 48, each block 6
// below the one above.
struct AboutLayout
{
    static constexpr int kPadding = 10, kHeight = 440, kTitle = 22 + 8, kTabs = 24 + 8, kHeading = 20, kLeadHeight = 48,
                         kGap = 6, kPicture = 48;

    static int percent(int share, int of) { return int(std::lround(share / 100.0 * of)); }
    static int windowWidth(int clientWidth) { return percent(90, clientWidth); }
    static int contentWidth(int clientWidth) { return windowWidth(clientWidth) - 2 * kPadding; }
    static int leadWidth(int clientWidth) { return percent(90, contentWidth(clientWidth)); }

    explicit AboutLayout(const std::vector<int>& client)
    {
        const int outerHeight = kHeight + 2 * kPadding;
        window = {(client[0] - windowWidth(client[0])) / 2, (client[1] - outerHeight) / 2, windowWidth(client[0]),
                  outerHeight};
        const int left = window[0] + kPadding;
        const int pageTop = window[1] + kPadding + kTitle + kTabs;
        heading = {left, pageTop, contentWidth(client[0]), kHeading};
        lead = {left, pageTop + kHeading + kGap, leadWidth(client[0]), kLeadHeight};
        picture = {left, lead[1] + kLeadHeight + kGap, kPicture, kPicture};
    }

    // In the probe's order.
    std::vector<int> numbers() const
    {
        std::vector<int> all;
        for (const std::vector<int>* rect : {&window, &heading, &picture, &lead})
            all.insert(all.end(), rect->begin(), rect->end());
        return all;
    }
    std::string text() const
    {
        std::string joined;
        for (const int n : numbers())
            joined += (joined.empty() ? "" : " ") + std::to_string(n);
        return joined;
    }

    std::vector<int> window, heading, lead, picture;
};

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

    // The About tab is the fifth of the tab row: 96 wide, 4 apart.
    const AboutLayout layout(m_size);
    const int tabY = layout.window[1] + AboutLayout::kPadding + AboutLayout::kTitle + 12;
    ASSERT_TRUE(clickAt(windowId, layout.window[0] + AboutLayout::kPadding + 4 * (96 + 4) + 48, tabY));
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
