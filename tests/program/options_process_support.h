#pragma once

// The options screen's process tests share these: the colours of its
// stylesheet, the probe that notes its controls' rects, a fixture that runs
// the client on a copy of the bundled work directory and reads its pixels,
// and the layout options.css gives the window, its tab row and its pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/test_support.h"
#include "program/client_process_support.h"

namespace optionstest {

namespace fs = std::filesystem;
using processtest::kNoteFunction;

// The colours of the screen's stylesheet and of the shared styles.
constexpr uint32_t kBackdrop = 0x16202a;
constexpr uint32_t kWindow = 0x1c2630;
constexpr uint32_t kButtonHover = 0x5a82a8;
constexpr uint32_t kChecked = 0x50c070;
constexpr uint32_t kBanner = 0x2d6a9f;
// The tab row's separator, a tab, and the tab of the page shown.
constexpr uint32_t kSeparator = 0x10171e;
constexpr uint32_t kTab = 0x3a5670;
constexpr uint32_t kCurrentTab = 0x2d6a9f;
// The edges of the About page's picture (emblem.png).
constexpr uint32_t kPicture = 0xc0803a;

// Notes the rects of the controls once the client runs, then, at each
// change, whether the options are open, the graph shown and the box
// checked, and the rect of the welcome screen's button whenever it moves.
inline const std::string kOptionsProbe = std::string(kNoteFunction) + R"(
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

inline std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The figures in px that the stylesheet's rules give the properties, for
// the rules whose selector list holds one of the selectors; a later rule
// wins, and a value that is not a whole number of px is left out.
inline std::map<std::string, int> pixelFigures(std::string css, const std::vector<std::string>& selectors)
{
    for (size_t open = css.find("/*"); open != std::string::npos; open = css.find("/*", open))
        css.erase(open,
                  css.find("*/", open) == std::string::npos ? std::string::npos : css.find("*/", open) + 2 - open);
    std::map<std::string, int> figures;
    for (size_t at = 0, open = 0, close = 0;
         (open = css.find('{', at)) != std::string::npos && (close = css.find('}', open)) != std::string::npos;
         at = close + 1) {
        std::istringstream list(css.substr(at, open - at));
        bool names = false;
        for (std::string one; std::getline(list, one, ',');)
            names = names || std::find(selectors.begin(), selectors.end(), trimmed(one)) != selectors.end();
        std::istringstream declarations(names ? css.substr(open + 1, close - open - 1) : std::string());
        for (std::string declaration; std::getline(declarations, declaration, ';');) {
            const size_t colon = declaration.find(':');
            const std::string value = colon == std::string::npos ? "" : trimmed(declaration.substr(colon + 1));
            int number = 0;
            const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), number);
            if (!value.empty() && failed == std::errc() && std::string_view(end) == "px")
                figures[trimmed(declaration.substr(0, colon))] = number;
        }
    }
    return figures;
}

// Notes the text under its label once two runs of a cycle in a row saw it,
// and only when it changed: the layouts that ran between them have settled.
inline constexpr const char* kSteadyNoteFunction = R"(
local s_seen, s_noted = {}, {}
local function noteSteady(label, text)
  if text == s_seen[label] and text ~= s_noted[label] then
    s_noted[label] = text
    note(text)
  end
  s_seen[label] = text
end
)";

// The About page as options.css lays it out: the window takes 90 % of the
// client's width and 440 px plus its paddings of 10 in height, centred;
// below its title (22 + 8) and tab row (24 + 8) the page stacks a heading
// of 20, a paragraph of 90 % and 48 and a picture of 48 x 48, each block 6
// below the one above. Every page grows into the window's height that the
// title, the tab row and the button row (26) leave, less its margin of 8.
struct AboutLayout
{
    static constexpr int kPadding = 10, kHeight = 440, kTitle = 22 + 8, kTabs = 24 + 8, kHeading = 20, kLeadHeight = 48,
                         kGap = 6, kPicture = 48, kButtons = 26, kPageMargin = 8;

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
        page = {left, pageTop, contentWidth(client[0]), kHeight - kTitle - kTabs - kButtons - kPageMargin};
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

    std::vector<int> window, page, heading, lead, picture;
};

// The flex rows of options.css in a client of that width. The tab row fills
// the window's content below its title: its five tabs have no basis and
// grow 2, 1, 1, 1, 1, so each takes its share of the row's width as its
// border box, placed where the shares before it end; its rect is that box
// less the two borders of 1, rounded, and 24 high less them. The Sound
// page's cards, below its heading, have a basis of 300 and grow 1 with gaps
// of 10: side by side when both fit the page's width, sharing what is left,
// else one a line at the full width; 72 and two paddings of 6 high, less
// their borders.
struct FlexRows
{
    static constexpr int kTabGrows[] = {2, 1, 1, 1, 1};
    static constexpr int kBorders = 2, kTabHeight = 24, kCardBasis = 300, kCardGap = 10, kCardHeight = 72 + 2 * 6;

    explicit FlexRows(const std::vector<int>& client)
    {
        const AboutLayout about(client);
        const int left = about.window[0] + AboutLayout::kPadding;
        const int rowTop = about.window[1] + AboutLayout::kPadding + AboutLayout::kTitle;
        const int width = AboutLayout::contentWidth(client[0]);
        const double share = double(width) / std::accumulate(std::begin(kTabGrows), std::end(kTabGrows), 0);
        double at = 0;
        for (const int grow : kTabGrows) {
            tabs.push_back({left + int(std::lround(at)), rowTop, int(std::lround(grow * share)) - kBorders,
                            kTabHeight - kBorders});
            at += grow * share;
        }
        const int cardTop = rowTop + AboutLayout::kTabs + AboutLayout::kHeading + AboutLayout::kGap;
        const int cardHeight = kCardHeight - kBorders;
        if (2 * kCardBasis + kCardGap <= width) {
            const double card = kCardBasis + (width - 2 * kCardBasis - kCardGap) / 2.0;
            cards = {
                {left, cardTop, int(std::lround(card)) - kBorders, cardHeight},
                {left + int(std::lround(card + kCardGap)), cardTop, int(std::lround(card)) - kBorders, cardHeight}};
        } else {
            cards = {{left, cardTop, width - kBorders, cardHeight},
                     {left, cardTop + kCardHeight + kCardGap, width - kBorders, cardHeight}};
        }
    }

