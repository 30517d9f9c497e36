// g_game's session names and the ProtocolGame table through a script: the
// refusals reach the script with their texts, a login to a silent server on
// loopback leaves the session logging with its queries at their starting
// values, and the endings and a replay leave it offline again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <filesystem>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "net/connection.h"
#include "net/net_poll_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalString;

const fs::path kScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "game_session_life.lua";

class GameSessionLifeBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
    }

    void TearDown() override
    {
        run("results = nil");
        g_game.processDisconnect();
        g_game.setPingDelay(1000);
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_gameConfig = GameConfig{};
        ApiTest::TearDown();
    }
};

} // namespace

TEST_F(GameSessionLifeBindingsTest, ScriptsLogInQueryAndEndTheSession)
{
    asio::ip::tcp::acceptor silent(g_ioService, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    run("SERVER_PORT = " + std::to_string(silent.local_endpoint().port()));
    run(testsupport::readFile(kScript));
    EXPECT_THAT(evalString("results.noVersion"),
                ::testing::HasSubstr("Must set a valid game protocol version before logging."));
    EXPECT_THAT(evalString("results.badPort"), ::testing::HasSubstr("Invalid game server port 70000."));
    EXPECT_THAT(evalString("results.twice"),
                ::testing::HasSubstr("Unable to login into a world while already online or logging."));
    EXPECT_EQ(evalString("results.logging"), "true,false,false,true,Knight,Knight,Arden");
    EXPECT_EQ(evalString("results.state"), "-1,50,0,0,false,false,false,false,nil,nil,true");
    EXPECT_EQ(evalString("results.replay"), "0,false");
    EXPECT_EQ(evalString("results.afterLogouts"), "true") << "neither logout ends a login";
    EXPECT_EQ(evalString("results.cancelled"), "false,nil");
    EXPECT_EQ(evalString("results.replaying"), "true,Player,Record");
    EXPECT_EQ(evalString("results.made"), "false");
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
}

// A script's extended opcode is taken at its full width: one past a byte, or
// a buffer past a string's length, is that script's error with the builder's
// text, and nothing of it goes; what fits goes as it is.
TEST_F(GameSessionLifeBindingsTest, AnExtendedOpcodeThatDoesNotFitIsTheScriptsError)
{
    asio::ip::tcp::acceptor probe(g_ioService, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const uint16_t port = probe.local_endpoint().port();
    probe.close();
    run("server = Server.create(" + std::to_string(port) +
        ") function server:onAccept(connection) accepted = connection end "
        "server:acceptNext()");
    asio::ip::tcp::socket peer(g_ioService);
    peer.connect({asio::ip::make_address("127.0.0.1"), port});
    ASSERT_TRUE(nettest::pollUntil([&] { return eval<bool>("accepted ~= nil"); }));

    // The server enables extended opcodes (0), then sends opcode 7.
    g_game.enableFeature(Crv::kFeatureLoginPending);
    run("proto = ProtocolGame.create() proto:setConnection(accepted) "
        "function proto:onExtendedOpcode(opcode) heard = opcode end proto:recv()");
    asio::write(peer, asio::buffer(std::string("\x09\x00\x32\x00\x00\x00\x32\x07\x01\x00y", 11)));
    ASSERT_TRUE(nettest::pollUntil([&] { return eval<bool>("heard == 7"); }));

    const struct
    {
        const char* call;
        const char* error; // empty: accepted
    } cases[] = {
        {"proto:sendExtendedOpcode(300, 'x')", "sendExtendedOpcode: opcode 300 does not fit its u8 field"},
        {"proto:sendExtendedOpcode(-1, 'x')", "sendExtendedOpcode: opcode -1 does not fit its u8 field"},
        {"proto:sendExtendedOpcode(5, string.rep('x', 65536))",
         "sendExtendedOpcode: buffer of 65536 bytes is longer than its string field holds (65535)"},
        {"proto:sendExtendedOpcode(255, 'x')", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        run(std::string("ok, message = pcall(function() ") + c.call + " end)");
        if (*c.error == '\0') {
            EXPECT_TRUE(eval<bool>("ok"));
        } else {
            EXPECT_FALSE(eval<bool>("ok"));
            EXPECT_THAT(evalString("message"), ::testing::HasSubstr(c.error));
        }
    }
    // The first frame on the wire is the one that fitted.
    std::string frame(7, '\0');
    bool read = false;
    asio::async_read(peer, asio::buffer(frame), [&](const std::error_code&, size_t) { read = true; });
    ASSERT_TRUE(nettest::pollUntil([&] { return read; }));
    EXPECT_EQ(frame, std::string("\x05\x00\x32\xff\x01\x00x", 7));
    g_game.disableFeature(Crv::kFeatureLoginPending);
    run("proto:disconnect() proto = nil server:close() server = nil accepted = nil heard = nil ok = nil message = nil");
}
