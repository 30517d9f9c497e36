// Playing on a game server as a person does it: the bundled welcome form
// typed through the X server signs in to the scripted game server on
// loopback, whose session needs more than the checksum and the cipher; on
// the game screen an arrow key walks (the server reads the step, the view
// moves by one square in the window), Ctrl and an arrow turns, Enter, a text
// and Enter talk (the server reads the text, its echo shows as a bubble over
// the player), the server's text messages show by their mode, and "Leave"
// logs out back to the welcome screen.

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "asset_fixtures/fixture_things.h"
#include "core/rsa_test_key.h"
#include "core/test_support.h"
#include "game/fake_game_server.h"
#include "game/protocol/chat/message_modes.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/session_features.h"
#include "net/net_poll_support.h"
#include "packet_records/bundled_scene.h"
#include "packet_records/scene_messages.h"
#include "program/client_process_support.h"

namespace {

namespace fs = std::filesystem;
using processtest::ClientProcess;
using processtest::findWindow;
using processtest::isLitColor;
using processtest::lastNumbersAfter;
using processtest::numbersAfter;
using processtest::readFile;
using processtest::Rgb;
using processtest::rgbOf;
using processtest::windowPixels;
using processtest::xdotool;
using testsupport::FakeGameServer;

// A server of 860, which speaks more than the checksum and the cipher:
// account names, the login challenge and its size word, and the wider
// fields of the player, creatures and talk.
const testsupport::FrameProfile& kProfile = testsupport::kProfile860;
const uint16_t kVersion = kProfile.version;
// The test key's 1024 bits.
constexpr size_t kRsaBytes = 128;
constexpr uint32_t kPlayerId = 0x10000001;
const Position kStart(1000, 1000, 7);
// A square of road in the grass, beside the player.
const Position kMarker(1002, 1001, 7);
const Rgb kBubbleColor = {239, 239, 0};
const char* kWindowClass = "BASED_ON_ALDMOOR_GAME_ENGINE";

// Notes where the screens are: the form's button once the client runs; in
// the game the player's square and the road's, the console and the status
// line as they change, the Leave button; the welcome screen once it is back.
const std::string kPlayProbe = std::string(processtest::kNoteFunction) + R"(
local function rect(widget)
  local r = widget:getRect()
  return r.x .. " " .. r.y .. " " .. r.width .. " " .. r.height
end
-- A square's place in the window; none before the map has its place.
local function tileRect(map, position)
  local r = map:getTileRect(position)
  local m = map:getRect()
  if r.width <= 0 or r.x < m.x or r.y < m.y or r.x + r.width > m.x + m.width or r.y + r.height > m.y + m.height then
    return nil
  end
  return r.x .. " " .. r.y .. " " .. r.width .. " " .. r.height
end
g_app.onRun = function()
  local welcome = g_ui.getRootWidget():getChildById("welcomeWindow")
  local form = welcome:getChildById("signInForm")
  note("button " .. rect(form:getChildById("buttonRow"):getChildById("signInButton")))
  note("ready")
  local last = {}
  local played = false
  local function noteChange(key, text)
    if last[key] ~= text then
      last[key] = text
      note(key .. " " .. text)
    end
  end
  g_dispatcher.cycleEvent(function()
    local root = g_ui.getRootWidget()
    local map = root:recursiveGetChildById("gameMapPanel")
    local player = g_game.getLocalPlayer()
    if map and g_game.isOnline() and player and g_map.getTile(player:getPosition()) then
      played = true
      noteChange("leave", rect(root:recursiveGetChildById("stopButton")))
      noteChange("welcome shown", tostring(welcome:isVisible()))
      local p = player:getPosition()
      local at, road = tileRect(map, p), tileRect(map, MARKER)
      if not player:isWalking() and at and road then
        noteChange("player", p.x .. " " .. p.y .. " " .. p.z .. " at " .. at)
        noteChange("road", road)
      end
      noteChange("console", (root:recursiveGetChildById("consoleText"):getText():gsub("\n", " | ")))
      noteChange("status", root:recursiveGetChildById("statusMessage"):getText())
    elseif played and not map and welcome:isVisible() then
      noteChange("welcome", welcome:getChildById("statusLabel"):getText())
    end
  end, 50)
end
)";

class GameScreenProcessDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processtest::copyBundledWorkDirectory(dir());
        fs::copy(fs::path(CORVANTH_SOURCE_DIR) / "data" / "things", dir() / "things", fs::copy_options::recursive);
        const auto key = testsupport::makeRsaTestKey(keyFile());
        const auto publicKey = testsupport::commandOutput("openssl rsa -in '" + keyFile() + "' -pubout 2>/dev/null");
        if (!key || !publicKey)
            GTEST_SKIP() << "the openssl tool is needed for the server key";
        std::ofstream(dir() / "rsa-public-key.pem") << *publicKey;
        std::ofstream(dir() / "init.lua", std::ios::app)
            << "MARKER = {x = " << kMarker.x << ", y = " << kMarker.y << ", z = " << int(kMarker.z) << "}\n"
            << kPlayProbe;
        scene::readSetup(fs::path(CORVANTH_SOURCE_DIR) / "data" / "setup.cvml", m_setup);
    }

    const fs::path& dir() const { return m_dir.path(); }
    std::string keyFile() const { return (m_keyDir.path() / "key.pem").string(); }
    std::string notes() const { return readFile(dir() / "events.txt"); }

    // The server's handlers run on this thread while it waits.
    static bool serveUntil(const std::function<bool()>& condition)
    {
        return nettest::pollUntil(condition, std::chrono::seconds(60));
    }
    bool serveUntilNoted(const std::string& text)
    {
        return serveUntil([&] { return notes().find(text) != std::string::npos; });
    }

    // The ground the session starts on: grass all over the aware area, a
    // square of road by the player, the player in the middle.
    std::vector<scene::TileContent> tiles() const
    {
        const auto things = fixtures::describeThings();
        const auto idOf = [&](ThingCategory category, const std::string& name) {
            for (const auto& thing : things) {
                if (thing.category == category && thing.name == name)
                    return thing.id;
            }
            ADD_FAILURE() << "no fixture thing " << name;
            return uint16_t(0);
        };
        scene::CreatureLook player;
        player.id = kPlayerId;
        player.name = "Knight";
        player.outfit = {idOf(ThingCategoryCreature, "citizen"), 78, 69, 58, 76};
        const AwareRange range = AwareRange::forViewPort(m_setup.getMapViewPort());
        std::vector<scene::TileContent> tiles;
        for (int x = kStart.x - range.left; x <= kStart.x + range.right; ++x) {
            for (int y = kStart.y - range.top; y <= kStart.y + range.bottom; ++y) {
                scene::TileContent tile;
                tile.position = Position(x, y, kStart.z);
                tile.items.push_back({idOf(ThingCategoryItem, tile.position == kMarker ? "cobbles" : "grass")});
                if (tile.position == kStart)
                    tile.creatures.push_back(player);
                tiles.push_back(tile);
            }
        }
        return tiles;
    }

    std::vector<std::string> loginAnswer()
    {
        scene::MessageWriter::Stats stats;
        stats.health = stats.maxHealth = 185;
        stats.mana = 40;
        stats.maxMana = 90;
        stats.level = 8;
        stats.freeCapacity = 400;
        stats.soul = 100;
        stats.stamina = 2520;
        stats.baseSpeed = 220;
        return {m_writer.login(kPlayerId, 50),
                m_writer.mapDescription(kStart, AwareRange::forViewPort(m_setup.getMapViewPort()), m_setup, tiles()),
                m_writer.playerStats(stats), m_writer.playerSkills(10, 10), m_writer.worldLight(255, 215)};
    }

    // The first client message after the login that starts with the opcode.
    static const std::string* received(const FakeGameServer& server, uint8_t opcode)
    {
        for (const std::string& payload : server.received()) {
            if (!payload.empty() && uint8_t(payload[0]) == opcode)
                return &payload;
        }
        return nullptr;
    }

    // The share of the square's pixels that show the colour under the light.
    // The share of the square's pixels that show the colour under the
    // light, or (exactly) the colour itself, within a step or two.
    static double share(const std::string& pixels, int windowWidth, const std::vector<int>& square, const Rgb& color,
                        bool exactly = false)
    {
        const auto matches = [&](const Rgb& pixel) {
            if (!exactly)
                return isLitColor(pixel, color);
            return std::abs(pixel[0] - color[0]) <= 2 && std::abs(pixel[1] - color[1]) <= 2 &&
                   std::abs(pixel[2] - color[2]) <= 2;
        };
        size_t matching = 0;
        for (int y = square[1]; y < square[1] + square[3]; ++y) {
            for (int x = square[0]; x < square[0] + square[2]; ++x) {
                const size_t at = (size_t(y) * size_t(windowWidth) + size_t(x)) * 3;
                if (at + 2 < pixels.size())
                    matching += matches(
                        {float(uint8_t(pixels[at])), float(uint8_t(pixels[at + 1])), float(uint8_t(pixels[at + 2]))});
            }
        }
        return double(matching) / double(square[2] * square[3]);
    }

    // Reads the window until the check holds for its pixels (a frame may
    // lag what the scripts noted).
    bool windowShows(const std::function<bool(const std::string& pixels, int width)>& check)
    {
        const std::string windowId = findWindow(kWindowClass);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string pixels = windowPixels(windowId, dir());
            const std::vector<int> size = windowSize(windowId);
            if (size.size() == 2 && pixels.size() == size_t(size[0]) * size_t(size[1]) * 3 && check(pixels, size[0]))
                return true;
            nettest::pollUntil([] { return false; }, std::chrono::milliseconds(100));
        }
        return false;
    }

    std::vector<int> windowSize(const std::string& windowId) const
    {
        const auto info = testsupport::runProgram({"/usr/bin/xwininfo", "-id", windowId});
        if (!info)
            return {};
        const std::vector<int> width = numbersAfter(*info, "Width:");
        const std::vector<int> height = numbersAfter(*info, "Height:");
        if (width.empty() || height.empty())
            return {};
        return {width[0], height[0]};
    }

    // The last numbers noted after the label.
    std::vector<int> lastNumbers(const std::string& label) const { return lastNumbersAfter(notes(), label); }

    testsupport::TempDir m_dir{"corvanth-game-screen"};
    testsupport::TempDir m_keyDir{"corvanth-game-screen-key"};
    GameConfig m_setup;
    scene::MessageWriter m_writer{{kVersion, kVersion, kProfile.features}};
};

