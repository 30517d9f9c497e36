// The market's browse and item detail answers and the store's category and
// offer pages of the game protocol. The first byte picks a client version;
// the second's lowest bits switch feature 74 (store states) and feature 110
// (the sixteenth attribute text); the third picks the message; the rest is
// its body. Whatever it holds, reading never passes the body's end, and each
// input is decoded a second time from its bytes alone into the records the
// message holds: a message read raises exactly the events of that decoding,
// each record in its script form, and reads exactly its bytes; one that
// fails fails only because the body is shorter than its fields, and raises
// exactly what the decoding raised before the cut (the offers and coin
// balances read whole). The message alone, read through the dispatcher, is
// read to its end or leaves one "packet.log" entry naming where reading
// stopped, with the same outcome.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_cursor.h"
#include "core/app/application.h"
#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "event_text_oracle.h"
#include "fuzz_check.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/store_market/store_market_features.h"
#include "game/session/game.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "game/thing_type_builder.h"
#include "game/world/local_player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"

namespace {

// Most versions sit in pairs around a limit the decoders below test: 1280 and 1281 fall on either
// side of "> 1280", 1290 and 1291 of "<= 1290". A new version test in a decoder needs the values
// on both its sides here, or one branch is never run.
constexpr uint16_t kVersions[] = {860,  1096, 1097, 1099, 1100, 1101, 1269, 1270, 1280, 1281, 1282,
                                  1290, 1291, 1299, 1300, 1309, 1310, 1311, 1331, 1332, 1500, 1510};
constexpr Crv::GameFeature kFeatures[] = {Crv::kFeatureStoreStates, Crv::kFeatureMarketDetailSixteenth};
// The third header byte is taken modulo the length of this table, so a byte of 6 gives entry 2,
// 0xFB. An opcode added here also needs a case in decode(), whose default branch reads a store
// page.
constexpr uint8_t kMessages[] = {0xF9, 0xF8, 0xFB, 0xFC};
constexpr size_t kHeaderBytes = 3;
// The item table: one plain and one classified item; every other id has no
// type.
constexpr uint16_t kPlainItem = 100;
// setUpOnce() gives this id its classification and classified() compares against it. The two must
// agree, because a classified item has one more byte, its tier, in the market messages.
constexpr uint16_t kClassifiedItem = 106;
// The calendar the statistics are stamped against.
constexpr int64_t kDate = 1'700'000'000;

// Handed to the event recorder once and then shared by all inputs, so it has to be emptied before
// each read; freshProtocol() does that.
std::vector<std::string> s_events;
stdext::ManualTimeSource s_time;

// The fuzzer calls the entry point many times in one process. The clock, the scripts, the item
// types and the event recorder are set up on the first call and serve all later inputs.
void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    s_time.setCalendarSeconds(kDate);
    fuzz::startProtocolScripts(s_time);
    g_things.init();
    testsupport::TypeBuilder(ThingCategoryItem, kPlainItem);
    testsupport::TypeBuilder(ThingCategoryItem, kClassifiedItem).type()->setClassification(1);
    fuzz::noteGameEvents(s_events);
}

using fuzz::CutShort;
using fuzz::eventText;
using Fields = fuzz::StrictFields;

// The events are filled in as the fields are read, so they are valid even when complete is false.
// The size is set only for a complete message and stays 0 for one cut short.
struct Decoded
{
    bool complete = false;
    size_t size = 0;
    std::vector<std::string> events;
};

// Read from the running game, so the session must be restarted with the header's version before
// anything is decoded.
uint16_t version()
{
    return g_game.getClientVersion();
}

bool feature(Crv::GameFeature number)
{
    return g_game.getFeature(number);
}

bool classified(uint16_t itemId)
{
    return itemId == kClassifiedItem;
}

