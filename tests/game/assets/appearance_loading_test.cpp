// An asset folder loaded into the registry: the catalogue, the sheets it
// registers, the thing types built from the appearances, and the static
// data's race bank.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "asset_fixtures/appearances_writer.h"
#include "asset_fixtures/fixture_things.h"
#include "core/allocation_watch.h"
#include "core/test_support.h"
#include "game/assets/protobuf/appearances.pb.h"
#include "game/assets/protobuf/staticdata.pb.h"
#include "game/assets/sprite_appearances.h"
#include "game/assets/thing_type_manager.h"
#include "game/session/game.h"
#include "graphics/image.h"

namespace appearances = corvanth::protobuf::appearances;
namespace staticdata = corvanth::protobuf::staticdata;

namespace {

// Writes small asset folders into a temporary directory, loads them through the global registry
// and checks the resulting types, sheets, races and log lines. A test fills protobuf messages,
// writeFolder or write puts them beside a catalogue, and a load from "/" walks that catalogue. The
// registry, the sprite sheets and the game's features are global and outlive a test, so the
// fixture resets them before and after each one. The registry also remembers a folder's parsed
// catalogue, so a test that rewrites the catalogue has to clear that memory before it loads again.
class AssetFolderTest : public testsupport::PhysFsDirTest
{
protected:
    AssetFolderTest() : PhysFsDirTest("asset-folder") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        // Ends and restarts the registry so that the sizes and null types the tests expect start
        // from empty tables.
        g_things.terminate();
        g_things.init();
        g_spriteAppearances.unload();
        // Features 100 and 135 change what a load does; they start switched off, and the tests
        // that need them switch them on.
        g_game.disableFeature(100);
        g_game.disableFeature(135);
    }

    void TearDown() override
    {
        // Resets the same state again, so that tests of other fixtures in this process do not meet
        // these types or features.
        g_things.terminate();
        g_things.init();
        g_spriteAppearances.unload();
        g_game.disableFeature(100);
        g_game.disableFeature(135);
        PhysFsDirTest::TearDown();
    }

    void write(const std::string& name, const std::string& bytes) { testsupport::writeFile(m_dir / name, bytes); }

    // A catalogue naming "things.dat" and the extra entries, then the file.
    void writeFolder(const appearances::Appearances& file, const std::string& extraEntries = "")
    {
        // Without this a second call in one test would load by the catalogue of the first.
        g_things.clearCatalogContent();
        write("catalog-content.json", R"([{"type": "appearances", "file": "things.dat"})" + extraEntries + "]");
        write("things.dat", file.SerializeAsString());
    }

    // Adds one frame group with consecutive sprite ids, one for each cell of x * y * z * layers *
    // phases. It returns the appearance, not the group, so a call can be chained with set_id.
    static appearances::Appearance* addGroup(appearances::Appearance* appearance, int x, int y, int z, int layers,
                                             int phases, uint32_t firstSprite)
    {
        auto* info = appearance->add_frame_group()->mutable_sprite_info();
        info->set_pattern_width(uint32_t(x));
        info->set_pattern_height(uint32_t(y));
        info->set_pattern_depth(uint32_t(z));
        info->set_layers(uint32_t(layers));
        // A group of one phase gets no animation at all, which is how the loader comes to see it
        // as still.
        for (int p = 0; p < phases && phases > 1; ++p)
            info->mutable_animation()->add_sprite_phase()->set_duration_min(100);
        for (int i = 0; i < x * y * z * layers * phases; ++i)
            info->add_sprite_id(firstSprite + uint32_t(i));
        return appearance;
    }
};

} // namespace

