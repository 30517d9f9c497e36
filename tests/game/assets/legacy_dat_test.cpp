// The legacy thing-type data file: the generator's files of every client
// version, the codes each version translates, and the limits of a record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_fixtures/fixture_things.h"
#include "asset_fixtures/legacy_writer.h"
#include "core/allocation_watch.h"
#include "core/test_support.h"
#include "game/assets/thing_type_manager.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "script/lua_test_support.h"

using fixtures::ByteWriter;
using fixtures::LegacyFormat;

namespace {

// SetUp makes this the last supported version before a test picks a client version.
constexpr uint16_t kNewestVersion = 1098;

// Each test encodes a small file into m_dir, loads it through g_things by its virtual path and
// inspects the resulting types. The game, its config and the thing manager are globals that
// outlive a test, so SetUp and TearDown both reset the manager, and TearDown puts the version
// settings back to fixed values.
class LegacyDatTest : public testsupport::PhysFsDirTest, protected testsupport::LuaCode
{
protected:
    LegacyDatTest() : PhysFsDirTest("legacy-dat") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        // The engine has to run before the script below can be executed.
        m_lua.start();
        // This Lua table shares its name with the C++ manager. Its callback records the file of
        // each announced load, which loads() reads back.
        run("g_things = { loads = {} }\n"
            "function g_things.onLoadDat(file) table.insert(g_things.loads, file) end");
        g_gameConfig.setLastSupportedVersion(kNewestVersion);
        g_things.terminate();
        g_things.init();
    }

    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: things, version settings, Lua, and the base
        // class last.
        g_things.terminate();
        g_things.init();
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        m_lua.stop();
        PhysFsDirTest::TearDown();
    }

    // A dat file doesn't describe its own layout: the loader goes by the client version and
    // features. The game must therefore be given the same format as the encoder, before loadDat.
    // The version is set first so that the four explicit features have the last word, and passing
    // false as well as true keeps a feature from lingering between two loads of one test.
    static void useFormat(const LegacyFormat& format)
    {
        g_game.setClientVersion(format.version);
        g_game.setFeature(18, format.extendedSprites);
        g_game.setFeature(59, format.animations);
        g_game.setFeature(71, format.frameGroups);
        g_game.setFeature(116, format.signedDisplacement);
    }

    // A refused load leaves no entry, so the joined list shows both how many loads succeeded and
    // in which order.
    std::string loads() { return eval<std::string>("table.concat(g_things.loads, ', ')"); }

    void write(const std::string& name, const std::string& bytes) { testsupport::writeFile(m_dir / name, bytes); }

    // A file of one item (id 100) made of the attribute bytes and one 1x1 group.
    bool loadItem(const LegacyFormat& format, const std::string& attributes, uint32_t sprite = 7)
    {
        useFormat(format);
        fixtures::LegacyGroup group;
        group.sprites = {sprite};
        // Item ids start at 100, so a last item id of 100 means exactly one record. The 0xFF that
        // ends the attribute list is added here; callers pass only the attributes before it.
        write("item.dat", fixtures::encodeDatHeader(1, 100, 0, 0, 0) + attributes + "\xFF" +
                              fixtures::encodeLegacyGroup(group, format));
        // The path goes without its extension; the loader adds .dat, as its log messages show.
        return g_things.loadDat("/item");
    }

    // Looked up afresh on each call, so after another loadItem it gives the new record.
    const ThingType& item() { return *g_things.getThingType(100, ThingCategoryItem); }

    // A file of one creature (id 1) with an idle and a moving group.
    bool loadCreature(const LegacyFormat& format, const fixtures::LegacyGroup& idle,
                      const fixtures::LegacyGroup& moving)
    {
        useFormat(format);
        // A last item id of 99 means no items, so the creature's record comes first. After its
        // empty attribute list come the group count 2 and then each group behind its type byte, 0
        // for idle and 1 for moving. These bytes are written whatever the format says, so the
        // format passed in must have frameGroups set.
        write("outfit.dat", fixtures::encodeDatHeader(1, 99, 1, 0, 0) + "\xFF" + ByteWriter().u8(2).u8(0).bytes() +
                                fixtures::encodeLegacyGroup(idle, format) + ByteWriter().u8(1).bytes() +
                                fixtures::encodeLegacyGroup(moving, format));
        return g_things.loadDat("/outfit");
    }

    const ThingType& creature() { return *g_things.getThingType(1, ThingCategoryCreature); }

    static LegacyFormat format(uint16_t version, bool signedDisplacement = false)
    {
        LegacyFormat format = LegacyFormat::forVersion(version);
        // Overrides whatever forVersion chose, so displacement is signed only where a test asks
        // for it.
        format.signedDisplacement = signedDisplacement;
        return format;
    }