// Each offer raises its own event as soon as its fields are whole, so a cut inside the third offer
// still leaves two events. The closing onMarketBrowse needs both lists to their end.
void decodeBrowse(Fields& in, Decoded& out)
{
    const bool current = version() > 1280;
    uint16_t target = 0;
    if (current) {
        // Above 1280 the target is one byte, and 3 means that an item id follows. The bytes 03 6A
        // 00 give target 106, which is classified, so one more byte is read and dropped.
        target = in.u8();
        if (target == 3) {
            target = in.u16();
            if (classified(target))
                in.u8();
        }
    } else {
        target = in.u16();
    }
    // Both spellings are accepted whatever the version, so a 16-bit target of 1 from an older
    // message also selects the layout with a state byte.
    const bool own = target == 0xFFFF || target == 1;
    const bool history = target == 0xFFFE || target == 2;
    std::vector<std::vector<uint64_t>> offers;
    std::vector<std::string> names;
    for (uint64_t action = 0; action < 2; ++action) {
        const uint32_t count = in.u32();
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t timestamp = in.u32();
            const uint64_t counter = in.u16();
            // Offers of a single item carry no id and take the target as theirs. In the own and
            // history lists each row names its item, with a tier byte only above 1280 and only for
            // a classified one.
            uint64_t itemId = target;
            uint64_t tier = 0;
            if (own || history) {
                itemId = in.u16();
                if (current && classified(uint16_t(itemId)))
                    tier = in.u8();
            }
            const uint64_t amount = in.u16();
            const uint64_t price = current ? in.u64() : in.u32();
            uint64_t state = 0;
            std::string name;
            // The end of a row depends on the list: own offers have a state byte, history rows
            // have nothing, and item offers have a name.
            if (own)
                state = in.u8();
            else if (!history)
                name = in.text();
            out.events.push_back(eventText("onMarketReadOffer", action, amount, counter, itemId, name, price, state,
                                           timestamp, uint64_t(target), tier));
            offers.push_back({action, amount, counter, itemId, price, state, timestamp, target, tier});
            // Pushed for own and history rows too, where it is empty, so that names and offers
            // keep the same length and index.
            names.push_back(name);
        }
    }
    out.events.push_back(eventText("onMarketBrowse", offers, names));
}

