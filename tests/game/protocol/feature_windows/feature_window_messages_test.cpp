// The daily reward, forge and blessing messages read through the dispatcher
// over the version profiles: each read to its end, with the events its bytes
// hold; the reward days by mode and the bundle entries by type; the forge
// configuration by features 93 and 119 and by the width of its dust limits;
// the forge result's length by action and bonus; the blessings' second value
// by version; and every message cut short raising nothing and leaving one
// parse error that names its opcode.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/feature_message_test_support.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/session/opcode_table.h"
#include "script/lua_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;
using Events = std::vector<std::string>;
using F = std::vector<Crv::GameFeature>;

// The case names further down speak of features by number: as the rows that list them show, 93 is
// this one and 119 the next.
constexpr Crv::GameFeature kGrades = Crv::kFeatureForgeGrades;
constexpr Crv::GameFeature kConvergence = Crv::kFeatureForgeConvergence;

// Adds script recorders for two g_game fields, so that a parsed forge message shows up as one line
// of text among the recorded events and a test compares a whole message with one string.
class FeatureWindowMessagesTest : public testsupport::FeatureMessageTest
{
protected:
    // The chunk run at the end calls describe and appends to recordedEvents without defining
    // either, so the base set-up comes first. The parentheses in (...) and (select(i, ...)) cut
    // the list to one value, and select('#', ...) counts nil arguments too, so a trailing nil
    // would still be recorded.
    void SetUp() override
    {
        FeatureMessageTest::SetUp();
        g_lua.registerClass<InputMessage>();
        g_lua.registerClass<Protocol>();
        // Names Protocol as its base, which is why Protocol is registered on the line before.
        g_lua.registerClass<ProtocolGame, Protocol>();
        // The two forge fields without the "on" prefix, recorded with all
        // their arguments; the first is also kept as the scripts got it.
        run(R"lua(
for _, name in ipairs({'forgeData', 'forgeResultData'}) do
    rawset(g_game, name, function(...)
        rawset(_G, 'last_' .. name, (...))
        local args = {}
        for i = 1, select('#', ...) do args[i] = describe((select(i, ...))) end
        recordedEvents[#recordedEvents + 1] = 'g_game.' .. name .. '(' .. table.concat(args, ', ') .. ')'
    end)
end
)lua");
    }
};

// Builds the eight bytes that both forms of the message share, the flag last; callers append what
// the flag calls for. Set is sent as 2, not 1, and the events show that 2 unchanged while the
// parser still takes the long form.
std::string rewardWall(bool flag)
{
    Bytes out;
    // 4000000000 is above the largest signed 32-bit number, 2147483647, so a signed read would
    // reach the scripts as a negative value.
    out.u8(0xE2).u8(1).u32(4000000000u).u8(3).u8(flag ? 2 : 0);
    return out.bytes();
}

} // namespace

// ---- daily rewards ----------------------------------------------------------

TEST_F(FeatureWindowMessagesTest, TheRewardWallCarriesTheValuesOfItsFlag)
{
    // With the flag set, the byte after the text decides whether a u16 for the sixth argument
    // comes before the one for the eighth: 0 gives 0 and 9, while 1 gives 65535 and 9 and a
    // message two bytes longer. With the flag clear, the values 7, 123456, 6 and 8 land in places
    // nine, seven, six and eight, so a swapped pair of reads would show.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* event;
    } cases[] = {
        {"flag set, extra byte 0: no sixth value", rewardWall(true) + Bytes().string("Ready").u8(0).u16(9).bytes(),
         "g_game.onOpenRewardWall(1, 4000000000, 3, 2, \"Ready\", 0, 0, 9, 0)"},
        {"flag set, extra byte 1: the sixth value",
         rewardWall(true) + Bytes().string("Ready").u8(1).u16(65535).u16(9).bytes(),
         "g_game.onOpenRewardWall(1, 4000000000, 3, 2, \"Ready\", 65535, 0, 9, 0)"},
        {"flag clear: ninth, seventh and sixth before the eighth, no text",
         rewardWall(false) + Bytes().u8(7).u32(123456).u16(6).u16(8).bytes(),
         "g_game.onOpenRewardWall(1, 4000000000, 3, 0, \"\", 6, 123456, 8, 7)"},
    };
    expectCasesReadAndCut(cases, 1412);
}