private:
    testsupport::LuaEngineSession m_lua;
};

// A 2x2 group of one frame, ids 1 to 4.
fixtures::LegacyGroup twoByTwoGroup()
{
    fixtures::LegacyGroup group;
    group.width = 2;
    group.height = 2;
    group.exactSize = 64;
    // The ids must match the group's dimensions: 2 x 2 tiles with one layer, pattern and phase
    // make four.
    group.sprites = {1, 2, 3, 4};
    return group;
}

// The result refers into the caller's vector, which must outlive it. An unknown name throws, since
// a reference can't express a missing thing.
const fixtures::FixtureThing& findThing(const std::vector<fixtures::FixtureThing>& things, const std::string& name)
{
    for (const auto& thing : things) {
        if (thing.name == name)
            return thing;
    }
    throw std::runtime_error("no fixture " + name);
}

} // namespace

TEST_F(LegacyDatTest, LoadsTheGeneratorsFileOfEveryVersion)
{
    const auto things = fixtures::describeThings();
    for (const LegacyFormat& legacy :
         {format(750), format(800), format(860), format(860, true), format(1000), format(kNewestVersion)}) {
        SCOPED_TRACE(legacy.version);
        useFormat(legacy);
        write("things.dat", fixtures::encodeDat(things, legacy, 0x12345678));
        ASSERT_TRUE(g_things.loadDat("/things.dat"));
        EXPECT_TRUE(g_things.isDatLoaded());
        EXPECT_EQ(g_things.getDatSignature(), 0x12345678u);
        // The content revision is the low 16 bits of the signature, so 0x12345678 gives 0x5678.
        EXPECT_EQ(g_things.getContentRevision(), 0x5678);

        for (const auto& thing : things) {
            SCOPED_TRACE(thing.name);
            const auto& type = g_things.getThingType(thing.id, thing.category);
            // An id that wasn't loaded yields the null type, and comparing its defaults would only
            // bury the real failure.
            ASSERT_FALSE(type->isNull());
            EXPECT_EQ(type->getId(), thing.id);
            EXPECT_EQ(type->isGround(), thing.groundSpeed > 0);
            EXPECT_EQ(type->getGroundSpeed(), thing.groundSpeed);
            EXPECT_EQ(type->isFullGround(), thing.fullGround);
            EXPECT_EQ(type->isNotWalkable(), thing.blocking);
            EXPECT_EQ(type->isPickupable(), thing.pickupable);
            EXPECT_EQ(type->isStackable(), thing.stackable);
            EXPECT_EQ(type->isContainer(), thing.container);
            EXPECT_EQ(type->isHangable(), thing.hangable);
            EXPECT_EQ(type->getElevation(), thing.elevation);
            EXPECT_EQ(type->getMinimapColor(), thing.minimapColor);
            EXPECT_EQ(type->hasLight(), thing.light.brightness > 0);
            EXPECT_EQ(type->getLight().intensity, thing.light.brightness);
            EXPECT_EQ(type->getSize(), Size(1, 1));

            // Without typed groups only the first group is in the file.
            const bool allGroups = thing.category == ThingCategoryCreature && legacy.frameGroups;
            // A creature with two groups contributes the ids of both when the format has frame
            // groups, and only those of groups[0] otherwise. Other categories have one group in
            // the file in every version.
            const size_t groups = allGroups ? thing.groups.size() : 1;
            std::vector<uint32_t> sprites;
            int phases = 0;
            for (size_t g = 0; g < groups; ++g) {
                for (uint32_t i = 0; i < thing.groups[g].spriteCount(); ++i)
                    sprites.push_back(thing.groups[g].firstSpriteId + i);
                // Texture slots are counted per phase over all groups read, so the phases add up;
                // groups of 1 and 3 phases would need 4 slots.
                phases += thing.groups[g].phases;
            }
            EXPECT_EQ(type->getSprites(), sprites);
            EXPECT_EQ(type->getLayers(), thing.groups[0].layers);
            EXPECT_EQ(type->getNumPatternX(), thing.groups[0].patternX);
            EXPECT_EQ(type->getTextureSlotCount(), size_t(phases));
            // An idle animator needs both the animation feature and more than one phase; a still
            // group gets none.
            const bool animated = legacy.animations && thing.groups[0].phases > 1;
            EXPECT_EQ(type->getIdleAnimator() != nullptr, animated);
        }
        const auto& outfit = findThing(things, "citizen");
        // getAnimator gives the animator of the moving group, which is why its phases are compared
        // with groups[1] and why it is absent when the format has no frame groups.
        const auto* moving = g_things.getThingType(outfit.id, ThingCategoryCreature)->getAnimator();
        EXPECT_EQ(moving != nullptr, legacy.frameGroups);
        if (moving) {
            EXPECT_EQ(moving->getAnimationPhases(), outfit.groups[1].phases);
        }
    }
    // One entry for each of the six formats, so a successful load is announced exactly once.
    EXPECT_EQ(loads(), "/things.dat, /things.dat, /things.dat, /things.dat, /things.dat, /things.dat");
}