// Takes the folder from the fixture generator through the whole path: catalogue, types, sheets and
// decoded pixels. The first sprite of each type must equal the picture the generator painted for
// it.
TEST_F(AssetFolderTest, LoadsTheGeneratorsFolderDownToItsPixels)
{
    const auto things = fixtures::describeThings();
    fixtures::writeAppearancesFolder(things, m_dir);
    write("assets.json.sha256", "abc123\n");
    ASSERT_TRUE(g_things.loadAppearances("/"));
    EXPECT_TRUE(g_things.isDatLoaded());
    // The hash is the file's text as it stands, line end included.
    EXPECT_EQ(g_things.getAssetHash(), "abc123\n");
    EXPECT_EQ(g_spriteAppearances.getPath(), "/");
    // The count is the highest sprite id plus one; a sheet may reach past the last sprite in use,
    // so this is a lower bound.
    EXPECT_GE(g_spriteAppearances.getSpritesCount(), int(fixtures::lastSpriteId(things)) + 1);

    for (const auto& thing : things) {
        const ThingTypePtr& type = g_things.getThingType(thing.id, thing.category);
        ASSERT_FALSE(type->isNull()) << thing.name;
        EXPECT_EQ(type->getName(), thing.name);
        EXPECT_EQ(type->getSize(), Size(1, 1)) << thing.name;
        const auto& group = thing.groups.front();
        bool loading = false;
        const auto image = g_spriteAppearances.getSpriteImage(int(type->getSprites().front()), loading);
        ASSERT_TRUE(image) << thing.name;
        // Compared inside EXPECT_TRUE, so a mismatch prints the thing's name and not two whole
        // pixel buffers.
        EXPECT_TRUE(image->getPixels() == fixtures::paintSprite(thing, group, 0)) << thing.name;
    }
}

// The sprite type decides how many sprites a sheet can hold, and a longer id range is cut to that.
// Type 3 holds 36, so 1000 to 1040 ends at 1000 + 36 - 1 = 1035; type 40 holds 144, so 2000 to
// 2200 ends at 2143. The range of 11 under type -1 fits and stays, and an entry of an unknown type
// is passed over.
TEST_F(AssetFolderTest, ReadsSheetEntriesAndClampsThemToTheirCapacity)
{
    appearances::Appearances file;
    // Sprite 1000 lies in the first sheet, which is what gives the type its size at the end of the
    // test.
    addGroup(file.add_object(), 1, 1, 1, 1, 1, 1000)->set_id(1);
    writeFolder(file,
                R"(, {"type": "sprite", "file": "a", "spritetype": 3, "firstspriteid": 1000, "lastspriteid": 1040},
        {"type": "sprite", "file": "b", "spritetype": 40, "firstspriteid": 2000, "lastspriteid": 2200},
        {"type": "sprite", "file": "c", "spritetype": -1, "firstspriteid": 3000, "lastspriteid": 3010},
        {"type": "future", "file": "d"})");
    ASSERT_TRUE(g_things.loadAppearances("/"));
    const auto& sheets = g_spriteAppearances.getSheets();
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0]->lastId, 1035);
    EXPECT_EQ(sheets[1]->lastId, 2143);
    EXPECT_EQ(sheets[2]->lastId, 3010);
    // The highest last id, 3010, plus one for id 0; gaps between the sheets count too.
    EXPECT_EQ(g_spriteAppearances.getSpritesCount(), 3011);
    // The 64 x 64 sheet makes its type two tiles wide and high.
    EXPECT_EQ(g_things.getThingType(1, ThingCategoryItem)->getSize(), Size(2, 2));
}

