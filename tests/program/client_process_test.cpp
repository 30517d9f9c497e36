// The built client as a user or a desktop session starts it: options, the
// work directory, its first script, and stopping it with a signal.

#include <gtest/gtest.h>

#include <csignal>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app/application.h"
#include "core/test_support.h"
#include "program/client_process_support.h"

namespace {

namespace fs = std::filesystem;
using processtest::ClientProcess;
using processtest::copyBundledWorkDirectory;
using processtest::findWindow;
using processtest::kNoteFunction;
using processtest::numbersAfter;
using processtest::readFile;
using processtest::waitForText;
using processtest::windowPixels;
using testsupport::TempDir;

const std::string kUsage = " [options]\n"
                           "\n"
                           "General options:\n"
                           "  --help, -h, /?              Show this help message and exit\n"
                           "  --user-dir=<path>           Use <path> for configs/profiles instead of the default user "
                           "dir\n"
                           "  --encrypt <password>        Encrypt assets (requires ENABLE_ENCRYPTION == 1 && "
                           "ENABLE_ENCRYPTION_BUILDER == 1 build)\n"
                           "\n"
                           "DAT debugging:\n"
                           "  --dump-dat-to-json=<path|ver> Dump the specified Aldmoor DAT file or version as JSON "
                           "(requires FRAMEWORK_EDITOR build)\n"
                           "    --dump-dat-output=<path>    Write JSON to file instead of stdout\n"
                           "    --dump-dat-compact          Emit compact (single-line) JSON\n";

class ClientProcessTest : public ::testing::Test
{
protected:
    void writeInit(const std::string& script) { std::ofstream(m_dir.path() / "init.lua") << script; }
    const fs::path& dir() const { return m_dir.path(); }

    TempDir m_dir{"corvanth-client"};
};

TEST_F(ClientProcessTest, HelpAnywherePrintsTheUsageWithoutAWindow)
{
    writeInit("error('no script runs for the help')\n");
    for (const auto& options : {std::vector<std::string>{"--help"}, {"--user-dir=/tmp/x", "-h"}, {"a", "/?", "b"}}) {
        SCOPED_TRACE(options.back());
        ClientProcess client(dir(), options);
        ASSERT_TRUE(client.started());
        ASSERT_EQ(client.wait(), 0) << client.err();
        // After the log's start line, the usage and nothing else.
        const std::string usage = std::string("\nUsage: ") + CORVANTH_CLIENT + kUsage;
        const std::string out = client.out();
        ASSERT_GE(out.size(), usage.size());
        EXPECT_EQ(out.substr(out.size() - usage.size()), usage);
        EXPECT_EQ(out.find("Startup options"), std::string::npos) << "nothing was started";
    }
}

TEST_F(ClientProcessTest, NoWorkDirectoryIsFatal)
{
    ClientProcess client(dir(), {"--help"});
    ASSERT_TRUE(client.started());
    const auto status = client.wait();
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_NE(
        (client.out() + client.err()).find("Unable to find work directory, the application cannot be initialized."),
        std::string::npos);
    EXPECT_EQ(client.out().find("Usage:"), std::string::npos) << "help comes only after the work directory";
}

// Runs with a window on the test display.
using ClientProcessDisplayTest = ClientProcessTest;

// The scripts' g_app object is a plain table here: the client raises its
// fields whatever made the table.
const std::string kRecordingInit = std::string(kNoteFunction) + R"(
closes = 0
g_app = {
  onRun = function() note("run") end,
  onClose = function()
    closes = closes + 1
    note("close " .. closes)
    return VETO == true
  end,
  onExit = function() note("exit") end,
  onTerminate = function() note("terminate") end,
}
note("init")
)";

TEST_F(ClientProcessDisplayTest, ATermSignalClosesTheClientCleanly)
{
    writeInit(kRecordingInit);
    ClientProcess client(dir(), {"--capital", "--HELP"});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "events.txt", "run")) << client.err() << readFile(dir() / "events.txt");
    client.signal(SIGTERM);
    ASSERT_EQ(client.wait(), 0) << client.err();
    EXPECT_EQ(readFile(dir() / "events.txt"), "init\nrun\nclose 1\nexit\nterminate\n");
    EXPECT_NE(client.out().find("Startup options:  --capital --HELP"), std::string::npos) << client.out();
}

