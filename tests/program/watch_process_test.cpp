// The bundled work directory watching its recorded session, as a user starts
// it ("watch" among the options): the map shows the recorded world in the
// window, and the welcome screen comes back when the record ends, when the
// window's close is asked, or when the record is cut or damaged, with the
// client still running.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "asset_fixtures/fixture_things.h"
#include "core/test_support.h"
#include "game/world/outfit.h"
#include "program/client_process_support.h"

namespace {

namespace fs = std::filesystem;
using processtest::ClientProcess;
using processtest::findWindow;
using processtest::isLitColor;
using processtest::kNoteFunction;
using processtest::numbersAfter;
using processtest::readFile;
using processtest::Rgb;
using processtest::rgbOf;
using processtest::waitForText;
using processtest::windowPixels;

const fs::path kBundled = fs::path(CORVANTH_SOURCE_DIR) / "data";
const char* kRecordName = "bundled_scene.rec";
const char* kProfileName = "bundled_scene.lua";
constexpr uint32_t kBannerColor = 0x2d6a9f;

// Notes what the screens do, in events.txt: the scene once the game has
// been shown for a while (the player's square on the screen, its outfit and
// the ground it stands on), when the welcome screen is back and what it
// says. The replay holds still while the test reads the window
// ("shot-taken" lets it go on, at a higher speed).
const std::string kWatchProbe = std::string(kNoteFunction) + R"(
local function exists(name)
  local file = io.open(name, "r")
  if file then file:close() end
  return file ~= nil
end
local shownAt = nil
local sceneNoted = false
local released = false
local watched = false
local welcomeNoted = false
g_dispatcher.cycleEvent(function()
  local root = g_ui.getRootWidget()
  local map = root:recursiveGetChildById("gameMapPanel")
  local welcome = root:getChildById("welcomeWindow")
  if map then
    watched = true
  end
  if map and g_game.isOnline() and not sceneNoted then
    shownAt = shownAt or g_clock.millis()
    local player = g_game.getLocalPlayer()
    local tile = player and g_map.getTile(player:getPosition())
    if tile and tile:getGround() and g_clock.millis() - shownAt > 1500 then
      g_game.setReplaySpeed(0)
      local r = map:getTileRect(player:getPosition())
      local outfit = player:getOutfit()
      note("window " .. g_window.getWidth() .. " " .. g_window.getHeight())
      note(string.format("scene %d %d %d %d look %d head %d ground %d", r.x, r.y, r.width, r.height,
        outfit.type, outfit.head, tile:getGround():getId()))
      sceneNoted = true
    end
  end
  if sceneNoted and not released and exists("shot-taken") then
    released = true
    g_game.setReplaySpeed(16)
  end
  if watched and not map and welcome:isVisible() and not welcomeNoted then
    welcomeNoted = true
    note("welcome " .. welcome:getChildById("statusLabel"):getText())
  end
end, 50)
)";

// Chooses the faster replay for the records that the test does not look at.
const char* kFastReplay = R"(
g_dispatcher.cycleEvent(function()
  if g_game.isLogging() or g_game.isOnline() then
    g_game.setReplaySpeed(16)
  end
end, 50)
)";

class WatchProcessDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {kRecordName, kProfileName}) {
            if (!fs::exists(kBundled / "records" / name))
                GTEST_FAIL() << "the build writes data/records/" << name;
        }
        processtest::copyBundledWorkDirectory(dir());
        for (const char* entry : {"things", "records", "config.ini"})
            fs::copy(kBundled / entry, dir() / entry,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    void appendToInit(const std::string& script) { std::ofstream(dir() / "init.lua", std::ios::app) << script; }
    fs::path record() const { return dir() / "records" / kRecordName; }
    const fs::path& dir() const { return m_dir.path(); }
    std::string notes() const { return readFile(dir() / "events.txt"); }

    // Whether the window shows the welcome screen's banner. The client draws
    // it soon after the probe notes the screen, but a loaded machine may
    // take long: the wait is bounded only to end a run that hangs.
    bool showsWelcome()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string pixels = windowPixels(findWindow("BASED_ON_ALDMOOR_GAME_ENGINE"), dir());
            size_t banner = 0;
            for (size_t i = 0; i + 2 < pixels.size(); i += 3)
                banner += uint32_t(uint8_t(pixels[i]) << 16 | uint8_t(pixels[i + 1]) << 8 | uint8_t(pixels[i + 2])) ==
                          kBannerColor;
            if (banner > 1000)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The client is still running on the welcome screen; a close there
    // (a signal unless told otherwise) ends it cleanly.
    void expectWelcomeAndCleanClose(ClientProcess& client, bool bySignal = true)
    {
        EXPECT_FALSE(client.wait(std::chrono::milliseconds(200))) << "the client ended\n" << client.err();
        EXPECT_TRUE(showsWelcome()) << "no welcome screen in the window";
        askToClose(client, bySignal);
        EXPECT_EQ(client.wait(), 0) << client.err();
        const std::string log = client.out() + client.err();
        EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
        EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    }

    // A close as a desktop asks it (SIGTERM) or as the user does it with
    // the window's close button.
    static void askToClose(ClientProcess& client, bool bySignal)
    {
        if (bySignal) {
            client.signal(SIGTERM);
            return;
        }
        const std::string windowId = findWindow("BASED_ON_ALDMOOR_GAME_ENGINE");
        ASSERT_FALSE(windowId.empty());
        ASSERT_TRUE(testsupport::runProgram({CORVANTH_WINDOW_CLOSE, windowId}));
    }

    testsupport::TempDir m_dir{"corvanth-watch"};
};

const fixtures::FixtureThing* fixtureThing(const std::vector<fixtures::FixtureThing>& things, ThingCategory category,
                                           int id)
{
    const auto found = std::find_if(things.begin(), things.end(),
                                    [&](const auto& thing) { return thing.category == category && thing.id == id; });
    return found == things.end() ? nullptr : &*found;
}

