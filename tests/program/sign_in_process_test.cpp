// The bundled welcome screen's sign-in as a user fills it: what the form
// lacks is said on the screen before anything connects, and a game server
// that refuses the connection brings the welcome screen back with the error,
// the client still running. A server on loopback reads what the form sent
// and refuses the login, or starts a game that the screen's button leaves.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdio>
#include <thread>

#include "core/rsa_test_key.h"
#include "core/test_support.h"
#include "net/input_message.h"
#include "net/message_inflater.h"
#include "net/output_message.h"
#include "net/protocol_frame.h"
#include "net/session_versions.h"
#include "net/xtea_cipher.h"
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

// Raw RSA with the private half of the key in the PEM file; none on failure.
std::optional<std::string> rsaDecryptRaw(const std::string& keyFile, const std::string& block)
{
    FILE* file = std::fopen(keyFile.c_str(), "r");
    if (!file)
        return std::nullopt;
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    std::optional<std::string> plain;
    EVP_PKEY_CTX* context = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    std::string out(block.size(), '\0');
    size_t size = out.size();
    if (context && EVP_PKEY_decrypt_init(context) > 0 && EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) > 0 &&
        EVP_PKEY_decrypt(context, reinterpret_cast<uint8_t*>(out.data()), &size,
                         reinterpret_cast<const uint8_t*>(block.data()), block.size()) > 0) {
        out.resize(size);
        // Raw RSA drops the number's leading zero bytes.
        plain = std::string(block.size() - out.size(), '\0') + out;
    }
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
    return plain;
}

// What the listener read of a login.
struct ReadLogin
{
    std::string failure;
    std::string worldLine;
    uint32_t account = 0;
    std::string character;
    std::string password;
    bool closedAfterAnswer = false;
    // The client's logout messages after the game started.
    int logouts = 0;
};

// What the listener answers a login with.
enum class ServerAnswer {
    // A login error, then it closes.
    Refuse,
    // The game starts; the client's logout ends the session.
    EndAtLogout,
    // The game starts; the server never ends it.
    IgnoreLogout,
};

// A game server on a loopback port of its own, for one connection: it reads
// the world line (from 1200) and the login, whose RSA block it deciphers
// with the key's private half, answers with a login error enciphered with
// the login's XTEA key, and closes. The frame is the one the bundled
// scripts choose for the version: the checksum up to 1280, sequence numbers
// from 1200, the cipher after the login.
class LoginListener
{
public:
    LoginListener(std::string keyFile, uint16_t version, std::string refusal,
                  ServerAnswer answer = ServerAnswer::Refuse) :
        m_keyFile(std::move(keyFile)),
        m_version(version), m_refusal(std::move(refusal)), m_answer(answer)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_fd, 1) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // The messages' header room follows the version: the client runs in
        // another process, so the stand-in answers, not a game session the
        // test program links.
        setSessionVersions(nullptr);
        fallbackSessionVersions().setClientVersion(m_version);
        m_thread = std::thread([this] { m_read = serve(); });
    }
    ~LoginListener()
    {
        if (m_fd >= 0)
            shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    LoginListener(const LoginListener&) = delete;
    LoginListener& operator=(const LoginListener&) = delete;

    int port() const { return m_port; }
    // What it read, once the connection is over.
    const ReadLogin& read()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_read;
    }