TEST_F(LegacyDatTest, TranslatesTheCodesOfEachVersion)
{
    // Version 1000: 16 is ignored without payload, 35 is the default action, 254 usable.
    ASSERT_TRUE(loadItem(format(1000), ByteWriter().u8(16).u8(35).u16(0x0107).u8(254).bytes()));
    EXPECT_TRUE(item().hasAction());
    // The payload is 0x0107 but the action is 7: only the low byte counts, where the whole value
    // would give 263.
    EXPECT_EQ(item().getDefaultAction(), 7);
    EXPECT_TRUE(item().isUsable());
    // Code 16 must not be taken for pickupable, which is code 17 in this version, as the next load
    // shows.
    EXPECT_FALSE(item().isPickupable());
    // The sprite id comes after the attributes, so reading 7 also proves that no code consumed too
    // many or too few bytes.
    EXPECT_EQ(item().getSprites(), std::vector<uint32_t>{7});

    ASSERT_TRUE(loadItem(format(1000), ByteWriter().u8(252).u16(3).u8(253).u8(17).bytes()));
    EXPECT_EQ(item().getDefaultAction(), 3);
    EXPECT_TRUE(item().hasFloorChange());
    EXPECT_TRUE(item().isPickupable());

    // Version 800: 8 is chargeable without payload, 9 is writable.
    ASSERT_TRUE(loadItem(format(800), ByteWriter().u8(8).u8(9).u16(300).bytes()));
    EXPECT_TRUE(item().isChargeable());
    EXPECT_TRUE(item().isWritable());
    // Had the loader read a payload for code 8, it would have swallowed code 9 and this length.
    EXPECT_EQ(item().getMaxTextLength(), 300);

    // Version 750: displacement (8, 8) from no payload; 5 multi-use, 6 force-use.
    ASSERT_TRUE(loadItem(format(750), ByteWriter().u8(20).u8(5).u8(6).u8(18).bytes()));
    EXPECT_TRUE(item().hasDisplacement());
    // The offset is a fixed default here. Reading two 16-bit values for it, as version 860 does,
    // would eat four bytes of the rest of the record.
    EXPECT_EQ(item().getDisplacement(), Point(8, 8));
    EXPECT_TRUE(item().isMultiUse());
    EXPECT_TRUE(item().isForceUse());
    EXPECT_TRUE(item().isFullGround());
    EXPECT_EQ(item().getNumPatternZ(), 1);

    // Version 860: the displacement is signed only with feature 116.
    const std::string displaced = ByteWriter().u8(24).u16(0xFFF8).u16(0xFFF8).bytes();
    ASSERT_TRUE(loadItem(format(860, true), displaced));
    // The same bytes are loaded twice and only the feature differs: 0xFFF8 is 65528 unsigned and
    // 65528 - 65536 = -8 signed.
    EXPECT_EQ(item().getDisplacement(), Point(-8, -8));
    ASSERT_TRUE(loadItem(format(860), displaced));
    EXPECT_EQ(item().getDisplacement(), Point(65528, 65528));

    // The market payload carries a text.
    ASSERT_TRUE(
        loadItem(format(860), ByteWriter().u8(33).u16(0x0203).u16(11).u16(12).text("sword").u16(4).u16(20).bytes()));
    EXPECT_EQ(item().getMarketData().name, "sword");
    // The category is again the low byte of its 16-bit field: 0x0203 gives 3, not 515.
    EXPECT_EQ(item().getMarketData().category, 3);
    // This value follows the text in the payload, so it is right only if the text's length was
    // read correctly.
    EXPECT_EQ(item().getMarketData().requiredLevel, 20);
}