TEST_F(AssetFolderTest, WalksCataloguesOfEveryShape)
{
    appearances::Appearances file;
    file.add_object()->set_id(3);
    write("things.dat", file.SerializeAsString());
    write("other.dat", "not a protobuf \xff\xff\xff");
    struct Case
    {
        const char* catalogue;
        bool loads;
        // A part of the log line that must appear once; empty where the load succeeds.
        const char* error;
    };
    // An appearances file that does not parse does no harm if a later one does, and an object is
    // walked by its values as an array is. A malformed entry fails the load even after a good one.
    // The numbers must fit a signed 32-bit integer: 2147483648 is one more than the largest.
    const Case cases[] = {
        {R"([{"type": "appearances", "file": "other.dat"}, {"type": "appearances", "file": "things.dat"}])", true, ""},
        {R"({"b": {"type": "appearances", "file": "things.dat"}})", true, ""},
        {R"([{"type": "appearances", "file": "other.dat"}])", false, "Couldn't parse appearances lib."},
        {R"([{"type": "appearances", "file": "things.dat"}, 7])", false, "type_error"},
        {R"([{"type": "appearances", "file": 7}])", false, "type_error"},
        {R"([{"file": "things.dat"}])", false, "'type' not found"},
        // A sprite number with a fraction is cut toward zero; one beyond 32
        // bits has no such value.
        {R"([{"type": "appearances", "file": "things.dat"},
            {"type": "sprite", "file": "s", "spritetype": 0.5, "firstspriteid": 1.9, "lastspriteid": 9.75}])",
         true, ""},
        {R"([{"type": "appearances", "file": "things.dat"},
            {"type": "sprite", "file": "s", "spritetype": 0, "firstspriteid": 1, "lastspriteid": 1e30}])",
         false, "the catalogue's lastspriteid 1e+30 does not fit 32 bits"},
        {R"([{"type": "appearances", "file": "things.dat"},
            {"type": "sprite", "file": "s", "spritetype": -1e30, "firstspriteid": 1, "lastspriteid": 9}])",
         false, "the catalogue's spritetype -1e+30 does not fit 32 bits"},
        {R"([{"type": "appearances", "file": "things.dat"},
            {"type": "sprite", "file": "s", "spritetype": 0, "firstspriteid": 2147483648.0, "lastspriteid": 9}])",
         false, "the catalogue's firstspriteid 2147483648 does not fit 32 bits"},
        {R"([)", false, "parse_error"},
        {R"(null)", false, "Failed to load '/' (Appearances)"},
    };
    for (const auto& c : cases) {
        g_things.clearCatalogContent();
        write("catalog-content.json", c.catalogue);
        // Made anew for each case, so the count of one covers that case alone.
        testsupport::LogWatch log;
        EXPECT_EQ(g_things.loadAppearances("/"), c.loads) << c.catalogue;
        if (!c.loads) {
            EXPECT_EQ(log.count(c.error), 1) << c.catalogue;
        }
    }
}

// A table is indexed by id and is as long as its highest accepted id plus one, here 5 + 1 = 6,
// with null types in the gaps. Of two entries with the same id the later one stays. An id above
// 65535 is logged and skipped before it can stretch the table, and the load still succeeds.
TEST_F(AssetFolderTest, FillsTablesByIdAndSkipsIdsBeyondTheRange)
{
    appearances::Appearances file;
    file.add_object()->set_id(2);
    auto* first = file.add_object();
    first->set_id(5);
    first->set_name("first");
    auto* second = file.add_object();
    second->set_id(5);
    second->set_name("second");
    file.add_object()->set_id(4294967000u);
    writeFolder(file);
    testsupport::LogWatch log;
    ASSERT_TRUE(g_things.loadAppearances("/"));
    const auto& items = g_things.getThingTypes(ThingCategoryItem);
    ASSERT_EQ(items.size(), 6u);
    for (size_t id : {0u, 1u, 3u, 4u})
        EXPECT_TRUE(items[id]->isNull()) << id;
    EXPECT_EQ(items[5]->getName(), "second");
    EXPECT_EQ(log.count("Thing id 4294967000 in category 0 is above 65535, skipped"), 1);
    // A category without entries still has its slot 0.
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryCreature).size(), 1u);
}

