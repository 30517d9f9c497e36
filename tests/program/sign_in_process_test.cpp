// The bundled welcome screen's sign-in as a user fills it: what the form
// lacks is said on the screen before anything connects, and a game server
// that refuses the connection brings the welcome screen back with the error,
// the client still running.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/test_support.h"
#include "program/client_process_support.h"

namespace {

namespace fs = std::filesystem;
using processtest::ClientProcess;
using processtest::readFile;
using processtest::waitForText;

// The modulus of a 1024-bit RSA key made for this test (exponent 65537).
const char* kServerKey =
    "12931749983010805317592554016519711734989789616062975687140758598456672291864732940384261670784972404546658486042"
    "28465416497661574651626126546124014895114104971287461206977834554943256600134181841629015140259373559006464791529"
    "82092273524577445050051111073163400052865618419358056172652992209062789340530414603\n";

// A loopback port that nothing listens on: bound once, then let go.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            close(fd);
        return 0;
    }
    close(fd);
    return ntohs(address.sin_port);
}

// Fills the form, presses the sign-in button once the client runs and
// notes each text the welcome screen's status shows.
std::string signInProbe(const std::string& server, const std::string& version, const std::string& world = "")
{
    return R"(
g_app.onRun = function()
  local window = g_ui.getRootWidget():getChildById("welcomeWindow")
  local form = window:getChildById("signInForm")
  form:getChildById("accountEdit"):setText("1234")
  form:getChildById("passwordEdit"):setText("secret")
  form:getChildById("characterEdit"):setText("Knight")
  form:getChildById("serverEdit"):setText(")" +
           server + R"(")
  form:getChildById("versionEdit"):setText(")" +
           version + R"(")
  form:getChildById("worldEdit"):setText(")" +
           world + R"(")
  local button = form:getChildById("buttonRow"):getChildById("signInButton")
  button.onClick(button)
  local last = ""
  g_dispatcher.cycleEvent(function()
    local status = window:getChildById("statusLabel"):getText()
    local shown = window:isVisible() and not g_ui.getRootWidget():recursiveGetChildById("gameMapPanel")
    local now = (shown and "welcome: " or "game: ") .. status
    if now ~= last then
      last = now
      local file = io.open("events.txt", "a")
      file:write("status " .. now .. "\n")
      file:close()
    end
  end, 50)
end
)";
}

class SignInProcessDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processtest::copyBundledWorkDirectory(dir());
        fs::copy(fs::path(CORVANTH_SOURCE_DIR) / "data" / "things", dir() / "things", fs::copy_options::recursive);
    }

    const fs::path& dir() const { return m_dir.path(); }

    testsupport::TempDir m_dir{"corvanth-sign-in"};
};