TEST_F(LegacyDatTest, RefusesAnAttributeListWithoutEnd)
{
    // Code 38 has no flag bit and no payload.
    ASSERT_TRUE(loadItem(format(860), std::string(254, char(38))));
    // With 254 codes the end marker is the 255th byte read, which is the last one the loader
    // accepts.
    EXPECT_EQ(item().getFlags(), 0u);

    const testsupport::LogWatch log;
    // Now the marker would be the 256th byte, so the loader gives up after 255 codes and reports
    // that count with the last code seen.
    EXPECT_FALSE(loadItem(format(860), std::string(255, char(38))));
    // A refused file clears the loaded state even though the load before it succeeded.
    EXPECT_FALSE(g_things.isDatLoaded());
    EXPECT_EQ(log.count("Failed to read dat '/item.dat': corrupt data (id: 100, category: 0, count: 255, "
                        "lastAttr: 38)"),
              1);
    EXPECT_EQ(loads(), "/item.dat");
}

TEST_F(LegacyDatTest, NormalisesCreatureGroupsOfDifferentSizes)
{
    fixtures::LegacyGroup small;
    small.sprites = {5};
    const fixtures::LegacyGroup large = twoByTwoGroup();
    ASSERT_TRUE(loadCreature(format(kNewestVersion), small, large));
    EXPECT_EQ(creature().getSize(), Size(2, 2));
    EXPECT_EQ(creature().getRealSize(), 64);
    // The type takes the larger size for both groups, so the 1x1 frame is padded from one id to
    // four: 5 followed by three zeros. The moving group's ids come after that and keep their
    // order.
    EXPECT_EQ(creature().getSprites(), (std::vector<uint32_t>{5, 0, 0, 0, 1, 2, 3, 4}));
    // Two groups of one phase each; the padding adds ids but no texture slots.
    EXPECT_EQ(creature().getTextureSlotCount(), 2u);
}