// Groups of different shapes share one sprite list, so each is repeated up to the largest pattern
// counts of the type. Here the first group has one row and the second has two, which makes 8
// sprites for each.
TEST_F(AssetFolderTest, LaysFrameGroupsIntoOneSpriteList)
{
    appearances::Appearances file;
    // (4,1,1) then (4,2,1): the first group repeats its only row.
    auto* widened = addGroup(file.add_object(), 4, 1, 1, 1, 1, 10);
    addGroup(widened, 4, 2, 1, 1, 1, 20)->set_id(1);
    // Idle with one phase, moving with two.
    auto* outfit = file.add_outfit();
    outfit->set_id(1);
    addGroup(outfit, 1, 1, 1, 1, 1, 100);
    addGroup(outfit, 1, 1, 1, 1, 2, 200);
    // The index is that of the group added second; the first keeps its default and counts as idle.
    outfit->mutable_frame_group(1)->set_fixed_frame_group(appearances::FIXED_FRAME_GROUP_OUTFIT_MOVING);
    file.add_effect()->set_id(1);
    writeFolder(file);
    ASSERT_TRUE(g_things.loadAppearances("/"));

    const auto& item = g_things.getThingType(1, ThingCategoryItem);
    EXPECT_EQ(item->getNumPatternY(), 2);
    EXPECT_EQ(item->getSprites(),
              (std::vector<uint32_t>{10, 11, 12, 13, 10, 11, 12, 13, 20, 21, 22, 23, 24, 25, 26, 27}));
    // One texture slot per phase of all groups.
    EXPECT_EQ(item->getTextureSlotCount(), 2u);

    const auto& creature = g_things.getThingType(1, ThingCategoryCreature);
    // Three phases in all; the moving animator runs two of them.
    EXPECT_EQ(creature->getAnimationPhases(), 2);
    ASSERT_NE(creature->getAnimator(), nullptr);
    // The idle group has a single phase and so carries no animation to build an animator from.
    EXPECT_EQ(creature->getIdleAnimator(), nullptr);
    EXPECT_EQ(creature->getSprites(), (std::vector<uint32_t>{100, 200, 201}));
    EXPECT_EQ(creature->getTextureSlotCount(), 3u);

    // An appearance without frame groups still becomes a type, with a size of -1 by -1 and nothing
    // to draw.
    const auto& effect = g_things.getThingType(1, ThingCategoryEffect);
    EXPECT_EQ(effect->getSize(), Size(-1, -1));
    EXPECT_TRUE(effect->getSprites().empty());
    EXPECT_EQ(effect->getTextureSlotCount(), 0u);
}

// Each group passes the cap on its own, but repeating every group's patterns
// up to the largest counts of all groups would not: the type is refused
// before its widened list is made.
TEST_F(AssetFolderTest, RefusesGroupsWhoseWidenedListPassesTheCap)
{
    appearances::Appearances file;
    auto* item = file.add_object();
    item->set_id(3);
    // The groups have 255, 16 and 200 sprites. Widened to 255 * 16 patterns over 1 + 1 + 200
    // phases they would need 4080 * 202 = 824160, far above the cap of 4096.
    addGroup(item, 255, 1, 1, 1, 1, 1);
    addGroup(item, 1, 16, 1, 1, 1, 1);
    addGroup(item, 1, 1, 1, 1, 200, 1);
    writeFolder(file);
    // Made after the folder is written, because its constructor sets the largest size back to 0
    // and the test's own buffers should not count.
    const testsupport::AllocationWatch watch;
    testsupport::LogWatch log;
    EXPECT_FALSE(g_things.loadAppearances("/"));
    EXPECT_EQ(log.count("Failed to load '/' (Appearances): a thing type has more than 4096 sprites"), 1);
    // Stands after the checks of the result and the log, so those run even where allocations
    // cannot be seen.
    if (!testsupport::AllocationWatch::available())
        GTEST_SKIP() << "no allocator hooks in this build";
    // The widened list would take 824160 * 4 bytes, about 3.3 million, so a bound of 1048576 bytes
    // tells whether it was ever allocated.
    EXPECT_LT(watch.largest(), size_t(1) << 20);
}

