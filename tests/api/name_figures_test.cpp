// The two checked-in name lists and the registration against the figures the
// script API publishes for every table. The figures are written here, not
// counted from the lists, so a name lost from both a list and the
// registration still fails.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/api_test_support.h"
#include "api/binding_helpers.h"
#include "api/framework_names_list.h"
#include "api/game/game_bindings.h"
#include "core/app/event_dispatcher.h"

namespace {

using testsupport::ListedTable;
using testsupport::readList;
using Counts = std::map<std::string, int>;

const std::string kGlobals(api::kGlobalTable);
// The one name deliberately not offered to scripts: a client needs no
// private key.
constexpr const char* kWithheldTable = "g_crypt";
constexpr const char* kWithheldName = "rsaSetPrivateKey";
// The one name beyond the published tables: the escape of outside text in
// coloured text.
constexpr const char* kExtraTable = "UIWidget";
constexpr const char* kExtraName = "escapeColoredText";

// Every table of the framework and its names, the withheld one included.
const Counts kFrameworkFigures = {
    {kGlobals, 13},
    {"g_platform", 22},
    {"g_app", 18 + 23},
    {"g_crypt", 10},
    {"g_clock", 5},
    {"g_configs", 7},
    {"g_logger", 11},
    {"LoginHttp", 2},
    {"g_http", 10},
    {"g_modules", 11},
    {"g_dispatcher", 8},
    {"g_resources", 41},
    {"g_stats", 11},
    {"g_proxy", 7},
    {"Config", 16},
    {"Module", 16},
    {"Event", 4},
    {"ScheduledEvent", 6},
    {"g_window", 40},
    {"g_mouse", 9},
    {"g_graphics", 4},
    {"g_atlas", 1},
    {"g_textures", 5},
    {"g_ui", 17},
    {"g_html", 5},
    {"g_fonts", 4},
    {"g_particles", 3},
    {"g_shaders", 12},
    {"UIWidget", 153 + 198},
    {"UILayout", 16},
    {"UIBoxLayout", 2},
    {"UIVerticalLayout", 2 + 1},
    {"UIHorizontalLayout", 1 + 1},
    {"UIGridLayout", 12 + 1},
    {"UIAnchorLayout", 3 + 1},
    {"UITextEdit", 46 + 1},
    {"UIQrCode", 4 + 1},
    {"ShaderProgram", 0},
    {"PainterShaderProgram", 1},
    {"ParticleEffectType", 2 + 1},
    {"UIParticles", 3 + 1},
    {"Server", 3 + 1},
    {"Connection", 1},
    {"Protocol", 14 + 1},
    {"InputMessage", 17 + 1},
    {"OutputMessage", 15 + 1},
    {"g_sounds", 21},
    {"SoundSource", 13 + 1},
    {"CombinedSoundSource", 0},
    {"StreamSoundSource", 0},
    {"SoundEffect", 1},
    {"SoundChannel", 10},
};

// Every table of the game layer and the names it binds (for g_sounds, the
// one it adds to the framework's table).
const Counts kGameFigures = {
    {kGlobals, 5},
    {"g_things", 17},
    {"g_sprites", 5},
    {"g_spriteAppearances", 2},
    {"g_map", 36},
    {"g_minimap", 5},
    {"g_satelliteMap", 6},
    {"g_game", 94 + 108},
    {"g_gameConfig", 12},
    {"g_client", 8},
    {"g_attachedEffects", 5},
    {"g_paperdolls", 4},
    {"g_sounds", 1},
    {"ProtocolGame", 2},
    {"Container", 14},
    {"AttachableObject", 14},
    {"Thing", 57},
    {"Creature", 69},
    {"ThingType", 88},
    {"Item", 31},
    {"Effect", 4},
    {"Missile", 3},
    {"AttachedEffect", 33},
    {"Paperdoll", 35},
    {"StaticText", 6},
    {"AnimatedText", 3},
    {"Player", 0},
    {"Npc", 0},
    {"Monster", 0},
    {"LocalPlayer", 62},
    {"Tile", 38},
    {"UIItem", 21},
    {"UIEffect", 10},
    {"UIMissile", 12},
    {"UISprite", 6},
    {"UICreature", 10},
    {"UIMap", 57},
    {"UIMinimap", 26},
    {"UIProgressRect", 12},
    {"UIGraph", 15},
    {"UIMapAnchorLayout", 0},
};

// The names of each table, withheld ones included, a table's blocks summed.
Counts listedCounts(const std::vector<ListedTable>& tables)
{
    Counts counts;
    for (const auto& table : tables)
        counts[table.name] += int(table.names.size() + table.withheld.size());
    return counts;
}

int total(const Counts& counts)
{
    int sum = 0;
    for (const auto& [table, count] : counts)
        sum += count;
    return sum;
}

// The figures of the two layers in one, as the registration fills the tables.
Counts bothLayers()
{
    Counts counts = kFrameworkFigures;
    for (const auto& [table, count] : kGameFigures)
        counts[table] += count;
    return counts;
}

class NameFiguresTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        m_framework = readList();
        m_game = readList(GAME_NAMES_FILE);
    }

    void TearDown() override
    {
        g_dispatcher.poll();
        ApiTest::TearDown();
    }

    std::vector<ListedTable> m_framework;
    std::vector<ListedTable> m_game;
};

} // namespace

