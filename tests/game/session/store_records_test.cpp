// The script forms of the store records on a real Lua state: the exact keys
// of categories with and without a parent, of sub-offers by their disabled
// flag and state, of offers by client version and type, of home tiles by
// type, and of pages by their exact name; and every member of an offer and a
// home tile under its own key.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/game_test_support.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "game/session/record_forms_test_support.h"
#include "script/lua_test_support.h"

namespace {

using testsupport::evalString;

class StoreRecordFormsTest : public testsupport::RecordFormsTest
{
protected:
    // The game and its config are globals that outlive the test, so both go back to their defaults
    // here. This comes before the base class stops the Lua state, because a change of version is
    // reported to the scripts.
    void TearDown() override
    {
        testsupport::resetVersions(g_game);
        g_gameConfig = GameConfig{};
        RecordFormsTest::TearDown();
    }

    // The limit has to be raised before the version is set, or the setter would throw for a
    // version above it. 1600 leaves room for both 1309 and 1310, the two sides of the boundary
    // these tests look at.
    static void useVersion(uint16_t version)
    {
        g_gameConfig.setLastSupportedVersion(1600);
        g_game.setClientVersion(version);
    }
};

// The comma-separated keys, sorted and without empty ones.
std::string sortedKeys(const std::string& keys)
{
    // Lets the tables below list keys in any order and join them with an empty addition: "b,,a,"
    // becomes "a,b".
    std::vector<std::string> parts;
    for (size_t at = 0; at < keys.size();) {
        // Without a further comma, find returns npos, which is cut back to the length of the text
        // so that the last key is taken too.
        const size_t end = std::min(keys.find(',', at), keys.size());
        if (end > at)
            parts.push_back(keys.substr(at, end - at));
        // Steps over the comma. After the last key this lies past the end of the text, which ends
        // the loop.
        at = end + 1;
    }
    std::ranges::sort(parts);
    std::string joined;
    for (const auto& part : parts)
        joined += (joined.empty() ? "" : ",") + part;
    return joined;
}

TEST_F(StoreRecordFormsTest, ACategoryShowsItsChildrenOnlyAtTheTop)
{
    // Three levels, each naming its parent, with an empty parent marking the top. The top shows
    // its children but the grandchild must not appear: "Mounts" comes out with an empty
    // subCategories, both inside "Extras" and when pushed by itself.
    const StoreCategory grandchild{"Rare", {}, 0, {}, "Mounts"};
    const StoreCategory child{"Mounts", {grandchild}, 2, {"mount.png"}, "Extras"};
    const StoreCategory top{"Extras", {child}, 1, {"a.png", "b.png"}, ""};
    EXPECT_EQ(describePushed(top), "{icons={[1]=\"a.png\",[2]=\"b.png\"},name=\"Extras\",state=1,subCategories={[1]={"
                                   "icons={[1]=\"mount.png\"},name=\"Mounts\",parent=\"Extras\",state=2,"
                                   "subCategories={}}}}");
    // A child's own children stay out, even when it holds some.
    EXPECT_EQ(describePushed(child),
              "{icons={[1]=\"mount.png\"},name=\"Mounts\",parent=\"Extras\",state=2,subCategories={}}");
    // An empty parent leaves the key out altogether, whereas empty icons and children remain as
    // empty tables.
    EXPECT_EQ(describePushed(StoreCategory{"Empty", {}, 0, {}, ""}),
              "{icons={},name=\"Empty\",state=0,subCategories={}}");
}

TEST_F(StoreRecordFormsTest, ASubOfferShowsWhatItsStateAndVersionCarry)
{
    // Every member behind an optional key is filled in, so a key missing below was held back by
    // the form and not for want of a value.
    SubOffer offer;
    offer.id = 4000000000u;
    offer.count = 250;
    offer.price = 3000000000u;
    offer.coinType = 1;
    offer.disabledReason = 7;
    offer.reasonIdDisable = 2;
    offer.validUntil = 1700000000u;
    offer.basePrice = 500;
    offer.name = "Pack";
    offer.description = "Many";
    offer.icons = {"pack.png"};
    offer.parent = "Packs";
    // Three independent choices decide the keys. Before 1310 the description, icons, name and
    // parent are added; a disabled offer adds disabledReason and reasonIdDisable; state 2 adds
    // basePrice and validUntil, which 0, 1 and 3 do not.
    const struct
    {
        uint16_t version;
        bool disabled;
        uint8_t state;
        const char* keys;
    } cases[] = {
        {1310, false, 1, "coinType,count,disabled,id,price,state"},
        {1310, true, 1, "coinType,count,disabled,disabledReason,id,price,reasonIdDisable,state"},
        {1310, false, 2, "basePrice,coinType,count,disabled,id,price,state,validUntil"},
        {1310, false, 3, "coinType,count,disabled,id,price,state"},
        {1309, false, 0, "coinType,count,description,disabled,icons,id,name,parent,price,state"},
        {1309, true, 2,
         "basePrice,coinType,count,description,disabled,disabledReason,icons,id,name,parent,price,reasonIdDisable,"
         "state,validUntil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " disabled " << c.disabled << " state " << int(c.state));
        useVersion(c.version);
        // The same offer serves all rows, so both deciding members are set anew each time.
        offer.disabled = c.disabled;
        offer.state = c.state;
        EXPECT_EQ(keysPushed(offer), c.keys);
    }
    // Version 1309, disabled and state 2 together open all the optional keys, so one text can
    // check every value.
    useVersion(1309);
    offer.disabled = true;
    offer.state = 2;
    EXPECT_EQ(describePushed(offer),
              "{basePrice=500,coinType=1,count=250,description=\"Many\",disabled=true,disabledReason=7,"
              "icons={[1]=\"pack.png\"},id=4000000000,name=\"Pack\",parent=\"Packs\",price=3000000000,"
              "reasonIdDisable=2,state=2,validUntil=1700000000}");
}

TEST_F(StoreRecordFormsTest, AnOfferShowsTheKeysOfItsVersionAndType)
{
    // The keys an offer shows whatever its version and type; the rows below name just what comes
    // on top.
    constexpr const char* kCommon = "collection,name,popularityScore,productsCapacity,stateNewUntil,subOffers,"
                                    "tryOnType,type";
    const std::string colours = "outfitBody,outfitFeet,outfitHead,outfitLegs";
    // From 1310 on, "configurable" takes the place of the offer's own price, state, id and
    // description. Being disabled then adds nothing, as the mount row shows, while at 1309 it adds
    // reasonIdDisable. Type 5 has no member of its own and gets no further key.
    const struct
    {
        uint16_t version;
        uint8_t type;
        bool disabled;
        std::string extra; // beside the common keys
    } cases[] = {
        {1310, 0, false, "configurable,icon"},
        {1310, 1, true, "configurable,mountId"},
        {1310, 2, false, "configurable,outfitId," + colours},
        {1310, 3, false, "configurable,itemId"},
        {1310, 4, false, "configurable,femaleOutfitId,maleOutfitId," + colours + ",sex"},
        {1310, 5, false, "configurable"},
        {1309, 3, false, "basePrice,description,disabled,id,itemId,price,state"},
        {1309, 5, true, "basePrice,description,disabled,id,price,reasonIdDisable,state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " type " << int(c.type));
        useVersion(c.version);
        // A new offer for each row leaves the type's members at their defaults, which shows that a
        // key depends on the type and not on a value having been set.
        StoreOffer offer;
        offer.name = "Offer";
        offer.type = c.type;
        offer.disabled = c.disabled;
        EXPECT_EQ(keysPushed(offer), sortedKeys(std::string(kCommon) + "," + c.extra));
    }

    // The values, with a sub-offer converted by its own form.
    useVersion(1309);
    StoreOffer offer;
    offer.name = "Lion";
    // The sub-offer is neither disabled nor in state 2, so its table below lacks the reasons,
    // basePrice and validUntil. Its name, icons and parent appear, though empty, because the
    // version is below 1310.
    SubOffer variant;
    variant.id = 5;
    variant.count = 1;
    variant.price = 750;
    offer.subOffers = {variant};
    offer.id = 3000000000u;
    offer.description = "A mount";
    offer.price = 750;
    offer.state = 1;
    offer.basePrice = 900;
    offer.disabled = true;
    offer.reasonIdDisable = "Owned";
    // With this type the male and female outfit ids are shown with the sex and the colours, but
    // the single outfitId is not.
    offer.type = StoreOffer::kOutfitPerSex;
    offer.outfitHead = 1;
    offer.outfitBody = 2;
    offer.outfitLegs = 3;
    offer.outfitFeet = 4;
    offer.sex = 1;
    offer.maleOutfitId = 128;
    offer.femaleOutfitId = 136;
    offer.tryOnType = 2;
    offer.collection = 9;
    offer.popularityScore = 65535;
    offer.stateNewUntil = 4000000000u;
    offer.productsCapacity = 3;
    EXPECT_EQ(describePushed(offer),
              "{basePrice=900,collection=9,description=\"A mount\",disabled=true,femaleOutfitId=136,id=3000000000,"
              "maleOutfitId=128,name=\"Lion\",outfitBody=2,outfitFeet=4,outfitHead=1,outfitLegs=3,"
              "popularityScore=65535,price=750,productsCapacity=3,reasonIdDisable=\"Owned\",sex=1,state=1,"
              "stateNewUntil=4000000000,subOffers={[1]={coinType=0,count=1,description=\"\",disabled=false,icons={},"
              "id=5,name=\"\",parent=\"\",price=750,state=0}},tryOnType=2,type=4}");
}

TEST_F(StoreRecordFormsTest, AHomeTileShowsTheKeysOfItsType)
{
    constexpr const char* kCommon = "coinType,collection,disabledReasonIndex,id,name,popularityScore,price,"
                                    "productsCapacity,stateNewUntil,tryOnType,type,unknownByte,unknownByte2,"
                                    "unknownU16,userConfiguration";
    // The type picks the additional keys. Type 2 brings two of them, of which "outfit" is a table
    // of its own; type 4 brings none.
    const struct
    {
        uint8_t type;
        const char* extra;
    } cases[] = {{0, "icon"}, {1, "mountClientId"}, {2, "outfit,sexId"}, {3, "itemType"}, {4, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        HomeOffer offer;
        offer.type = c.type;
        // For type 4 the joined text ends in a comma, which sortedKeys drops as an empty key.
        EXPECT_EQ(keysPushed(offer), sortedKeys(std::string(kCommon) + "," + c.extra));
    }
    HomeOffer offer;
    offer.name = "Outfit";
    offer.type = HomeOffer::kOutfit;
    offer.sexId = 136;
    offer.lookHead = 10;
    offer.lookBody = 20;
    offer.lookLegs = 30;
    offer.lookFeet = 40;
    offer.price = 3000000000u;
    // Pushed by hand because the checks that follow read single fields instead of the whole text.
    push_luavalue(offer);
    g_lua.setGlobal("pushed");
    // The four colours are gathered in the nested table "outfit" and do not appear beside the
    // tile's other keys, while sexId stays outside it.
    EXPECT_EQ(evalString("describe(pushed.outfit)"), "{lookBody=20,lookFeet=40,lookHead=10,lookLegs=30}");
    EXPECT_EQ(evalString("tostring(pushed.sexId) .. ' ' .. tostring(pushed.price)"), "136 3000000000");
    EXPECT_EQ(describePushed(Banner{"banner.png", 2, 4000000000u, 3, 4}),
              "{bannerType=2,image=\"banner.png\",offerId=4000000000,unknownByte1=3,unknownByte2=4}");
}

// The canonical text of a table of these keys and values (each as describe()
// gives it), keys sorted as describe() sorts them.
using Fields = std::map<std::string, std::string>;

// The map keeps its keys sorted, which gives the order describe() uses. {b: 2, a: 1} becomes
// "{a=1,b=2}" and an empty map "{}". Values are inserted as they stand, so a text has to bring its
// own quotes.
std::string described(const Fields& fields)
{
    std::string text;
    for (const auto& [key, value] : fields)
        text += (text.empty() ? "" : ",") + key + "=" + value;
    return "{" + text + "}";
}

Fields merged(Fields fields, const Fields& more)
{
    // On a key found in both, the one in the first map stays, because insert does not overwrite.
    // The first map is a copy, so the shared sets of keys passed in are not changed.
    fields.insert(more.begin(), more.end());
    return fields;
}

TEST_F(StoreRecordFormsTest, EveryOfferMemberReachesItsOwnKey)
{
    // Every member holds a value no other holds, so a member shown under
    // another's key shows the wrong value.
    StoreOffer offer;
    offer.name = "Lion";
    offer.id = 3000000001u;
    offer.description = "A mount";
    offer.price = 701;
    offer.state = 3;
    offer.basePrice = 702;
    // Has to be true for reasonIdDisable to be shown at 1309, where its value is checked.
    offer.disabled = true;
    offer.reasonIdDisable = "Owned";
    offer.icon = "lion.png";
    offer.mountId = 703;
    offer.itemId = 704;
    offer.outfitId = 705;
    offer.outfitHead = 11;
    offer.outfitBody = 12;
    offer.outfitLegs = 13;
    offer.outfitFeet = 14;
    offer.sex = 15;
    offer.maleOutfitId = 706;
    offer.femaleOutfitId = 707;
    offer.tryOnType = 16;
    offer.collection = 708;
    offer.popularityScore = 709;
    offer.stateNewUntil = 4000000001u;
    offer.configurable = true;
    offer.productsCapacity = 710;
    // Shown for each version and type. The sub-offers were left empty on purpose of the
    // comparison, so their value is an empty table.
    const Fields common = {{"name", "\"Lion\""},       {"subOffers", "{}"},        {"tryOnType", "16"},
                           {"collection", "708"},      {"popularityScore", "709"}, {"stateNewUntil", "4000000001"},
                           {"productsCapacity", "710"}};
    // The two versions differ in these sets: 1310 shows the single key here, 1309 the seven of the
    // next one.
    const Fields configurable = {{"configurable", "true"}};
    const Fields older = {{"description", "\"A mount\""},
                          {"id", "3000000001"},
                          {"price", "701"},
                          {"state", "3"},
                          {"basePrice", "702"},
                          {"disabled", "true"},
                          {"reasonIdDisable", "\"Owned\""}};
    const Fields colours = {{"outfitHead", "11"}, {"outfitBody", "12"}, {"outfitLegs", "13"}, {"outfitFeet", "14"}};
    // The offer holds a value for each type's members at once. A row therefore also proves that
    // the other types' members stay hidden: an item offer must not show mountId, though it is 703.
    const struct
    {
        uint16_t version;
        uint8_t type;
        Fields shown; // beside the common keys and those of the version
    } cases[] = {
        {1310, StoreOffer::kIcon, {{"icon", "\"lion.png\""}}},
        {1310, StoreOffer::kMount, {{"mountId", "703"}}},
        {1310, StoreOffer::kOutfit, merged(colours, {{"outfitId", "705"}})},
        {1310, StoreOffer::kItem, {{"itemId", "704"}}},
        {1310, StoreOffer::kOutfitPerSex,
         merged(colours, {{"sex", "15"}, {"maleOutfitId", "706"}, {"femaleOutfitId", "707"}})},
        {1310, 5, {}},
        {1309, StoreOffer::kMount, {{"mountId", "703"}}},
        {1309, StoreOffer::kItem, {{"itemId", "704"}}},
        {1309, StoreOffer::kOutfit, merged(colours, {{"outfitId", "705"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " type " << int(c.type));
        useVersion(c.version);
        offer.type = c.type;
        // For a mount at 1309 this joins 7 common keys, 7 older ones and mountId; with the type
        // added below, the text has 16 keys. At 1310 the same type has 10.
        const Fields shown = merged(merged(common, c.version >= 1310 ? configurable : older), c.shown);
        EXPECT_EQ(describePushed(offer), described(merged(shown, {{"type", std::to_string(c.type)}})));
    }
}

TEST_F(StoreRecordFormsTest, EveryHomeTileMemberReachesItsOwnKey)
{
    // As with the offer, the members hold values that differ from one another, small numbers for
    // some and numbers from 801 on for others, so that two exchanged keys cannot go unnoticed.
    HomeOffer tile;
    tile.name = "Tile";
    tile.unknownByte = 21;
    tile.id = 3000000002u;
    tile.unknownU16 = 801;
    tile.price = 802;
    tile.coinType = 22;
    tile.disabledReasonIndex = 803;
    tile.unknownByte2 = 23;
    tile.icon = "tile.png";
    tile.mountClientId = 804;
    tile.itemType = 805;
    tile.sexId = 806;
    tile.lookHead = 24;
    tile.lookBody = 25;
    tile.lookLegs = 26;
    tile.lookFeet = 27;
    tile.tryOnType = 28;
    tile.collection = 807;
    tile.popularityScore = 808;
    tile.stateNewUntil = 4000000002u;
    tile.userConfiguration = 29;
    tile.productsCapacity = 809;
    // These 14 keys and the type are shown for each tile; the type is added in the loop because
    // its value changes there.
    const Fields common = {{"name", "\"Tile\""},           {"unknownByte", "21"},      {"id", "3000000002"},
                           {"unknownU16", "801"},          {"price", "802"},           {"coinType", "22"},
                           {"disabledReasonIndex", "803"}, {"unknownByte2", "23"},     {"tryOnType", "28"},
                           {"collection", "807"},          {"popularityScore", "808"}, {"stateNewUntil", "4000000002"},
                           {"userConfiguration", "29"},    {"productsCapacity", "809"}};
    // The nested outfit is given as finished text, so its inner keys must be written in sorted
    // order by hand: the map sorts only the outer ones.
    const struct
    {
        uint8_t type;
        Fields shown; // beside the common keys
    } cases[] = {
        {HomeOffer::kIcon, {{"icon", "\"tile.png\""}}},
        {HomeOffer::kMount, {{"mountClientId", "804"}}},
        {HomeOffer::kOutfit, {{"sexId", "806"}, {"outfit", "{lookBody=25,lookFeet=27,lookHead=24,lookLegs=26}"}}},
        {HomeOffer::kItem, {{"itemType", "805"}}},
        {4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Only the type changes between rows. The members of the other types keep their values and
        // must not show.
        tile.type = c.type;
        EXPECT_EQ(describePushed(tile), described(merged(merged(common, c.shown), {{"type", std::to_string(c.type)}})));
    }
}

TEST_F(StoreRecordFormsTest, APageFollowsItsNameExactly)
{
    useVersion(1310);
    // The page is filled with both kinds of offers, the banners and the search flag. What a script
    // gets to see then depends on the name and on homeForm alone.
    StoreData page;
    page.redirectId = 12;
    page.disableReasons = {"Owned"};
    page.menuFilter = {"All"};
    HomeOffer tile;
    tile.name = "Tile";
    page.homeOffers = {tile};
    StoreOffer offer;
    offer.name = "Plain";
    // A type without members of its own; the page checks read only the offer's name.
    offer.type = 5;
    page.storeOffers = {offer};
    page.banners = {Banner{"b.png", 1, 2, 0, 0}};
    page.bannerDelay = 8;
    page.tooManyResults = true;
    page.homeForm = true;
    // "Home" takes the tiles and adds the banners with their delay; "Search" adds tooManyResults.
    // The comparison is exact, so "home", "Home " with its trailing space and "search" are treated
    // like "Mounts" and show the store offers without additions.
    const struct
    {
        const char* name;
        const char* keys;
        const char* offerName;
    } cases[] = {
        {"Home", "bannerDelay,banners,categoryName,disableReasons,menuFilter,offers,redirectId", "Tile"},
        {"home", "categoryName,disableReasons,menuFilter,offers,redirectId", "Plain"},
        {"Home ", "categoryName,disableReasons,menuFilter,offers,redirectId", "Plain"},
        {"Search", "categoryName,disableReasons,menuFilter,offers,redirectId,tooManyResults", "Plain"},
        {"search", "categoryName,disableReasons,menuFilter,offers,redirectId", "Plain"},
        {"Mounts", "categoryName,disableReasons,menuFilter,offers,redirectId", "Plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.categoryName = c.name;
        EXPECT_EQ(keysPushed(page), c.keys);
        // The name tells which of the two lists was used, and the length of 1 that they were not
        // joined: "Tile 1" for "Home", "Plain 1" for the rest.
        EXPECT_EQ(evalString("pushed.offers[1].name .. ' ' .. #pushed.offers"), std::string(c.offerName) + " 1");
    }
    // A page not read in the home form shows its offers under any name.
    page.homeForm = false;
    page.categoryName = "Home";
    EXPECT_EQ(keysPushed(page), "categoryName,disableReasons,menuFilter,offers,redirectId");
    EXPECT_EQ(evalString("pushed.offers[1].name .. ' ' .. #pushed.offers"), "Plain 1");
    // The home form is needed again, as the banners and their delay are not shown without it.
    page.homeForm = true;
    push_luavalue(page);
    g_lua.setGlobal("pushed");
    // The five texts are joined without separators, so the 8 after the banners is the delay and
    // the 12 at the end the redirectId.
    EXPECT_EQ(evalString("describe(pushed.banners) .. describe(pushed.bannerDelay) .. describe(pushed.menuFilter) .. "
                         "describe(pushed.disableReasons) .. describe(pushed.redirectId)"),
              "{[1]={bannerType=1,image=\"b.png\",offerId=2,unknownByte1=0,unknownByte2=0}}8{[1]=\"All\"}"
              "{[1]=\"Owned\"}12");
    // Categories reach the scripts' event as an array of their tables.
    run("g_game = {} function g_game.onParseStoreGetCategories(list) got = describe(list) end");
    // The handler describes the list while it is being called and keeps the text in "got", which
    // is read afterwards. "B" names "A" as its parent but is a row of its own: the form does not
    // sort children into their parents, so "A" shows no sub-categories.
    g_lua.callGlobalField("g_game", "onParseStoreGetCategories",
                          std::vector<StoreCategory>{{"A", {}, 0, {}, ""}, {"B", {}, 1, {}, "A"}});
    EXPECT_EQ(evalString("got"), "{[1]={icons={},name=\"A\",state=0,subCategories={}},"
                                 "[2]={icons={},name=\"B\",parent=\"A\",state=1,subCategories={}}}");
    // Takes the test's handler and its text out of the scripts before TearDown changes the
    // version.
    run("g_game = nil got = nil");
}

} // namespace