// On the wire each day holds its free part, then its premium part. Mode 1 is a pick count, an item
// count and the items (id, name, u32 weight); mode 2 is an entry count and the entries. After the
// type byte, an entry of type 1 holds id, name and count, type 2 a count, type 3 a u16, and type 9
// nothing. The 0 after the 9 is therefore already day 2's free mode. Bonuses and one closing byte
// follow the days.
TEST_F(FeatureWindowMessagesTest, RewardDaysReadWhatTheirModeCarries)
{
    // Day 1: free picks an item, premium is a bundle of every entry type.
    // Day 2: free mode 0 and premium mode 3, one byte each.
    const std::string table = Bytes()
                                  .u8(0xE4)
                                  .u8(2)
                                  .u8(1)
                                  .u8(2)
                                  .u8(1)
                                  .u16(3031)
                                  .string("gold")
                                  .u32(4000000000u)
                                  .u8(2)
                                  .u8(4)
                                  .u8(1)
                                  .u16(100)
                                  .string("rune")
                                  .u8(5)
                                  .u8(2)
                                  .u8(3)
                                  .u8(3)
                                  .u16(30)
                                  .u8(9)
                                  .u8(0)
                                  .u8(3)
                                  .u8(1)
                                  .string("Stamina")
                                  .u8(6)
                                  .u8(4)
                                  .bytes();
    // "Hunt Wildcards" and "XP Boost" are not in the bytes: the parser supplies these names for
    // types 2 and 3. The u16 of type 3 ends up in itemId, and type 9 keeps its place in the list
    // with zeros and an empty name.
    const std::string event =
        "g_game.onDailyReward({bonuses={[1]={id=6,name=\"Stamina\"}},days=2,"
        "freeRewards={[1]={bundleItems={},itemsToSelect=2,redeemMode=1,"
        "selectableItems={[1]={itemId=3031,name=\"gold\",weight=4000000000}}},"
        "[2]={bundleItems={},itemsToSelect=0,redeemMode=0,selectableItems={}}},maxUnlockableDragons=4,"
        "premiumRewards={[1]={bundleItems={[1]={bundleType=1,count=5,itemId=100,name=\"rune\"},"
        "[2]={bundleType=2,count=3,itemId=0,name=\"Hunt Wildcards\"},"
        "[3]={bundleType=3,count=0,itemId=30,name=\"XP Boost\"},[4]={bundleType=9,count=0,itemId=0,name=\"\"}},"
        "itemsToSelect=0,redeemMode=2,selectableItems={}},"
        "[2]={bundleItems={},itemsToSelect=0,redeemMode=3,selectableItems={}}}})";
    // With no days and no bonuses the closing byte is still read, here 7, so the shortest message
    // is four bytes with its opcode.
    const std::string empty = Bytes().u8(0xE4).u8(0).u8(0).u8(7).bytes();
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        EXPECT_EQ(parse(table), Events{event});
        EXPECT_EQ(parse(empty), Events{"g_game.onDailyReward({bonuses={},days=0,freeRewards={},"
                                       "maxUnlockableDragons=7,premiumRewards={}})"});
    }
    // Stands after the loop, so the cuts run only under the last profile applied, not once per
    // profile.
    expectEveryCutFails(table);
}

TEST_F(FeatureWindowMessagesTest, CollectionStateAndHistoryPassTheirValues)
{
    // Each entry is a u32, a flag byte, a text and a u16, and reaches the scripts as a list with
    // the positions 1 to 4 instead of named fields. The middle entry holds a false flag, an empty
    // text and a zero, which must still fill their positions.
    const std::string history = Bytes()
                                    .u8(0xE5)
                                    .u8(3)
                                    .u32(1700000000u)
                                    .u8(2)
                                    .string("Picked")
                                    .u16(65535)
                                    .u32(1)
                                    .u8(0)
                                    .string("")
                                    .u16(0)
                                    .u32(4000000000u)
                                    .u8(1)
                                    .string("Bundle")
                                    .u16(2)
                                    .bytes();
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        // The state is one byte passed on as it is; 255 would come out as -1 if it were read as
        // signed.
        EXPECT_EQ(parse(Bytes().u8(0xDE).u8(255).bytes()), Events{"g_game.onDailyRewardCollectionState(255)"});
        // A flag byte of 2 is true.
        EXPECT_EQ(parse(history), Events{"g_game.onRewardHistory({[1]={[1]=1700000000,[2]=true,[3]=\"Picked\","
                                         "[4]=65535},[2]={[1]=1,[2]=false,[3]=\"\",[4]=0},"
                                         "[3]={[1]=4000000000,[2]=true,[3]=\"Bundle\",[4]=2}})"});
        EXPECT_EQ(parse(Bytes().u8(0xE5).u8(0).bytes()), Events{"g_game.onRewardHistory({})"});
    }
    expectEveryCutFails(history);
    expectEveryCutFails(Bytes().u8(0xDE).u8(1).bytes());
}

