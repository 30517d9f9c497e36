// g_game's versions, features and identity and g_gameConfig through their
// script names: each name reaches the session or the configuration, and the
// natives' refusals reach the script as errors with their texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/local_player.h"
#include "graphics/graphics.h"
#include "graphics/text/font_manager.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalInt;
using testsupport::evalString;

// Found through the folder of GAME_NAMES_FILE, in its lua subfolder, so the test does not depend
// on the directory it is started from.
const fs::path kScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "game_session.lua";
// A font installed on the system, not one kept with the tests; the first test stops with a message
// naming the package if it cannot be read.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Prepares fonts along with the game's names, and puts back the globals its tests change:
// versions, OS code, configuration and texture limit.
class GameSessionBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        // The limit belongs to the global g_graphics, so the old value is kept for TearDown to
        // restore.
        m_maxTextureSize = g_graphics.getMaxTextureSize();
        // Set before the font manager starts, so that fonts loaded by the tests find a fixed limit
        // whatever the machine offers.
        g_graphics.setMaxTextureSize(4096);
        g_fonts.init();
    }

    void TearDown() override
    {
        run("results = nil");
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_game.setCustomOs(0);
        // A fresh configuration drops the supported version and the fonts chosen by a test. This
        // happens before the font manager ends, so the configuration no longer refers to its fonts
        // by then.
        g_gameConfig = GameConfig{};
        g_fonts.terminate();
        g_graphics.setMaxTextureSize(m_maxTextureSize);
        ApiTest::TearDown();
    }

    int m_maxTextureSize = 0;
};

// A link that counts as open and keeps what it was given to send.
class OpenProtocol : public ProtocolGame
{
public:
    bool isConnected() const override { return true; }
    // Counts the message and then empties it: a test with this class can tell how many messages
    // went out, but not what they held.
    void send(const OutputMessagePtr& message, bool /*raw*/) override
    {
        ++sent;
        message->reset();
    }

    int sent = 0;
};

} // namespace

TEST_F(GameSessionBindingsTest, ScriptsSetTheVersionsFeaturesAndFonts)
{
    const std::string font = testsupport::readFile(kDejaVuSans);
    ASSERT_FALSE(font.empty()) << kDejaVuSans << " is missing (package fonts-dejavu-core)";
    // The fonts are named by paths such as /fonts/DejaVuSans.ttf, which are looked up under the
    // test's work folder, so the file is copied there before any setter runs.
    testsupport::writeFileMakingParents(m_workDir / "fonts" / "DejaVuSans.ttf", font);
    using Setter = void (GameConfig::*)(std::string);
    // The four setters have the same signature, so one loop over member pointers gives them all
    // the same font in the form path|size.
    for (const Setter set : {&GameConfig::setCreatureNameFontValue, &GameConfig::setAnimatedTextFontValue,
                             &GameConfig::setStaticTextFontValue, &GameConfig::setItemCountFontValue})
        (g_gameConfig.*set)("/fonts/DejaVuSans.ttf|12");
    // Here the form is path|size|stroke|colour. Size 10, stroke 1 and red come back below as the
    // font name DejaVuSans_10_s1_ff0000ff.
    g_gameConfig.setWidgetTextFontValue("/fonts/DejaVuSans.ttf|10|1|red");

    // The script does its work in one run and stores what it saw in the global results; the checks
    // below only read that table.
    run(testsupport::readFile(kScript));
    EXPECT_THAT(evalString("results.refused"), ::testing::HasSubstr("Client version 1098 not supported"));
    EXPECT_EQ(evalString("results.versions"), "1098/1098");
    EXPECT_EQ(evalString("results.features"), "true,false,true");
    // 138 features are numbered 0 to 137, so 138 is the first number refused.
    EXPECT_THAT(evalString("results.featureError"),
                ::testing::HasSubstr("bitset::test: __position (which is 138) >= _Nb (which is 138)"));
    // Several numbers would turn into usable ones if cut short: 66634 is 65536 + 1098, 65547 is
    // 65536 + 11 and 278 is 256 + 22. The error must show the number as the script gave it, -1
    // included. The order is that of the script's list.
    const std::vector<std::string> outOfRange = {
        "bitset::test: __position (which is 256) >= _Nb (which is 138)",
        "bitset::test: __position (which is -1) >= _Nb (which is 138)",
        "bitset::set: __position (which is 138) >= _Nb (which is 138)",
        "bitset::set: __position (which is 278) >= _Nb (which is 138)",
        "bitset::set: __position (which is 138) >= _Nb (which is 138)",
        "bitset::set: __position (which is 138) >= _Nb (which is 138)",
        "Client version 66276 not supported",
        "Protocol version 66634 not supported",
        "Client version -1 not supported",
        "Last supported version 70000 is out of the range 0 to 65535",
        "OS code 65547 is out of the range 0 to 65535",
    };
    // The count is asserted first, so a refusal missing from the script's list or added to it
    // stops the test before entries are compared with the wrong text.
    ASSERT_EQ(evalInt("#results.outOfRange"), int(outOfRange.size()));
    // Lua lists start at 1, hence i + 1.
    for (size_t i = 0; i < outOfRange.size(); ++i)
        EXPECT_THAT(evalString("results.outOfRange[" + std::to_string(i + 1) + "]"),
                    ::testing::HasSubstr(outOfRange[i]));
    EXPECT_EQ(evalString("results.keptAfterRefusals"), "false,false,true,1098/1098,10");
    // The refused 70000 must leave the earlier limit in place.
    EXPECT_EQ(g_gameConfig.getLastSupportedVersion(), 1412);
    EXPECT_EQ(evalString("results.protobuf"), "false,true");
    EXPECT_EQ(evalString("results.os"), "10,11,10");
    EXPECT_EQ(evalString("results.identity"), "\"\" \"\" 0 false");
    EXPECT_EQ(evalString("results.events"), "client 1098,protocol 1098,protocol 1281");
    EXPECT_EQ(evalString("results.fonts"), "DejaVuSans_12,DejaVuSans_12,DejaVuSans_12,DejaVuSans_10_s1_ff0000ff");
    EXPECT_EQ(evalString("results.config"), "32,false,false,true,false,500");
    // Setting the widget text font in the configuration also makes it the font manager's default
    // for widgets.
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), g_gameConfig.getWidgetTextFont());
}