TEST_F(LegacyDatTest, RefusesGroupsThatGrowPastTheSpriteCap)
{
    // Each frame of a 1x1 group grows to the 2x2 of the other group: 1023
    // frames and the other group's 4 ids make 4096 ids, 1024 frames 4100.
    const fixtures::LegacyGroup large = twoByTwoGroup();
    const struct
    {
        uint8_t patternX;
        uint8_t patternY;
        bool loads;
    } cases[] = {{31, 33, true}, {32, 32, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.patternX) * c.patternY);
        fixtures::LegacyGroup small;
        small.patternX = c.patternX;
        small.patternY = c.patternY;
        // One id per pattern cell, as the group has a single tile, layer and phase.
        small.sprites.assign(size_t(c.patternX) * c.patternY, 5);
        const testsupport::LogWatch log;
        // The refused file itself holds only 1024 + 4 = 1028 ids, far below the cap, so the limit
        // has to be applied to the count after growth and not to what the file stores.
        ASSERT_EQ(loadCreature(format(kNewestVersion), small, large), c.loads);
        if (c.loads) {
            EXPECT_EQ(creature().getSprites().size(), 4096u);
            // The large group's last id still closes the list, so nothing was cut off at the cap.
            EXPECT_EQ(creature().getSprites().back(), 4u);
        } else {
            EXPECT_EQ(log.count("Failed to read dat '/outfit.dat': a thing type has more than 4096 sprites"), 1);
        }
    }
}

TEST_F(LegacyDatTest, ReservesOnlyWhatTheGroupsHold)
{
    // A group 0 tiles wide holds no ids whatever its layers and patterns; the
    // type takes its counts from it, the last group.
    const fixtures::LegacyGroup large = twoByTwoGroup();
    fixtures::LegacyGroup empty;
    // A zero width makes the product of all dimensions zero, so the group's sprite list stays
    // empty despite the large layer and pattern counts below.
    empty.width = 0;
    empty.layers = 255;
    empty.patternX = 255;
    empty.patternY = 16;
    LegacyFormat legacy = format(kNewestVersion);
    legacy.animations = false;

    // Created before the load so that it sees the allocations made while reading.
    const testsupport::AllocationWatch watch;
    ASSERT_TRUE(loadCreature(legacy, large, empty));
    // The size stays that of the larger group, although the last group read is 0 wide.
    EXPECT_EQ(creature().getSize(), Size(2, 2));
    EXPECT_EQ(creature().getSprites(), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(creature().getTextureSlotCount(), 2u);
    // The skip comes after the checks on the result, so those run in every build and only the
    // allocation limit depends on the sanitizer.
    if (!testsupport::AllocationWatch::available())
        GTEST_SKIP() << "allocations are only seen under AddressSanitizer";
    // Room for 2x2 x 255 x 255 x 16 x 2 phases would be 33 MB.
    EXPECT_LT(watch.largest(), size_t(1) << 20);
}

TEST_F(LegacyDatTest, KeepsToTheLimitsOfAFile)
{
    // Only item ids up to 99: nothing to read, tables of the null type.
    useFormat(format(860));
    write("empty.dat", fixtures::encodeDatHeader(9, 99, 0, 0, 0));
    ASSERT_TRUE(g_things.loadDat("/empty"));
    // Tables are indexed by id from 0, so a last id of 99 gives 100 entries and a last id of 0
    // gives one.
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), 100u);
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryMissile).size(), 1u);
    EXPECT_TRUE(g_things.getThingTypes(ThingCategoryItem)[99]->isNull());

    // 4096 sprites in a type are allowed; one more is not.
    fixtures::LegacyGroup group;
    group.patternX = 64;
    group.patternY = 64;
    group.sprites.assign(4096, 1);
    // Builds a file whose only item has no attributes. It always encodes for version 860, so it
    // relies on the useFormat call at the top of the test.
    const auto itemWith = [&](const fixtures::LegacyGroup& g) {
        return fixtures::encodeDatHeader(1, 100, 0, 0, 0) + "\xFF" + fixtures::encodeLegacyGroup(g, format(860));
    };
    write("big.dat", itemWith(group));
    EXPECT_TRUE(g_things.loadDat("/big"));
    // Two layers of 64 x 64 patterns make 8192 ids, and the list has to grow with them to match.
    group.layers = 2;
    group.sprites.assign(8192, 1);
    write("big.dat", itemWith(group));
    const testsupport::LogWatch log;
    EXPECT_FALSE(g_things.loadDat("/big"));
    EXPECT_EQ(log.count("Failed to read dat '/big.dat': a thing type has more than 4096 sprites"), 1);

    // A truncated record, then a missing file.
    group.layers = 1;
    // Restores the group that loaded before, so that the cut is the only thing wrong with the next
    // file.
    group.sprites.assign(4096, 1);
    // Forty bytes cannot hold 4096 ids, so reading runs into the end of the file.
    write("cut.dat", itemWith(group).substr(0, 40));
    EXPECT_FALSE(g_things.loadDat("/cut"));
    EXPECT_EQ(log.count("read failed"), 1);
    EXPECT_FALSE(g_things.loadDat("/missing"));
    EXPECT_EQ(log.count("Failed to read dat '/missing.dat': unable to open file"), 1);
    // The three refused loads leave no trace in the list; only the first big.dat was announced.
    EXPECT_EQ(loads(), "/empty.dat, /big.dat");
}