// ---- forge --------------------------------------------------------------------

TEST_F(FeatureWindowMessagesTest, TheForgeConfigurationReadsByFeaturesAndVersion)
{
    // Two classes, the second without tiers.
    const std::string classes = Bytes().u8(2).u8(1).u8(1).u8(1).u64(10000000000ull).u8(2).u8(0).bytes();
    // What the scripts get for the two classes: an id and a tier count each, then a tier number
    // and a u64 price per tier. The price of 10000000000 does not fit 32 bits, and the class
    // without tiers keeps an empty list.
    const std::string classForm =
        "classPrices={[1]={classId=1,tiers={[1]={price=10000000000,tier=1}}},[2]={classId=2,tiers={}}}";
    // Fields that keep their zeros when the rule bytes are dropped. The dropped bytes are all 7,
    // so one that was stored by mistake would show up here.
    const std::string zeroDust = "dustPercent=0,dustPercentUpgrade=0,dustToSliver=0,fusionChanceBase=0,"
                                 "fusionChanceImproved=0,fusionGrades={},fusionReduceTierLoss=0,";
    // In wire order these are dustPercent, dustToSliver, sliverToCore and dustPercentUpgrade. The
    // expected texts sort their keys, so 40 appears there right after 10.
    const std::string rules = Bytes().u8(10).u8(20).u8(30).u8(40).bytes();
    // The dropped lengths add up from the fields of the full layout: four rules, two dust limits,
    // two dust values and three closing bytes make 11. From 1316 the limits take two bytes each,
    // which adds 2; feature 119 adds two convergence dust values, which adds 2 more. So 13 arises
    // in two ways, and both together give 15. Without 93 there are no grade or convergence lists
    // to drop, even with 119 on.
    const struct
    {
        const char* name;
        uint16_t version;
        F features;
        // Everything after the opcode; the loop puts 0x86 in front.
        std::string body;
        // The table the scripts should get. Without 119 the two convergence dust keys are absent,
        // not zero, while hasConvergence follows the feature even when the rule bytes are dropped.
        std::string form;
    } cases[] = {
        {"without 93 at 1315: 11 bytes dropped",
         1315,
         {},
         classes + std::string(11, '\x07'),
         "{" + classForm + ",convergenceFusionPrices={},convergenceTransferPrices={}," + zeroDust +
             "hasConvergence=false,maxDustCap=0,maxDustLevel=0,normalDustFusion=0,normalDustTransfer=0,"
             "sliverToCore=0}"},
        {"without 93 at 1316: 13 bytes dropped",
         1316,
         {},
         classes + std::string(13, '\x07'),
         "{" + classForm + ",convergenceFusionPrices={},convergenceTransferPrices={}," + zeroDust +
             "hasConvergence=false,maxDustCap=0,maxDustLevel=0,normalDustFusion=0,normalDustTransfer=0,"
             "sliverToCore=0}"},
        {"without 93 at 1315 with 119: 13 bytes dropped",
         1315,
         {kConvergence},
         classes + std::string(13, '\x07'),
         "{" + classForm +
             ",convergenceDustFusion=0,convergenceDustTransfer=0,convergenceFusionPrices={},"
             "convergenceTransferPrices={}," +
             zeroDust +
             "hasConvergence=true,maxDustCap=0,maxDustLevel=0,normalDustFusion=0,normalDustTransfer=0,"
             "sliverToCore=0}"},
        {"without 93 at 1316 with 119: 15 bytes dropped",
         1316,
         {kConvergence},
         classes + std::string(15, '\x07'),
         "{" + classForm +
             ",convergenceDustFusion=0,convergenceDustTransfer=0,convergenceFusionPrices={},"
             "convergenceTransferPrices={}," +
             zeroDust +
             "hasConvergence=true,maxDustCap=0,maxDustLevel=0,normalDustFusion=0,normalDustTransfer=0,"
             "sliverToCore=0}"},
        {"93 without 119 at 1315: narrow limits, no convergence lists or dust",
         1315,
         {kGrades},
         classes + Bytes().u8(1).u8(2).u8(3).raw(rules).u8(200).u8(100).u8(5).u8(6).u8(7).u8(8).u8(9).bytes(),
         "{" + classForm +
             ",convergenceFusionPrices={},convergenceTransferPrices={},dustPercent=10,dustPercentUpgrade=40,"
             "dustToSliver=20,fusionChanceBase=7,fusionChanceImproved=8,fusionGrades={[1]={radiantCores=3,tier=2}},"
             "fusionReduceTierLoss=9,hasConvergence=false,maxDustCap=100,maxDustLevel=200,normalDustFusion=5,"
             "normalDustTransfer=6,sliverToCore=30}"},
        {"93 and 119 at 1315: narrow limits, both lists and both dust values",
         1315,
         {kGrades, kConvergence},
         classes + Bytes()
                       .u8(1)
                       .u8(3)
                       .u8(4)
                       .u8(1)
                       .u8(6)
                       .u64(12)
                       .u8(0)
                       .raw(rules)
                       .u8(250)
                       .u8(251)
                       .u8(5)
                       .u8(50)
                       .u8(6)
                       .u8(60)
                       .u8(7)
                       .u8(8)
                       .u8(9)
                       .bytes(),
         "{" + classForm +
             ",convergenceDustFusion=50,convergenceDustTransfer=60,"
             "convergenceFusionPrices={[1]={price=12,tier=6}},convergenceTransferPrices={},dustPercent=10,"
             "dustPercentUpgrade=40,dustToSliver=20,fusionChanceBase=7,fusionChanceImproved=8,"
             "fusionGrades={[1]={radiantCores=4,tier=3}},fusionReduceTierLoss=9,hasConvergence=true,maxDustCap=251,"
             "maxDustLevel=250,normalDustFusion=5,normalDustTransfer=6,sliverToCore=30}"},
        {"93 and 119 at 1316: wide limits, both lists and both dust values",
         1316,
         {kGrades, kConvergence},
         classes + Bytes()
                       .u8(0)
                       .u8(1)
                       .u8(4)
                       .u64(9007199254740991ull)
                       .u8(1)
                       .u8(5)
                       .u64(77)
                       .raw(rules)
                       .u16(300)
                       .u16(65535)
                       .u8(5)
                       .u8(50)
                       .u8(6)
                       .u8(60)
                       .u8(7)
                       .u8(8)
                       .u8(9)
                       .bytes(),
         "{" + classForm +
             ",convergenceDustFusion=50,convergenceDustTransfer=60,"
             "convergenceFusionPrices={[1]={price=9.007199254741e+15,tier=4}},"
             "convergenceTransferPrices={[1]={price=77,tier=5}},dustPercent=10,dustPercentUpgrade=40,"
             "dustToSliver=20,fusionChanceBase=7,fusionChanceImproved=8,fusionGrades={},fusionReduceTierLoss=9,"
             "hasConvergence=true,maxDustCap=65535,maxDustLevel=300,normalDustFusion=5,normalDustTransfer=6,"
             "sliverToCore=30}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version, c.features);
        const std::string bytes = Bytes().u8(0x86).raw(c.body).bytes();
        EXPECT_EQ(parse(bytes), Events{"g_game.forgeData(" + c.form + ")"});
        // Must run while this row's version and features are in force, because they decide how
        // many bytes count as a whole message: 11 dropped bytes complete it at 1315 without
        // features but are a cut one at 1316.
        expectEveryCutFails(bytes);
    }
    // The largest price a script number holds exactly reaches the scripts
    // whole, not merely as its shortened text.
    use(1316, {kGrades, kConvergence});
    // The return value is ignored because the check reads the table that the forgeData recorder
    // kept in last_forgeData. The seven closing bytes are the four dust values and the three after
    // them.
    parse(Bytes()
              .u8(0x86)
              .raw(classes)
              .u8(0)
              .u8(1)
              .u8(4)
              .u64(9007199254740991ull)
              .u8(0)
              .raw(rules)
              .u16(1)
              .u16(2)
              .raw(std::string(7, '\x01'))
              .bytes());
    // The recorded text rounds this price to 9.007199254741e+15, which neighbouring whole numbers
    // share, so the value is compared inside the script.
    EXPECT_TRUE(testsupport::evalBool("last_forgeData.convergenceFusionPrices[1].price == 2^53 - 1"));
    // One less must differ, which proves that the comparison above can tell neighbouring prices
    // apart.
    EXPECT_FALSE(testsupport::evalBool("last_forgeData.convergenceFusionPrices[1].price == 2^53 - 2"));
}

// A dropped run cut short fails at the run's start: the error shows every
// byte that was left, not an empty remainder read away byte by byte.
TEST_F(FeatureWindowMessagesTest, ADroppedRunCutShortFailsAtItsStart)
{
    // In the first row the opcode and a class count of 0 are read, which leaves position 2 with
    // five bytes, and the 11 wanted are refused as one block. Byte by byte the error would stand
    // at position 7 with none unread. In the second row the count asks for three bytes and two are
    // left.
    const struct
    {
        const char* name;
        uint16_t version;
        F features;
        // The raw text in the first row holds no zero byte, and must not: a literal turned into a
        // string ends at its first zero.
        std::string bytes;
        std::string logged;
    } cases[] = {
        {"the forge's dust rules without 93: 5 of 11 bytes",
         1315,
         {},
         Bytes().u8(0x86).u8(0).raw("\x01\x02\x03\x04\x05").bytes(),
         "(7 bytes, 5 unread at pos 2, last opcode: 0x86 (134), prev opcode: none, protocol: 1315): "
         "InputMessage eof reached\nNext unread bytes: 01 02 03 04 05 \n"},
        {"the premium trigger: 2 of 3 bytes",
         1412,
         {},
         Bytes().u8(0x9E).u8(3).u8(0xAA).u8(0xBB).bytes(),
         "(4 bytes, 2 unread at pos 2, last opcode: 0x9E (158), prev opcode: none, protocol: 1412): "
         "InputMessage eof reached\nNext unread bytes: AA BB \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version, c.features);
        // Created before the parse, since the error it has to count is logged during that call.
        const testsupport::LogWatch log;
        m_protocol->parseMessage(Bytes().raw(c.bytes).message());
        EXPECT_EQ(m_events.events(), Events{});
        // The match covers sizes, position, opcode and the unread bytes, so a failure at any other
        // point of the message would count 0.
        EXPECT_EQ(log.count("ProtocolGame parse message exception " + c.logged), 1);
    }
}

TEST_F(FeatureWindowMessagesTest, TheForgeResultIsAsLongAsItsActionAndBonus)
{
    // The ten bytes, opcode included, that come before the bonus byte. The lambda's return type is
    // deduced as a value, so the builder is copied out before the temporary it was chained on is
    // destroyed, and callers can go on appending.
    const auto head = [](uint8_t action, uint8_t convergence) {
        return Bytes().u8(0x8A).u8(action).u8(convergence).u8(1).u16(400).u8(1).u16(500).u8(2);
    };
    // The byte after the head is the bonus, except for action 1, where it is dropped: the 2 sent
    // there neither sets the bonus nor asks for a core count. Bonus 2 adds one byte for the cores.
    // Bonuses 4, 5 and 8 add a u16 id and a tier that overwrite the left item, so 10 bytes become
    // 13. Bonuses 3 and 9 lie just outside that range and add nothing. Convergence and success are
    // true only for 1, so a 2 reads as false.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* form;
    } cases[] = {
        {"a fusion: one byte dropped, 10 bytes", head(1, 1).u8(2).bytes(),
         "{actionType=1,bonus=0,convergence=true,coreCount=0,leftItemId=400,leftTier=1,rightItemId=500,"
         "rightTier=2,success=true}"},
        {"bonus 2: the core count, 11 bytes", head(0, 2).u8(2).u8(3).bytes(),
         "{actionType=0,bonus=2,convergence=false,coreCount=3,leftItemId=400,leftTier=1,rightItemId=500,"
         "rightTier=2,success=true}"},
        {"success 2 is no success", Bytes().u8(0x8A).u8(0).u8(0).u8(2).u16(400).u8(1).u16(500).u8(2).u8(3).bytes(),
         "{actionType=0,bonus=3,convergence=false,coreCount=0,leftItemId=400,leftTier=1,rightItemId=500,"
         "rightTier=2,success=false}"},
        {"bonus 4: the first to replace the left item, 13 bytes", head(0, 0).u8(4).u16(902).u8(7).bytes(),
         "{actionType=0,bonus=4,convergence=false,coreCount=0,leftItemId=902,leftTier=7,rightItemId=500,"
         "rightTier=2,success=true}"},
        {"bonus 5: the left item replaced, 13 bytes", head(0, 0).u8(5).u16(900).u8(9).bytes(),
         "{actionType=0,bonus=5,convergence=false,coreCount=0,leftItemId=900,leftTier=9,rightItemId=500,"
         "rightTier=2,success=true}"},
        {"bonus 8: the left item replaced", head(2, 0).u8(8).u16(901).u8(8).bytes(),
         "{actionType=2,bonus=8,convergence=false,coreCount=0,leftItemId=901,leftTier=8,rightItemId=500,"
         "rightTier=2,success=true}"},
        {"bonus 3: nothing more, 10 bytes", head(0, 0).u8(3).bytes(),
         "{actionType=0,bonus=3,convergence=false,coreCount=0,leftItemId=400,leftTier=1,rightItemId=500,"
         "rightTier=2,success=true}"},
        {"bonus 9: nothing more", head(0, 0).u8(9).bytes(),
         "{actionType=0,bonus=9,convergence=false,coreCount=0,leftItemId=400,leftTier=1,rightItemId=500,"
         "rightTier=2,success=true}"},
    };
    for (const auto& profile : kVersionProfiles) {
        // This message and the open forge below are checked only above 1280, while the forge
        // history runs over every profile.
        if (profile.clientVersion <= 1280)
            continue;
        use(profile);
        for (const auto& c : cases) {
            SCOPED_TRACE(profile.name + std::string(" ") + c.name);
            EXPECT_EQ(parse(c.bytes), Events{"g_game.forgeResultData(" + std::string(c.form) + ")"});
        }
    }
    // Ties the length given in the first row's name to its real bytes: ten of the head, one of
    // them the opcode, and the dropped one.
    EXPECT_EQ(Bytes().raw(cases[0].bytes).bytes().size(), 11u) << "the opcode and ten bytes";
    for (const auto& c : cases)
        expectEveryCutFails(c.bytes);
}

TEST_F(FeatureWindowMessagesTest, TheOpenForgeReadsReceiversWithoutATier)
{
    // The counts differ in width. Fusion items, convergence groups, donors and receivers are
    // counted by a u16, but the items inside a group and both transfer lists by a single byte. The
    // 99 before item 3000 is read and thrown away. Donors are id, tier and count; receivers are id
    // and count only, so reading a tier there would shift everything after it.
    const std::string bytes = Bytes()
                                  .u8(0x87)
                                  .u16(1)
                                  .u8(99)
                                  .u16(3000)
                                  .u8(2)
                                  .u16(5)
                                  .u16(2)
                                  .u8(1)
                                  .u16(10)
                                  .u8(1)
                                  .u16(1)
                                  .u8(0)
                                  .u8(1)
                                  .u16(1)
                                  .u16(20)
                                  .u8(4)
                                  .u16(1)
                                  .u16(2)
                                  .u16(21)
                                  .u16(3)
                                  .u16(22)
                                  .u16(4)
                                  .u8(1)
                                  .u16(0)
                                  .u16(1)
                                  .u16(23)
                                  .u16(6)
                                  .u16(65535)
                                  .bytes();
    // The tier=0 of each receiver is filled in, not read, and 99 appears nowhere. The second
    // convergence group is empty but keeps its place, and dustLevel is the last u16 of the message
    // although its key is sorted ahead of others.
    const std::string event =
        "g_game.onOpenForge({convergenceFusion={[1]={[1]={count=1,id=10,tier=1}},[2]={}},"
        "convergenceTransfers={[1]={donors={},receivers={[1]={count=6,id=23,tier=0}}}},dustLevel=65535,"
        "fusionItems={[1]={count=5,id=3000,tier=2}},transfers={[1]={donors={[1]={count=1,id=20,tier=4}},"
        "receivers={[1]={count=3,id=21,tier=0},[2]={count=4,id=22,tier=0}}}}})";
    for (const auto& profile : kVersionProfiles) {
        if (profile.clientVersion <= 1280)
            continue;
        SCOPED_TRACE(profile.name);
        use(profile);
        EXPECT_EQ(parse(bytes), Events{event});
    }
    expectEveryCutFails(bytes);
}

TEST_F(FeatureWindowMessagesTest, TheForgeHistoryAndTheCloseOrderReachTheScripts)
{
    // Two u16 values and a one-byte entry count come first, and the count is passed on as the
    // third argument besides the list. Each entry then sends its time, action type, text and bonus
    // in that order.
    const std::string history = Bytes()
                                    .u8(0x88)
                                    .u16(2)
                                    .u16(5)
                                    .u8(2)
                                    .u32(4000000000u)
                                    .u8(1)
                                    .string("Fused")
                                    .u8(3)
                                    .u32(7)
                                    .u8(0)
                                    .string("")
                                    .u8(0)
                                    .bytes();
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        EXPECT_EQ(parse(history),
                  Events{"g_game.onBrowseForgeHistory(2, 5, 2, {[1]={actionType=1,bonus=3,createdAt=4000000000,"
                         "description=\"Fused\"},[2]={actionType=0,bonus=0,createdAt=7,description=\"\"}})"});
        // The opcode is the whole message, so there is no shorter form of it to put through the
        // cut check.
        EXPECT_EQ(parse(Bytes().u8(0x89).bytes()), Events{"g_game.onCloseForgeCloseWindows()"});
    }
    expectEveryCutFails(history);
}

