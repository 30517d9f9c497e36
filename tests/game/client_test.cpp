// The game layer's root object without a display: the order of its start
// and stop, the opacities the scripts set, and its answers to the
// application about texture loading.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/app/application.h"
#include "core/test_support.h"
#include "game/assets/sprite_manager.h"
#include "game/client.h"
#include "game/game_test_support.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/ui/ui_map.h"
#include "graphics/image.h"
#include "graphics/platform_window.h"
#include "script/lua_test_support.h"

namespace {

using ::testing::ElementsAre;

// The client's steps, with every step but the kept ones replaced by a call
// that only writes its name down; the real steps return afterwards.
class ClientStepsTest : public ::testing::Test
{
protected:
    // Keeps copies of the real steps before a test overwrites them, because g_client is shared by
    // the whole program.
    void SetUp() override
    {
        m_init = g_client.initSteps();
        m_terminate = g_client.terminateSteps();
    }

    void TearDown() override
    {
        // The recording steps point into this fixture, so they must be replaced before it is
        // destroyed. The Lua callback is dropped for the same reason: a test may have captured one
        // of its local variables.
        g_client.initSteps() = m_init;
        g_client.terminateSteps() = m_terminate;
        g_client.setLuaFunctions(nullptr);
        g_client.setMapWidget(nullptr);
    }

    // Changes the given list in place, leaving order and names as they are. Steps named in kept
    // still do their real work and leave no entry in the log.
    void record(ClientSteps& steps, const std::vector<std::string>& kept = {})
    {
        for (ClientStep& step : steps) {
            if (std::find(kept.begin(), kept.end(), step.name) != kept.end())
                continue;
            // The name is copied into the callback, so the log entry does not depend on the loop's
            // reference.
            step.run = [this, name = step.name] { m_log.push_back(name); };
        }
    }

    std::vector<std::string> m_log;

private:
    ClientSteps m_init;
    ClientSteps m_terminate;
};

TEST_F(ClientStepsTest, StartsAndStopsTheGameLayerInDependencyOrder)
{
    record(g_client.initSteps());
    record(g_client.terminateSteps());
    // ElementsAre compares the entire log, so an added, missing or moved step fails the test and
    // the lists below must be updated with it.
    g_client.init({"corvanth"});
    EXPECT_THAT(m_log,
                ElementsAre("Client::registerLuaFunctions", "GameConfig::init", "Map::init", "Minimap::init",
                            "Game::init", "ShaderManager::init", "SpriteManager::init", "SpriteAppearances::init",
                            "ThingTypeManager::init", "setUISpriteSource", "setSoundWorld", "setUISoundPlayer"));
    m_log.clear();
    // The stop is not a plain reversal. The configuration, read by other steps, goes last; the
    // sound hooks go first; the sprite source is detached before the sprite manager stops; and two
    // clear steps have no counterpart at the start.
    g_client.terminate();
    EXPECT_THAT(m_log, ElementsAre("setUISoundPlayer", "setSoundWorld", "Client::releaseMapWidget", "Game::terminate",
                                   "Map::terminate", "Minimap::terminate", "SatelliteMap::clear",
                                   "ThingTypeManager::terminate", "setUISpriteSource", "SpriteManager::terminate",
                                   "SpriteAppearances::terminate", "ShaderManager::terminate",
                                   "PaperdollManager::clear", "GameConfig::terminate"));
}

TEST_F(ClientStepsTest, TheGameTableIsPublishedOnceARunAndTheMapWidgetGoesAtTheStop)
{
    record(g_client.initSteps(), {"Client::registerLuaFunctions"});
    record(g_client.terminateSteps(), {"Client::releaseMapWidget"});
    int published = 0;
    // The counter is captured by reference, which is why TearDown has to clear this callback.
    g_client.setLuaFunctions([&published] { ++published; });

    g_client.init({});
    // init has already run the kept registration step, so this direct call must leave the count at
    // 1.
    g_client.registerLuaFunctions();
    EXPECT_EQ(published, 1) << "a second registration in the same run does nothing";

    g_client.setMapWidget(std::make_shared<UIMap>());
    g_client.terminate();
    EXPECT_EQ(g_client.getMapWidget(), nullptr);
    g_client.init({});
    EXPECT_EQ(published, 2) << "a run after a stop publishes the table again";
    g_client.terminate();
}

TEST_F(ClientStepsTest, TheMapWidgetIsGoneBeforeTheGameStops)
{
    record(g_client.initSteps());
    record(g_client.terminateSteps(), {"Client::releaseMapWidget"});
    // Stays empty if the game's stop step does not run, and an empty optional is not equal to
    // false, so the final check also fails in that case.
    std::optional<bool> widgetAtGameStop;
    // This has to follow record, which would otherwise replace the probe with a logging step.
    for (ClientStep& step : g_client.terminateSteps())
        if (step.name == "Game::terminate")
            step.run = [&widgetAtGameStop] { widgetAtGameStop = g_client.getMapWidget() != nullptr; };
    g_client.init({});
    g_client.setMapWidget(std::make_shared<UIMap>());
    g_client.terminate();
    EXPECT_EQ(widgetAtGameStop, false) << "the game stops with no map widget left to reach its map";
}

// The start with a setup file: the configuration step and the steps that
// read it run for real, every other one does nothing.
class ClientStartConfigTest : public testsupport::PhysFsDirTest
{
protected:
    ClientStartConfigTest() : PhysFsDirTest("client-start") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        m_init = g_client.initSteps();
        // The three remaining steps keep their places in the list, so the configuration is still
        // read before the map and minimap are sized by it.
        for (ClientStep& step : g_client.initSteps())
            if (step.name != "GameConfig::init" && step.name != "Map::init" && step.name != "Minimap::init")
                step.run = [] {};
    }