    static std::vector<int> numbers(const std::vector<std::vector<int>>& rects)
    {
        std::vector<int> all;
        for (const std::vector<int>& rect : rects)
            all.insert(all.end(), rect.begin(), rect.end());
        return all;
    }
    static std::string text(const std::vector<std::vector<int>>& rects)
    {
        std::string joined;
        for (const int n : numbers(rects))
            joined += (joined.empty() ? "" : " ") + std::to_string(n);
        return joined;
    }

    std::vector<std::vector<int>> tabs, cards;
};

// The fewest pixels of a page that are not the window's colour: a heading
// alone draws more.
constexpr size_t kDrawnPixels = 100;

class OptionsProcessDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processtest::copyBundledWorkDirectory(dir());
        // The screen as the client ships, with the public config it reads
        // at start.
        fs::copy_file(fs::path(CORVANTH_SOURCE_DIR) / "data" / "config.ini", dir() / "config.ini");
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
        return processtest::xdotool({"mousemove", "--window", windowId, std::to_string(x), std::to_string(y)});
    }
    static bool clickAt(const std::string& windowId, int x, int y)
    {
        return pointAt(windowId, x, y) && processtest::xdotool({"click", "1"});
    }

    // Reads the window until the test holds for its pixels; whether it did.
    bool waitForPixels(const std::string& windowId, const std::function<bool(const std::string&)>& test)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_pixels = processtest::windowPixels(windowId, dir());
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
            found += uint32_t(uint8_t(pixels[i]) << 16 | uint8_t(pixels[i + 1]) << 8 | uint8_t(pixels[i + 2])) == color;
        return found;
    }

    std::vector<int> lastNumbers(const std::string& label) const
    {
        return processtest::lastNumbersAfter(processtest::readFile(notes()), label);
    }

    // Starts nothing: waits until the client shows the options, then notes
    // the client's size and gives its window (empty when either failed).
    std::string optionsWindow(processtest::ClientProcess& client)
    {
        if (!client.started() || !processtest::waitForText(notes(), "ready open true")) {
            ADD_FAILURE() << "no options screen\n" << client.out() << processtest::readFile(notes());
            return {};
        }
        m_size = processtest::numbersAfter(processtest::readFile(notes()), "window ");
        if (m_size.size() != 2) {
            ADD_FAILURE() << "no window size noted";
            return {};
        }
        return processtest::findWindow("BASED_ON_ALDMOOR_GAME_ENGINE");
    }

    // Clicks the middle of the rect.
    static bool clickInside(const std::string& windowId, const std::vector<int>& rect)
    {
        return rect.size() == 4 && clickAt(windowId, rect[0] + rect[2] / 2, rect[1] + rect[3] / 2);
    }

    // The RGB bytes of the pixels inside the rect, row by row.
    std::string area(const std::string& pixels, const std::vector<int>& rect) const
    {
        std::string part;
        for (int y = std::max(0, rect[1]); y < std::min(m_size[1], rect[1] + rect[3]); ++y) {
            const int left = std::max(0, rect[0]), right = std::min(m_size[0], rect[0] + rect[2]);
            if (left < right)
                part.append(pixels, (size_t(y) * m_size[0] + left) * 3, size_t(right - left) * 3);
        }
        return part;
    }

    // Clicks the tab of the page and waits until the page shows where
    // options.css puts every page; whether it did.
    bool showPage(const std::string& windowId, size_t tab, const std::string& name)
    {
        const std::vector<int> page = AboutLayout(m_size).page;
        return clickInside(windowId, FlexRows(m_size).tabs.at(tab)) &&
               processtest::waitForText(notes(), "page " + name + " " + FlexRows::text({page}));
    }

    // The page's area once two reads in a row show the same pixels there:
    // the window's colour under the page in places (a window not yet drawn
    // shows none) and more than a heading's worth drawn on it, unlike each
    // of the others (empty when that never came).
    std::string settledPicture(const std::string& windowId, const std::vector<int>& rect,
                               const std::vector<std::string>& others)
    {
        std::string previous;
        const bool settled = waitForPixels(windowId, [&](const std::string& pixels) {
            const std::string now = area(pixels, rect);
            const bool same = now == previous;
            previous = now;
            const size_t under = count(now, kWindow), drawn = now.size() / 3 - under;
            return same && under > kDrawnPixels && drawn > kDrawnPixels &&
                   std::find(others.begin(), others.end(), now) == others.end();
        });
        return settled ? previous : std::string();
    }

    // The log's warnings and errors, less the one of a machine without an
    // audio device.
    static std::vector<std::string> warningsOf(const std::string& log)
    {
        std::vector<std::string> lines = processtest::logLinesAt(log, {"warning", "error", "critical"});
        std::erase_if(lines,
                      [](const std::string& line) { return line.ends_with("] [error] Unable to open audio device"); });
        return lines;
    }

    testsupport::TempDir m_dir{"corvanth-options"};
    std::vector<int> m_size;
    std::string m_pixels;
};

} // namespace optionstest