TEST_F(WatchProcessDisplayTest, TheStartWordShowsTheRecordedSceneAndItsEndBringsTheWelcomeScreenBack)
{
    appendToInit(kWatchProbe);
    ClientProcess client(dir(), {"watch"});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "events.txt", "scene ")) << client.out() << notes();
    // scene x y width height look <type> head <index> ground <id>
    const std::vector<int> scene = numbersAfter(notes(), "scene ");
    ASSERT_EQ(scene.size(), 7u) << notes();
    const int x = scene[0], y = scene[1], width = scene[2], height = scene[3];
    ASSERT_GT(width, 0) << notes();

    const auto things = fixtures::describeThings();
    const fixtures::FixtureThing* outfit = fixtureThing(things, ThingCategoryCreature, scene[4]);
    const fixtures::FixtureThing* ground = fixtureThing(things, ThingCategoryItem, scene[6]);
    ASSERT_TRUE(outfit && ground) << notes();
    // The outfit's colour template covers head and body: the head's colour
    // multiplies its base colour.
    const Color head = Outfit::getColor(scene[5]);
    const Rgb base = rgbOf(outfit->color);
    const Rgb dressed = {base[0] * float(head.r()) / 255.0f, base[1] * float(head.g()) / 255.0f,
                         base[2] * float(head.b()) / 255.0f};
    // Neither colour passes for the other under the match below, so the
    // ground alone cannot fill both counts.
    EXPECT_FALSE(isLitColor(rgbOf(ground->color), dressed)) << ground->name;
    EXPECT_FALSE(isLitColor(dressed, rgbOf(ground->color))) << ground->name;

    const std::vector<int> window = numbersAfter(notes(), "window ");
    ASSERT_EQ(window.size(), 2u) << notes();
    const std::string windowId = findWindow("BASED_ON_ALDMOOR_GAME_ENGINE");
    ASSERT_FALSE(windowId.empty());
    size_t groundPixels = 0;
    size_t outfitPixels = 0;
    for (int attempt = 0;
         attempt < 30 && (groundPixels * 2 < size_t(width * height) || outfitPixels * 10 < size_t(width * height));
         ++attempt) {
        const std::string pixels = windowPixels(windowId, dir());
        const int windowWidth = window[0];
        groundPixels = outfitPixels = 0;
        for (int row = y; row < y + height; ++row) {
            for (int column = x; column < x + width; ++column) {
                const size_t at = (size_t(row) * size_t(windowWidth) + size_t(column)) * 3;
                if (at + 2 >= pixels.size())
                    continue;
                const Rgb pixel{float(uint8_t(pixels[at])), float(uint8_t(pixels[at + 1])),
                                float(uint8_t(pixels[at + 2]))};
                groundPixels += isLitColor(pixel, rgbOf(ground->color));
                outfitPixels += isLitColor(pixel, dressed);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ofstream(dir() / "shot-taken") << "\n";
    EXPECT_GE(groundPixels * 2, size_t(width * height)) << "the ground " << ground->name << " under the player\n"
                                                        << notes();
    EXPECT_GE(outfitPixels * 10, size_t(width * height)) << "the player's outfit on its square\n" << notes();

    ASSERT_TRUE(waitForText(dir() / "events.txt", "welcome ")) << client.out() << notes();
    // The record ends with the server ending the session, which the client
    // answers with its logout.
    EXPECT_NE(notes().find("welcome the server ended the session (reason "), std::string::npos) << notes();
    expectWelcomeAndCleanClose(client);
}

// Where the welcome screen's watch button is, once the client runs (it
// keeps an onRun set before it).
const char* kButtonProbe = R"(
local runBefore = g_app.onRun
g_app.onRun = function()
  if runBefore then runBefore() end
  local form = g_ui.getRootWidget():getChildById("welcomeWindow"):getChildById("signInForm")
  local r = form:getChildById("buttonRow"):getChildById("watchButton"):getRect()
  local file = io.open("events.txt", "a")
  file:write("button " .. r.x .. " " .. r.y .. " " .. r.width .. " " .. r.height .. "\n")
  file:close()
end
)";

// A close while watching ends the replay through the session's logout and
// shows the welcome screen; a close there ends the client. The program
// ignores a second signal, so one of the two closes is the window's own.
// Watching starts with the start word or with a click on the button.
TEST_F(WatchProcessDisplayTest, ACloseWhileWatchingBringsTheWelcomeScreenBack)
{
    struct Case
    {
        const char* name;
        bool byButton;
        bool firstBySignal;
    };
    const Case cases[] = {
        {"the start word; the window's close, then a signal", false, false},
        {"the button; a signal, then the window's close", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir() / "events.txt");
        processtest::copyBundledWorkDirectory(dir());
        appendToInit(kWatchProbe);
        if (c.byButton)
            appendToInit(kButtonProbe);
        ClientProcess client(dir(), c.byButton ? std::vector<std::string>{} : std::vector<std::string>{"watch"});
        ASSERT_TRUE(client.started());
        if (c.byButton) {
            ASSERT_TRUE(waitForText(dir() / "events.txt", "button ")) << client.out() << notes();
            const std::vector<int> button = numbersAfter(notes(), "button ");
            ASSERT_EQ(button.size(), 4u);
            const std::string windowId = findWindow("BASED_ON_ALDMOOR_GAME_ENGINE");
            ASSERT_TRUE(testsupport::runProgram({"/usr/bin/xdotool", "mousemove", "--window", windowId,
                                                 std::to_string(button[0] + button[2] / 2),
                                                 std::to_string(button[1] + button[3] / 2), "click", "1"}));
        }
        ASSERT_TRUE(waitForText(dir() / "events.txt", "scene ")) << client.out() << notes();
        askToClose(client, c.firstBySignal);
        ASSERT_TRUE(waitForText(dir() / "events.txt", "welcome ")) << client.out() << notes();
        EXPECT_NE(notes().find("welcome the session ended"), std::string::npos) << notes();
        expectWelcomeAndCleanClose(client, !c.firstBySignal);
    }
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// The record with its longest message cut to half its bytes: the message
// runs out in the middle of what its fields say follows.
std::string longestMessageCut(const std::string& record)
{
    auto all = lines(record);
    const auto longest =
        std::max_element(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    const size_t data = longest->rfind(' ') + 1;
    const size_t bytes = (longest->size() - data) / 2;
    longest->resize(data + bytes / 2 * 2);
    return joined(all);
}

// The record up to its middle, its last line cut to an odd count of hex
// digits.
std::string cutInTheMiddle(const std::string& record)
{
    std::string cut = record.substr(0, record.rfind('\n', record.size() / 2) + 1);
    std::string last = record.substr(cut.size(), record.find('\n', cut.size()) - cut.size());
    const size_t data = last.rfind(' ') + 1;
    last.resize(data + std::max<size_t>(1, (last.size() - data) / 2 | 1));
    return cut + last;
}

// The record up to its longest message (sent after the game started), that
// message cut to half its bytes and nothing after it.
std::string cutInsideLongestMessage(const std::string& record)
{
    auto all = lines(record);
    const auto longest =
        std::max_element(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    const size_t data = longest->rfind(' ') + 1;
    const size_t bytes = (longest->size() - data) / 2;
    longest->resize(data + bytes / 2 * 2);
    all.erase(longest + 1, all.end());
    return joined(all);
}

// A cut or damaged record ends the replay through the session's error path:
// the welcome screen comes back and the client keeps running.
TEST_F(WatchProcessDisplayTest, ACutOrDamagedRecordBringsTheWelcomeScreenBack)
{
    struct Case
    {
        const char* name;
        std::string (*damage)(const std::string& record);
        // What the welcome screen then says.
        const char* status;
    };
    const Case cases[] = {
        // An odd count of hex digits makes the cut line no record line, and
        // such a line refuses the whole file.
        {"cut in the middle of a line", cutInTheMiddle, "welcome the session ended before the game started\n"},
        // The file ends inside the message after the game started: the
        // replay ends at the file's end, with no logout of the server's.
        {"cut at an even length inside a message after the game started", cutInsideLongestMessage,
         "welcome the session ended\n"},
        {"cut at a line boundary",
         [](const std::string& r) {
             auto all = lines(r);
             all.resize(all.size() / 2);
             return joined(all);
         },
         "welcome the session ended\n"},
        {"its longest message cut short", longestMessageCut, "welcome the server ended the session (reason "},
        {"a line that is no record line", [](const std::string& r) { return "< 0 not-hex\n" + r; },
         "welcome the session ended before the game started\n"},
        {"no message at all", [](const std::string&) { return std::string(); },
         "welcome the session ended before the game started\n"},
    };
    const std::string original = readFile(record());
    ASSERT_FALSE(original.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(record(), std::ios::binary | std::ios::trunc) << c.damage(original);
        fs::remove(dir() / "events.txt");
        processtest::copyBundledWorkDirectory(dir());
        appendToInit(kWatchProbe);
        appendToInit(kFastReplay);
        ClientProcess client(dir(), {"watch"});
        ASSERT_TRUE(client.started());
        ASSERT_TRUE(waitForText(dir() / "events.txt", "welcome ")) << client.out() << notes();
        EXPECT_NE(notes().find(c.status), std::string::npos) << notes();
        expectWelcomeAndCleanClose(client);
    }
}

// The record's description is data: one that lacks a field, reaches for
// anything beyond its own values or runs on without end is refused before
// anything plays, and the welcome screen says so.
TEST_F(WatchProcessDisplayTest, TheRecordsDescriptionIsReadAsData)
{
    const std::string kRefused = "status records/bundled_scene.lua does not describe a record";
    const char* kOutside = " (a name reaches out of its folder)";
    struct Case
    {
        const char* name;
        const char* profile;
        // What the refusal adds, when it says more.
        const char* reason = "";
    };
    const Case cases[] = {
        {"no record named", "return {clientVersion = 1521, protocolVersion = 1521, features = {}}"},
        {"a version that is no number",
         "return {record = 'bundled_scene.rec', clientVersion = 'new', protocolVersion = 1521, features = {}}"},
        {"a file written on the way",
         "io.open('written.txt', 'w'):write('x')\n"
         "return {record = 'bundled_scene.rec', clientVersion = 1521, protocolVersion = 1521, features = {}}"},
        {"no Lua at all", "{"},
        {"a precompiled chunk", "\x1bLJ\x02\x0a\x00return {}", " (it is no Lua source)"},
        {"a record outside the records folder",
         "return {record = '../init.lua', clientVersion = 1521, protocolVersion = 1521, features = {}}", kOutside},
        {"a record in a folder of its own",
         "return {record = 'old/bundled_scene.rec', clientVersion = 1521, protocolVersion = 1521, features = {}}",
         kOutside},
        {"an absolute record path",
         "return {record = '/etc/passwd', clientVersion = 1521, protocolVersion = 1521, features = {}}", kOutside},
        // A record someone sent must not hang the client.
        {"a description that never ends", "while true do end", " (reading it did not end)"},
        {"things above the work directory",
         "return {record = 'bundled_scene.rec', things = '/things/../../etc', clientVersion = 1521, "
         "protocolVersion = 1521, features = {}}",
         kOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir() / "events.txt");
        std::ofstream(dir() / "records" / kProfileName, std::ios::trunc) << c.profile;
        processtest::copyBundledWorkDirectory(dir());
        appendToInit(R"(
g_app.onRun = function()
  local window = g_ui.getRootWidget():getChildById("welcomeWindow")
  local file = io.open("events.txt", "a")
  file:write("status " .. window:getChildById("statusLabel"):getText() .. "\n")
  file:write("visible " .. tostring(window:isVisible()) .. "\n")
  file:close()
end
)");
        ClientProcess client(dir(), {"watch"});
        ASSERT_TRUE(client.started());
        ASSERT_TRUE(waitForText(dir() / "events.txt", "visible ")) << client.out();
        EXPECT_NE(notes().find(kRefused + c.reason + "\n"), std::string::npos) << notes();
        EXPECT_NE(notes().find("visible true"), std::string::npos) << notes();
        EXPECT_EQ(client.out().find("watching the record"), std::string::npos) << client.out();
        EXPECT_FALSE(fs::exists(dir() / "written.txt"));
        client.signal(SIGTERM);
        EXPECT_EQ(client.wait(), 0) << client.err();
    }
}

// The packet player reads records/ in the current folder, while the scripts
// come from the work directory: started elsewhere, the client says which
// file it could not play and shows the welcome screen again.
TEST_F(WatchProcessDisplayTest, ARecordMissingFromTheCurrentFolderIsNamed)
{
    appendToInit(kWatchProbe);
    const fs::path elsewhere = dir() / "elsewhere";
    fs::create_directories(elsewhere);
    // The work directory is the folder above the client's own.
    const fs::path program = processtest::placeClient(dir() / "bin");
    ClientProcess client(dir(), {"watch"}, elsewhere, program);
    ASSERT_TRUE(client.started());
    // The probe writes its notes into the current folder.
    const fs::path events = elsewhere / "events.txt";
    ASSERT_TRUE(waitForText(events, "welcome ")) << client.out() << client.err() << readFile(events);
    EXPECT_NE(readFile(events).find("welcome the bundled record could not be played: there is no "
                                    "records/bundled_scene.rec in the current folder"),
              std::string::npos)
        << readFile(events);
    expectWelcomeAndCleanClose(client);
}

// Notes every status the screens set, as they set it, and the number of the
// root widget's children when the client runs and each time the welcome
// screen is back.
const std::string kStatusProbe = std::string(kNoteFunction) + R"(
local setStatus = Session.setStatus
Session.setStatus = function(text, isError)
  note("status " .. text)
  setStatus(text, isError)
end
g_app.onRun = function()
  note("widgets " .. g_ui.getRootWidget():getChildCount())
end
local watching = false
g_dispatcher.cycleEvent(function()
  if Session.isActive() then
    watching = true
  elseif watching then
    watching = false
    note("widgets " .. g_ui.getRootWidget():getChildCount())
  end
end, 20)
)";

// The lines of the notes that start with the word.
std::vector<std::string> notesOf(const std::string& notes, const std::string& word)
{
    std::vector<std::string> found;
    for (const auto& line : lines(notes)) {
        if (line.starts_with(word + " "))
            found.push_back(line.substr(word.size() + 1));
    }
    return found;
}

// A server's text in a message: its length (16 bits, little-endian) and its
// bytes, in hex.
std::string hexText(const std::string& text)
{
    static const char* kDigits = "0123456789abcdef";
    std::string hex;
    const auto byte = [&](uint8_t b) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    };
    byte(uint8_t(text.size() & 0xFF));
    byte(uint8_t(text.size() >> 8));
    for (const char c : text)
        byte(uint8_t(c));
    return hex;
}

// What the server answers a login with, before any game: an advice goes on
// with the login, a queue or another client version ends it, each saying
// the server's text. Each status is set once, in this order. The client
// version of the bundled record reads a byte before the first message.
TEST_F(WatchProcessDisplayTest, TheServersLoginAnswersAreShown)
{
    struct Case
    {
        const char* name;
        std::string record;
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        {"an advice, then a queue",
         "< 0 0015" + hexText("Mind the stairs") + "\n< 300 16" + hexText("The world is full") + "07\n",
         {"watching the bundled record", "the server advises: Mind the stairs",
          "the server asks to wait 7 s: The world is full"}},
        {"another client version",
         "< 0 0011" + hexText("A1B2") + "\n",
         {"watching the bundled record", "the server needs another client version (signature A1B2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(record(), std::ios::binary | std::ios::trunc) << c.record;
        fs::remove(dir() / "events.txt");
        processtest::copyBundledWorkDirectory(dir());
        appendToInit(kStatusProbe);
        appendToInit("Watch.start()\n");
        ClientProcess client(dir(), {});
        ASSERT_TRUE(client.started());
        ASSERT_TRUE(waitForText(dir() / "events.txt", "status " + c.statuses.back())) << client.out() << notes();
        // Long enough for any later status to show.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_EQ(notesOf(notes(), "status"), c.statuses) << notes();
        expectWelcomeAndCleanClose(client);
    }
}

// Once the watch is over, signs in to a server (none listens) with every
// field filled.
const char* kSignInAfterTheWatch = R"(
local watched = false
local signedIn = false
g_dispatcher.cycleEvent(function()
  if Session.isActive() then
    watched = true
  elseif watched and not signedIn then
    signedIn = true
    Session.login({account = "ann", password = "secret", character = "Ann", server = "127.0.0.1:7171",
      world = "", version = "1098"})
  end
end, 20)
)";

// A replay needs no server key: the bundled work directory has none, and
// watching its record logs no complaint about it. A sign-in after it still
// asks for the key on the welcome screen.
TEST_F(WatchProcessDisplayTest, AWatchNeedsNoServerKeyWhileASignInAsksForIt)
{
    ASSERT_FALSE(fs::exists(dir() / "rsa-public-key.txt"));
    ASSERT_FALSE(fs::exists(dir() / "rsa-public-key.pem"));
    appendToInit(kStatusProbe);
    appendToInit(kFastReplay);
    appendToInit(kSignInAfterTheWatch);
    ClientProcess client(dir(), {"watch"});
    ASSERT_TRUE(client.started());
    const std::string askedForTheKey = "status put the game server's RSA public key in rsa-public-key.pem (a PEM "
                                       "public key) or rsa-public-key.txt (its modulus)";
    ASSERT_TRUE(waitForText(dir() / "events.txt", askedForTheKey)) << client.out() << notes();
    EXPECT_NE(notes().find("status in the game as Player\n"), std::string::npos) << notes();
    expectWelcomeAndCleanClose(client);
    const std::string log = client.out() + client.err();
    EXPECT_EQ(log.find("RSA key is not set"), std::string::npos) << log;
}

// Notes the scene of each watch, the first time the player stands on its
// ground, and where the watch button is.
const std::string kSceneCountProbe = std::string(kNoteFunction) + R"(
local scenes = 0
local noted = false
g_dispatcher.cycleEvent(function()
  local map = g_ui.getRootWidget():recursiveGetChildById("gameMapPanel")
  if not map then
    noted = false
    return
  end
  local player = g_game.getLocalPlayer()
  local tile = g_game.isOnline() and player and g_map.getTile(player:getPosition())
  if tile and tile:getGround() and not noted then
    noted = true
    scenes = scenes + 1
    note("scene " .. scenes)
  end
end, 20)
)";

// Watching twice in one process: the button starts the replay again once
// the welcome screen is back, the scene shows again, each status comes
// once per watch, and the screens leave no widget behind.
TEST_F(WatchProcessDisplayTest, TheButtonWatchesAgainOnceTheWelcomeScreenIsBack)
{
    appendToInit(kStatusProbe);
    appendToInit(kSceneCountProbe);
    appendToInit(kButtonProbe);
    appendToInit(kFastReplay);
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "events.txt", "button ")) << client.out() << notes();
    const std::vector<int> button = numbersAfter(notes(), "button ");
    ASSERT_EQ(button.size(), 4u);
    const std::string windowId = findWindow("BASED_ON_ALDMOOR_GAME_ENGINE");
    const auto click = [&] {
        return testsupport::runProgram({"/usr/bin/xdotool", "mousemove", "--window", windowId,
                                        std::to_string(button[0] + button[2] / 2),
                                        std::to_string(button[1] + button[3] / 2), "click", "1"});
    };
    for (int watch = 1; watch <= 2; ++watch) {
        SCOPED_TRACE(watch);
        ASSERT_TRUE(click());
        ASSERT_TRUE(waitForText(dir() / "events.txt", "scene " + std::to_string(watch))) << client.out() << notes();
        ASSERT_EQ(notesOf(notes(), "widgets").size(), size_t(watch)) << notes();
        for (int i = 0; i < 1500 && notesOf(notes(), "widgets").size() <= size_t(watch); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(showsWelcome()) << "no welcome screen in the window";
    }
    const std::vector<std::string> widgets = notesOf(notes(), "widgets");
    ASSERT_EQ(widgets.size(), 3u) << notes();
    EXPECT_EQ(widgets[1], widgets[0]) << notes();
    EXPECT_EQ(widgets[2], widgets[0]) << notes();
    const std::vector<std::string> statuses = notesOf(notes(), "status");
    ASSERT_EQ(statuses.size(), 6u) << notes();
    for (size_t watch = 0; watch < 2; ++watch) {
        EXPECT_EQ(statuses[watch * 3], "watching the bundled record") << notes();
        EXPECT_EQ(statuses[watch * 3 + 1], "in the game as Player") << notes();
        EXPECT_TRUE(statuses[watch * 3 + 2].starts_with("the server ended the session (reason ")) << notes();
    }
    expectWelcomeAndCleanClose(client);
}

// Where the sound demo's button is on the welcome screen, and whether it
// shows on the game screen, which the probe starts once the client runs.
const std::string kSoundButtonProbe = std::string(kNoteFunction) + R"(
local function noteButton(label)
  local root = g_ui.getRootWidget()
  local button = root:recursiveGetChildById("playSoundButton")
  local b, w = button:getRect(), root:getChildById("welcomeWindow"):getRect()
  local inside = b.x >= w.x and b.y >= w.y and b.x + b.width <= w.x + w.width and b.y + b.height <= w.y + w.height
  note(label .. " inside " .. tostring(inside) .. " shown " .. tostring(button:isVisible()))
end
local runBefore = g_app.onRun
g_app.onRun = function()
  if runBefore then runBefore() end
  noteButton("welcome")
  Watch.start()
end
local gameNoted, backNoted = false, false
g_dispatcher.cycleEvent(function()
  local root = g_ui.getRootWidget()
  local map = root:recursiveGetChildById("gameMapPanel")
  if map and not gameNoted then
    gameNoted = true
    noteButton("game")
  elseif gameNoted and not map and not backNoted then
    backNoted = true
    noteButton("back")
  end
end, 50)
)";