    void TearDown() override
    {
        g_client.initSteps() = m_init;
        // The map and minimap go back to the default configuration's floors.
        // Each Map::init adds a key listener of its own.
        g_gameConfig = GameConfig{};
        // Removes the listener added by the test's own g_client.init, and the second pop removes
        // the one from the g_map.init between them. The count balances only if each test starts
        // the client once and the map's listener is the last in the list.
        g_window.keyListeners.pop_back();
        g_map.init();
        g_window.keyListeners.pop_back();
        g_minimap.init();
        PhysFsDirTest::TearDown();
    }

private:
    ClientSteps m_init;
};

TEST_F(ClientStartConfigTest, TheMapIsSizedByTheSetupFileReadBeforeIt)
{
    std::filesystem::create_directories(m_dir / "data");
    // The file must exist before init, since the configuration step reads it there. Floor 9 is
    // then the highest one, so a tile at z 9 is created and one at z 10 is refused.
    testsupport::writeFile(m_dir / "data" / "setup.cvml", "game\n  map\n    max-z: 9\n");
    g_client.init({});
    EXPECT_EQ(g_gameConfig.getMapMaxZ(), 9);
    EXPECT_NE(g_map.getOrCreateTile({100, 100, 9}), nullptr);
    EXPECT_EQ(g_map.getOrCreateTile({100, 100, 10}), nullptr)
        << "the map has the floors of the file, not of the built-in configuration";
    // Removes the tile created above from the shared map.
    g_map.clean();
}

TEST(ClientAlphaTest, EachSetterReachesTheSlotTheDrawCodeReads)
{
    using Setter = void (Client::*)(float);
    struct Case
    {
        Setter set;
        uint8_t effectSlot;
    };
    const Case cases[] = {
        {&Client::setEffectAlpha, Client::kGeneralEffect},
        {&Client::setOwnSpellEffectAlpha, Client::kOwnSpellEffect},
        {&Client::setOtherPlayerSpellEffectAlpha, Client::kOtherPlayerSpellEffect},
        {&Client::setCreatureSpellEffectAlpha, Client::kCreatureSpellEffect},
        {&Client::setBossAreaCreatureEffectAlpha, Client::kBossAreaCreatureEffect},
    };
    for (const Case& c : cases) {
        // A new client for each case keeps the value set by one setter from showing up in the
        // checks of the next.
        Client client;
        (client.*c.set)(0.25f);
        // The upper bound is included, so the slot numbered kEffectSourceCount is checked too.
        // Setting one slot to 0.25 must leave each of the others at 1.0.
        for (uint8_t slot = 0; slot <= Client::kEffectSourceCount; ++slot)
            EXPECT_FLOAT_EQ(client.getEffectAlpha(slot), slot == c.effectSlot ? 0.25f : 1.0f)
                << "slot " << int(slot) << " after setting slot " << int(c.effectSlot);
        // Missiles of a source share its effect slot; those of none keep theirs.
        EXPECT_FLOAT_EQ(client.getMissileAlpha(Client::kGeneralEffect), 1.0f);
        // The general slot is the exception: its effects and missiles have separate values, so
        // setting the effect alpha leaves the missile alpha at 1.0.
        if (c.effectSlot != Client::kGeneralEffect) {
            EXPECT_FLOAT_EQ(client.getMissileAlpha(c.effectSlot), 0.25f);
        }
    }
    Client client;
    // The same separation seen from the other side: the missile setter leaves the general effect
    // alpha untouched.
    client.setMissileAlpha(0.5f);
    EXPECT_FLOAT_EQ(client.getMissileAlpha(Client::kGeneralEffect), 0.5f);
    EXPECT_FLOAT_EQ(client.getEffectAlpha(Client::kGeneralEffect), 1.0f);
}