// ---- blessings and premium ---------------------------------------------------------

TEST_F(FeatureWindowMessagesTest, BlessingsReadTheirSecondValueAfter1199AndRaiseOnlyOnChange)
{
    // Pushing the object and naming it as a global work as a pair: the name takes the object just
    // pushed, and the recorder below finds the player by it.
    g_lua.pushObject(m_player);
    g_lua.setGlobal("player");
    m_events.recordObject("player", "player", {"onBlessingsChange"});
    // The same 0x0101, which is 257, is sent on both sides of the version step. Up to 1199 the
    // message ends there and the status is 0; from 1200 one more byte gives the status.
    const struct
    {
        uint16_t version;
        std::string bytes;
        uint8_t status;
    } cases[] = {
        {1199, Bytes().u8(0x9C).u16(0x0101).bytes(), 0},
        {1200, Bytes().u8(0x9C).u16(0x0101).u8(4).bytes(), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The expected event names 0 as the old blessings, and the row before leaves 257 in the
        // player, so each row starts again from zero.
        m_player->setBlessings(0, 0);
        use(c.version);
        EXPECT_EQ(parse(c.bytes), Events{"player.onBlessingsChange(257, 0, " + std::to_string(c.status) + ")"});
        // The repeated message is read in full but changes neither value, so no event follows.
        EXPECT_EQ(parse(c.bytes), Events{}) << "the same blessings again";
        EXPECT_EQ(m_player->getBlessings(), 0x0101);
        EXPECT_EQ(m_player->getBlessingsStatus(), c.status);
        // The version decides what counts as cut: the three bytes 9C 01 01 are a whole message at
        // 1199, but at 1200 they lack the status and must fail.
        expectEveryCutFails(c.bytes);
    }
}

TEST_F(FeatureWindowMessagesTest, TheBlessingDialogReadsItsEntriesValuesAndLogs)
{
    // No entries, the nine fixed values all 1, and no logs: the shortest form of the dialog.
    const std::string least = Bytes().u8(0x9B).u8(0).raw(std::string(9, '\x01')).u8(0).bytes();
    // An entry is a u16 and two single bytes. The nine fixed values are numbered 1 to 9 in wire
    // order, from premium to aol, so two swapped fields would show in the event. A log entry is a
    // u32 time, a colour byte and a text.
    const std::string full = Bytes()
                                 .u8(0x9B)
                                 .u8(2)
                                 .u16(1)
                                 .u8(2)
                                 .u8(3)
                                 .u16(65535)
                                 .u8(0)
                                 .u8(1)
                                 .u8(1)
                                 .u8(2)
                                 .u8(3)
                                 .u8(4)
                                 .u8(5)
                                 .u8(6)
                                 .u8(7)
                                 .u8(8)
                                 .u8(9)
                                 .u8(1)
                                 .u32(4000000000u)
                                 .u8(3)
                                 .string("Bought")
                                 .bytes();
    EXPECT_EQ(least.size(), 12u) << "the opcode and eleven bytes";
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        EXPECT_EQ(parse(least), Events{"g_game.onUpdateBlessDialog({aol=1,blesses={},equipPveLoss=1,equipPvpLoss=1,"
                                       "logs={},premium=1,promotion=1,pveExpLoss=1,pvpMaxXpLoss=1,pvpMinXpLoss=1,"
                                       "skull=1,totalBless=0})"});
        // totalBless is 2 because it repeats the entry count from the wire. The fixed values look
        // shuffled only because the keys are sorted: pvpMinXpLoss=3 is sent ahead of
        // pvpMaxXpLoss=4.
        EXPECT_EQ(parse(full),
                  Events{"g_game.onUpdateBlessDialog({aol=9,blesses={[1]={blessBitwise=1,playerBlessCount=2,"
                         "store=3},[2]={blessBitwise=65535,playerBlessCount=0,store=1}},equipPveLoss=7,"
                         "equipPvpLoss=6,logs={[1]={colorMessage=3,historyMessage=\"Bought\","
                         "timestamp=4000000000}},premium=1,promotion=2,pveExpLoss=5,pvpMaxXpLoss=4,"
                         "pvpMinXpLoss=3,skull=8,totalBless=2})"});
    }
    expectEveryCutFails(least);
    expectEveryCutFails(full);
}

