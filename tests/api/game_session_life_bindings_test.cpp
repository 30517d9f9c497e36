// g_game's session names and the ProtocolGame table through a script: the
// refusals reach the script with their texts, a login to a silent server on
// loopback leaves the session logging with its queries at their starting
// values, and the endings and a replay leave it offline again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

#include <filesystem>

#include "api/api_test_support.h"
#include "api/game_bindings.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "net/connection.h"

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