TEST(ClientAlphaTest, TheOwnBarsAlphaStaysBetweenZeroAndOne)
{
    struct Case
    {
        float value;
        float stored;
    };
    // Values outside the range go to the nearer end, so 2.5 and infinity become 1. NaN compares
    // false with everything and would slip through a plain clamp, so it is expected as 0.
    const Case cases[] = {{2.5f, 1.0f},
                          {-1.0f, 0.0f},
                          {0.3f, 0.3f},
                          {1.0f, 1.0f},
                          {0.0f, 0.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Case& c : cases) {
        Client client;
        client.setOwnBarsAlpha(c.value);
        EXPECT_FLOAT_EQ(client.getOwnBarsAlpha(), c.stored) << c.value;
    }
}

class ClientTextureLoadingTest : public testsupport::GameSessionTest
{
protected:
    void TearDown() override
    {
        // The client is detached first, so switching the flag back does not reach it.
        g_app.setDrawEvents(nullptr);
        g_app.setLoadingAsyncTexture(false);
        GameSessionTest::TearDown();
    }
};

TEST_F(ClientTextureLoadingTest, ProtobufProfilesLoadTexturesAsynchronously)
{
    struct Case
    {
        const testsupport::VersionProfile& profile;
        bool legacySprites;
        bool protobuf;
    };
    const auto& profiles = testsupport::kVersionProfiles;
    // The last profile appears twice: it uses protobuf by itself, but not once the legacy sprites
    // feature is on.
    const Case cases[] = {
        {profiles[0], false, false}, {profiles[1], false, false}, {profiles[2], false, true},
        {profiles[3], false, true},  {profiles[4], false, true},  {profiles[4], true, false},
    };
    for (const Case& c : cases) {
        testsupport::applyProfile(g_game, c.profile);
        // Set after the profile, so that the case's value is the one in force whatever the profile
        // chose.
        g_game.setFeature(Crv::kFeatureLegacySprites, c.legacySprites);
        EXPECT_EQ(g_client.isUsingProtobuf(), c.protobuf) << c.profile.name << " " << c.legacySprites;
        EXPECT_EQ(g_client.isLoadingAsyncTexture(), c.protobuf) << c.profile.name << " " << c.legacySprites;
    }
}

// The sprite file as the application's switch of asynchronous loading
// reaches it through the client.
class ClientSpriteReloadTest : public testsupport::PhysFsDirTest, protected testsupport::LuaCode
{
protected:
    ClientSpriteReloadTest() : PhysFsDirTest("client-spr") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        m_lua.start();
        run("g_sprites = {}");
        // The supported version is raised to 1300 before 860 is selected, and TearDown goes the
        // other way round, so the client version does not exceed the limit at any point.
        g_gameConfig.setLastSupportedVersion(1300);
        g_game.setClientVersion(860);
        // The deleter does nothing because g_client is a static object that the shared pointer
        // must not free.
        g_app.setDrawEvents(std::shared_ptr<ApplicationDrawEvents>(&g_client, [](ApplicationDrawEvents*) {}));
    }

    void TearDown() override
    {
        // Detached before the flag changes, so the switch does not reopen the sprite file during
        // the cleanup.
        g_app.setDrawEvents(nullptr);
        g_app.setLoadingAsyncTexture(false);
        g_sprites.unload();
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        m_lua.stop();
        PhysFsDirTest::TearDown();
    }

    // Writes a file with a single sprite of one colour, in the format of the version chosen in
    // SetUp. The red value tells one written file from another.
    void writeSprite(uint8_t red)
    {
        testsupport::writeFile(m_dir / "one.spr", fixtures::encodeSpr({fixtures::solidSprite({red, 0, 0, 255})},
                                                                      fixtures::LegacyFormat::forVersion(860), 1));
    }

    static int redOfSprite()
    {
        bool loading = false;
        const auto image = g_sprites.getSpriteImage(1, loading);
        // The first byte is the red of the first pixel. A missing image gives -1, which no byte
        // can equal, so it cannot pass for a colour.
        return image ? image->getPixelData()[0] : -1;
    }

private:
    testsupport::LuaEngineSession m_lua;
};

TEST_F(ClientSpriteReloadTest, SwitchingAsynchronousLoadingReopensTheSpriteFile)
{
    writeSprite(200);
    ASSERT_TRUE(g_sprites.loadSpr("/one"));
    EXPECT_EQ(redOfSprite(), 200);
    // Read once into memory while loading is synchronous: a changed file is
    // seen only once the streams are opened again.
    writeSprite(90);
    EXPECT_EQ(redOfSprite(), 200);
    // The switch travels from the application through its draw events to the client and on to the
    // sprites. The streams are reopened, and the answer changes from the 200 held in memory to the
    // 90 on disk.
    g_app.setLoadingAsyncTexture(true);
    EXPECT_TRUE(g_app.isLoadingAsyncTexture());
    EXPECT_EQ(redOfSprite(), 90);
}

} // namespace
