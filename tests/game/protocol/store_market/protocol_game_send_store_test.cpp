// The client's store, market, prey, forge, imbuement and reward messages as
// they leave the builders: their fields over the version profiles, the
// client-version gates kept apart from the protocol version, the tier that
// only a classified item carries, the kinds and actions that choose fields,
// and the values and lists that do not fit their fields.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/assets/thing_type_manager.h"
#include "game/game_test_support.h"
#include "game/protocol/feature_windows/feature_window_requests.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/store_market/store_market_requests.h"
#include "game/thing_type_builder.h"

namespace {

using testsupport::HexIs;
using testsupport::SentMessages;
using Protocol = SentMessages<ProtocolGame>;
using Call = std::function<void(Protocol&)>;
using Features = std::vector<Crv::GameFeature>;

// Items of the assets: one with a classification, one without; an id past
// the item table is unknown. Their ids on the wire: "b8 0b", "b9 0b", "60 ea".
constexpr uint16_t kClassifiedItem = 3000;
// 3001 is 0x0bb9 and goes out low byte first, hence "b9 0b" in the cases.
constexpr uint16_t kPlainItem = 3001;
// Fits a u16, so it is not refused for its width; only the lookup of its type fails.
constexpr uint16_t kUnknownItem = 60000;
// The newest client version a case here uses.
constexpr uint16_t kNewestVersion = 1510;

// A builder's call and what it sends; an empty hex text: nothing.
struct Case
{
    // Printed after the context given to expectCases, so the same case can be told apart under
    // several versions.
    const char* name;
    Call call;
    // The complete message from the opcode on, as lower-case byte pairs with numbers low byte
    // first.
    std::string hex;
};

// Gives each test two known item types, version 1412 and a protocol object that keeps its sent
// messages. Most tests list Case entries and leave the comparison to expectCases; those that
// expect errors use the log or expectRefused.
class StoreMessageTest : public testsupport::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        g_things.init();
        // Any classification other than 0 makes the item take a tier byte. The 4 itself is not
        // sent: the tier in the messages is the one the caller passes.
        testsupport::TypeBuilder(ThingCategoryItem, kClassifiedItem).type()->setClassification(4);
        testsupport::TypeBuilder(ThingCategoryItem, kPlainItem);
        // Lies above the gates at 1097 and 1251 and below the one at 1510, so a test needing
        // another side has to call useVersions itself.
        useVersions(1412, 1412);
    }

    void TearDown() override
    {
        // The protocol object goes first, then the types, then the base session, the reverse of
        // how the test came to use them.
        m_protocol.reset();
        g_things.terminate();
        GameSessionTest::TearDown();
    }

    static void useVersions(uint16_t clientVersion, uint16_t protocolVersion, const Features& features = {})
    {
        // Set before the profile is applied, so that the highest version used here, 1510, counts
        // as supported.
        g_gameConfig.setLastSupportedVersion(kNewestVersion);
        testsupport::applyProfile(g_game, {"case", clientVersion, protocolVersion, features});
    }

    // Each case sends exactly its bytes (or nothing) and logs no error.
    void expectCases(const std::vector<Case>& cases, const std::string& context = {})
    {
        for (const Case& c : cases)
            testsupport::expectSends(*m_protocol, c.call, c.hex, context + c.name);
    }

    // Created with the fixture, before SetUp runs. One object serves all cases of a test, so
    // messages sent earlier stay in it until they are cleared.
    std::shared_ptr<Protocol> m_protocol = std::make_shared<Protocol>();
};