TEST_F(ClientProcessDisplayTest, AVetoedCloseKeepsTheClientRunning)
{
    writeInit(std::string("VETO = true\n") + kRecordingInit);
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "events.txt", "run")) << client.err();
    client.signal(SIGINT);
    ASSERT_TRUE(waitForText(dir() / "events.txt", "close 1"));
    // A later signal is ignored too: the scripts decide when the client ends.
    client.signal(SIGINT);
    EXPECT_FALSE(client.wait(std::chrono::milliseconds(1500))) << "the client stopped after a veto";
    EXPECT_EQ(readFile(dir() / "events.txt"), "init\nrun\nclose 1\n");
}

// The scripts reach the framework through the tables the client registers
// before init.lua runs: the logger, the window and the application.
TEST_F(ClientProcessDisplayTest, InitScriptUsesTheRegisteredTables)
{
    writeInit(R"(
g_logger.info("init on " .. g_platform.getOSName() .. ", prefix " .. #listSubnetAddresses(stringtoip("192.0.2.0"), 24))
g_window.setTitle("bound title")
g_app.onRun = function()
  g_logger.info("running as " .. g_app.getName())
  g_app.exit()
end
)");
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_EQ(client.wait(), 0) << client.err();
    EXPECT_NE(client.out().find("init on Linux, prefix 254"), std::string::npos) << client.out();
    EXPECT_NE(client.out().find("running as " + g_app.getName()), std::string::npos) << client.out();
}

TEST_F(ClientProcessDisplayTest, TheGameLayersRootObjectAnswersItsScripts)
{
    // The application hands a map screenshot to the game layer, which has
    // no map widget before a game: nothing is written.
    writeInit(R"(
g_client.setOwnBarsAlpha(2.5)
g_app.doMapScreenshot("")
g_logger.info("bars " .. g_client.getOwnBarsAlpha())
g_app.onRun = function() g_app.exit() end
)");
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_EQ(client.wait(), 0) << client.err() << client.out();
    EXPECT_NE(client.out().find("bars 1"), std::string::npos) << client.out();
    for (const auto& entry : fs::recursive_directory_iterator(dir()))
        EXPECT_NE(entry.path().filename(), "screenshot_map.png");
}

TEST_F(ClientProcessDisplayTest, WithoutWidgetsTheWindowShowsTheNameInTheDefaultFont)
{
    fs::copy(fs::path(CORVANTH_SOURCE_DIR) / "data" / "fonts", dir() / "fonts", fs::copy_options::recursive);
    writeInit(R"(
assert(g_fonts.importFont("/fonts/sans-11px-smooth"), "the font did not load")
g_app.onRun = function()
  local file = io.open("events.txt", "a")
  file:write("run\n")
  file:close()
end
)");
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "events.txt", "run")) << client.err();

    // The text is white on the cleared (black) window: look for it over a few
    // frames, since the first ones may still be on their way to the screen.
    size_t white = 0;
    for (int attempt = 0; attempt < 50 && white == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string pixels = windowPixels(findWindow("BASED_ON_ALDMOOR_GAME_ENGINE"), dir());
        for (size_t i = 0; i + 2 < pixels.size(); i += 3)
            white += uint8_t(pixels[i]) > 200 && uint8_t(pixels[i + 1]) > 200 && uint8_t(pixels[i + 2]) > 200;
    }
    EXPECT_GT(white, 20u) << "no text in the window";
    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

