// The store's pages of offers read through the dispatcher over the client
// versions that shape them: both layouts and their page forms, each form
// reaching its handler with the values read, and a skip past the end failing
// the page. Every strict prefix of every store and market page fixture fails
// at its end and raises nothing but the offers and coin balances read whole
// before the cut.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/store_market/store_market_pages_test_support.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "script/lua_value_casts.h"

namespace storemarkettest {

// Lays out pages of offers as bytes beside the record each should be read into, for the layout up
// to 1290 and the one above it. The header and icon-offer helpers come in pairs, one writing bytes
// and one building the record, so a value changed in one half has to change in the other. The
// resulting fixtures are read whole first, and later cut at each shorter length together with
// those of the other pages. Two more tests check the values as Lua handlers see them and a skip
// that runs past the end.
StoreData page(std::string name)
{
    StoreData data;
    data.categoryName = std::move(name);
    return data;
}

// The newer page header with one filter, three skipped bytes and, above 1309,
// one reason.
Bytes newerHeader(const std::string& name, uint16_t version, uint16_t entries)
{
    // Stops after the entry count, so the caller appends exactly that many entries and then the
    // tail of the page form: banners and their delay for Home, one flag byte for Search, nothing
    // for other names. The skipped bytes are given by a u16 length of 3 and leave no trace in the
    // expected page.
    Bytes out;
    out.u8(0xFC).string(name).u32(77).u8(0).u8(1).string("filter").u16(3).u8(0xAA).u8(0xBB).u8(0xCC);
    // The reasons have a count of their own and come before the entry count. At 1309 the entry
    // count follows the skipped bytes directly, so reading a table there would take that count for
    // the number of reasons.
    if (version > 1309)
        out.u16(1).string("reason");
    out.u16(entries);
    return out;
}

StoreData newerPage(const std::string& name, uint16_t version)
{
    StoreData data = page(name);
    // An exact comparison: "Home" sets the flag, while "home" and "Homes" leave it off. An older
    // page named Home is built with page() instead and does not get the flag.
    data.homeForm = name == StoreData::kHomePage;
    data.redirectId = 77;
    data.menuFilter = {"filter"};
    if (version > 1309)
        data.disableReasons = {"reason"};
    return data;
}

// A newer offer of type 0 with no sub-offers and no products, collection by
// version.
void writeIconOffer(Bytes& out, const std::string& name, uint16_t version)
{
    // The zero after the name is the number of sub-offers. The type byte decides what comes next,
    // here the icon's file name, and the byte of 1 after it is tryOnType, which starts the part
    // that follows whatever the type.
    out.string(name).u8(0).u8(StoreOffer::kIcon).string(name + ".png").u8(1);
    if (version > 1310)
        out.u16(9);
    else
        out.string("collection");
    // Popularity 10, new until 11, configurable 1 and a product count of 0, which ends the offer.
    out.u16(10).u32(11).u8(1).u16(0);
}

StoreOffer iconOffer(const std::string& name, uint16_t version)
{
    StoreOffer offer;
    offer.name = name;
    offer.icon = name + ".png";
    offer.tryOnType = 1;
    // Up to 1310 the text is read and dropped, which leaves 0; above that the number 9 is kept.
    offer.collection = version > 1310 ? 9 : 0;
    offer.popularityScore = 10;
    offer.stateNewUntil = 11;
    offer.configurable = true;
    return offer;
}

std::vector<Fixture> offerFixtures()
{
    std::vector<Fixture> fixtures;
    // Each fixture's function holds its own copy of the page and of these helpers, so it stays
    // valid after this function returns. The event text is formed only when the function is
    // called, in the session set for that fixture.
    const auto products = [](const StoreData& data) { return event("onParseStoreCreateProducts", data); };
    const auto home = [](const StoreData& data) { return event("onParseStoreCreateHome", data); };

    // Older layout.
    {
        // An older offer is id, name, description, price, state, disabled byte, icons counted in a
        // byte and sub-offers counted in a u16. With the feature off, state 2 is followed at once
        // by the disabled byte, and the second offer's disabled byte of 1 by its icon count, with
        // no reason text between them.
        StoreData data = page("Mounts");
        StoreOffer two;
        two.id = 1;
        two.name = "two icons";
        two.description = "d";
        two.price = 250;
        two.state = 2;
        two.icon = "second.png";
        SubOffer sub;
        sub.name = "sub";
        sub.description = "sd";
        sub.icons = {"s1", "s2"};
        sub.parent = "p";
        two.subOffers = {sub};
        StoreOffer none;
        none.id = 2;
        none.name = "no icon";
        none.disabled = true;
        data.storeOffers = {two, none};
        fixtures.push_back({"older: two icons keep the second, none leaves it empty; state 2 without feature 74",
                            1290,
                            {},
                            Bytes()
                                .u8(0xFC)
                                .string("Mounts")
                                .u16(2)
                                .u32(1)
                                .string("two icons")
                                .string("d")
                                .u32(250)
                                .u8(2)
                                .u8(0)
                                .u8(2)
                                .string("first.png")
                                .string("second.png")
                                .u16(1)
                                .string("sub")
                                .string("sd")
                                .u8(2)
                                .string("s1")
                                .string("s2")
                                .string("p")
                                .u32(2)
                                .string("no icon")
                                .string("")
                                .u32(0)
                                .u8(0)
                                .u8(1)
                                .u8(0)
                                .u16(0)
                                .bytes(),
                            [=] { return Events{products(data)}; }});
    }
    {
        // With the feature on at 1097, state 2 brings two more u32 values, 123 and 456, and the
        // disabled byte of 1 brings a reason text. The name Home changes nothing in this layout:
        // the products handler is called and no banner bytes follow.
        StoreData data = page("Home");
        StoreOffer offer;
        offer.id = 3;
        offer.name = "new";
        offer.state = 2;
        offer.stateNewUntil = 123;
        offer.basePrice = 456;
        offer.disabled = true;
        offer.reasonIdDisable = "sold out";
        data.storeOffers = {offer};
        fixtures.push_back({"older with feature 74: end time, base price and the disabled reason; Home is a page",
                            1097,
                            {kStates},
                            Bytes()
                                .u8(0xFC)
                                .string("Home")
                                .u16(1)
                                .u32(3)
                                .string("new")
                                .string("")
                                .u32(0)
                                .u8(2)
                                .u32(123)
                                .u32(456)
                                .u8(1)
                                .string("sold out")
                                .u8(0)
                                .u16(0)
                                .bytes(),
                            [=] { return Events{products(data)}; }});
    }
    {
        // One version lower, the disabled byte comes straight after state 2. Taking an end time
        // here would use up the four bytes left (disabled, icon count and the u16 sub-offer
        // count), and the base price would then hit the end of the message.
        StoreData data = page("Search");
        StoreOffer offer;
        offer.id = 4;
        offer.state = 2;
        data.storeOffers = {offer};
        fixtures.push_back({"older at 1096: state 2 carries no end time even with feature 74; no search byte",
                            1096,
                            {kStates},
                            Bytes()
                                .u8(0xFC)
                                .string("Search")
                                .u16(1)
                                .u32(4)
                                .string("")
                                .string("")
                                .u32(0)
                                .u8(2)
                                .u8(0)
                                .u8(0)
                                .u16(0)
                                .bytes(),
                            [=] { return Events{products(data)}; }});
    }

    // Newer layout: the home page.
    for (const uint16_t version : {1291, 1299, 1300, 1309, 1310, 1311}) {
        Bytes out = newerHeader("Home", version, 0);
        // No banners, then a delay of 5: the delay is sent even when the banner count is zero.
        out.u8(0).u8(5);
        StoreData data = newerPage("Home", version);
        data.bannerDelay = 5;
        fixtures.push_back(
            {"Home with no offers and no banners", version, {}, out.bytes(), [=] { return Events{home(data)}; }});
    }
    for (const uint16_t version : {1299, 1300}) {
        Bytes out = newerHeader("Home", version, 3);
        StoreData data = newerPage("Home", version);
        // Disabled 1 with its skipped byte and reason, type 2.
        out.string("outfit").u8(1).u32(20).u16(21).u32(22).u8(1).u8(1).u8(0xEE);
        // The text "why" has to be consumed but is not kept, so the index stays 0 at 1299. At 1300
        // the index 6 is kept as read, although the header at this version carries no reasons for
        // it to point into.
        if (version > 1299)
            out.u16(6);
        else
            out.string("why");
        // The collection is the u16 6 at both versions, unlike in an offer of an ordinary page,
        // where it is a text up to 1310.
        out.u8(2).u8(HomeOffer::kOutfit).u16(130).u8(1).u8(2).u8(3).u8(4).u8(5).u16(6).u16(7).u32(8).u8(9).u16(10);
        HomeOffer outfit;
        outfit.name = "outfit";
        outfit.unknownByte = 1;
        outfit.id = 20;
        outfit.unknownU16 = 21;
        outfit.price = 22;
        outfit.coinType = 1;
        outfit.disabledReasonIndex = version > 1299 ? 6 : 0;
        outfit.unknownByte2 = 2;
        outfit.type = HomeOffer::kOutfit;
        outfit.sexId = 130;
        outfit.lookHead = 1;
        outfit.lookBody = 2;
        outfit.lookLegs = 3;
        outfit.lookFeet = 4;
        outfit.tryOnType = 5;
        outfit.collection = 6;
        outfit.popularityScore = 7;
        outfit.stateNewUntil = 8;
        outfit.userConfiguration = 9;
        outfit.productsCapacity = 10;
        // Disabled 5: no skipped byte, no reason; types 1 and 3.
        out.string("mount")
            .u8(0)
            .u32(30)
            .u16(0)
            .u32(0)
            .u8(0)
            .u8(5)
            .u8(0)
            .u8(HomeOffer::kMount)
            .u16(40)
            .u8(0)
            .u16(0)
            .u16(0)
            .u32(0)
            .u8(0)
            .u16(0);
        // Fields not set here were sent as zeros. The byte of 5 sets nothing in the record; the
        // case shows that only a value of 1 makes the reader take the extra byte and the reason.
        HomeOffer mount;
        mount.name = "mount";
        mount.id = 30;
        mount.type = HomeOffer::kMount;
        mount.mountClientId = 40;
        out.string("item")
            .u8(0)
            .u32(31)
            .u16(0)
            .u32(0)
            .u8(0)
            .u8(0)
            .u8(0)
            .u8(HomeOffer::kItem)
            .u16(ids::kCommon)
            .u8(0)
            .u16(0)
            .u16(0)
            .u32(0)
            .u8(0)
            .u16(0);
        // Home offers of different types part only after the type byte: a mount has its client id
        // there, an item its item id, and an outfit its look id and four colours.
        HomeOffer item;
        item.name = "item";
        item.id = 31;
        item.type = HomeOffer::kItem;
        item.itemType = ids::kCommon;
        // The banner count comes first, then the image, type, offer id and two bytes of the one
        // banner. The final 9 is the delay, sent once after the banners and not per banner.
        out.u8(1).string("banner.png").u8(2).u32(20).u8(3).u8(4).u8(9);
        Banner banner;
        banner.image = "banner.png";
        banner.bannerType = 2;
        banner.offerId = 20;
        banner.unknownByte1 = 3;
        banner.unknownByte2 = 4;
        data.homeOffers = {outfit, mount, item};
        data.banners = {banner};
        data.bannerDelay = 9;
        fixtures.push_back({"home offers: a disabled reason by version, a disabled byte of 5, and a banner",
                            version,
                            {},
                            out.bytes(),
                            [=] { return Events{home(data)}; }});
    }

    // Newer layout: pages of offers.
    for (const uint16_t version : {1291, 1412}) {
        Bytes out = newerHeader("Search", version, 0);
        // The flag comes after the offers, here after a count of zero. The two versions cover a
        // header without reasons, 1291, and one with them, 1412.
        out.u8(1);
        StoreData data = newerPage("Search", version);
        data.tooManyResults = true;
        fixtures.push_back({"Search with no offers still reads its byte", version, {}, out.bytes(), [=] {
                                return Events{products(data)};
                            }});
    }
    // Differences in case, an added letter and a trailing space must each miss the exact names. No
    // tail is written, so a page taken for Home or Search would look for banners or a flag past
    // the end and fail.
    for (const char* name : {"home", "Homes", "Search "}) {
        Bytes out = newerHeader(name, 1311, 1);
        writeIconOffer(out, "plain", 1311);
        StoreData data = newerPage(name, 1311);
        data.storeOffers = {iconOffer("plain", 1311)};
        fixtures.push_back(
            {"a name that is not exactly Home or Search is a page of offers", 1311, {}, out.bytes(), [=] {
                 return Events{products(data)};
             }});
    }
    for (const uint16_t version : {1310, 1311}) {
        // Both versions carry the header's reasons, so the collection field is the only difference
        // between the two messages.
        Bytes out = newerHeader("Offers", version, 1);
        writeIconOffer(out, "icon", version);
        StoreData data = newerPage("Offers", version);
        data.storeOffers = {iconOffer("icon", version)};
        fixtures.push_back({"the collection is a text up to 1310, a u16 above", version, {}, out.bytes(), [=] {
                                return Events{products(data)};
                            }});
    }
    for (const uint16_t version : {1299, 1300}) {
        Bytes out = newerHeader("Offers", version, 1);
        // Sub-offers: disabled 1 with two reasons, disabled 2 with none, state 2.
        out.string("subs").u8(3);
        // The first sub-offer: id 1, count 2, price 3, coin type 4, disabled 1, and then a reason
        // count of 2, which is present only because the disabled byte is 1.
        out.u32(1).u16(2).u32(3).u8(4).u8(1).u8(2);
        if (version > 1299)
            out.u16(7).u16(8);
        else
            out.string("r1").string("r2");
        out.u8(0);
        // Disabled 2 is followed directly by state 0. A reader treating any nonzero byte as
        // disabled would take that 0 as a reason count and then lose its place.
        out.u32(5).u16(6).u32(7).u8(8).u8(2).u8(0);
        // State 2 brings the end time 100 and base price 200 with no feature turned on, whereas
        // the older layout needs the states feature for them.
        out.u32(9).u16(1).u32(2).u8(3).u8(0).u8(2).u32(100).u32(200);
        // Both versions are below 1311, so the collection is an empty text. The configurable byte
        // is 2 and the expected offer leaves that field at its default, as the offers that send 0
        // do; only the 1 in writeIconOffer is expected to set it.
        out.u8(StoreOffer::kMount).u16(55).u8(0).string("").u16(0).u32(0).u8(2).u16(3);
        // Each product is a name, a byte and a u16. They have to be read through to the end of the
        // message, but the expected offer records only their number, 3.
        out.string("p1").u8(1).u16(1).string("p2").u8(2).u16(2).string("p3").u8(3).u16(3);
        SubOffer disabled;
        disabled.id = 1;
        disabled.count = 2;
        disabled.price = 3;
        disabled.coinType = 4;
        disabled.disabled = true;
        // Of the reasons 7 and 8 the last one read is kept. At 1299 the texts r1 and r2 are read
        // and the field stays 0.
        disabled.reasonIdDisable = version > 1299 ? 8 : 0;
        SubOffer notDisabled;
        notDisabled.id = 5;
        notDisabled.count = 6;
        notDisabled.price = 7;
        notDisabled.coinType = 8;
        SubOffer timed;
        timed.id = 9;
        timed.count = 1;
        timed.price = 2;
        timed.coinType = 3;
        timed.state = 2;
        timed.validUntil = 100;
        timed.basePrice = 200;
        StoreOffer offer;
        offer.name = "subs";
        offer.subOffers = {disabled, notDisabled, timed};
        offer.type = StoreOffer::kMount;
        offer.mountId = 55;
        offer.productsCapacity = 3;
        StoreData data = newerPage("Offers", version);
        data.storeOffers = {offer};
        fixtures.push_back({"sub-offers: reasons by version, a disabled byte of 2, state 2; three products",
                            version,
                            {},
                            out.bytes(),
                            [=] { return Events{products(data)}; }});
    }
    {
        // Four offers in one page, each of a different type: a wrong length for one type's data
        // would shift the offers after it, so the order itself helps the check. The part after the
        // type data is sent as zeros and matches the fields left unset below.
        Bytes out = newerHeader("Outfits", 1412, 4);
        out.string("o")
            .u8(0)
            .u8(StoreOffer::kOutfit)
            .u16(130)
            .u8(1)
            .u8(2)
            .u8(3)
            .u8(4)
            .u8(0)
            .u16(0)
            .u16(0)
            .u32(0)
            .u8(0)
            .u16(0);
        out.string("i").u8(0).u8(StoreOffer::kItem).u16(ids::kCommon).u8(0).u16(0).u16(0).u32(0).u8(0).u16(0);
        // This type sends a sex byte, then the male and female look ids 128 and 129, and one set
        // of four colours that the record keeps in the same fields as a plain outfit.
        out.string("s")
            .u8(0)
            .u8(StoreOffer::kOutfitPerSex)
            .u8(1)
            .u16(128)
            .u16(129)
            .u8(5)
            .u8(6)
            .u8(7)
            .u8(8)
            .u8(0)
            .u16(0)
            .u16(0)
            .u32(0)
            .u8(0)
            .u16(0);
        // Type 9 has no data of its own: the byte after it is already tryOnType. The offer is kept
        // with its type number rather than dropped or failing the page.
        out.string("x").u8(0).u8(9).u8(0).u16(0).u16(0).u32(0).u8(0).u16(0);
        StoreOffer outfit;
        outfit.name = "o";
        outfit.type = StoreOffer::kOutfit;
        outfit.outfitId = 130;
        outfit.outfitHead = 1;
        outfit.outfitBody = 2;
        outfit.outfitLegs = 3;
        outfit.outfitFeet = 4;
        StoreOffer item;
        item.name = "i";
        item.type = StoreOffer::kItem;
        item.itemId = ids::kCommon;
        StoreOffer perSex;
        perSex.name = "s";
        perSex.type = StoreOffer::kOutfitPerSex;
        perSex.sex = 1;
        perSex.maleOutfitId = 128;
        perSex.femaleOutfitId = 129;
        perSex.outfitHead = 5;
        perSex.outfitBody = 6;
        perSex.outfitLegs = 7;
        perSex.outfitFeet = 8;
        StoreOffer unknown;
        unknown.name = "x";
        unknown.type = 9;
        StoreData data = newerPage("Outfits", 1412);
        data.storeOffers = {outfit, item, perSex, unknown};
        fixtures.push_back(
            {"offer types 2, 3, 4 and an unknown one", 1412, {}, out.bytes(), [=] { return Events{products(data)}; }});
    }
    return fixtures;
}

TEST_F(StoreMarketPagesTest, TheOfferPageReadsBothLayoutsAndItsPageForms)
{
    expectFixtures(offerFixtures());
}

// What the scripts' handlers receive, read in Lua: the page each form is
// read into reaches its event with the keys of that form, and an older page
// named "Home" is a page of the offers it holds.
TEST_F(StoreMarketPagesTest, EachPageFormReachesItsHandlerWithTheValuesRead)
{
    using Checks = std::vector<std::pair<std::string, std::string>>;
    Bytes olderHome;
    olderHome.u8(0xFC).string("Home").u16(1).u32(3).string("new").string("d").u32(10).u8(0).u8(0).u8(1).string(
        "new.png");
    olderHome.u16(0);
    Bytes home = newerHeader("Home", 1311, 1);
    // Disabled is 0, so the 2 after it is unknownByte2 and no reason is sent. The price of 22 is
    // one of the values checked in Lua below.
    home.string("tile").u8(1).u32(20).u16(21).u32(22).u8(1).u8(0).u8(2).u8(HomeOffer::kIcon).string("tile.png");
    home.u8(5).u16(6).u16(7).u32(8).u8(9).u16(10);
    home.u8(1).string("banner.png").u8(2).u32(20).u8(3).u8(4).u8(9);
    Bytes search = newerHeader("Search", 1412, 1);
    writeIconOffer(search, "found", 1412);
    search.u8(1);
    Bytes products = newerHeader("Mounts", 1311, 1);
    // The page ends with the product count. A name other than Home or Search has no tail, so the
    // handler should see neither a result flag nor banners.
    products.string("m").u8(0).u8(StoreOffer::kMount).u16(55).u8(0).u16(9).u16(0).u32(0).u8(0).u16(0);
    const struct
    {
        const char* name;
        uint16_t version;
        std::string bytes;
        // Pairs of a Lua expression and its expected text. Home offers and ordinary offers both
        // appear under the key offers, so it is the handler's name and the absent keys that tell
        // the forms apart.
        Checks checks;
    } cases[] = {
        {"older Home: its offers, no banners",
         1290,
         olderHome.bytes(),
         {{"seenBy", "products"},
          {"#seen.offers", "1"},
          {"seen.offers[1].name", "new"},
          {"seen.offers[1].id", "3"},
          {"seen.offers[1].price", "10"},
          {"seen.offers[1].icon", "new.png"},
          {"tostring(seen.banners)", "nil"},
          {"tostring(seen.bannerDelay)", "nil"}}},
        {"newer Home: home offers and banners",
         1311,
         home.bytes(),
         {{"seenBy", "home"},
          {"#seen.offers", "1"},
          {"seen.offers[1].name", "tile"},
          {"seen.offers[1].icon", "tile.png"},
          {"seen.offers[1].price", "22"},
          {"seen.banners[1].image", "banner.png"},
          {"seen.banners[1].offerId", "20"},
          {"seen.bannerDelay", "9"},
          {"tostring(seen.tooManyResults)", "nil"}}},
        {"newer Search: offers and the result flag",
         1412,
         search.bytes(),
         {{"seenBy", "products"},
          {"seen.offers[1].name", "found"},
          {"seen.offers[1].icon", "found.png"},
          {"seen.offers[1].collection", "9"},
          {"tostring(seen.tooManyResults)", "true"},
          {"seen.disableReasons[1]", "reason"},
          {"tostring(seen.banners)", "nil"}}},
        {"newer page of offers",
         1311,
         products.bytes(),
         {{"seenBy", "products"},
          {"seen.offers[1].name", "m"},
          {"seen.offers[1].mountId", "55"},
          {"seen.redirectId", "77"},
          {"seen.menuFilter[1]", "filter"},
          {"tostring(seen.tooManyResults)", "nil"},
          {"tostring(seen.banners)", "nil"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version);
        // Both globals start each case as nil, so a page that reaches neither handler shows as a
        // wrong seenBy instead of passing on the values of the case before.
        testsupport::runLua("seen, seenBy = nil, nil\n"
                            "function g_game.onParseStoreCreateHome(page) seen, seenBy = page, 'home' end\n"
                            "function g_game.onParseStoreCreateProducts(page) seen, seenBy = page, 'products' end");
        // The returned events are not needed, but parse() still checks that the message was read
        // to its end without an error.
        parse(c.bytes);
        // A missing table shows as the Lua error rather than ending the case.
        for (const auto& [expression, value] : c.checks)
            EXPECT_EQ(testsupport::evalString("select(2, pcall(function() return tostring(" + expression + ") end))"),
                      value)
                << expression;
    }
    // The globals outlive the C++ test body, so the last page is released here.
    testsupport::runLua("seen, seenBy = nil, nil");
}

// A skip length beyond the message fails at once, naming the opcode.
TEST_F(StoreMarketPagesTest, ASkipPastTheEndFailsThePage)
{
    use(1412);
    const testsupport::LogWatch log;
    // Redirect 1, a zero byte and no filters, then a skip length of 50 with only two bytes behind
    // it. parse() would not do here, since it treats a failed read as an error of the test.
    m_protocol->parseMessage(Bytes().u8(0xFC).string("Home").u32(1).u8(0).u8(0).u16(50).u8(1).u8(2).message());
    EXPECT_EQ(log.count("InputMessage eof reached"), 1);
    EXPECT_EQ(log.count("last opcode: 0xFC"), 1);
    EXPECT_EQ(m_events.events(), Events{});
}

// ---- every fixture cut short ---------------------------------------------------

bool isEarlyEvent(const std::string& text)
{
    // The opening bracket is part of each prefix, so a longer event name that merely begins the
    // same way does not count. These events go out while the message is still being read; the
    // others wait for the whole page.
    return text.starts_with("g_game.onMarketReadOffer(") || text.starts_with("g_game.onResourcesBalanceChange(");
}

TEST_F(StoreMarketPagesTest, EveryStrictPrefixFailsAndRaisesOnlyTheEarlyEventsReadBeforeTheCut)
{
    std::vector<Fixture> all;
    for (auto&& list : {browseFixtures(), detailFixtures(), categoryFixtures(), offerFixtures()})
        all.insert(all.end(), list.begin(), list.end());
    for (const Fixture& f : all) {
        // Begins at 1, as the log check needs an opcode to name, and stops one byte short of the
        // whole message, which is a valid one.
        for (size_t size = 1; size < f.bytes.size(); ++size) {
            SCOPED_TRACE(fmt::format("{} at {}, {} of {} bytes", f.name, f.version, size, f.bytes.size()));
            use(f.version, f.features);
            // The expected coin events name 0 as the balance before, so what an earlier, longer
            // prefix stored has to be wiped before each read.
            m_player->setResourceBalance(90, 0);
            m_player->setResourceBalance(91, 0);
            m_events.clear();
            std::filesystem::remove(m_currentDir / "packet.log");
            const testsupport::LogWatch log;
            const InputMessagePtr msg = Bytes().raw(f.bytes.substr(0, size)).message();
            m_protocol->parseMessage(msg);
            ASSERT_EQ(log.count("InputMessage eof reached"), 1);
            // The cast keeps the opcode positive: where char is signed, 0xFB would otherwise be
            // formatted as a negative number and never match the log line.
            EXPECT_EQ(log.count(fmt::format("last opcode: 0x{:02X}", uint8_t(f.bytes[0]))), 1);
            const Events events = m_events.events();
            const Events whole = f.events();
            // Also guards the loop below, which uses the same index in both lists.
            ASSERT_LE(events.size(), whole.size());
            // The events raised must be the opening ones of the whole message, in the same order.
            // How many are due at a given cut is left open here; for the coin balances, the cut
            // test for the category message gives the exact events.
            for (size_t i = 0; i < events.size(); ++i) {
                EXPECT_TRUE(isEarlyEvent(events[i])) << events[i];
                EXPECT_EQ(events[i], whole[i]);
            }
        }
    }
}

} // namespace storemarkettest