// The builders without a version or feature gate send the same bytes under
// every profile.
TEST_F(StoreMessageTest, UngatedBuildersWriteTheirFieldsUnderEveryProfile)
{
    // On the wire this is "01 00 02 00 03": x and y take two bytes each, z takes one.
    const Position at{1, 2, 3};
    // 0x0102030405060708 low byte first. The leading space lets it be joined straight onto the
    // bytes before it.
    const std::string price = " 08 07 06 05 04 03 02 01";
    // Arguments with distinct bytes, such as 0x01020304, show both the order of fields and the
    // order of bytes. The prey actions pass 300 wherever no value is written: it would not fit a
    // byte, so its absence from the bytes also shows that it is not checked. Actions 2 and 5 write
    // the value as one byte, action 4 as two.
    const std::vector<Case> cases = {
        {"store home", [](Protocol& p) { gameprotocol::sendRequestStoreHome(p); }, "fb 00"},
        {"premium boost", [](Protocol& p) { gameprotocol::sendRequestStorePremiumBoost(p); }, "fb 01 01"},
        {"store offers", [](Protocol& p) { gameprotocol::sendRequestStoreOffers(p, "ab", "c", 1, 2); },
         "fb 02 02 00 61 62 01 00 63 01 02"},
        {"useful things", [](Protocol& p) { gameprotocol::sendRequestUsefulThings(p, 7); }, "fb 03 07"},
        {"offer by id", [](Protocol& p) { gameprotocol::sendRequestStoreOfferById(p, 0x01020304, 5, 6); },
         "fb 04 04 03 02 01 05 06"},
        {"store search", [](Protocol& p) { gameprotocol::sendRequestStoreSearch(p, "ab", 5, 6); },
         "fb 05 02 00 61 62 05 06"},
        {"open history", [](Protocol& p) { gameprotocol::sendOpenTransactionHistory(p, 9); }, "fd 09"},
        {"transfer coins", [](Protocol& p) { gameprotocol::sendTransferCoins(p, "abc", 250); },
         "ef 03 00 61 62 63 fa 00 00 00"},
        // More coins than a u16 holds go out whole.
        {"transfer 70000 coins", [](Protocol& p) { gameprotocol::sendTransferCoins(p, "abc", 70000); },
         "ef 03 00 61 62 63 70 11 01 00"},
        {"market leave", [](Protocol& p) { gameprotocol::sendMarketLeave(p); }, "f4"},
        {"cancel offer", [](Protocol& p) { gameprotocol::sendMarketCancelOffer(p, 0x01020304, 0x0506); },
         "f7 04 03 02 01 06 05"},
        {"accept offer", [](Protocol& p) { gameprotocol::sendMarketAcceptOffer(p, 0x01020304, 0x0506, 0x0708); },
         "f8 04 03 02 01 06 05 08 07"},
        // Type, item id, amount, price, last: 14 bytes after the opcode.
        {"create offer, plain item",
         [](Protocol& p) { gameprotocol::sendMarketCreateOffer(p, 1, kPlainItem, 2, 0x0102, 0x0102030405060708, 1); },
         "f6 01 b9 0b 02 01" + price + " 01"},
        // The tier byte follows the item id: 15 bytes.
        {"create offer, classified item",
         [](Protocol& p) {
             // In the bytes the first "02" after the item id is the tier, and the "02 01" behind
             // it is the amount 0x0102.
             gameprotocol::sendMarketCreateOffer(p, 1, kClassifiedItem, 2, 0x0102, 0x0102030405060708, 1);
         },
         "f6 01 b8 0b 02 02 01" + price + " 01"},
        {"create offer, item 0", [](Protocol& p) { gameprotocol::sendMarketCreateOffer(p, 0, 0, 9, 0, 0, 0); },
         "f6 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"create offer, no tier checked",
         [](Protocol& p) { gameprotocol::sendMarketCreateOffer(p, 1, kPlainItem, 300, 0x0102, 0x0102030405060708, 1); },
         "f6 01 b9 0b 02 01" + price + " 01"},
        {"prey request", [](Protocol& p) { gameprotocol::sendPreyRequest(p); }, "ed"},
        {"portable forge", [](Protocol& p) { gameprotocol::sendOpenPortableForge(p); }, "ed"},
        {"prey 0", [](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 0, 300); }, "eb 01 00"},
        {"prey 1", [](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 1, 300); }, "eb 01 01"},
        {"prey 2", [](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 2, 7); }, "eb 01 02 07"},
        {"prey 2 at a byte's top", [](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 2, 255); }, "eb 01 02 ff"},
        {"prey 3", [](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 3, 300); }, "eb 01 03"},
        {"prey 4", [](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 4, 300); }, "eb 01 04 2c 01"},
        {"prey 5", [](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 5, 7); }, "eb 01 05 07"},
        {"prey 6", [](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 6, 300); }, "eb 01 06"},
        // What is not written is not checked either.
        {"prey 3, value past a word", [](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 3, 70000); }, "eb 01 03"},
        {"forge 0", [](Protocol& p) { gameprotocol::sendForgeRequest(p, 0, true, 0x0102, 3, 0x0405, false, true); },
         "bf 00 01 02 01 03 05 04 00 01"},
        {"forge 1", [](Protocol& p) { gameprotocol::sendForgeRequest(p, 1, false, 0x0102, 3, 0x0405, true, false); },
         "bf 01 00 02 01 03 05 04 01 00"},
        {"forge 2", [](Protocol& p) { gameprotocol::sendForgeRequest(p, 2, true, 0x0102, 3, 0x0405, true, true); },
         "bf 02"},
        {"forge 3, values past their fields",
         [](Protocol& p) { gameprotocol::sendForgeRequest(p, 3, true, 70000, 300, -1, 1, 1); }, "bf 03"},
        {"forge history", [](Protocol& p) { gameprotocol::sendForgeBrowseHistoryRequest(p, 2); }, "c0 02"},
        {"forge history, last page", [](Protocol& p) { gameprotocol::sendForgeBrowseHistoryRequest(p, 255); }, "c0 ff"},
        // Picking an item: position, item id, stack position.
        {"imbue item", [&](Protocol& p) { gameprotocol::sendImbuementWindowAction(p, 1, kClassifiedItem, at, 4); },
         "b2 01 01 00 02 00 03 b8 0b 04"},
        // Picking a scroll, as the game sends it: no further field.
        {"imbue scroll",
         [](Protocol& p) {
             // Action 2 writes only itself, so neither the item id nor this extreme position may
             // show up.
             gameprotocol::sendImbuementWindowAction(p, 2, 0, {65535, 65535, 255}, 0);
         },
         "b2 02"},
        {"imbue action 0", [&](Protocol& p) { gameprotocol::sendImbuementWindowAction(p, 0, 70000, at, 300); },
         "b2 00"},
        {"clear imbuement", [](Protocol& p) { gameprotocol::sendClearImbuement(p, 3); }, "d6 03"},
        {"close imbuing", [](Protocol& p) { gameprotocol::sendCloseImbuingWindow(p); }, "d7"},
        {"durations on", [](Protocol& p) { gameprotocol::sendImbuementDurations(p, true); }, "60 01"},
        {"durations off", [](Protocol& p) { gameprotocol::sendImbuementDurations(p, false); }, "60 00"},
        {"reward wall", [](Protocol& p) { gameprotocol::sendOpenRewardWall(p); }, "d8"},
        {"reward history", [](Protocol& p) { gameprotocol::sendOpenRewardHistory(p); }, "d9"},
        {"bless", [](Protocol& p) { gameprotocol::sendRequestBless(p); }, "cf"},
        // Whatever order they were given in, the keys go in ascending order.
        {"daily reward",
         [](Protocol& p) {
             // Given as 5 and then 2, but a std::map holds its keys sorted, so key 2 with value 3
             // leaves first. Each entry takes three bytes: a u16 key and a u8 value.
             gameprotocol::sendGetRewardDaily(p, 0, {{5, 1}, {2, 3}});
         },
         "da 00 02 02 00 03 05 00 01"},
        {"daily reward, wide keys",
         [](Protocol& p) {
             // The order is by number and not by wire bytes: 0x00ff comes before 0x0100, although
             // "ff 00" would sort after "00 01" as text.
             gameprotocol::sendGetRewardDaily(p, 1, {{0xffff, 0xff}, {0x0100, 0}, {0x00ff, 9}});
         },
         "da 01 03 ff 00 09 00 01 00 ff ff ff"},
        {"daily reward, no entries", [](Protocol& p) { gameprotocol::sendGetRewardDaily(p, 7, {}); }, "da 07 00"},
    };
    for (const auto& profile : testsupport::kVersionProfiles) {
        testsupport::applyProfile(g_game, profile);
        // The profile's name leads the case name, since the same list runs once for each profile.
        expectCases(cases, std::string(profile.name) + " ");
    }
}

