// g_client through its script table: the opacities a script sets are those
// the game layer draws with, and the own bars' opacity reads back clamped.

#include <gtest/gtest.h>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "game/client.h"

namespace {

using testsupport::evalString;

// Sets opacities from Lua and reads them back, the effect and missile ones through the native
// getters and the own bars' through the script getter. g_client is global and outlives the test,
// so teardown puts each opacity set here back to 1.
class ClientBindingsTest : public testsupport::ApiTest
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
        for (const auto set :
             {&Client::setEffectAlpha, &Client::setOwnSpellEffectAlpha, &Client::setOtherPlayerSpellEffectAlpha,
              &Client::setCreatureSpellEffectAlpha, &Client::setBossAreaCreatureEffectAlpha, &Client::setMissileAlpha,
              &Client::setOwnBarsAlpha})
            (g_client.*set)(1.0f);
        ApiTest::TearDown();
    }
};

} // namespace

TEST_F(ClientBindingsTest, ScriptsSetTheOpacitiesTheGameLayerDrawsWith)
{
    run(R"(
        g_client.setEffectAlpha(0.5)
        g_client.setOwnSpellEffectAlpha(0.25)
        g_client.setOtherPlayerSpellEffectAlpha(0.125)
        g_client.setCreatureSpellEffectAlpha(0.75)
        g_client.setBossAreaCreatureEffectAlpha(0.375)
        g_client.setMissileAlpha(0.625)
        results = {}
        for _, value in ipairs({0.5, 2.5, -1}) do
            g_client.setOwnBarsAlpha(value)
            table.insert(results, tostring(g_client.getOwnBarsAlpha()))
        end
        results = table.concat(results, ",")
    )");
    // In turn, 0.5 is kept, 2.5 is lowered to 1 and -1 is raised to 0.
    EXPECT_EQ(evalString("results"), "0.5,1,0");
    // Indexed by effect source, in the order of the script's first five calls. The values all
    // differ, so a setter wired to the wrong source fails, and a new source needs an entry here or
    // the loop reads past the array.
    const float expected[] = {0.5f, 0.25f, 0.125f, 0.75f, 0.375f};
    for (uint8_t source = 0; source < Client::kEffectSourceCount; ++source)
        EXPECT_FLOAT_EQ(g_client.getEffectAlpha(source), expected[source]) << int(source);
    EXPECT_FLOAT_EQ(g_client.getMissileAlpha(Client::kGeneralEffect), 0.625f);
}