TEST_F(SignInProcessDisplayTest, TheWelcomeScreenSaysWhatTheSignInCameTo)
{
    const int port = closedPort();
    ASSERT_NE(port, 0);
    struct Case
    {
        const char* name;
        // The key file's text; none without one.
        std::optional<std::string> key;
        std::string server;
        std::string version;
        // The welcome screen's last status, or its start.
        std::string status;
    };
    const Case cases[] = {
        {"no server", kServerKey, "", "1098", "welcome: enter the game server as host:port"},
        {"a port out of range", kServerKey, "127.0.0.1:70000", "1098", "welcome: enter the game server as host:port"},
        {"no version", kServerKey, "127.0.0.1:7171", "", "welcome: enter the server's client version"},
        {"no things of the version", kServerKey, "127.0.0.1:7171", "1100",
         "welcome: no bundled things for client version 1100"},
        {"no server key", std::nullopt, "127.0.0.1:7171", "1098", "welcome: put the game server's RSA public key"},
        {"a refused connection", kServerKey, "127.0.0.1:" + std::to_string(port), "1098",
         "welcome: connection error: "},
        {"a key with a letter in it", std::string(kServerKey).replace(40, 1, "x"), "127.0.0.1:7171", "1098",
         "welcome: the key in rsa-public-key.txt was refused: its first line holds no decimal number alone"},
        {"a key too short to be one", "65537\n", "127.0.0.1:7171", "1098",
         "welcome: the key in rsa-public-key.txt was refused: 5 digits, not a key of 512 to 4096 bits"},
        {"no world from version 1200", kServerKey, "127.0.0.1:7171", "1200",
         "welcome: enter the game world's name (client version 1200 and later send it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir() / "events.txt");
        fs::remove(dir() / "rsa-public-key.txt");
        if (c.key)
            std::ofstream(dir() / "rsa-public-key.txt") << *c.key;
        processtest::copyBundledWorkDirectory(dir());
        std::ofstream(dir() / "init.lua", std::ios::app) << signInProbe(c.server, c.version);
        ClientProcess client(dir(), {});
        ASSERT_TRUE(client.started());
        EXPECT_TRUE(waitForText(dir() / "events.txt", "status " + c.status))
            << readFile(dir() / "events.txt") << client.out();
        EXPECT_FALSE(client.wait(std::chrono::milliseconds(100))) << "the client ended\n" << client.err();
        client.signal(SIGTERM);
        EXPECT_EQ(client.wait(), 0) << client.err();
    }
}

// Signs in once for each key file, one after another in the same client,
// and notes what each attempt came to.
const char* kKeySequenceProbe = R"(
g_app.onRun = function()
  local window = g_ui.getRootWidget():getChildById("welcomeWindow")
  local form = window:getChildById("signInForm")
  form:getChildById("accountEdit"):setText("1234")
  form:getChildById("characterEdit"):setText("Knight")
  form:getChildById("serverEdit"):setText("127.0.0.1:" .. PORT)
  local button = form:getChildById("buttonRow"):getChildById("signInButton")
  local attempt = 0
  local waiting = false
  g_dispatcher.cycleEvent(function()
    if waiting and (Session.isActive() or g_game.isLogging()) then
      return
    end
    local file = io.open("events.txt", "a")
    if waiting then
      file:write("attempt " .. attempt .. ": " .. window:getChildById("statusLabel"):getText() .. "\n")
    end
    waiting = false
    attempt = attempt + 1
    local key = KEYS[attempt]
    if not key then
      file:write("done\n")
      file:close()
      return
    end
    file:close()
    local out = io.open("rsa-public-key.txt", "w")
    out:write(key)
    out:close()
    waiting = true
    button.onClick(button)
  end, 50)
end
)";

// The key file is read at every sign-in: a refused key is said each time,
// never leaving the key of an earlier sign-in in use unsaid, and a good key
// after it is applied again.
TEST_F(SignInProcessDisplayTest, TheKeyFileIsCheckedAtEverySignIn)
{
    const int port = closedPort();
    ASSERT_NE(port, 0);
    const std::string tooLong = std::string(1300, '7') + "\n";
    const std::string keys[] = {kServerKey, tooLong, tooLong, "0" + std::string(kServerKey), kServerKey};
    std::string table = "KEYS = {";
    for (const auto& key : keys)
        table += "\"" + key.substr(0, key.find('\n')) + "\",";
    table += "}\nPORT = " + std::to_string(port) + "\n";
    std::ofstream(dir() / "init.lua", std::ios::app) << table << kKeySequenceProbe;
    ClientProcess client(dir(), {});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForText(dir() / "events.txt", "done")) << readFile(dir() / "events.txt") << client.out();
    const std::string refused = "the key in rsa-public-key.txt was refused: 1300 digits";
    const std::string expected[] = {
        "attempt 1: connection error: ", "attempt 2: " + refused, "attempt 3: " + refused,
        "attempt 4: the key in rsa-public-key.txt was refused: its number starts with a zero",
        "attempt 5: connection error: "};
    std::istringstream lines(readFile(dir() / "events.txt"));
    for (const std::string& line : expected) {
        std::string got;
        std::getline(lines, got);
        EXPECT_TRUE(got.starts_with(line)) << got << "\n" << readFile(dir() / "events.txt");
    }
    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(), 0) << client.err();
}

} // namespace