// Offer 0x01020304, text "ab", value 7, second text "c".
TEST_F(StoreMessageTest, PurchaseTypesChooseTheirFields)
{
    // Returns a closure that owns copies of type and value, because the arguments are gone by the
    // time the case runs. The value defaults to 7, which fits its byte.
    const auto buy = [](int64_t type, int64_t value = 7) {
        return [=](Protocol& p) { gameprotocol::sendBuyStoreOffer(p, 0x01020304, type, "ab", value, "c"); };
    };
    const std::string offer = "fc 04 03 02 01";
    // Types 1 to 5 add the first text, 3 and 5 also the value, and 5 alone the second text. Types
    // 0, 6 and 255 end after the type byte. The last case passes 300 with type 1 and is still
    // sent, because a value that is left out is not checked.
    expectCases({
        {"0", buy(0), offer + " 00"},
        {"1", buy(1), offer + " 01 02 00 61 62"},
        {"2", buy(2), offer + " 02 02 00 61 62"},
        {"3", buy(3), offer + " 03 02 00 61 62 07"},
        {"4", buy(4), offer + " 04 02 00 61 62"},
        {"5", buy(5), offer + " 05 02 00 61 62 07 01 00 63"},
        {"6", buy(6), offer + " 06"},
        {"255", buy(255), offer + " ff"},
        {"1 does not check the value it leaves out", buy(1, 300), offer + " 01 02 00 61 62"},
    });
}