// A load replaces the types and sheets as a whole or not at all: when one type is refused, neither
// the new outfit nor the new sheet may show, and the earlier item and sheet must remain.
TEST_F(AssetFolderTest, AFailedLoadKeepsTheEarlierSet)
{
    appearances::Appearances good;
    // 64 * 64 = 4096 sprites is exactly the cap and is still accepted.
    addGroup(good.add_object(), 64, 64, 1, 1, 1, 1)->set_id(7);
    writeFolder(good, R"(, {"type": "sprite", "file": "s", "spritetype": 0, "firstspriteid": 1, "lastspriteid": 144})");
    ASSERT_TRUE(g_things.loadAppearances("/"));
    EXPECT_EQ(g_things.getThingType(7, ThingCategoryItem)->getSprites().size(), 4096u);

    appearances::Appearances tooMany;
    tooMany.add_outfit()->set_id(9);
    addGroup(tooMany.add_object(), 64, 64, 1, 1, 1, 1)->set_id(8);
    // A second group on the same object takes its list past the cap, so the refusal comes from
    // this object and not from the outfit.
    addGroup(tooMany.mutable_object(0), 1, 1, 1, 1, 1, 1);
    writeFolder(tooMany,
                R"(, {"type": "sprite", "file": "t", "spritetype": 0, "firstspriteid": 1, "lastspriteid": 9})");
    testsupport::LogWatch log;
    EXPECT_FALSE(g_things.loadAppearances("/"));
    EXPECT_EQ(log.count("Failed to load '/' (Appearances): a thing type has more than 4096 sprites"), 1);
    EXPECT_FALSE(g_things.getThingType(7, ThingCategoryItem)->isNull());
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryCreature).size(), 1u);
    ASSERT_EQ(g_spriteAppearances.getSheets().size(), 1u);
    EXPECT_EQ(g_spriteAppearances.getSheets()[0]->file, "s");
    // The sheet "s" ends at 144, plus one for id 0; the refused sheet would have given 10.
    EXPECT_EQ(g_spriteAppearances.getSpritesCount(), 145);
}

// Sets flags whose mapping is not plain from their names and checks what the type reports. It
// loads the same folder twice, because a feature that is switched on later has no effect on types
// already built.
TEST_F(AssetFolderTest, MapsAppearanceFlags)
{
    appearances::Appearances file;
    auto* a = file.add_object();
    a->set_id(1);
    a->set_name("sword");
    auto* flags = a->mutable_flags();
    // The presence of this field counts, not its value: set to false, it still puts the thing on
    // the bottom.
    flags->set_bottom(false);
    flags->set_clip(false);
    flags->mutable_write()->set_max_text_length(100);
    // Replaces the length of 100 given above and is cut to 16 bits: 70000 - 65536 = 4464.
    flags->mutable_write_once()->set_max_text_length_once(70000);
    // The side of the hook comes from the value, so the south field holding the east value makes
    // an east hook.
    flags->mutable_hook()->set_south(appearances::HOOK_TYPE_EAST);
    flags->set_weapon_type(appearances::WEAPON_TYPE_THROW);
    flags->mutable_market()->set_name("market sword");
    flags->mutable_market()->add_restrict_to_profession(appearances::PLAYER_PROFESSION_WARDEN);
    flags->mutable_market()->add_restrict_to_profession(appearances::PLAYER_PROFESSION_PROMOTED);
    flags->mutable_proficiency()->set_proficiency_id(5);
    auto* emptyHook = file.add_object();
    emptyHook->set_id(2);
    // Creates a hook with no direction in it; such a hook must set neither side.
    emptyHook->mutable_flags()->mutable_hook();
    writeFolder(file);
    ASSERT_TRUE(g_things.loadAppearances("/"));

    const auto& sword = g_things.getThingType(1, ThingCategoryItem);
    EXPECT_TRUE(sword->isOnBottom());
    EXPECT_FALSE(sword->isGroundBorder());
    EXPECT_TRUE(sword->isWritable() && sword->isWritableOnce());
    EXPECT_EQ(sword->getMaxTextLength(), uint16_t(70000));
    EXPECT_TRUE(sword->isHookEast());
    EXPECT_FALSE(sword->isHookSouth());
    EXPECT_EQ(sword->getWeaponType(), 19u);
    // The market data takes the appearance's own name, not the name in the market flag.
    EXPECT_EQ(sword->getMarketData().name, "sword");
    // Each profession adds a bit to one mask, so the two together give 513.
    EXPECT_EQ(sword->getMarketData().restrictVocation, 1 | 512);
    // While feature 135 is off the proficiency id is ignored and the thing does not enter the
    // list.
    EXPECT_EQ(sword->getProficiencyId(), 0u);
    EXPECT_TRUE(g_things.getProficiencyThings().empty());
    EXPECT_EQ(g_things.getEncyclopediaItemName(1), "sword");
    EXPECT_EQ(g_things.getEncyclopediaItemName(0), "");

    const auto& hook = g_things.getThingType(2, ThingCategoryItem);
    EXPECT_FALSE(hook->isHookEast() || hook->isHookSouth());

    g_game.enableFeature(135);
    ASSERT_TRUE(g_things.loadAppearances("/"));
    ASSERT_EQ(g_things.getProficiencyThings().size(), 1u);
    EXPECT_EQ(g_things.getProficiencyThings()[0]->getProficiencyId(), 5u);
}