// The bundled work directory as it is: its init.lua imports the shared styles
// and shows the welcome screen built from markup, whose banner colour is on
// no other widget.
TEST_F(ClientProcessDisplayTest, TheBundledWorkDirectoryShowsItsWelcomeScreen)
{
    copyBundledWorkDirectory(dir());
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());

    size_t banner = 0;
    for (int attempt = 0; attempt < 100 && banner == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string pixels = windowPixels(findWindow("BASED_ON_ALDMOOR_GAME_ENGINE"), dir());
        for (size_t i = 0; i + 2 < pixels.size(); i += 3)
            banner += uint8_t(pixels[i]) == 0x2d && uint8_t(pixels[i + 1]) == 0x6a && uint8_t(pixels[i + 2]) == 0x9f;
    }
    EXPECT_GT(banner, 1000u) << "no welcome screen in the window\n" << client.out();
    EXPECT_EQ(client.out().find("did not load"), std::string::npos) << client.out();
    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

// The bundled work directory as it ships: its init.lua shows the sparks of
// its particle file in the middle of the window.
TEST_F(ClientProcessDisplayTest, TheBundledWorkDirectoryShowsItsEffect)
{
    copyBundledWorkDirectory(dir());
    std::ofstream(dir() / "init.lua", std::ios::app) << R"(
g_app.onRun = function()
  local file = io.open("events.txt", "a")
  file:write(g_ui.getRootWidget():getChildById("sparkles") and "run with sparkles\n" or "run\n")
  file:close()
end
)";
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "events.txt", "run")) << client.err();
    EXPECT_TRUE(waitForText(dir() / "events.txt", "run with sparkles")) << client.err();

    // Warm pixels (the sparks fade from yellow to red) on the black window.
    size_t warm = 0;
    for (int attempt = 0; attempt < 50 && warm < 10; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string pixels = windowPixels(findWindow("BASED_ON_ALDMOOR_GAME_ENGINE"), dir());
        warm = 0;
        for (size_t i = 0; i + 2 < pixels.size(); i += 3)
            warm += uint8_t(pixels[i]) > 150 && uint8_t(pixels[i + 1]) < 230 && uint8_t(pixels[i + 2]) < 140;
    }
    EXPECT_GE(warm, 10u) << "no sparks in the window";
    const std::string log = client.out() + client.err();
    EXPECT_EQ(log.find("particles"), std::string::npos) << log;
    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

// What the bundled screen's widgets answer once the client runs, and what
// keys typed on the display do to its form: the script notes each answer, and
// then the focus and the account text each time they change.
const std::string kScreenProbe = std::string(kNoteFunction) + R"(
local function rectText(r) return r.x .. " " .. r.y .. " " .. r.width .. " " .. r.height end
g_app.onRun = function()
  local root = g_ui.getRootWidget()
  local window = root:getChildById("welcomeWindow")
  local form = window:getChildById("signInForm")
  local account = form:getChildById("accountEdit")
  local password = form:getChildById("passwordEdit")
  local remember = form:getChildById("rememberBox")
  local qr = window:getChildById("qrCode")
  note("layout " .. tostring(form:getLayout():isUIVerticalLayout()))
  note("password hidden " .. tostring(password:isTextHidden()) .. " editable " .. tostring(password:isEditable()))
  note("qr " .. qr:getCode() .. " " .. qr:getCodeBorder())
  note("sparkles " .. tostring(root:getChildById("sparkles"):isPhantom()))
  -- Sparks flying over the form would change the pixels read below.
  root:getChildById("sparkles"):hide()
  remember:onClick({x = 0, y = 0})
  note("remember checked " .. tostring(remember:isChecked()))
  note("truetype " .. window:getChildById("trueTypeLabel"):getFont())
  note("bitmap " .. window:getChildById("bitmapLabel"):getFont())
  note("window " .. g_window.getWidth() .. " " .. g_window.getHeight())
  note("edit rect " .. rectText(account:getRect()))
  note("qr rect " .. rectText(qr:getRect()))
  local countdown = window:getChildById("countdown")
  local graph = window:getChildById("frameRateGraph")
  note("countdown rect " .. rectText(countdown:getRect()))
  note("graph rect " .. rectText(graph:getRect()))
  note("graphs " .. graph:getGraphsCount() .. " countdown " .. countdown:getDuration())
  local last = ""
  local counting = false
  g_dispatcher.cycleEvent(function()
    if not counting and countdown:getPercent() > 0 and countdown:getTimeElapsed() > 0 then
      counting = true
      note("countdown counting")
    end
    local focused = form:getFocusedChild()
    local now = "focus " .. (focused and focused:getId() or "none") .. " text '" .. account:getText() .. "'"
    if now ~= last then
      last = now
      note(now)
    end
  end, 20)
  note("ready")