// Both halves run at 1412, so the feature is the only thing that changes the message. With it off,
// the opcode goes alone and even a value of 300 passes unnoticed.
TEST_F(StoreMessageTest, OpeningTheStoreNamesTheServiceOnlyWithFeature75)
{
    expectCases({{"off", [](Protocol& p) { gameprotocol::sendOpenStore(p, 3, "ab"); }, "fa"},
                 {"off, value not checked", [](Protocol& p) { gameprotocol::sendOpenStore(p, 300, "ab"); }, "fa"}});
    // Applies the same versions again, this time with the feature.
    useVersions(1412, 1412, {Crv::kFeatureStoreOpenService});
    // With the feature on, an empty text still writes its two length bytes, so the message keeps
    // all its fields.
    expectCases({{"on", [](Protocol& p) { gameprotocol::sendOpenStore(p, 3, "ab"); }, "fa 03 02 00 61 62"},
                 {"on, no text", [](Protocol& p) { gameprotocol::sendOpenStore(p, 0, ""); }, "fa 00 00 00"}});
}

// The gates read the client version: a protocol version on the other side
// of the number changes nothing.
TEST_F(StoreMessageTest, ClientVersionGatesIgnoreTheProtocolVersion)
{
    // One call under one pair of versions. The transaction history swaps its widths at 1097:
    // before, the first number is a u16 and the second a u32; from there on, the first is a u32
    // and the second a u8. For 2 and 20 that is "02 00 14 00 00 00" against "02 00 00 00 14".
    struct Gate
    {
        uint16_t clientVersion;
        // Set to the other side of the gate in some cases; the bytes must then still follow the
        // client version.
        uint16_t protocolVersion;
        Case c;
    } const cases[] = {
        {1096,
         1096,
         {"history at 1096", [](Protocol& p) { gameprotocol::sendRequestTransactionHistory(p, 2, 20); },
          "fe 02 00 14 00 00 00"}},
        {1096,
         1097,
         {"history at 1096, protocol 1097", [](Protocol& p) { gameprotocol::sendRequestTransactionHistory(p, 2, 20); },
          "fe 02 00 14 00 00 00"}},
        {1097,
         1097,
         {"history at 1097", [](Protocol& p) { gameprotocol::sendRequestTransactionHistory(p, 2, 20); },
          "fe 02 00 00 00 14"}},
        {1097,
         1096,
         {"history at 1097, protocol 1096", [](Protocol& p) { gameprotocol::sendRequestTransactionHistory(p, 2, 20); },
          "fe 02 00 00 00 14"}},
        {1096,
         1096,
         {"old history at its widest",
          [](Protocol& p) { gameprotocol::sendRequestTransactionHistory(p, 0xffff, 0xffffffff); },
          "fe ff ff ff ff ff ff"}},
        {1097,
         1097,
         {"new history at its widest",
          [](Protocol& p) { gameprotocol::sendRequestTransactionHistory(p, 0xffffffff, 0xff); }, "fe ff ff ff ff ff"}},
        {1509,
         1509,
         {"apply at 1509", [](Protocol& p) { gameprotocol::sendApplyImbuement(p, 0, 7, true); },
          "d5 00 07 00 00 00 01"}},
        {1509,
         1509,
         {"apply at 1509, flag off", [](Protocol& p) { gameprotocol::sendApplyImbuement(p, 2, 7, false); },
          "d5 02 07 00 00 00 00"}},
        {1509,
         1510,
         {"apply at 1509, protocol 1510", [](Protocol& p) { gameprotocol::sendApplyImbuement(p, 0, 7, true); },
          "d5 00 07 00 00 00 01"}},
        {1510,
         1510,
         {"apply at 1510", [](Protocol& p) { gameprotocol::sendApplyImbuement(p, 0, 7, true); }, "d5 00 07 00 00 00"}},
        {1510,
         1509,
         {"apply at 1510, protocol 1509", [](Protocol& p) { gameprotocol::sendApplyImbuement(p, 0, 7, true); },
          "d5 00 07 00 00 00"}},
    };
    for (const Gate& gate : cases) {
        // Each case needs its own versions, so they are switched here and the case is run as a
        // list of one.
        useVersions(gate.clientVersion, gate.protocolVersion);
        expectCases({gate.c});
    }
}