// With feature 100 on, a load reads one file and adds its flags to the types already there, so the
// base folder has to be loaded first. The path works with or without its extension. Outfits in the
// file are left alone, and an id the table does not have is logged and skipped.
TEST_F(AssetFolderTest, OverlaysFlagsOnLoadedItems)
{
    appearances::Appearances base;
    base.add_object()->set_id(3);
    base.add_outfit()->set_id(3);
    writeFolder(base);
    ASSERT_TRUE(g_things.loadAppearances("/"));

    appearances::Appearances overlay;
    auto* item = overlay.add_object();
    item->set_id(3);
    item->mutable_flags()->set_take(true);
    item->mutable_flags()->add_restrict_to_vocation(appearances::PLAYER_PROFESSION_ELDER);
    overlay.add_object()->set_id(40);
    auto* outfit = overlay.add_outfit();
    outfit->set_id(3);
    outfit->mutable_flags()->set_take(true);
    write("legacy.dat", overlay.SerializeAsString());
    g_game.enableFeature(100);
    testsupport::LogWatch log;
    ASSERT_TRUE(g_things.loadAppearances("/legacy"));
    ASSERT_TRUE(g_things.loadAppearances("/legacy.dat"));
    EXPECT_TRUE(g_things.getThingType(3, ThingCategoryItem)->isPickupable());
    // Each load adds to the list instead of replacing it, so two loads of one profession leave its
    // value twice.
    EXPECT_EQ(g_things.getThingType(3, ThingCategoryItem)->getRestrictVocation(), (std::vector<uint32_t>{4, 4}));
    EXPECT_FALSE(g_things.getThingType(3, ThingCategoryCreature)->isPickupable());
    // Once for each of the two loads.
    EXPECT_EQ(log.count("Invalid thing type client id 40 in category 0"), 2);

    write("broken.dat", "\xff\xff");
    EXPECT_FALSE(g_things.loadAppearances("/broken"));
}