TEST_F(FeatureWindowMessagesTest, ThePremiumTriggerIsDroppedWithItsTailUpTo1096)
{
    // A count byte is followed by that many bytes, and up to 1096 by one more. For a count of 2 at
    // 1096 this means 1, 2 and then the 5; at 1097 a count of 0 ends the message. A 5 left unread
    // would be taken for the next opcode.
    const struct
    {
        uint16_t version;
        std::string bytes;
    } cases[] = {
        {1096, Bytes().u8(0x9E).u8(0).u8(5).bytes()},
        {1097, Bytes().u8(0x9E).u8(0).bytes()},
        {1096, Bytes().u8(0x9E).u8(2).u8(1).u8(2).u8(5).bytes()},
        {1412, Bytes().u8(0x9E).u8(3).u8(1).u8(2).u8(3).bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version);
        // The message is consumed without telling the scripts anything, so an empty list is the
        // right result for each row.
        EXPECT_EQ(parse(c.bytes), Events{});
        expectEveryCutFails(c.bytes);
    }
}

// Each row runs a parser of its own.
TEST_F(FeatureWindowMessagesTest, TheRowsRunTheirParsers)
{
    std::set<gameopcodes::Handler> handlers;
    // The lookup below takes g_game and picks a variant for the session as it stands, so the
    // version has to be set first.
    use(1412);
    // The opcodes whose messages the tests above send.
    for (const int opcode : {0x86, 0x87, 0x88, 0x89, 0x8A, 0x9B, 0x9C, 0x9E, 0xDE, 0xE2, 0xE4, 0xE5}) {
        SCOPED_TRACE(opcode);
        const auto handler = gameopcodes::selectVariant(uint8_t(opcode), g_game)->handler;
        EXPECT_NE(handler, nullptr);
        // insert reports false for a handler already in the set. If 0x88 and 0x89 led to the same
        // parser, the failure would be reported at 0x89, the later of the two.
        EXPECT_TRUE(handlers.insert(handler).second) << "a handler shared with another row";
    }
}
