// The options screen's pages as a user goes through them: each tab, clicked
// on the X server, shows a page of its own with nothing logged at warning
// level; the Keys page's table draws its spanning cells over the columns and
// rows they span; "Reset to defaults" asks in a dialog whose close button
// keeps the offsets options.css gives it from the dialog's corner, also when
// the window grows; a box of the Display page outlives the process and
// shows checked at the next start, and "Close" brings back the welcome
// screen.

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program/client_process_support.h"
#include "program/options_process_support.h"

namespace {

namespace fs = std::filesystem;
using namespace optionstest;
using processtest::ClientProcess;
using processtest::readFile;
using processtest::waitForText;

// While the options are open: the page shown and its rect, at each change.
const std::string kPagesProbe = R"(
local kPages = {"general", "display", "sound", "keys", "about"}
local watchesOptions = g_app.onRun
g_app.onRun = function()
  watchesOptions()
  local root = g_ui.getRootWidget()
  g_dispatcher.cycleEvent(function()
    if not Options.isOpen() then
      return
    end
    for _, name in ipairs(kPages) do
      local page = root:recursiveGetChildById("page-" .. name)
      if page and page:isVisible() then
        noteSteady("page", "page " .. name .. " " .. rectText(page:getRect()))
      end
    end
  end, 50)
end
)";

// While the Display page shows: whether its vertical-sync box is checked,
// and the box's rect, at each change.
const std::string kDisplayProbe = R"(
local watchesOptions = g_app.onRun
g_app.onRun = function()
  watchesOptions()
  local root = g_ui.getRootWidget()
  g_dispatcher.cycleEvent(function()
    local page = root:recursiveGetChildById("page-display")
    local box = page and page:isVisible() and root:recursiveGetChildById("vertical-sync")
    if box then
      noteSteady("display", "display vsync " .. tostring(box:isChecked()) .. " rect " .. rectText(box:getRect()))
    end
  end, 50)
end
)";