end
)";

// The border colour of the focused text edit in the bundled styles.
constexpr uint32_t kFocusedBorder = 0xe0a040;

TEST_F(ClientProcessDisplayTest, TheBundledScreenAnswersItsScriptsAndTheKeyboard)
{
    copyBundledWorkDirectory(dir());
    std::ofstream(dir() / "init.lua", std::ios::app) << kScreenProbe;
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "events.txt", "ready")) << client.err() << client.out();
    const std::string notes = readFile(dir() / "events.txt");
    for (const char* line :
         {"layout true", "password hidden true editable true", "qr corvanth 2", "sparkles true",
          "remember checked true", "truetype DejaVuSans", "bitmap sans-8px-rounded", "graphs 1 countdown 30000"})
        EXPECT_NE(notes.find(line), std::string::npos) << line << "\n" << notes;
    EXPECT_TRUE(waitForText(dir() / "events.txt", "focus accountEdit text ''")) << readFile(dir() / "events.txt");
    EXPECT_TRUE(waitForText(dir() / "events.txt", "countdown counting")) << readFile(dir() / "events.txt");

    // Typed through the X server: letters reach the focused text edit, Tab
    // moves the focus to the password field.
    const std::string windowId = findWindow("BASED_ON_ALDMOOR_GAME_ENGINE");
    ASSERT_FALSE(windowId.empty());
    ASSERT_TRUE(testsupport::runProgram({"/usr/bin/xdotool", "windowfocus", "--sync", windowId}));
    ASSERT_TRUE(testsupport::runProgram({"/usr/bin/xdotool", "type", "--delay", "20", "abc"}));
    EXPECT_TRUE(waitForText(dir() / "events.txt", "focus accountEdit text 'abc'")) << readFile(dir() / "events.txt");
    ASSERT_TRUE(testsupport::runProgram({"/usr/bin/xdotool", "key", "Tab"}));
    EXPECT_TRUE(waitForText(dir() / "events.txt", "focus passwordEdit text 'abc'")) << readFile(dir() / "events.txt");

    // The pixels where the layout put the text edit and the QR code: the
    // edit's dark field inside its border, dark and light QR modules.
    const std::vector<int> size = numbersAfter(notes, "window ");
    const std::vector<int> edit = numbersAfter(notes, "edit rect ");
    const std::vector<int> qr = numbersAfter(notes, "qr rect ");
    ASSERT_EQ(size.size(), 2u);
    ASSERT_EQ(edit.size(), 4u);
    ASSERT_EQ(qr.size(), 4u);
    const std::vector<int> countdown = numbersAfter(notes, "countdown rect ");
    const std::vector<int> graph = numbersAfter(notes, "graph rect ");
    ASSERT_EQ(countdown.size(), 4u);
    ASSERT_EQ(graph.size(), 4u);
    // The countdown in the window's bottom right corner, the graph under the
    // form: both inside the window, neither over the form's fields.
    EXPECT_GT(countdown[0], qr[0]);
    EXPECT_GE(countdown[1], qr[1] + qr[3]);
    EXPECT_GE(graph[1], edit[1] + edit[3]);
    EXPECT_GT(graph[0], edit[0]);
    EXPECT_LE(graph[0] + graph[2], edit[0] + edit[2]);
    std::string pixels;
    const auto pixel = [&](int x, int y) {
        const size_t i = (size_t(y) * size[0] + x) * 3;
        return (uint8_t(pixels[i]) << 16) | (uint8_t(pixels[i + 1]) << 8) | uint8_t(pixels[i + 2]);
    };
    // The script saw the focus move before the frame that shows it was
    // drawn: read until the edit's border has lost the focus colour.
    const auto whole = [&] { return pixels.size() == size_t(size[0]) * size[1] * 3; };
    for (int attempt = 0; attempt < 50; ++attempt) {
        pixels = windowPixels(windowId, dir());
        if (whole() && pixel(edit[0], edit[1] + edit[3] / 2) != kFocusedBorder)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(whole());
    EXPECT_EQ(pixel(edit[0] + 2, edit[1] + edit[3] - 3), 0x0f161d);
    EXPECT_EQ(pixel(edit[0], edit[1] + edit[3] / 2), 0x46586a) << "the edit's border";
    EXPECT_EQ(pixel(countdown[0], countdown[1] + countdown[3] / 2), 0x6f8aa3) << "the countdown's border";
    EXPECT_EQ(pixel(graph[0], graph[1] + graph[3] / 2), 0x46586a) << "the graph's border";
    size_t dark = 0;
    size_t light = 0;
    for (int y = qr[1]; y < qr[1] + qr[3]; ++y) {
        for (int x = qr[0]; x < qr[0] + qr[2]; ++x) {
            const int value = pixel(x, y) & 0xff;
            dark += value < 40;
            light += value > 215;
        }
    }
    EXPECT_GT(dark, size_t(qr[2] * qr[3] / 5)) << "no dark QR modules";
    EXPECT_GT(light, size_t(qr[2] * qr[3] / 5)) << "no light QR modules";
    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

// A script's screenshot is the picture on the screen: a red square in the
// top-left corner of the black window is red in the top-left corner of the
// saved file, and only there.
TEST_F(ClientProcessDisplayTest, AScriptScreenshotSavesTheShownFrame)
{
    writeInit(R"(
assert(g_resources.setWriteDir(g_resources.getWorkDir()), "no write directory")
local square = g_ui.createWidget("UIWidget", g_ui.getRootWidget())
square:setBackgroundColor("#ff0000")
square:setRect({x = 0, y = 0, width = 40, height = 30})
g_app.onRun = function()
  -- A few frames in, so that the square is surely on the screen.
  g_dispatcher.scheduleEvent(function()
    g_app.doScreenshot("shot.png")
    local file = io.open("events.txt", "a")
    file:write("asked " .. g_window.getWidth() .. " " .. g_window.getHeight() .. "\n")
    file:close()
  end, 500)
end
)");
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "events.txt", "asked")) << client.err();
    const std::vector<int> window = numbersAfter(readFile(dir() / "events.txt"), "asked");
    ASSERT_EQ(window.size(), 2u);
    const size_t width = size_t(window[0]);
    const size_t bytes = width * size_t(window[1]) * 3;

    // The file is written on a pool worker: read it once it is whole.
    std::string pixels;
    for (int attempt = 0; attempt < 100 && pixels.size() != bytes; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (fs::exists(dir() / "shot.png"))
            pixels =
                testsupport::runProgram({"/usr/bin/convert", (dir() / "shot.png").string(), "-depth", "8", "rgb:-"})
                    .value_or("");
    }
    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
    ASSERT_EQ(pixels.size(), bytes) << "no screenshot of the window's size\n" << client.out();

    const auto pixelAt = [&](size_t x, size_t y) {
        const size_t at = (y * width + x) * 3;
        return std::array<int, 3>{uint8_t(pixels[at]), uint8_t(pixels[at + 1]), uint8_t(pixels[at + 2])};
    };
    const std::array<int, 3> red{255, 0, 0};
    const std::array<int, 3> black{0, 0, 0};
    EXPECT_EQ(pixelAt(0, 0), red);
    EXPECT_EQ(pixelAt(39, 29), red);
    EXPECT_EQ(pixelAt(40, 29), black);
    EXPECT_EQ(pixelAt(39, 30), black);
    EXPECT_EQ(pixelAt(0, size_t(window[1]) - 1), black) << "the picture is upside down";
}

} // namespace