TEST_F(LegacyDatTest, ReadsAnimationsOnlyForSeveralPhases)
{
    // A single phase reads no animation record even with feature 59.
    ASSERT_TRUE(loadItem(format(kNewestVersion), ""));
    // Had an animation record been expected here, its bytes would have been taken from the sprite
    // ids.
    EXPECT_EQ(item().getIdleAnimator(), nullptr);
    EXPECT_EQ(item().getAnimationPhases(), 1);

    // A 2x1 group has the exact-size byte.
    fixtures::LegacyGroup wide;
    wide.width = 2;
    wide.exactSize = 48;
    wide.sprites = {1, 2};
    useFormat(format(860));
    write("wide.dat",
          fixtures::encodeDatHeader(1, 100, 0, 0, 0) + "\xFF" + fixtures::encodeLegacyGroup(wide, format(860)));
    ASSERT_TRUE(g_things.loadDat("/wide"));
    EXPECT_EQ(item().getRealSize(), 48);
    // The ids come after the exact-size byte, so correct ids show that the byte was consumed as
    // well as stored.
    EXPECT_EQ(item().getSprites(), (std::vector<uint32_t>{1, 2}));
}

TEST(LegacyAttrCodes, TheGeneratorsCodesTranslateBackInEveryVersion)
{
    // The writer's table was written from the file layouts on its own, so a
    // slip on either side shows as a mismatch.
    for (uint16_t version : {740, 750, 755, 779, 780, 800, 859, 860, 999, 1000, 1098}) {
        int codes = 0;
        // Stops at 254 because 255 marks the end of the list and is checked separately below.
        for (int attr = 0; attr < 255; ++attr) {
            const auto code = fixtures::legacyAttrCode(ThingAttr(attr), version);
            // An attribute with no code in this version can't occur in its files, so there is
            // nothing to translate back.
            if (!code)
                continue;
            ++codes;
            EXPECT_EQ(ThingType::translateLegacyAttr(*code, version), ThingAttr(attr))
                << "version " << version << " attribute " << attr << " code " << int(*code);
        }
        // Guards against a table that yields hardly any codes, for which the loop above would pass
        // without checking much.
        EXPECT_GE(codes, 40) << version;
    }
    EXPECT_EQ(ThingType::translateLegacyAttr(255, 1000), ThingAttrListEnd);
    EXPECT_EQ(ThingType::translateLegacyAttr(252, 1000), ThingAttrDefaultAction);
    EXPECT_EQ(ThingType::translateLegacyAttr(21, 750), ThingAttrHasLight);
    // Code 23 means a floor change in version 770 but passes through unchanged in 739, so the
    // result depends on the version and not on the code alone.
    EXPECT_EQ(ThingType::translateLegacyAttr(23, 770), ThingAttrFloorChange);
    EXPECT_EQ(ThingType::translateLegacyAttr(23, 739), ThingAttr(23));
}