// While the Keys page shows, at each change: the rects of all the cells of
// its table on one line; then a line for each cell that spans columns or
// rows (a section, "keys-section-...", or an action of several keys,
// "keys-action-..."): which it spans, its id, rect, border width and colour
// and its own colour; then a line that ends the set.
const std::string kKeysProbe = R"(
local function colourText(c) return c.r .. " " .. c.g .. " " .. c.b .. " " .. c.a end
local watchesOptions = g_app.onRun
g_app.onRun = function()
  watchesOptions()
  local root = g_ui.getRootWidget()
  g_dispatcher.cycleEvent(function()
    local page = root:recursiveGetChildById("page-keys")
    local keyTable = page and page:isVisible() and root:recursiveGetChildById("key-table")
    if not keyTable then
      return
    end
    local cells, spans = {}, {}
    for _, cell in ipairs(keyTable:querySelectorAll("th, td")) do
      cells[#cells + 1] = rectText(cell:getRect())
    end
    for _, way in ipairs({"columns", "rows"}) do
      local attribute = way == "columns" and "colspan" or "rowspan"
      for _, cell in ipairs(keyTable:querySelectorAll("th[" .. attribute .. "], td[" .. attribute .. "]")) do
        spans[#spans + 1] = "span " .. way .. " " .. cell:getId() .. " " .. rectText(cell:getRect()) .. " border " ..
                            cell:getBorderTopWidth() .. " " .. colourText(cell:getBorderTopColor()) .. " fill " ..
                            colourText(cell:getBackgroundColor())
      end
    end
    noteSteady("keys", "cells " .. table.concat(cells, " ") .. "\n" .. table.concat(spans, "\n") ..
                       "\nkeys end " .. #spans .. " spanning")
  end, 50)
end
)";

// While the options are open: the rect of the button that asks to reset,
// while the dialog shows (after the window's phase) its rect, whose edges
// its positioned children count their offsets from, and its close button's
// rect, each at a change; "dialog closed before" until it
// has shown, "dialog closed after" once it has gone again. When the test
// leaves the file "grow" in the work directory, the window grows by
// kGrowth.
constexpr int kResetGrowth = 240;
const std::string kResetProbe = "local kGrowth = " + std::to_string(kResetGrowth) + R"(
local watchesOptions = g_app.onRun
g_app.onRun = function()
  watchesOptions()
  local root = g_ui.getRootWidget()
  local startWidth, asked, shown = g_window.getWidth(), false, false
  g_dispatcher.cycleEvent(function()
    if not Options.isOpen() or root:getWidth() ~= g_window.getWidth() then
      return
    end
    local dialog = root:recursiveGetChildById("reset-dialog")
    local close = root:recursiveGetChildById("reset-close")
    local reset = root:recursiveGetChildById("reset-defaults")
    local phase = g_window.getWidth() ~= startWidth and "grown" or "start"
    local now
    if dialog and dialog:isVisible() and close then
      shown = true
      now = "dialog " .. phase .. " " .. rectText(dialog:getRect()) .. " close " .. rectText(close:getRect())
    else
      now = "dialog closed " .. (shown and "after" or "before") .. " reset " ..
            (reset and rectText(reset:getRect()) or "none")
    end
    noteSteady("dialog", now)
    local grow = not asked and io.open("grow")
    if grow then
      grow:close()
      asked = true
      g_window.resize({width = startWidth + kGrowth, height = g_window.getHeight()})
    end
  end, 50)
end
)";

// The pages in the order the tour shows them, each with its tab's place in
// the tab row; the General page, shown at start, comes again at the end.
const std::vector<std::pair<std::string, size_t>> kTour = {
    {"display", 1}, {"sound", 2}, {"keys", 3}, {"about", 4}, {"general", 0}};

TEST_F(OptionsProcessDisplayTest, EachTabShowsAPageOfItsOwnWithNothingLoggedAtWarning)
{
    std::ofstream(dir() / "init.lua", std::ios::app) << kSteadyNoteFunction << kPagesProbe;
    ClientProcess client(dir(), {"--user-dir=" + profile().string(), "options"});
    const std::string windowId = optionsWindow(client);
    ASSERT_FALSE(windowId.empty());
    const std::vector<int> page = AboutLayout(m_size).page;
    ASSERT_TRUE(waitForText(notes(), "page general " + FlexRows::text({page}))) << readFile(notes());

    std::vector<std::string> pictures{settledPicture(windowId, page, {})};
    ASSERT_FALSE(pictures[0].empty()) << "the General page shows nothing";
    for (const auto& [name, tab] : kTour) {
        ASSERT_TRUE(showPage(windowId, tab, name)) << name << "\n" << readFile(notes());
        // The General page again: unlike the others, as it was at start.
        const std::vector<std::string> others(pictures.begin() + (name == "general" ? 1 : 0), pictures.end());
        const std::string picture = settledPicture(windowId, page, others);
        EXPECT_FALSE(picture.empty()) << "the " << name << " page is blank or drawn as another";
        if (name == "general") {
            EXPECT_TRUE(picture == pictures[0]) << "the General page changed on its way round";
        } else {
            pictures.push_back(picture);
        }
        const std::vector<std::string> warnings = warningsOf(client.out());
        EXPECT_TRUE(warnings.empty()) << "by the " << name << " page: " << warnings.front();
    }

    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

// A cell of the Keys table that spans columns or rows, as the probe notes
// it.
struct SpanningCell
{
    bool spansColumns = false;
    std::string id;
    std::vector<int> rect;
    int border = 0;
    std::vector<int> borderColour, fill;
};

std::vector<SpanningCell> spanningCells(const std::string& notes)
{
    std::vector<SpanningCell> cells;
    std::istringstream lines(notes.substr(notes.rfind("\ncells ") + 1));
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("span "))
            continue;
        const std::vector<int> n = processtest::numbersAfter(line, "span ");
        if (n.size() != 4 + 1 + 4 + 4)
            continue;
        std::istringstream words(line.substr(5));
        SpanningCell& cell = cells.emplace_back();
        std::string way;
        words >> way >> cell.id;
        cell.spansColumns = way == "columns";
        cell.rect.assign(n.begin(), n.begin() + 4);
        cell.border = n[4];
        cell.borderColour.assign(n.begin() + 5, n.begin() + 9);
        cell.fill.assign(n.begin() + 9, n.end());
    }
    return cells;
}

