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
std::string signInProbe(const std::string& server, const std::string& version)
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
        bool key;
        std::string server;
        std::string version;
        // The welcome screen's last status, or its start.
        std::string status;
    };
    const Case cases[] = {
        {"no server", true, "", "1098", "welcome: enter the game server as host:port"},
        {"a port out of range", true, "127.0.0.1:70000", "1098", "welcome: enter the game server as host:port"},
        {"no version", true, "127.0.0.1:7171", "", "welcome: enter the server's client version"},
        {"no things of the version", true, "127.0.0.1:7171", "1100",
         "welcome: no bundled things for client version 1100"},
        {"no server key", false, "127.0.0.1:7171", "1098", "welcome: put the game server's RSA public key"},
        {"a refused connection", true, "127.0.0.1:" + std::to_string(port), "1098", "welcome: connection error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir() / "events.txt");
        fs::remove(dir() / "rsa-public-key.txt");
        if (c.key)
            std::ofstream(dir() / "rsa-public-key.txt") << kServerKey;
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

} // namespace