// The only event is raised after the last field, so a detail message cut anywhere raises nothing.
void decodeDetail(Fields& in, Decoded& out)
{
    const uint16_t v = version();
    const bool wide = v > 1280;
    const uint16_t itemId = in.u16();
    const uint8_t tier = wide && classified(itemId) ? in.u8() : 0;
    // The number of the last attribute text by version: 1281 is below 1282 and gives 22, 1282
    // gives 23, 1500 gives 25 and 1510 gives 26.
    const int last = v < 1100 ? 15 : v < 1270 ? 17 : v < 1282 ? 22 : v < 1500 ? 23 : v < 1510 ? 25 : 26;
    std::map<int, std::string> texts;
    for (int index = 1; index <= last; ++index) {
        // Without the feature text 16 takes no bytes at all, so the next text read is number 17.
        // Below 1100 the loop ends at 15 and the feature makes no difference.
        if (index == 16 && !feature(Crv::kFeatureMarketDetailSixteenth))
            continue;
        std::string text = in.text();
        // An empty text still takes its place in the message but gets no entry in the map.
        if (!text.empty())
            texts[index] = std::move(text);
    }
    std::vector<std::vector<uint64_t>> lists[2];
    for (uint64_t kind = 0; kind < 2; ++kind) {
        const uint8_t count = in.u8();
        for (uint8_t i = 0; i < count; ++i) {
            // The message holds no date. Every entry is stamped one day before the manual clock,
            // 1,700,000,000 - 86,400 = 1,699,913,600, so the result does not depend on the real
            // time.
            std::vector<uint64_t> entry{uint64_t(kDate - 86'400), kind, in.u32()};
            for (int figure = 0; figure < 3; ++figure)
                entry.push_back(wide ? in.u64() : in.u32());
            lists[kind].push_back(std::move(entry));
        }
    }
    out.events.push_back(eventText("onMarketDetail", itemId, texts, lists[0], lists[1], tier));
}

// The count is read by the caller before the call. One larger than the body can hold ends in
// CutShort at the first text that is missing.
std::vector<std::string> texts(Fields& in, size_t count)
{
    std::vector<std::string> list;
    for (size_t i = 0; i < count; ++i)
        list.push_back(in.text());
    return list;
}

void decodeCategories(Fields& in, Decoded& out)
{
    const uint16_t v = version();
    // The flag byte exists only up to 1100; the order of the two tests keeps it from being read in
    // later versions.
    if (v <= 1100 && in.u8() != 0) {
        // A fresh player holds no balance: a change is any amount but 0.
        for (uint8_t type : {uint8_t(90), uint8_t(91)}) {
            // Each balance is reported before the next is read, so a cut in the second amount
            // leaves the event of the first.
            const uint32_t amount = in.u32();
            if (amount != 0)
                out.events.push_back(
                    eventText("onResourcesBalanceChange", uint64_t(amount), uint64_t(0), uint64_t(type)));
        }
    }
    std::vector<StoreCategory> flat(in.u16());
    for (StoreCategory& category : flat) {
        category.name = in.text();
        if (v <= 1290)
            in.text();
        if (feature(Crv::kFeatureStoreStates))
            category.state = in.u8();
        category.icons = texts(in, in.u8());
        category.parent = in.text();
    }
    if (v > 1331)
        in.number(2);
    // Top categories keep the message's order, each followed by its children: A, C, B with parent
    // A becomes A, B, C. Only one level is built, so a category whose parent is itself a child, or
    // is not in the list, is left out.
    std::vector<StoreCategory> arranged;
    for (const StoreCategory& top : flat) {
        if (!top.parent.empty())
            continue;
        arranged.push_back(top);
        // An index and not a reference, because pushing the children may move the vector's
        // elements.
        const size_t at = arranged.size() - 1;
        for (const StoreCategory& child : flat) {
            if (!child.parent.empty() && child.parent == top.name) {
                // A child appears twice, inside its parent and as an entry of its own, and both
                // copies are compared in the event.
                arranged[at].subCategories.push_back(child);
                arranged.push_back(child);
            }
        }
    }
    out.events.push_back(eventText("onParseStoreGetCategories", arranged));
}

void decodeOlderPage(Fields& in, StoreData& page)
{
    const uint16_t v = version();
    const bool states = feature(Crv::kFeatureStoreStates);
    page.storeOffers.resize(in.u16());
    for (StoreOffer& offer : page.storeOffers) {
        offer.id = in.u32();
        offer.name = in.text();
        offer.description = in.text();
        offer.price = in.u32();
        offer.state = in.u8();
        // The two extra fields need all three conditions. With state 2 at version 1096 they are
        // not in the message, and reading them would shift every later field.
        if (offer.state == 2 && states && v > 1096) {
            offer.stateNewUntil = in.u32();
            offer.basePrice = in.u32();
        }
        // Only 1 disables the offer; a 2 counts as enabled, and then no reason text follows
        // either.
        offer.disabled = in.u8() == 1;
        if (states && offer.disabled)
            offer.reasonIdDisable = in.text();
        // All the icons are read, but the record keeps just the last; with none the icon stays
        // empty.
        const std::vector<std::string> icons = texts(in, in.u8());
        if (!icons.empty())
            offer.icon = icons.back();
        offer.subOffers.resize(in.u16());
        for (SubOffer& sub : offer.subOffers) {
            sub.name = in.text();
            sub.description = in.text();
            sub.icons = texts(in, in.u8());
            sub.parent = in.text();
        }
    }
}

void decodeOffer(Fields& in, StoreOffer& offer)
{
    const uint16_t v = version();
    offer.name = in.text();
    offer.subOffers.resize(in.u8());
    for (SubOffer& sub : offer.subOffers) {
        sub.id = in.u32();
        sub.count = in.u16();
        sub.price = in.u32();
        sub.coinType = in.u8();
        sub.disabled = in.u8() == 1;
        if (sub.disabled) {
            // Any number of reasons may follow. Above 1299 each is an index and the last one read
            // is kept; up to 1299 they are texts, read only to get past them.
            const uint8_t reasons = in.u8();
            for (uint8_t i = 0; i < reasons; ++i) {
                if (v > 1299)
                    sub.reasonIdDisable = in.u16();
                else
                    in.text();
            }
        }
        // State 2 adds its two fields whatever the store states feature says, unlike in
        // decodeOlderPage().
        sub.state = in.u8();
        if (sub.state == 2) {
            sub.validUntil = in.u32();
            sub.basePrice = in.u32();
        }
    }
    offer.type = in.u8();
    // Types 2 and 4 both end with these four bytes, after different id fields.
    const auto colours = [&] {
        offer.outfitHead = in.u8();
        offer.outfitBody = in.u8();
        offer.outfitLegs = in.u8();
        offer.outfitFeet = in.u8();
    };
    // A type above 4 has no fields of its own, and reading goes straight on to the try-on byte.
    if (offer.type == 0) {
        offer.icon = in.text();
    } else if (offer.type == 1) {
        offer.mountId = in.u16();
    } else if (offer.type == 2) {
        offer.outfitId = in.u16();
        colours();
    } else if (offer.type == 3) {
        offer.itemId = in.u16();
    } else if (offer.type == 4) {
        offer.sex = in.u8();
        offer.maleOutfitId = in.u16();
        offer.femaleOutfitId = in.u16();
        colours();
    }
    offer.tryOnType = in.u8();
    if (v > 1310)
        offer.collection = in.u16();
    else
        in.text();
    offer.popularityScore = in.u16();
    offer.stateNewUntil = in.u32();
    offer.configurable = in.u8() == 1;
    offer.productsCapacity = in.u16();
    // The products are read past and only their number is kept in the record.
    for (uint16_t i = 0; i < offer.productsCapacity; ++i) {
        in.text();
        in.number(3);
    }
}

// Close to decodeOffer() but not the same layout: there are no sub-offers, type 4 has no fields,
// the collection is a number in every version, and no product entries follow the capacity.
void decodeHomeOffer(Fields& in, HomeOffer& offer)
{
    offer.name = in.text();
    offer.unknownByte = in.u8();
    offer.id = in.u32();
    offer.unknownU16 = in.u16();
    offer.price = in.u32();
    offer.coinType = in.u8();
    if (in.u8() == 1) {
        in.u8();
        if (version() > 1299)
            offer.disabledReasonIndex = in.u16();
        else
            in.text();
    }
    offer.unknownByte2 = in.u8();
    offer.type = in.u8();
    if (offer.type == 0) {
        offer.icon = in.text();
    } else if (offer.type == 1) {
        offer.mountClientId = in.u16();
    } else if (offer.type == 2) {
        offer.sexId = in.u16();
        offer.lookHead = in.u8();
        offer.lookBody = in.u8();
        offer.lookLegs = in.u8();
        offer.lookFeet = in.u8();
    } else if (offer.type == 3) {
        offer.itemType = in.u16();
    }
    offer.tryOnType = in.u8();
    offer.collection = in.u16();
    offer.popularityScore = in.u16();
    offer.stateNewUntil = in.u32();
    offer.userConfiguration = in.u8();
    offer.productsCapacity = in.u16();
}

// The version is tested first, so up to 1290 even a page named "Home" takes the older layout. Each
// layout raises one event at its very end, so a page cut short raises none.
void decodePage(Fields& in, Decoded& out)
{
    StoreData page;
    page.categoryName = in.text();
    if (version() <= 1290) {
        decodeOlderPage(in, page);
        out.events.push_back(eventText("onParseStoreCreateProducts", page));
        return;
    }
    page.redirectId = in.u32();
    in.u8();
    page.menuFilter = texts(in, in.u8());
    in.skip(in.u16());
    if (version() > 1309)
        page.disableReasons = texts(in, in.u16());
    // Read before the name is looked at, since the count stands in the same place for home offers
    // and store offers.
    const uint16_t entries = in.u16();
    if (page.categoryName == "Home") {
        page.homeForm = true;
        page.homeOffers.resize(entries);
        for (HomeOffer& offer : page.homeOffers)
            decodeHomeOffer(in, offer);
        page.banners.resize(in.u8());
        for (Banner& banner : page.banners) {
            banner.image = in.text();
            banner.bannerType = in.u8();
            banner.offerId = in.u32();
            banner.unknownByte1 = in.u8();
            banner.unknownByte2 = in.u8();
        }
        page.bannerDelay = in.u8();
        out.events.push_back(eventText("onParseStoreCreateHome", page));
        return;
    }
    page.storeOffers.resize(entries);
    for (StoreOffer& offer : page.storeOffers)
        decodeOffer(in, offer);
    if (page.categoryName == "Search")
        page.tooManyResults = in.u8() == 1;
    out.events.push_back(eventText("onParseStoreCreateProducts", page));
}

// Only CutShort is caught, as the one expected way to stop early. The events gathered until then
// are returned with it, for comparison with those of a failed read.
Decoded decode(uint8_t opcode, std::string_view body)
{
    Fields in(body);
    Decoded out;
    try {
        switch (opcode) {
            case 0xF9:
                decodeBrowse(in, out);
                break;
            case 0xF8:
                decodeDetail(in, out);
                break;
            case 0xFB:
                decodeCategories(in, out);
                break;
            default:
                decodePage(in, out);
                break;
        }
        out.complete = true;
    } catch (const CutShort&) {
        return out;
    }
    out.size = in.read();
    return out;
}

// Compares the events in order as well as in content. It judges the latest read only, so each read
// needs its own freshProtocol() before it.
void checkOutcome(const Decoded& expected, bool failed)
{
    if (failed) {
        fuzz::check(!expected.complete, "a message that holds all its fields failed");
        fuzz::check(s_events == expected.events, "a failed message raised other than the events read before the cut");
        return;
    }
    fuzz::check(expected.complete, "a message shorter than its fields was read");
    fuzz::check(s_events == expected.events, "a message raised other than the events its bytes hold");
}

// The new player starts without balances, which decodeCategories() relies on when it expects an
// old amount of 0. The events are cleared last, so that nothing raised during this setup is
// counted.
std::shared_ptr<ProtocolGame> freshProtocol()
{
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(std::make_shared<LocalPlayer>());
    s_events.clear();
    return protocol;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    // Must come before decode(), which takes the version and the features from the game just as
    // the reader under test does.
    fuzz::restartGameSessionFromHeader(data, kVersions, kFeatures);
    // The game counts as started, so that no opcode starts it.
    g_game.enableFeature(Crv::kFeatureLoginPending);
    const uint8_t opcode = kMessages[data[2] % std::size(kMessages)];
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    const Decoded expected = decode(opcode, body);

    auto protocol = freshProtocol();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(body);
    const std::optional<std::string> error = fuzz::readWithRow(opcode, *protocol, msg, body.size());
    // The body may be longer than the message, so the bytes read are compared with the decoded
    // size and not with the body's length.
    if (!error)
        fuzz::check(expected.complete && size_t(msg->getReadSize()) == expected.size,
                    "a message read other than the bytes of its fields");
    checkOutcome(expected, error.has_value());

    // The message alone through the dispatcher.
    std::string bytes(1, char(opcode));
    // Bytes after the last field are left off, so that this message can be read exactly to its
    // end. A body cut short goes in whole and has to run out here too.
    bytes += expected.complete ? body.substr(0, expected.size) : body;
    protocol = freshProtocol();
    msg = std::make_shared<InputMessage>();
    msg->setBuffer(bytes);
    const fuzz::DispatchedMessage read = fuzz::readThroughDispatcher(*protocol, msg, bytes);
    // One log entry stands for a failed read, which ties the dispatcher to the same expected
    // outcome as the direct read above.
    checkOutcome(expected, read.entries == 1);
    return 0;
}