// Up to client version 1250 browsing names the item alone; above it the
// browse type comes first, the item only when it is not 0, and the tier only
// when browsing one classified item (type 3).
TEST_F(StoreMessageTest, MarketBrowseCarriesTheTierOnlyForAClassifiedItem)
{
    // Tier 2 is the default, so the cases that name a tier are those in which it is 0 or must not
    // be looked at.
    const auto browse = [](int64_t type, int64_t itemId, int64_t tier = 2) {
        return [=](Protocol& p) { gameprotocol::sendMarketBrowse(p, type, itemId, tier); };
    };
    struct Versions
    {
        uint16_t clientVersion;
        uint16_t protocolVersion;
    };
    // At these versions the item id is always written, even when it is 0. Above 1250 an id of 0 is
    // left out and the message ends after the browse type.
    const std::vector<Case> upTo1250 = {
        {"3, item 0", browse(3, 0), "f5 00 00"},
        {"3, plain", browse(3, kPlainItem), "f5 b9 0b"},
        {"3, classified", browse(3, kClassifiedItem), "f5 b8 0b"},
        {"1, classified", browse(1, kClassifiedItem), "f5 b8 0b"},
        // Neither the type nor the tier goes, so neither is checked.
        {"values left out", browse(300, kClassifiedItem, 999), "f5 b8 0b"},
    };
    // The tier needs all of this together: type 3, an item id other than 0 and a classified item.
    // Each case without a tier in its bytes breaks at least one of these, and those passing 999
    // show that a tier left out is not checked. Tier 0 is still written, as a zero byte.
    const std::vector<Case> above1250 = {
        {"3, item 0", browse(3, 0), "f5 03"},
        {"3, plain", browse(3, kPlainItem), "f5 03 b9 0b"},
        {"3, classified", browse(3, kClassifiedItem), "f5 03 b8 0b 02"},
        {"3, classified, tier 0", browse(3, kClassifiedItem, 0), "f5 03 b8 0b 00"},
        {"1, classified", browse(1, kClassifiedItem), "f5 01 b8 0b"},
        {"2, classified", browse(2, kClassifiedItem), "f5 02 b8 0b"},
        {"4, classified", browse(4, kClassifiedItem), "f5 04 b8 0b"},
        {"1, tier left out", browse(1, kClassifiedItem, 999), "f5 01 b8 0b"},
        {"3, plain, tier left out", browse(3, kPlainItem, 999), "f5 03 b9 0b"},
        {"3, item 0, tier left out", browse(3, 0, 999), "f5 03"},
    };
    // The second pair puts the protocol version above the gate while the client stays at 1250.
    for (const Versions versions : {Versions{1250, 1250}, Versions{1250, 1251}}) {
        useVersions(versions.clientVersion, versions.protocolVersion);
        expectCases(upTo1250, "client " + std::to_string(versions.clientVersion) + ", protocol " +
                                  std::to_string(versions.protocolVersion) + ": ");
    }
    // 1251 with protocol 1250 is the opposite mix, and 1412 stands for a version well past the
    // gate.
    for (const Versions versions : {Versions{1251, 1251}, Versions{1251, 1250}, Versions{1412, 1412}}) {
        useVersions(versions.clientVersion, versions.protocolVersion);
        expectCases(above1250, "client " + std::to_string(versions.clientVersion) + ", protocol " +
                                   std::to_string(versions.protocolVersion) + ": ");
    }
}