// The bank holds the monsters first and the bosses after them, so the two bosses stand at indexes
// 3 and 4 behind three monsters. Race id 1 is given to both a monster and a boss to show which one
// a lookup finds.
TEST_F(AssetFolderTest, BuildsTheRaceBankWithBossesLast)
{
    staticdata::Staticdata data;
    // Generic in the creature's type, so one helper serves both the monster list and the boss
    // list.
    const auto addCreature = [](auto* creature, uint32_t raceId, const char* name) {
        creature->set_raceid(raceId);
        creature->set_name(name);
        return creature;
    };
    auto* rat = addCreature(data.add_monsters(), 1, "Rat");
    rat->mutable_outfit()->set_looktype(35);
    rat->mutable_outfit()->set_lookaddons(3);
    auto* chest = addCreature(data.add_monsters(), 2, "Mimic");
    // An item look wins over a creature look: the race ends with look type 0 and the item in
    // auxType, although type 35 is set too.
    chest->mutable_outfit()->set_lookitem(3031);
    chest->mutable_outfit()->set_looktype(35);
    // Zero is a category like any other; hasCategory tells it apart from a field that was never
    // set.
    chest->set_category(0);
    auto* orc = addCreature(data.add_monsters(), 3, "Orc");
    orc->mutable_outfit()->mutable_colors()->set_head(300);
    addCreature(data.add_bosses(), 1, "Rat King");
    addCreature(data.add_bosses(), 9, "Ogre Boss");
    write("catalog-content.json", R"([{"type": "staticdata", "file": "static.dat"}])");
    write("static.dat", data.SerializeAsString());

    ASSERT_TRUE(g_things.loadStaticData("/"));
    const auto& bank = g_things.getRaceBank();
    ASSERT_EQ(bank.size(), 5u);
    EXPECT_EQ(bank[3].name, "Rat King");
    EXPECT_TRUE(bank[3].boss && bank[4].boss && !bank[2].boss);
    EXPECT_FALSE(bank[0].hasCategory);
    EXPECT_TRUE(bank[1].hasCategory);
    EXPECT_EQ(bank[0].outfit.lookType, 35);
    EXPECT_EQ(bank[0].outfit.addons, 3);
    EXPECT_EQ(bank[1].outfit.lookType, 0);
    EXPECT_EQ(bank[1].outfit.auxType, 3031);
    // Colours are kept in 8 bits, so 300 becomes 44.
    EXPECT_EQ(bank[2].outfit.head, 300 & 0xff);

    // The monster comes before the boss of the same id, so it is the one found. An unknown id
    // gives a race with an empty name.
    EXPECT_EQ(g_things.getRaceData(1).name, "Rat");
    EXPECT_EQ(g_things.getRaceData(77).name, "");
    // The search looks for a part of the name and minds the case: "Rat" finds Rat and Rat King,
    // "rat" finds none, and an empty text finds the whole bank.
    EXPECT_EQ(g_things.getRacesByName("").size(), 5u);
    EXPECT_EQ(g_things.getRacesByName("Rat").size(), 2u);
    EXPECT_TRUE(g_things.getRacesByName("rat").empty());
    EXPECT_TRUE(g_things.getRacesByName("A name longer than every race").empty());

    write("static.dat", "\xff\xff\xff");
    testsupport::LogWatch log;
    EXPECT_FALSE(g_things.loadStaticData("/"));
    EXPECT_EQ(log.count("Failed to load '/' (StaticData): Couldn't parse staticdata lib."), 1);
    // A file that does not parse leaves the earlier bank as it was.
    EXPECT_EQ(g_things.getRaceBank().size(), 5u);
}

// The file resolves while feature 135 is on and gives the folder joined with the catalogue's file
// name.
TEST_F(AssetFolderTest, FindsTheProficiencyFileWhileTheFeatureIsOn)
{
    write("catalog-content.json", R"([{"type": "proficiencies", "file": "prof.json"}])");
    write("prof.json", "{}");
    EXPECT_FALSE(g_things.resolveProficienciesFile("/"));
    g_game.enableFeature(135);
    ASSERT_TRUE(g_things.resolveProficienciesFile("/"));
    EXPECT_EQ(g_things.getProficienciesFile(), "/prof.json");
    std::filesystem::remove(m_dir / "prof.json");
    // The file is looked for again when its name is asked for, so a file deleted after it was
    // resolved gives an empty name.
    EXPECT_EQ(g_things.getProficienciesFile(), "");
    g_game.disableFeature(135);
    EXPECT_FALSE(g_things.resolveProficienciesFile("/"));
}

// The parsed catalogue is kept, so the rewritten file goes unseen until clearCatalogContent drops
// the old one.
TEST_F(AssetFolderTest, ParsesTheCatalogueOncePerFolder)
{
    write("catalog-content.json", R"([{"type": "staticdata", "file": "a"}])");
    EXPECT_EQ(g_things.getCatalogContent("/").size(), 1u);
    write("catalog-content.json", R"([])");
    EXPECT_EQ(g_things.getCatalogContent("/").size(), 1u);
    g_things.clearCatalogContent();
    EXPECT_TRUE(g_things.getCatalogContent("/").empty());
}