std::vector<std::vector<int>> rectsOf(const std::vector<int>& numbers)
{
    std::vector<std::vector<int>> rects;
    for (size_t i = 0; i + 4 <= numbers.size(); i += 4)
        rects.emplace_back(numbers.begin() + i, numbers.begin() + i + 4);
    return rects;
}

bool overlap(const std::vector<int>& a, const std::vector<int>& b)
{
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

// "#rrggbb" of a colour the probe notes.
std::string hexOf(const std::vector<int>& colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour[0], colour[1], colour[2]);
    return text;
}

uint32_t packed(const std::vector<int>& colour)
{
    return uint32_t(colour[0]) << 16 | uint32_t(colour[1]) << 8 | uint32_t(colour[2]);
}

// The cells beside a cell that spans rows, on either side of it in the
// rows it spans: their tops and bottoms.
std::pair<std::vector<int>, std::vector<int>> rowsBeside(const std::vector<int>& span,
                                                         const std::vector<std::vector<int>>& cells)
{
    std::vector<int> tops, bottoms;
    for (const std::vector<int>& cell : cells) {
        const int middle = cell[1] + cell[3] / 2;
        const bool beside = cell[0] + cell[2] <= span[0] || cell[0] >= span[0] + span[2];
        if (beside && middle > span[1] && middle < span[1] + span[3]) {
            tops.push_back(cell[1]);
            bottoms.push_back(cell[1] + cell[3]);
        }
    }
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    return {tops, bottoms};
}