// An item the assets do not know has no classification: the lookup logs its
// error and the message still goes, without a tier.
TEST_F(StoreMessageTest, AnUnknownItemCountsAsUnclassified)
{
    // The whole text of the log line, so a change in how the lookup words its error has to be
    // followed here.
    const std::string invalid = "Invalid thing type client id 60000 in category 0";
    const struct
    {
        const char* name;
        Call call;
        const char* hex;
    } cases[] = {
        {"browse", [](Protocol& p) { gameprotocol::sendMarketBrowse(p, 3, kUnknownItem, 2); }, "f5 03 60 ea"},
        {"create offer", [](Protocol& p) { gameprotocol::sendMarketCreateOffer(p, 1, kUnknownItem, 2, 1, 1, 0); },
         "f6 01 60 ea 01 00 01 00 00 00 00 00 00 00 00"},
    };
    // Not run through expectCases, which wants an error-free log; here the message and the error
    // are both expected.
    for (const auto& c : cases) {
        // Without this the second round would also find the message of the first, and the check
        // for exactly one would fail.
        m_protocol->clearSent();
        // Begins inside the loop, so it gathers only the errors of this one call.
        const testsupport::LogWatch watch;
        c.call(*m_protocol);
        EXPECT_THAT(m_protocol->sent(), testing::ElementsAre(HexIs(c.hex))) << c.name;
        // A single entry also means that the builder looks the type up once per message.
        EXPECT_THAT(watch.errors(), testing::ElementsAre(invalid)) << c.name;
    }
    // Browsing with any other type does not look the item up at all.
    expectCases(
        {{"browse 1", [](Protocol& p) { gameprotocol::sendMarketBrowse(p, 1, kUnknownItem, 2); }, "f5 01 60 ea"}});
}

// The largest list the reward count holds goes out whole.
TEST_F(StoreMessageTest, DailyRewardOfTwoHundredFiftyFiveEntriesIsSentWhole)
{
    std::map<int64_t, int64_t> entries;
    std::string hex = "da 00 ff";
    // Keys 0 to 254 make 255 entries, which the count byte "ff" can just hold.
    for (int64_t key = 0; key < 255; ++key) {
        entries[key] = 1;
        char bytes[16];
        // The key stays below 256, so its high byte can be written as a fixed "00". One entry
        // takes nine characters and the closing zero, well within the buffer.
        std::snprintf(bytes, sizeof bytes, " %02x 00 01", unsigned(key));
        hex += bytes;
    }
    expectCases({{"255 entries", [&](Protocol& p) { gameprotocol::sendGetRewardDaily(p, 0, entries); }, hex}});
}