private:
    FrameFormat format(bool ciphered) const { return {m_version <= 1280, m_version >= 1200, ciphered, m_version}; }

    static bool readAll(int fd, char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t got = recv(fd, data, size, 0);
            if (got <= 0)
                return false;
            data += got;
            size -= size_t(got);
        }
        return true;
    }

    // How reading one frame from the client ended.
    enum class FrameRead {
        Read,
        // The connection closed (or timed out) before the size field.
        NoSizeField,
        // The size field is no frame's, or the body did not come whole.
        BadBody,
        // The body does not unwrap with the format and the cipher.
        Refused,
    };

    // Reads one frame (the size field and its body) from the client and
    // unwraps it into the message, which then starts at the frame's payload.
    static FrameRead readFrame(int client, const FrameFormat& frameFormat, XteaCipher& cipher,
                               MessageInflater& inflater, InputMessage& input)
    {
        char field[2];
        if (!readAll(client, field, 2))
            return FrameRead::NoSizeField;
        const uint16_t sizeField = uint16_t(uint8_t(field[0]) | uint8_t(field[1]) << 8);
        const auto length = protocolframe::bodyLength(frameFormat, sizeField);
        std::string body(length.value_or(0), '\0');
        if (!length || !readAll(client, body.data(), body.size()))
            return FrameRead::BadBody;
        input.setHeaderSize(protocolframe::headerSize(frameFormat));
        input.fillBuffer(reinterpret_cast<const uint8_t*>(field), 2);
        input.getU16();
        input.fillBuffer(reinterpret_cast<const uint8_t*>(body.data()), uint32_t(body.size()));
        if (protocolframe::unwrap(input, frameFormat, cipher, inflater) != protocolframe::Refusal::None)
            return FrameRead::Refused;
        return FrameRead::Read;
    }

    ReadLogin serve()
    {
        ReadLogin result;
        pollfd waiting{m_fd, POLLIN, 0};
        if (poll(&waiting, 1, 30000) <= 0 || !(waiting.revents & POLLIN)) {
            result.failure = "no connection";
            return result;
        }
        const int client = accept(m_fd, nullptr, nullptr);
        if (client < 0) {
            result.failure = "no connection";
            return result;
        }
        timeval limit{30, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        serveClient(client, result);
        close(client);
        return result;
    }

    void serveClient(int client, ReadLogin& result)
    {
        if (m_version >= 1200) {
            for (char c = 0; c != '\n';) {
                if (!readAll(client, &c, 1)) {
                    result.failure = "no world line";
                    return;
                }
                result.worldLine += c;
            }
        }
        const FrameFormat clear = format(false);
        XteaCipher cipher;
        MessageInflater inflater;
        InputMessage input;
        switch (readFrame(client, clear, cipher, inflater, input)) {
            case FrameRead::Read:
                break;
            case FrameRead::NoSizeField:
            case FrameRead::BadBody:
                result.failure = "no login frame";
                return;
            case FrameRead::Refused:
                result.failure = "the login frame was refused";
                return;
        }
        std::string payload(reinterpret_cast<const char*>(input.getReadBuffer()), size_t(input.getUnreadSize()));
        if (clear.padded() && !payload.empty()) {
            const size_t padding = uint8_t(payload[0]);
            payload = payload.substr(1, payload.size() - 1 - std::min(padding, payload.size() - 1));
        }
        constexpr size_t kRsaSize = 128;
        if (payload.size() < kRsaSize || payload[0] != 0x0A) {
            result.failure = "no login packet";
            return;
        }
        const auto block = rsaDecryptRaw(m_keyFile, payload.substr(payload.size() - kRsaSize));
        if (!block || (*block)[0] != 0) {
            result.failure = "the RSA block does not decipher with the key";
            return;
        }
        // The block: a zero, the XTEA key, the GM flag, the account number,
        // the character and the password.
        const auto word = [&](size_t at) {
            uint32_t value = 0;
            for (size_t i = 0; i < 4; ++i)
                value |= uint32_t(uint8_t((*block)[at + i])) << (8 * i);
            return value;
        };
        cipher.setKey({word(1), word(5), word(9), word(13)});
        size_t at = 18;
        result.account = word(at);
        at += 4;
        const auto text = [&] {
            const size_t size = size_t(uint8_t((*block)[at])) | size_t(uint8_t((*block)[at + 1])) << 8;
            std::string value = block->substr(at + 2, size);
            at += 2 + size;
            return value;
        };
        result.character = text();
        result.password = text();

        std::string answer = m_version >= kPaddedFrameVersion ? std::string(1, '\0') : std::string();
        if (m_answer == ServerAnswer::Refuse) {
            // The login error: opcode 0x14 and its text.
            answer += char(0x14);
            answer += char(m_refusal.size() & 0xFF);
            answer += char(m_refusal.size() >> 8);
            answer += m_refusal;
        } else {
            // The world's light: an opcode past the login's, which starts
            // the game of a version without the pending state.
            answer += std::string("\x82\x40\xd7", 3);
        }
        OutputMessage message;
        message.addBytes(answer);
        uint32_t packetNumber = 0;
        protocolframe::wrap(message, format(true), cipher, packetNumber);
        const auto* data = reinterpret_cast<const char*>(message.getDataBuffer());
        const bool sent =
            send(client, data, message.getMessageSize(), MSG_NOSIGNAL) == ssize_t(message.getMessageSize());
        if (m_answer == ServerAnswer::Refuse) {
            result.closedAfterAnswer = sent;
            return;
        }
        // The client's messages until it closes, or until its logout when
        // the server ends the session then.
        for (;;) {
            InputMessage in;
            switch (readFrame(client, format(true), cipher, inflater, in)) {
                case FrameRead::Read:
                    break;
                case FrameRead::NoSizeField:
                    return;
                case FrameRead::BadBody:
                    result.failure = "a bad frame after the login";
                    return;
                case FrameRead::Refused:
                    result.failure = "a frame after the login was refused";
                    return;
            }
            if (in.getUnreadSize() > 0 && in.getU8() == 0x14) {
                ++result.logouts;
                if (m_answer == ServerAnswer::EndAtLogout)
                    return;
            }
        }
    }

    static constexpr uint16_t kPaddedFrameVersion = 1405;

    std::string m_keyFile;
    uint16_t m_version;
    std::string m_refusal;
    ServerAnswer m_answer;
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    ReadLogin m_read;
};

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
        {"the appearances at 1521, the world first", 1521, "Aldmoor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginListener server(keyFile, c.version, "Wrong password.");
        ASSERT_NE(server.port(), 0);
        fs::remove(dir() / "events.txt");
        std::ofstream(dir() / "rsa-public-key.txt", std::ios::trunc) << key->n << "\n";
        processtest::copyBundledWorkDirectory(dir());
        std::ofstream(dir() / "init.lua", std::ios::app)
            << signInProbe("127.0.0.1:" + std::to_string(server.port()), std::to_string(c.version), c.world);
        ClientProcess client(dir(), {});
        ASSERT_TRUE(client.started());
        EXPECT_TRUE(waitForText(dir() / "events.txt", "status welcome: the server refused the login: Wrong password."))
            << readFile(dir() / "events.txt") << client.out();
        const ReadLogin& login = server.read();
        EXPECT_EQ(login.failure, "");
        EXPECT_EQ(login.worldLine, c.version >= 1200 ? std::string(c.world) + "\n" : "");
        EXPECT_EQ(login.account, 1234u);
        EXPECT_EQ(login.character, "Knight");
        EXPECT_EQ(login.password, "secret");
        EXPECT_TRUE(login.closedAfterAnswer);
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
        ServerAnswer answer;
        int logouts;
    };
    const Case cases[] = {
        {"a server that ends the session", ServerAnswer::EndAtLogout, 1},
        {"a server that never ends it", ServerAnswer::IgnoreLogout, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginListener server(keyFile, 1098, "", c.answer);
        ASSERT_NE(server.port(), 0);
        fs::remove(dir() / "events.txt");
        std::ofstream(dir() / "rsa-public-key.txt", std::ios::trunc) << key->n << "\n";
        processtest::copyBundledWorkDirectory(dir());
        std::ofstream(dir() / "init.lua", std::ios::app)
            << signInProbe("127.0.0.1:" + std::to_string(server.port()), "1098") << kLeaveProbe;
        ClientProcess client(dir(), {});
        ASSERT_TRUE(client.started());
        EXPECT_TRUE(waitForText(dir() / "events.txt", "status welcome: the session ended\n"))
            << readFile(dir() / "events.txt") << client.out();
        const ReadLogin& login = server.read();
        EXPECT_EQ(login.failure, "");
        EXPECT_EQ(login.logouts, c.logouts);
        std::vector<std::string> statuses;
        std::istringstream lines(readFile(dir() / "events.txt"));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("set "))
                statuses.push_back(line.substr(4));
        }
        const std::vector<std::string> expected = {
            "connecting to 127.0.0.1:" + std::to_string(server.port()), "in the game as Knight",
            "leaving the game: waiting for the server to end the session", "the session ended"};
        EXPECT_EQ(statuses, expected) << readFile(dir() / "events.txt");
        EXPECT_FALSE(client.wait(std::chrono::milliseconds(100))) << "the client ended\n" << client.err();
        client.signal(SIGTERM);
        EXPECT_EQ(client.wait(), 0) << client.err();
    }
}

} // namespace