TEST_F(OptionsProcessDisplayTest, TheKeysTableDrawsItsSpanningCellsOverWhatTheySpan)
{
    std::ofstream(dir() / "init.lua", std::ios::app) << kSteadyNoteFunction << kKeysProbe << kPagesProbe;
    ClientProcess client(dir(), {"--user-dir=" + profile().string(), "options"});
    const std::string windowId = optionsWindow(client);
    ASSERT_FALSE(windowId.empty());
    ASSERT_TRUE(showPage(windowId, 3, "keys")) << readFile(notes());
    ASSERT_TRUE(waitForText(notes(), " spanning")) << readFile(notes());

    const std::string notesText = readFile(notes());
    const std::vector<std::vector<int>> cells = rectsOf(processtest::lastNumbersAfter(notesText, "cells "));
    const std::vector<SpanningCell> spans = spanningCells(notesText);
    ASSERT_FALSE(cells.empty());
    // Sections span the columns, actions of several keys the rows.
    ASSERT_TRUE(std::any_of(spans.begin(), spans.end(), [](const auto& s) {
        return s.spansColumns && s.id.starts_with("keys-section-");
    })) << notesText;
    ASSERT_TRUE(std::any_of(spans.begin(), spans.end(), [](const auto& s) {
        return !s.spansColumns && s.id.starts_with("keys-action-");
    })) << notesText;
    int left = cells[0][0], right = cells[0][0] + cells[0][2];
    for (const std::vector<int>& cell : cells) {
        left = std::min(left, cell[0]);
        right = std::max(right, cell[0] + cell[2]);
    }

    std::string css = readFile(dir() / "modules" / "options" / "options.css");
    std::transform(css.begin(), css.end(), css.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const SpanningCell& span : spans) {
        // Its colours are the stylesheet's, drawn opaque, with a border.
        EXPECT_GT(span.border, 0) << span.id;
        EXPECT_EQ(span.fill[3], 255) << span.id;
        EXPECT_NE(css.find(hexOf(span.fill)), std::string::npos) << span.id << " " << hexOf(span.fill);
        EXPECT_NE(css.find(hexOf(span.borderColour)), std::string::npos) << span.id << " " << hexOf(span.borderColour);
        // No other cell is drawn under it.
        const auto under =
            std::count_if(cells.begin(), cells.end(), [&](const auto& c) { return overlap(c, span.rect); });
        EXPECT_EQ(under, 1) << span.id << " covers another cell";
        const std::vector<int>& r = span.rect;
        if (span.spansColumns) {
            EXPECT_EQ(r[0], left) << span.id;
            EXPECT_EQ(r[0] + r[2], right) << span.id;
        } else {
            const auto [tops, bottoms] = rowsBeside(r, cells);
            EXPECT_GE(tops.size(), 2u) << span.id << " spans one row";
            EXPECT_EQ(r[1], tops.empty() ? -1 : tops.front()) << span.id;
            EXPECT_EQ(r[1] + r[3], bottoms.empty() ? -1 : *std::max_element(bottoms.begin(), bottoms.end())) << span.id;
        }
    }

    // The border's colour at the middle of each side's edge, and the cell's
    // own just inside the border where no text of it reaches (a cell's text
    // starts at its top left): the right side's middle and the top and
    // bottom right corners, so a row span's colour reaches its last row.
    const auto edgesShow = [&](const std::string& pixels, const SpanningCell& span) {
        const std::vector<int>& r = span.rect;
        const int midX = r[0] + r[2] / 2, midY = r[1] + r[3] / 2, b = span.border;
        const std::vector<std::pair<int, int>> edges = {
            {r[0], midY}, {r[0] + r[2] - 1, midY}, {midX, r[1]}, {midX, r[1] + r[3] - 1}};
        const int insideRight = r[0] + r[2] - 1 - b;
        const std::vector<std::pair<int, int>> inside = {
            {insideRight, midY}, {insideRight, r[1] + b}, {insideRight, r[1] + r[3] - 1 - b}};
        return std::all_of(
                   edges.begin(), edges.end(),
                   [&](const auto& p) { return pixel(pixels, p.first, p.second) == packed(span.borderColour); }) &&
               std::all_of(inside.begin(), inside.end(),
                           [&](const auto& p) { return pixel(pixels, p.first, p.second) == packed(span.fill); });
    };
    EXPECT_TRUE(waitForPixels(windowId,
                              [&](const std::string& pixels) {
                                  return std::all_of(spans.begin(), spans.end(),
                                                     [&](const auto& span) { return edgesShow(pixels, span); });
                              }))
        << "a spanning cell's edges are not drawn where its rect is\n"
        << notesText;

    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

// Where options.css puts the dialog in a client of that size: against the
// options window, its containing block, at its offsets from the window's
// top left and right edges, as tall as its height and two paddings.
std::vector<int> dialogRect(const std::map<std::string, int>& figures, const std::vector<int>& client)
{
    const std::vector<int> window = AboutLayout(client).window;
    const int left = figures.at("left"), right = figures.at("right");
    return {window[0] + left, window[1] + figures.at("top"), window[2] - left - right,
            figures.at("height") + 2 * figures.at("padding")};
}

// Whether the close button keeps its offsets from the dialog's edges: the
// probe's numbers after "dialog <phase>", the dialog's rect then the
// button's.
void expectAtOffsets(const std::vector<int>& noted, const std::map<std::string, int>& offsets, const std::string& phase)
{
    ASSERT_EQ(noted.size(), 8u) << phase;
    const std::vector<int> dialog(noted.begin(), noted.begin() + 4), close(noted.begin() + 4, noted.end());
    const auto offset = [&](const char* side) { return offsets.count(side) ? offsets.at(side) : -1; };
    if (offset("top") >= 0) {
        EXPECT_EQ(close[1], dialog[1] + offset("top")) << phase;
    }
    if (offset("bottom") >= 0) {
        EXPECT_EQ(close[1] + close[3], dialog[1] + dialog[3] - offset("bottom")) << phase;
    }
    if (offset("left") >= 0) {
        EXPECT_EQ(close[0], dialog[0] + offset("left")) << phase;
    }
    if (offset("right") >= 0) {
        EXPECT_EQ(close[0] + close[2], dialog[0] + dialog[2] - offset("right")) << phase;
    }
}

TEST_F(OptionsProcessDisplayTest, TheResetDialogKeepsItsCloseButtonInItsCornerAndCloses)
{
    // The offsets options.css gives the close button (class "close"): one
    // of each axis.
    const std::string css = readFile(dir() / "modules" / "options" / "options.css");
    const std::map<std::string, int> offsets = pixelFigures(css, {".close", "#reset-close"});
    ASSERT_TRUE(offsets.count("top") + offsets.count("bottom") > 0 &&
                offsets.count("left") + offsets.count("right") > 0)
        << "no corner offsets for #reset-close in options.css";
    const std::map<std::string, int> dialog = pixelFigures(css, {".dialog", "#reset-dialog"});
    for (const char* figure : {"top", "left", "right", "height", "padding"})
        ASSERT_TRUE(dialog.count(figure)) << figure << " of the dialog in options.css";

    std::ofstream(dir() / "init.lua", std::ios::app) << kSteadyNoteFunction << kResetProbe;
    ClientProcess client(dir(), {"--user-dir=" + profile().string(), "options"});
    const std::string windowId = optionsWindow(client);
    ASSERT_FALSE(windowId.empty());
    ASSERT_TRUE(waitForText(notes(), "dialog closed before reset ")) << readFile(notes());
    ASSERT_TRUE(clickInside(windowId, lastNumbers("dialog closed before reset "))) << readFile(notes());
    const std::string start = "dialog start " + FlexRows::text({dialogRect(dialog, m_size)}) + " close ";
    ASSERT_TRUE(waitForText(notes(), start)) << start << "\n" << readFile(notes());
    expectAtOffsets(lastNumbers("dialog start "), offsets, "start");

    std::ofstream(dir() / "grow") << "\n";
    const std::vector<int> wider{m_size[0] + kResetGrowth, m_size[1]};
    const std::string grownText = "dialog grown " + FlexRows::text({dialogRect(dialog, wider)}) + " close ";
    ASSERT_TRUE(waitForText(notes(), grownText)) << grownText << "\n" << readFile(notes());
    const std::vector<int> grown = lastNumbers("dialog grown ");
    expectAtOffsets(grown, offsets, "grown");

    ASSERT_EQ(grown.size(), 8u);
    ASSERT_TRUE(clickInside(windowId, {grown[4], grown[5], grown[6], grown[7]}));
    EXPECT_TRUE(waitForText(notes(), "dialog closed after ")) << readFile(notes());

    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

TEST_F(OptionsProcessDisplayTest, ADisplayBoxOutlivesTheProcessAndCloseBringsBackTheWelcomeScreen)
{
    std::ofstream(dir() / "init.lua", std::ios::app) << kSteadyNoteFunction << kDisplayProbe << kPagesProbe;
    const fs::path settings = profile() / "settings.cvml";
    {
        ClientProcess client(dir(), {"--user-dir=" + profile().string(), "options"});
        const std::string windowId = optionsWindow(client);
        ASSERT_FALSE(windowId.empty());
        ASSERT_TRUE(showPage(windowId, 1, "display")) << readFile(notes());
        ASSERT_TRUE(waitForText(notes(), "display vsync false rect ")) << readFile(notes());
        ASSERT_TRUE(clickInside(windowId, lastNumbers("display vsync false rect ")));
        ASSERT_TRUE(waitForText(notes(), "display vsync true rect ")) << readFile(notes());
        client.signal(SIGTERM);
        EXPECT_EQ(client.wait(), 0) << client.err();
    }
    EXPECT_NE(readFile(settings).find("vsync: true"), std::string::npos) << readFile(settings);

    // The next start shows the box checked on the Display page.
    fs::remove(notes());
    ClientProcess client(dir(), {"--user-dir=" + profile().string(), "options"});
    const std::string windowId = optionsWindow(client);
    ASSERT_FALSE(windowId.empty());
    ASSERT_TRUE(showPage(windowId, 1, "display")) << readFile(notes());
    EXPECT_TRUE(waitForText(notes(), "display vsync true rect ")) << readFile(notes());
    EXPECT_EQ(readFile(notes()).find("display vsync false"), std::string::npos) << readFile(notes());

    // "Close" leaves for the welcome screen.
    ASSERT_TRUE(clickInside(windowId, lastNumbers("close rect ")));
    EXPECT_TRUE(waitForText(notes(), "ready open false")) << readFile(notes());
    EXPECT_TRUE(waitForPixels(windowId, [&](const std::string& pixels) { return count(pixels, kBanner) > 1000; }))
        << "no welcome banner";

    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

} // namespace
