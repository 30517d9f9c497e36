// The bundled welcome screen's sign-in as a user fills it: what the form
// lacks is said on the screen before anything connects, and a game server
// that refuses the connection brings the welcome screen back with the error,
// the client still running. A server on loopback reads what the form sent
// and refuses the login, or starts a game that the screen's button leaves.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/rsa_test_key.h"
#include "core/test_support.h"
#include "game/fake_game_server.h"
#include "net/net_poll_support.h"
#include "program/client_process_support.h"

namespace {

namespace fs = std::filesystem;
using processtest::ClientProcess;
using processtest::readFile;
using processtest::signInProbe;
using processtest::waitForText;
using processtest::waitForTextServing;
using testsupport::FakeGameServer;
using testsupport::FrameProfile;

// The RSA block of the test's 1024-bit key.
constexpr size_t kRsaSize = 128;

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
        {"a version not in the table of features", kServerKey, "127.0.0.1:7171", "1100",
         "welcome: client version 1100 is not in game_features.lua"},
        {"no server key", std::nullopt, "127.0.0.1:7171", "1098", "welcome: put the game server's RSA public key"},
        {"a refused connection", kServerKey, "127.0.0.1:" + std::to_string(port), "1098",
         "welcome: connection error: "},
        {"a key with a letter in it", std::string(kServerKey).replace(40, 1, "x"), "127.0.0.1:7171", "1098",
         "welcome: the key in rsa-public-key.txt was refused: its first line holds no decimal or hexadecimal number "
         "alone"},
        {"a key too short to be one", "65537\n", "127.0.0.1:7171", "1098",
         "welcome: the key in rsa-public-key.txt was refused: a modulus of 17 bits, not a key of 512 to 4096 bits"},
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
    const std::string refused = "the key in rsa-public-key.txt was refused: a modulus of 4319 bits";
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

// The scripted game server's profile of the version.
const FrameProfile& profileOf(uint16_t version)
{
    const auto found = std::find_if(std::begin(testsupport::kFrameProfiles), std::end(testsupport::kFrameProfiles),
                                    [&](const FrameProfile& profile) { return profile.version == version; });
    return *found;
}

// What the login's deciphered RSA block holds after the cipher's key: the
// account number, the character and the password.
struct LoginFields
{
    uint32_t account = 0;
    std::string character;
    std::string password;
};

LoginFields loginFields(const std::string& login)
{
    const std::string block = login.substr(login.size() - kRsaSize);
    LoginFields fields;
    fields.account = testsupport::wordAt(block, 18);
    size_t at = 22;
    const auto text = [&] {
        const size_t size = size_t(uint8_t(block.at(at))) | size_t(uint8_t(block.at(at + 1))) << 8;
        std::string value = block.substr(at + 2, size);
        at += 2 + size;
        return value;
    };
    fields.character = text();
    fields.password = text();
    return fields;
}

// The login error, opcode 0x14 and its text.
std::string loginError(const std::string& text)
{
    return std::string(1, char(0x14)) + char(text.size() & 0xFF) + char(text.size() >> 8) + text;
}

// The form's values reach a game server: the world's name first (from
// 1200), then the account, character and password in the login's RSA
// block; the server's refusal is what the welcome screen says.
TEST_F(SignInProcessDisplayTest, TheFormsValuesReachTheGameServer)
{
    testsupport::TempDir keyDir("corvanth-sign-in-key");
    const std::string keyFile = (keyDir.path() / "key.pem").string();
    const auto key = testsupport::makeRsaTestKey(keyFile);
    if (!key)
        GTEST_SKIP() << "the openssl tool is needed for the server key";
    struct Case
    {
        const char* name;
        uint16_t version;
        const char* world;
    };
    const Case cases[] = {
        {"the legacy things at 1098, no world line", 1098, ""},
        {"the appearances at 1412, the world first", 1412, "Aldmoor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGameServer server(keyFile, kRsaSize, profileOf(c.version));
        server.loginAnswer = {loginError("Wrong password.")};
        fs::remove(dir() / "events.txt");
        std::ofstream(dir() / "rsa-public-key.txt", std::ios::trunc) << key->n << "\n";
        processtest::copyBundledWorkDirectory(dir());
        std::ofstream(dir() / "init.lua", std::ios::app)
            << signInProbe("127.0.0.1:" + std::to_string(server.port()), std::to_string(c.version), c.world);
        ClientProcess client(dir(), {});
        ASSERT_TRUE(client.started());
        EXPECT_TRUE(
            waitForTextServing(dir() / "events.txt", "status welcome: the server refused the login: Wrong password."))
            << readFile(dir() / "events.txt") << client.out();
        ASSERT_TRUE(server.login());
        EXPECT_EQ(server.worldLine().value_or(""), c.version >= 1200 ? std::string(c.world) + "\n" : "");
        const LoginFields login = loginFields(*server.login());
        EXPECT_EQ(login.account, 1234u);
        EXPECT_EQ(login.character, "Knight");
        EXPECT_EQ(login.password, "secret");
        EXPECT_TRUE(nettest::pollUntil([&] { return server.clientClosed(); })) << "the client gave the login up";
        EXPECT_FALSE(client.wait(std::chrono::milliseconds(100))) << "the client ended\n" << client.err();
        client.signal(SIGTERM);
        EXPECT_EQ(client.wait(), 0) << client.err();
    }
}

// Presses the game screen's "Back to welcome" once the game has started,
// and notes every status the screens set, as they set it.
const char* kLeaveProbe = R"(
local setStatus = Session.setStatus
Session.setStatus = function(text, isError)
  local file = io.open("events.txt", "a")
  file:write("set " .. text .. "\n")
  file:close()
  setStatus(text, isError)
end
local pressed = false
g_dispatcher.cycleEvent(function()
  if pressed or not g_game.isOnline() then
    return
  end
  local button = g_ui.getRootWidget():recursiveGetChildById("stopButton")
  if button then
    pressed = true
    button.onClick(button)
  end
end, 50)
)";

// Leaving a game server: the client asks it to end the session with one
// logout and waits; a server that does not end it gets a second logout
// when the client ends the session itself. Either way the welcome screen
// comes back saying that the session ended.
TEST_F(SignInProcessDisplayTest, LeavingAServerAsksItToEndTheSessionFirst)
{
    testsupport::TempDir keyDir("corvanth-sign-in-key");
    const std::string keyFile = (keyDir.path() / "key.pem").string();
    const auto key = testsupport::makeRsaTestKey(keyFile);
    if (!key)
        GTEST_SKIP() << "the openssl tool is needed for the server key";
    struct Case
    {
        const char* name;
        // Whether the server ends the session at the client's logout.
        bool endsAtLogout;
        int logouts;
    };
    const Case cases[] = {
        {"a server that ends the session", true, 1},
        {"a server that never ends it", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGameServer server(keyFile, kRsaSize, profileOf(1098));
        const uint16_t port = server.port();
        // The world's light, which starts the game of a version without the
        // pending state.
        server.loginAnswer = {std::string("\x82\x40\xd7", 3)};
        fs::remove(dir() / "events.txt");
        std::ofstream(dir() / "rsa-public-key.txt", std::ios::trunc) << key->n << "\n";
        processtest::copyBundledWorkDirectory(dir());
        std::ofstream(dir() / "init.lua", std::ios::app)
            << signInProbe("127.0.0.1:" + std::to_string(port), "1098") << kLeaveProbe;
        ClientProcess client(dir(), {});
        ASSERT_TRUE(client.started());
        const auto logouts = [&] {
            return int(std::count_if(server.received().begin(), server.received().end(),
                                     [](const std::string& message) { return message.starts_with('\x14'); }));
        };
        EXPECT_TRUE(nettest::pollUntil(
            [&] {
                if (c.endsAtLogout && logouts() > 0)
                    server.close();
                return readFile(dir() / "events.txt").find("status welcome: the session ended\n") != std::string::npos;
            },
            processtest::kServingWait))
            << readFile(dir() / "events.txt") << client.out();
        EXPECT_TRUE(nettest::pollUntil([&] { return c.endsAtLogout || server.clientClosed(); }));
        EXPECT_EQ(logouts(), c.logouts);
        std::vector<std::string> statuses;
        std::istringstream lines(readFile(dir() / "events.txt"));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("set "))
                statuses.push_back(line.substr(4));
        }
        const std::vector<std::string> expected = {
            "connecting to 127.0.0.1:" + std::to_string(port), "in the game as Knight",
            "leaving the game: waiting for the server to end the session", "the session ended"};
        EXPECT_EQ(statuses, expected) << readFile(dir() / "events.txt");
        EXPECT_FALSE(client.wait(std::chrono::milliseconds(100))) << "the client ended\n" << client.err();
        client.signal(SIGTERM);
        EXPECT_EQ(client.wait(), 0) << client.err();
    }
}

} // namespace