// Offline the actions do nothing at all; the modes read their defaults and a
// mode number out of the byte's range is the script's error.
TEST_F(GameSessionBindingsTest, CombatNamesReachTheSessionAndRefuseWideModes)
{
    run(R"lua(
g_game.attack(nil)
g_game.follow(nil)
g_game.cancelAttack()
g_game.cancelFollow()
g_game.cancelAttackAndFollow()
g_game.setFightMode(1)
g_game.setChaseMode(1)
g_game.setSafeFight(false)
g_game.setPVPMode(1)
results = {modes = table.concat({g_game.getFightMode(), g_game.getChaseMode(), tostring(g_game.isSafeFight()),
                                  g_game.getPVPMode(), g_game.getOpenPvpSituations(),
                                  g_game.getUnjustifiedPoints().killsWeek}, ',')}
results.refusals = {}
for _, set in ipairs({g_game.setFightMode, g_game.setChaseMode, g_game.setPVPMode}) do
    local ok, err = pcall(set, 256)
    table.insert(results.refusals, tostring(ok) .. ' ' .. tostring(err))
end
)lua");
    // The script asked for modes 1, 1 and 1 and for safe fight off, yet 2, 0, true and 0 come
    // back: offline the setters leave the defaults alone.
    EXPECT_EQ(evalString("results.modes"), "2,0,true,0,0,0");
    const std::vector<std::string> refusals = {"Fight mode 256 is out of the range 0 to 255",
                                               "Chase mode 256 is out of the range 0 to 255",
                                               "PvP mode 256 is out of the range 0 to 255"};
    // Each entry is pcall's status, a space and the error text, in the order fight, chase, PvP.
    for (size_t i = 0; i < refusals.size(); ++i) {
        const std::string refusal = evalString("results.refusals[" + std::to_string(i + 1) + "]");
        // The status comes first in the entry, so this proves that the call failed and did not
        // merely return some text.
        EXPECT_THAT(refusal, ::testing::StartsWith("false "));
        EXPECT_THAT(refusal, ::testing::HasSubstr(refusals[i]));
    }
}

// Online, the same names change the session through real Lua.
TEST_F(GameSessionBindingsTest, CombatNamesActOnAnOnlineSession)
{
    // Must come before the client version: with a fresh configuration 1098 is refused, as the
    // first test shows.
    g_gameConfig.setLastSupportedVersion(1412);
    g_game.setClientVersion(1098);
    g_game.setProtocolVersion(1098);
    const auto player = std::make_shared<LocalPlayer>();
    player->setId(1);
    g_game.setLocalPlayer(player);
    const auto protocol = std::make_shared<OpenProtocol>();
    g_game.setProtocolGame(protocol);
    // Going online comes last, when the player and the protocol are already in place.
    g_game.setOnline(true);
    const auto target = std::make_shared<Creature>();
    target->setId(0x40);
    target->onAppear();
    g_lua.pushObject(target);
    // Names the object just pushed on the Lua stack, so the two calls belong together.
    g_lua.setGlobal("target");

    run(R"lua(
g_game.setFightMode(1)
g_game.attack(target)
results = {fight = g_game.getFightMode(), attacking = g_game.getAttackingCreature() == target}
)lua");
    EXPECT_EQ(evalInt("results.fight"), 1);
    EXPECT_EQ(evalString("tostring(results.attacking)"), "true");
    // The script's view is checked above; this reads the same state from the C++ side, so a getter
    // that merely echoed the script would not pass.
    EXPECT_EQ(g_game.combat().getFightMode(), 1);
    EXPECT_EQ(g_game.combat().getAttackingCreature(), target);
    // One message for each of the two script calls; the getters send nothing.
    EXPECT_EQ(protocol->sent, 2) << "the fight modes and the attack";

    // The script's hold on the creature is dropped, and the session is reset before its protocol
    // is taken away.
    run("target = nil");
    g_game.resetGameStates();
    g_game.setProtocolGame(nullptr);
}
