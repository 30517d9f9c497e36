// The script forms of the imbuement records, of the sound catalogue's effects
// and of the sound engine's debug snapshot on a real Lua state: the exact keys
// of each table, the items as the same script objects, the tracker's sparse
// slots at their index plus 1, a sound effect's ranges as {min, max} pairs,
// booleans where the records hold them, positions by the map's rule (none is
// nil) and 64-bit times kept whole.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/session/game_value_casts.h"
#include "game/session/imbuement_records.h"
#include "game/session/record_forms_test_support.h"
#include "game/world/item.h"
#include "game/world_classes_test_support.h"
#include "script/lua_test_support.h"
#include "sound/sound_catalogue.h"
#include "sound/sound_debug_snapshot.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;

class RecordTablesTest : public testsupport::RecordFormsTest
{
protected:
    // The base class starts the Lua state, and the world classes can only be registered in a
    // running one.
    void SetUp() override
    {
        RecordFormsTest::SetUp();
        testsupport::registerWorldClasses();
    }

    // Names the item in describe() texts and as the global of that name.
    static ItemPtr namedItem(const std::string& name, int id)
    {
        // The order matters: the script line reads the global by its name, so it must already be
        // set, or objectNames would be given nil and describe() could not name the item. The name
        // goes into the script unquoted and therefore has to be a valid Lua identifier.
        ItemPtr item = Item::create(id);
        push_luavalue(item);
        g_lua.setGlobal(name);
        testsupport::runLua("objectNames." + name + " = " + name);
        return item;
    }
};

} // namespace

// ---- imbuements ---------------------------------------------------------------

TEST_F(RecordTablesTest, AnImbuementShowsEveryMemberButItsTier)
{
    const ItemPtr dust = namedItem("dust", 100);
    const ItemPtr claw = namedItem("claw", 101);
    Imbuement imbuement;
    // Above 2147483647, so a conversion through a signed 32-bit integer would show up as a
    // negative number.
    imbuement.id = 4000000000u;
    imbuement.name = "Vampirism";
    imbuement.description = "Life leech";
    imbuement.group = "Powerful";
    // Set to something other than zero although no key is expected for it, so its absence below
    // comes from the form and not from an empty value.
    imbuement.tier = 2;
    imbuement.imageId = 65535;
    imbuement.duration = 72000;
    imbuement.premiumOnly = true;
    // The middle source has no item and the last no description. Each must still keep its own row,
    // so that the rows after it do not move up.
    imbuement.sources = {{dust, "25 dust"}, {nullptr, "missing"}, {claw, ""}};
    imbuement.cost = 3000000000u;
    imbuement.successRate = 100;
    imbuement.protectionCost = 10000;
    // Pushing stores the table in the global "pushed", which later script checks read. They see
    // the value pushed last, so they must follow the push they are about.
    EXPECT_EQ(keysPushed(imbuement),
              "cost,description,duration,group,id,imageId,name,premiumOnly,protectionCost,sources,successRate");
    EXPECT_EQ(describePushed(imbuement),
              "{cost=3000000000,description=\"Life leech\",duration=72000,group=\"Powerful\",id=4000000000,"
              "imageId=65535,name=\"Vampirism\",premiumOnly=true,protectionCost=10000,"
              "sources={[1]={description=\"25 dust\",item=dust},[2]={description=\"missing\"},"
              "[3]={description=\"\",item=claw}},successRate=100}");
    // The same objects as the scripts already hold, and the flags' kinds.
    EXPECT_TRUE(evalBool("pushed.sources[1].item == dust and pushed.sources[3].item == claw"));
    // A missing item drops the key "item" inside its row but not the row itself, so the array
    // still counts 3.
    EXPECT_TRUE(evalBool("pushed.sources[2].item == nil and #pushed.sources == 3"));
    EXPECT_TRUE(evalBool("type(pushed.premiumOnly) == 'boolean' and type(pushed.successRate) == 'number'"));

    // Zeros, empty texts and a false flag still appear under their keys, so scripts need not test
    // these members for nil.
    Imbuement plain;
    plain.premiumOnly = false;
    EXPECT_EQ(describePushed(plain), "{cost=0,description=\"\",duration=0,group=\"\",id=0,imageId=0,name=\"\","
                                     "premiumOnly=false,protectionCost=0,sources={},successRate=0}");
}