TEST_F(NameFiguresTest, NoTableOrNameIsLeftForLater)
{
    for (const auto* list : {&m_framework, &m_game}) {
        for (const auto& table : *list) {
            EXPECT_FALSE(table.later) << table.name;
            EXPECT_TRUE(table.laterNames.empty()) << table.name;
        }
    }
}

TEST_F(NameFiguresTest, OneNameIsWithheldAndOneIsBeyondThePublishedTables)
{
    std::vector<std::string> withheld;
    std::vector<std::string> extra;
    for (const auto* list : {&m_framework, &m_game}) {
        for (const auto& table : *list) {
            for (const auto& name : table.withheld)
                withheld.push_back(table.name + "." + name);
            for (const auto& name : table.names) {
                if (name == kExtraName)
                    extra.push_back(table.name + "." + name);
            }
        }
    }
    EXPECT_EQ(withheld, std::vector<std::string>{std::string(kWithheldTable) + "." + kWithheldName});
    EXPECT_EQ(extra, std::vector<std::string>{std::string(kExtraTable) + "." + kExtraName});
}

TEST_F(NameFiguresTest, EveryListedTableHoldsThePublishedCount)
{
    Counts framework = listedCounts(m_framework);
    --framework[kExtraTable];
    EXPECT_EQ(framework, kFrameworkFigures);
    EXPECT_EQ(listedCounts(m_game), kGameFigures);

    EXPECT_EQ(total(kFrameworkFigures), 892);
    EXPECT_EQ(total(kGameFigures), 936);
    // The game table: 5 globals, 303 singleton functions, and 609 methods bound
    // to native members, 2 adapter methods and 17 factories in the classes.
    int singletonNames = 0;
    int classNames = 0;
    for (const auto& table : m_game)
        (table.kind == "class" ? classNames : singletonNames) += int(table.names.size());
    EXPECT_EQ(singletonNames - kGameFigures.at(kGlobals), 303);
    EXPECT_EQ(classNames, 609 + 2 + 17);
}

TEST_F(NameFiguresTest, RegistrationBindsEveryPublishedNameButTheWithheldOne)
{
    api::registerGameFunctions();
    Counts bound;
    for (const auto& entry : api::boundNames())
        bound[entry.table] += entry.name.empty() ? 0 : 1;

    Counts expected = bothLayers();
    --expected[kWithheldTable];
    ++expected[kExtraTable];
    EXPECT_EQ(bound, expected);
    EXPECT_EQ(total(bound), 1828);
}