// Each value or list too wide for its field refuses the whole message with
// one error naming the builder and the field, instead of going out cut.
TEST_F(StoreMessageTest, ValuesAndListsThatDoNotFitRefuseTheWholeMessage)
{
    std::map<int64_t, int64_t> tooManyEntries;
    // Keys 0 to 255 make 256 entries, one more than the count byte can say.
    for (int64_t key = 0; key < 256; ++key)
        tooManyEntries[key] = 1;
    // Longer than the 65,535 bytes that a u16 length can state.
    const std::string tooLong(70'000, 'x');
    const Position at{1, 2, 3};
    // A call that must send nothing, and the error it must log. Most run at 1412 without features,
    // so only the cases that depend on a gate name more than the first two members.
    struct Refusal
    {
        Call call;
        const char* error;
        // The same number can be refused on one side of a gate and accepted on the other. The
        // history's second number 256 is too wide for the u8 at 1097, but would fit the u32 at
        // 1096.
        uint16_t clientVersion = 1412;
        Features features = {};
    } const cases[] = {
        {[](Protocol& p) { gameprotocol::sendForgeBrowseHistoryRequest(p, 258); },
         "sendForgeBrowseHistoryRequest: page 258 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendForgeBrowseHistoryRequest(p, -1); },
         "sendForgeBrowseHistoryRequest: page -1"},
        {[](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 5, 300); },
         "sendPreyAction: value 300 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 2, 256); },
         "sendPreyAction: value 256 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 4, 65536); },
         "sendPreyAction: value 65536 does not fit its u16"},
        {[](Protocol& p) { gameprotocol::sendPreyAction(p, 256, 0, 0); }, "sendPreyAction: slot 256"},
        {[](Protocol& p) { gameprotocol::sendPreyAction(p, 1, 260, 0); },
         "sendPreyAction: action 260 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendTransferCoins(p, "abc", 0x100000000); },
         "sendTransferCoins: amount 4294967296 does not fit its u32"},
        {[](Protocol& p) { gameprotocol::sendTransferCoins(p, "abc", -1); }, "sendTransferCoins: amount -1"},
        {[&](Protocol& p) { gameprotocol::sendTransferCoins(p, tooLong, 1); },
         "sendTransferCoins: recipient of 70000 bytes"},
        {[](Protocol& p) { gameprotocol::sendRequestTransactionHistory(p, 2, 256); },
         "sendRequestTransactionHistory: second 256 does not fit its u8", 1097},
        {[](Protocol& p) { gameprotocol::sendRequestTransactionHistory(p, 0x100000000, 1); },
         "sendRequestTransactionHistory: first 4294967296 does not fit its u32", 1097},
        {[](Protocol& p) { gameprotocol::sendRequestTransactionHistory(p, 65536, 20); },
         "sendRequestTransactionHistory: first 65536 does not fit its u16", 1096},
        {[](Protocol& p) { gameprotocol::sendRequestTransactionHistory(p, 2, 0x100000000); },
         "sendRequestTransactionHistory: second 4294967296 does not fit its u32", 1096},
        {[&](Protocol& p) { gameprotocol::sendGetRewardDaily(p, 0, tooManyEntries); },
         "sendGetRewardDaily: entries has 256 elements"},
        {[](Protocol& p) {
             // 65536 is one past the largest u16 key.
             gameprotocol::sendGetRewardDaily(p, 0, {{65536, 1}});
         },
         "sendGetRewardDaily: entry key 65536"},
        {[](Protocol& p) {
             // Negative numbers are refused as well; cast to a u16, -1 would otherwise go out as
             // key 65535.
             gameprotocol::sendGetRewardDaily(p, 0, {{-1, 1}});
         },
         "sendGetRewardDaily: entry key -1"},
        {[](Protocol& p) {
             // The key fits here and the value does not, so the error has to name the value.
             gameprotocol::sendGetRewardDaily(p, 0, {{1, 256}});
         },
         "sendGetRewardDaily: entry value 256"},
        {[](Protocol& p) { gameprotocol::sendGetRewardDaily(p, 256, {}); }, "sendGetRewardDaily: first 256"},
        {[](Protocol& p) { gameprotocol::sendMarketBrowse(p, 3, 70000, 2); }, "sendMarketBrowse: item id 70000"},
        {[](Protocol& p) { gameprotocol::sendMarketBrowse(p, 3, -1, 2); }, "sendMarketBrowse: item id -1"},
        {[](Protocol& p) { gameprotocol::sendMarketBrowse(p, 3, 70000, 2); }, "sendMarketBrowse: item id 70000", 1250},
        {[](Protocol& p) { gameprotocol::sendMarketBrowse(p, 256, kPlainItem, 2); },
         "sendMarketBrowse: browse type 256"},
        {[](Protocol& p) { gameprotocol::sendMarketBrowse(p, 3, kClassifiedItem, 256); }, "sendMarketBrowse: tier 256"},
        {[](Protocol& p) { gameprotocol::sendMarketCreateOffer(p, 1, kClassifiedItem, 256, 1, 1, 1); },
         "sendMarketCreateOffer: tier 256"},
        {[](Protocol& p) { gameprotocol::sendMarketCreateOffer(p, 1, 70000, 2, 1, 1, 1); },
         "sendMarketCreateOffer: item id 70000"},
        {[](Protocol& p) { gameprotocol::sendMarketCreateOffer(p, 1, kPlainItem, 2, 65536, 1, 1); },
         "sendMarketCreateOffer: amount 65536"},
        {[](Protocol& p) { gameprotocol::sendMarketCreateOffer(p, 1, kPlainItem, 2, 1, 1, 256); },
         "sendMarketCreateOffer: last 256"},
        {[](Protocol& p) { gameprotocol::sendMarketCancelOffer(p, 0x100000000, 1); },
         "sendMarketCancelOffer: timestamp 4294967296"},
        {[](Protocol& p) { gameprotocol::sendMarketAcceptOffer(p, 1, 65536, 1); },
         "sendMarketAcceptOffer: counter 65536"},
        {[](Protocol& p) { gameprotocol::sendMarketAcceptOffer(p, 1, 1, 65536); },
         "sendMarketAcceptOffer: amount 65536"},
        {[](Protocol& p) { gameprotocol::sendBuyStoreOffer(p, 0x100000000, 0, "", 0, ""); },
         "sendBuyStoreOffer: offer id 4294967296"},
        {[](Protocol& p) { gameprotocol::sendBuyStoreOffer(p, 1, 256, "", 0, ""); }, "sendBuyStoreOffer: type 256"},
        {[](Protocol& p) { gameprotocol::sendBuyStoreOffer(p, 1, 3, "", 256, ""); }, "sendBuyStoreOffer: value 256"},
        {[&](Protocol& p) { gameprotocol::sendBuyStoreOffer(p, 1, 5, "", 1, tooLong); },
         "sendBuyStoreOffer: second text of 70000 bytes"},
        {[](Protocol& p) { gameprotocol::sendOpenStore(p, 256, "ab"); },
         "sendOpenStore: value 256",
         1412,
         {Crv::kFeatureStoreOpenService}},
        {[](Protocol& p) { gameprotocol::sendRequestStoreOffers(p, "", "", 256, 0); },
         "sendRequestStoreOffers: first 256"},
        {[](Protocol& p) { gameprotocol::sendRequestStoreOfferById(p, -1, 0, 0); },
         "sendRequestStoreOfferById: offer id -1"},
        {[&](Protocol& p) { gameprotocol::sendRequestStoreSearch(p, tooLong, 0, 0); },
         "sendRequestStoreSearch: search text of 70000 bytes"},
        {[](Protocol& p) { gameprotocol::sendRequestUsefulThings(p, 256); }, "sendRequestUsefulThings: value 256"},
        {[](Protocol& p) { gameprotocol::sendOpenTransactionHistory(p, 256); },
         "sendOpenTransactionHistory: value 256"},
        {[](Protocol& p) { gameprotocol::sendForgeRequest(p, 0, true, 65536, 1, 1, true, true); },
         "sendForgeRequest: first number 65536"},
        {[](Protocol& p) { gameprotocol::sendForgeRequest(p, 1, true, 1, 256, 1, true, true); },
         "sendForgeRequest: value 256"},
        {[](Protocol& p) { gameprotocol::sendForgeRequest(p, 256, true, 1, 1, 1, true, true); },
         "sendForgeRequest: action 256"},
        {[&](Protocol& p) { gameprotocol::sendImbuementWindowAction(p, 1, 70000, at, 1); },
         "sendImbuementWindowAction: item id 70000"},
        {[](Protocol& p) {
             // Only x is too wide, at 70000; y and z would fit, yet the whole position is named as
             // the field.
             gameprotocol::sendImbuementWindowAction(p, 1, 1, {70000, 2, 3}, 1);
         },
         "sendImbuementWindowAction: position"},
        {[&](Protocol& p) { gameprotocol::sendImbuementWindowAction(p, 1, 1, at, 256); },
         "sendImbuementWindowAction: stack position 256"},
        {[](Protocol& p) { gameprotocol::sendApplyImbuement(p, 0, 0x100000000, true); },
         "sendApplyImbuement: imbuement id 4294967296"},
        {[](Protocol& p) { gameprotocol::sendApplyImbuement(p, 256, 1, true); }, "sendApplyImbuement: slot 256", 1510},
        {[](Protocol& p) { gameprotocol::sendClearImbuement(p, 256); }, "sendClearImbuement: slot 256"},
    };
    for (const Refusal& c : cases) {
        // Versions and features are applied again for each case, so a gate opened for one does not
        // carry over to the next. sendOpenStore needs this, since it checks its value only with
        // the feature on.
        useVersions(c.clientVersion, c.clientVersion, c.features);
        // Uses the one protocol object for the whole list, so each refusal is checked on a session
        // that has already refused others.
        testsupport::expectRefused(*m_protocol, c.call, c.error);
    }
}

} // namespace