// The sound demo's button belongs to the welcome window: it lies inside it
// and goes with it when the game screen comes.
TEST_F(WatchProcessDisplayTest, TheSoundButtonBelongsToTheWelcomeWindow)
{
    appendToInit(kSoundButtonProbe);
    appendToInit(kFastReplay);
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "events.txt", "back ")) << client.out() << notes();
    EXPECT_EQ(notes(), "welcome inside true shown true\n"
                       "game inside true shown false\n"
                       "back inside true shown true\n");
    expectWelcomeAndCleanClose(client);
}

// The bundled work directory as scripts/run starts it, with no options in
// the folder itself, once the build has made what the folder needs: the
// welcome screen comes with no error logged but the one of a machine with no
// audio device.
TEST_F(WatchProcessDisplayTest, TheBundledWorkDirectoryStartsWithoutAnError)
{
    ClientProcess client(dir(), {}, kBundled);
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "stdout.txt", "First frame shown")) << client.out() << client.err();
    EXPECT_TRUE(showsWelcome()) << "no welcome screen in the window";
    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
    std::vector<std::string> errors = processtest::logLinesAt(client.out() + client.err(), {"error", "critical"});
    std::erase_if(errors,
                  [](const std::string& line) { return line.ends_with("] [error] Unable to open audio device"); });
    EXPECT_TRUE(errors.empty()) << client.out() << client.err();
}

} // namespace