TEST_F(GameScreenProcessDisplayTest, APersonSignsInWalksTalksReadsAndLeaves)
{
    FakeGameServer server(keyFile(), kRsaBytes, kProfile);
    server.loginAnswer = loginAnswer();
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(serveUntilNoted("ready")) << client.err() << notes();

    // The form as a person fills it: the account field has the focus, Tab
    // goes on to the next field; the version field's text is replaced.
    const std::string windowId = findWindow(kWindowClass);
    ASSERT_FALSE(windowId.empty());
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", windowId}));
    const std::string port = std::to_string(server.port());
    for (const std::vector<std::string>& keys : std::vector<std::vector<std::string>>{
             {"type", "--delay", "20", "knight"},
             {"key", "Tab"},
             {"type", "--delay", "20", "secret"},
             {"key", "Tab"},
             {"type", "--delay", "20", "Knight"},
             {"key", "Tab"},
             {"type", "--delay", "20", "127.0.0.1:" + port},
             {"key", "Tab", "Tab", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace"},
             {"type", "--delay", "20", std::to_string(kVersion)}})
        ASSERT_TRUE(xdotool(keys));
    const std::vector<int> button = lastNumbers("button ");
    ASSERT_EQ(button.size(), 4u) << notes();
    ASSERT_TRUE(xdotool({"mousemove", "--window", windowId, std::to_string(button[0] + button[2] / 2),
                         std::to_string(button[1] + button[3] / 2), "click", "1"}));
    ASSERT_TRUE(serveUntilNoted("road ")) << client.out() << notes();
    ASSERT_TRUE(server.login());
    for (const char* typed : {"knight", "secret", "Knight"})
        EXPECT_NE(server.login()->find(typed), std::string::npos) << typed;
    EXPECT_NE(notes().find("welcome shown false"), std::string::npos) << notes();

    // An arrow key: the server reads a step north, the road's square moves
    // down by one square in the window.
    const std::vector<int> before = lastNumbers("road ");
    ASSERT_EQ(before.size(), 4u);
    const Rgb road = rgbOf(0x6A6A70);
    const Rgb grass = rgbOf(0x3C8C2E);
    // The welcome screen's widgets do not show through the game screen:
    // where the sign-in button was, none of its colour.
    const Rgb buttonColor = rgbOf(0x3a5670);
    EXPECT_TRUE(windowShows([&](const std::string& pixels, int width) {
        return share(pixels, width, before, road) > 0.5 && share(pixels, width, button, buttonColor, true) < 0.05;
    })) << notes();
    ASSERT_TRUE(xdotool({"key", "Up"}));
    ASSERT_TRUE(serveUntil([&] { return received(server, 0x65) != nullptr; })) << notes() << client.out();
    const Position north(kStart.x, kStart.y - 1, kStart.z);
    server.send(m_writer.creatureMoves(kPlayerId, north));
    ASSERT_TRUE(serveUntilNoted("player 1000 999 7")) << notes();
    const std::vector<int> after = lastNumbers("road ");
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1] + before[3]) << notes();
    EXPECT_TRUE(windowShows([&](const std::string& pixels, int width) {
        return share(pixels, width, after, road) > 0.5 && share(pixels, width, before, grass) > 0.5;
    })) << notes();

    // Ctrl and an arrow turns where the player stands.
    ASSERT_TRUE(xdotool({"key", "ctrl+Left"}));
    EXPECT_TRUE(serveUntil([&] { return received(server, 0x72) != nullptr; })) << "no turn west\n" << notes();

    // Enter, a text and Enter: the server reads it said; its echo shows
    // over the player in the bubble's colour and in the console.
    const std::vector<int> player = lastNumbers("player 1000 999 7 at ");
    ASSERT_EQ(player.size(), 4u);
    // Above the player's square and around it, where its bubble goes.
    const std::vector<int> overPlayer = {player[0] - 2 * player[2], player[1] - 2 * player[3], 5 * player[2],
                                         3 * player[3]};
    EXPECT_TRUE(windowShows(
        [&](const std::string& pixels, int width) { return share(pixels, width, overPlayer, kBubbleColor) == 0; }));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "hello there"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(serveUntil([&] { return received(server, 0x96) != nullptr; })) << notes();
    const std::string& said = *received(server, 0x96);
    ASSERT_GE(said.size(), 4u);
    EXPECT_EQ(uint8_t(said[1]), Proto::messageModeToServerFor(kVersion, Crv::MessageSay));
    EXPECT_EQ(said.substr(4), "hello there");
    server.send(m_writer.creatureSays(1, "Knight", 8, Crv::MessageSay, north, "hello there"));
    EXPECT_TRUE(serveUntilNoted("Knight: hello there")) << notes();
    EXPECT_TRUE(windowShows([&](const std::string& pixels, int width) {
        return share(pixels, width, overPlayer, kBubbleColor) * overPlayer[2] * overPlayer[3] > 20;
    })) << notes();

    // Text messages by their mode: a game message in the console (and the
    // status line), a status message in the status line alone.
    server.send(m_writer.textMessage(Crv::MessageGame, "The world saves soon."));
    server.send(m_writer.textMessage(Crv::MessageStatus, "You are hungry."));
    EXPECT_TRUE(serveUntilNoted("status You are hungry.")) << notes();
    EXPECT_NE(notes().find("console Knight: hello there | The world saves soon."), std::string::npos) << notes();
    EXPECT_EQ(notes().find("| You are hungry."), std::string::npos) << notes();

    // Leave: the client logs out, the server ends the session, the welcome
    // screen comes back.
    const std::vector<int> leave = lastNumbers("leave ");
    ASSERT_EQ(leave.size(), 4u);
    ASSERT_TRUE(xdotool({"mousemove", "--window", windowId, std::to_string(leave[0] + leave[2] / 2),
                         std::to_string(leave[1] + leave[3] / 2), "click", "1"}));
    ASSERT_TRUE(serveUntil([&] { return received(server, 0x14) != nullptr; })) << notes();
    server.close();
    EXPECT_TRUE(serveUntilNoted("welcome the session ended")) << notes();
    EXPECT_FALSE(client.wait(std::chrono::milliseconds(100))) << "the client ended\n" << client.err();
    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
    const std::string log = client.out() + client.err();
    for (const char* fault : {"AddressSanitizer", "runtime error", "ProtocolGame", "Unhandled opcode"})
        EXPECT_EQ(log.find(fault), std::string::npos) << log;
}

} // namespace