TEST_F(RecordTablesTest, TrackedItemsShowTheirOccupiedSlotsAtTheirIndexPlusOne)
{
    // The slots are a map from index to slot, so gaps are possible. Slot 2 alone lands at [3],
    // with [1] and [2] left nil; scripts therefore have to walk such a table with pairs, as the
    // length operator is not dependable over gaps.
    const ItemPtr helmet = namedItem("helmet", 200);
    const struct
    {
        const char* name;
        std::map<uint8_t, ImbuementSlot> slots;
        const char* expected;
    } cases[] = {
        {"only slot 2 of 3",
         {{2, {2, "Void", 7, 3600, true}}},
         "{item=helmet,slot=1,slots={[3]={duration=3600,iconId=7,id=2,name=\"Void\",state=true}},totalSlots=3}"},
        {"slots 0 and 2, one paused",
         {{0, {0, "Strike", 65535, 4000000000u, false}}, {2, {2, "Void", 7, 1, true}}},
         "{item=helmet,slot=1,slots={[1]={duration=4000000000,iconId=65535,id=0,name=\"Strike\",state=false},"
         "[3]={duration=1,iconId=7,id=2,name=\"Void\",state=true}},totalSlots=3}"},
        {"no slot occupied", {}, "{item=helmet,slot=1,slots={},totalSlots=3}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two numbers are the item's own slot and its total of imbuement slots. The
        // total stays 3 even when fewer are occupied, so it cannot be derived from the table of
        // slots.
        const ImbuementTrackerItem tracked{1, 3, helmet, c.slots};
        EXPECT_EQ(describePushed(tracked), c.expected);
        EXPECT_EQ(evalString("keysOf(pushed)"), "item,slot,slots,totalSlots");
        // Index 1 is free in every case, so Lua slot 2 has to be nil each time.
        EXPECT_TRUE(evalBool("pushed.item == helmet and pushed.slots[2] == nil"));
    }
    // Reads the table left by the last round of the loop, the case with no occupied slot. A case
    // added after it would change what is checked here.
    EXPECT_TRUE(evalBool("pushed.slots[1] == nil and pushed.slots[3] == nil"));
    // The last slot an item can have lands at 256, and no item is nil.
    const ImbuementTrackerItem last{0, 255, nullptr, {{255, {255, "Edge", 1, 2, true}}}};
    EXPECT_EQ(describePushed(last),
              "{slot=0,slots={[256]={duration=2,iconId=1,id=255,name=\"Edge\",state=true}},totalSlots=255}");
    EXPECT_TRUE(evalBool("type(pushed.slots[256].state) == 'boolean'"));
    // A list of tracked items is an array of these tables.
    EXPECT_EQ(describePushed(std::vector<ImbuementTrackerItem>{last, {4, 1, helmet, {}}}),
              "{[1]={slot=0,slots={[256]={duration=2,iconId=1,id=255,name=\"Edge\",state=true}},totalSlots=255},"
              "[2]={item=helmet,slot=4,slots={},totalSlots=1}}");
}

// ---- the sound catalogue's effects --------------------------------------------

TEST_F(RecordTablesTest, ASoundEffectShowsItsRangesAsPairsAndItsRandomIdsAsAnArray)
{
    struct Case
    {
        const char* what;
        ClientSoundEffect effect;
        const char* described;
    };
    // Pitch and volume are neighbouring pairs of the same type, so they hold different numbers to
    // expose a swap. The fractions are exact in binary and print without rounding. A repeated
    // random id, 11 here, is kept in its place, and type 42 passes through as a plain number.
    const Case cases[] = {
        {"every member set",
         {4000000000u, NUMERIC_SOUND_TYPE_SPELL_HEALING, {0.5f, 1.5f}, {0.25f, 2.0f}, 10, {11, 4000000001u, 11}},
         "{clientId=4000000000,randomPitch={max=1.5,min=0.5},randomSoundId={[1]=11,[2]=4000000001,[3]=11},"
         "randomVolume={max=2,min=0.25},soundId=10,type=2}"},
        {"nothing but the id",
         {7, NUMERIC_SOUND_TYPE_UNKNOWN, {}, {}, 0, {}},
         "{clientId=7,randomPitch={max=0,min=0},randomSoundId={},randomVolume={max=0,min=0},soundId=0,type=0}"},
        {"a type the enumeration does not name",
         {8, ClientSoundType(42), {}, {}, 3, {}},
         "{clientId=8,randomPitch={max=0,min=0},randomSoundId={},randomVolume={max=0,min=0},soundId=3,type=42}"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(keysPushed(test.effect), "clientId,randomPitch,randomSoundId,randomVolume,soundId,type");
        EXPECT_EQ(describePushed(test.effect), test.described);
        EXPECT_EQ(evalString("keysOf(pushed.randomPitch)"), "max,min");
        EXPECT_EQ(evalString("keysOf(pushed.randomVolume)"), "max,min");
        // Counts every key with pairs and compares that with the array length. Three ids give 3
        // and 3, an empty list 0 and 0, while an additional named key would raise only the first
        // number.
        EXPECT_TRUE(evalBool("(function(ids) local n = 0 for _ in pairs(ids) do n = n + 1 end return n == #ids end)"
                             "(pushed.randomSoundId)"))
            << "the random ids are an array and nothing else";
    }
}

// ---- the sound engine's debug snapshot ----------------------------------------

TEST_F(RecordTablesTest, AnEmptySnapshotHasEveryKeyAndEmptyLists)
{
    // A snapshot with nothing in it still has its lists as empty tables rather than nil, so
    // scripts can loop over them without a check.
    EXPECT_EQ(describePushed(SoundDebugSnapshot{}),
              "{audioEnabled=false,channels={},debugMode=false,events={},items={},masterActivity=0,masterVolume=0,"
              "sources={},totalSources=0}");
}

TEST_F(RecordTablesTest, ASnapshotShowsItsRowsInOrder)
{
    SoundDebugSnapshot snapshot;
    snapshot.audioEnabled = true;
    snapshot.debugMode = true;
    snapshot.masterVolume = 100;
    snapshot.masterActivity = 0.5f;
    snapshot.totalSources = 1;
    // The ids 1 and 12 differ from the rows' places 1 and 2, which shows that channels are listed
    // by position and not keyed by their id.
    snapshot.channels = {{1, "Music", 0.25f, true, 1, 0.75f}, {12, "Secondary", 1.0f, false, 0, 0.0f}};
    // The position of a source is a pair with x and y only, and may be negative.
    snapshot.sources = {{"theme.ogg", "Music", "stream", 1, 0.5f, {12, -3}, true, true, true, false}};
    // The first item has a square. The second leaves its position at the default, for which no key
    // is expected.
    snapshot.items = {{2000, 7, 8, 3, 1.5f, {100, 200, 7}, "fire.ogg"}, {0, 9, 0, 0, 0.0f, {}, ""}};
    // The timestamp is 2^53 - 1, up to which a Lua number of double type holds each whole number
    // exactly. The event's position has x and y at 65535 but z at 7, and still counts as a
    // position.
    snapshot.events = {{65535,
                        4000000000u,
                        255,
                        12,
                        0.125f,
                        2.5f,
                        9007199254740991ull,
                        4000000000u,
                        true,
                        {65535, 65535, 7},
                        "hit.ogg"}};
    EXPECT_EQ(keysPushed(snapshot),
              "audioEnabled,channels,debugMode,events,items,masterActivity,masterVolume,sources,totalSources");
    // The timestamp prints as 9.007199254741e+15 because the text keeps only 14 significant
    // digits. That is a matter of printing, so the exact value is compared separately below.
    EXPECT_EQ(describePushed(snapshot),
              "{audioEnabled=true,"
              "channels={[1]={activeSources=1,activity=0.75,enabled=true,gain=0.25,id=1,name=\"Music\"},"
              "[2]={activeSources=0,activity=0,enabled=false,gain=1,id=12,name=\"Secondary\"}},"
              "debugMode=true,"
              "events={[1]={ageMs=4000000000,audioFileId=4000000000,channelId=12,distance=2.5,fileName=\"hit.ogg\","
              "gain=0.125,position={x=65535,y=65535,z=7},secondary=true,soundEffectId=65535,soundSource=255,"
              "timestamp=9.007199254741e+15}},"
              "items={[1]={audioFileId=8,distance=1.5,effectId=7,fileName=\"fire.ogg\",itemCount=3,itemId=2000,"
              "position={x=100,y=200,z=7}},[2]={audioFileId=0,distance=0,effectId=9,fileName=\"\",itemCount=0,"
              "itemId=0}},"
              "masterActivity=0.5,masterVolume=100,"
              "sources={[1]={channelId=1,channelName=\"Music\",combined=false,gain=0.5,kind=\"stream\","
              "looping=true,name=\"theme.ogg\",position={x=12,y=-3},relative=true,streaming=true}},"
              "totalSources=1}");
    // The ambience entry at no square has no position; the time keeps all
    // its 53 bits; the flags are booleans.
    EXPECT_TRUE(evalBool("pushed.items[2].position == nil"));
    EXPECT_TRUE(evalBool("pushed.events[1].timestamp == 2^53 - 1"));
    EXPECT_TRUE(evalBool("type(pushed.sources[1].combined) == 'boolean' and pushed.sources[1].position.y == -3"));
    // The keys of a row are listed once more by themselves, without the values.
    EXPECT_EQ(evalString("keysOf(pushed.sources[1])"),
              "channelId,channelName,combined,gain,kind,looping,name,position,relative,streaming");
    EXPECT_EQ(evalString("keysOf(pushed.events[1])"), "ageMs,audioFileId,channelId,distance,fileName,gain,"
                                                      "position,secondary,soundEffectId,soundSource,timestamp");
}
