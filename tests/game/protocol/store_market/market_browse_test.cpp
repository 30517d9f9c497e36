// The market's browse answer read through the dispatcher over the client
// versions that shape it: its target and its offers by layout, and a browse
// cut after an offer raising exactly the offers read before the cut.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/store_market/store_market_pages_test_support.h"

namespace storemarkettest {

// One offer in the form the expected events report it. The numbers stand in the events' order with
// the name last, and the fixtures fill them by position, so moving a member silently changes what
// each literal means. The wire order differs: time stamp and counter come first, then an item id,
// tier, state or name only where the layout has one. readOffer turns an offer into its own event,
// and browseEvents builds the whole sequence an uncut answer raises.
struct Offer
{
    uint64_t action, amount, counter, itemId, price, state, timestamp, target, tier;
    std::string name;
};

// The name goes between item id and price in the event, although the struct keeps it last.
std::string readOffer(const Offer& o)
{
    return event("onMarketReadOffer", o.action, o.amount, o.counter, o.itemId, o.name, o.price, o.state, o.timestamp,
                 o.target, o.tier);
}

// Gives one read event per offer in the order passed, then a single "onMarketBrowse" that repeats
// them all. For {ann, bob} that is Ann's event, Bob's event, then the answer; for no offers it is
// the answer alone with two empty lists.
Events browseEvents(const std::vector<Offer>& offers)
{
    Events events;
    std::vector<std::vector<uint64_t>> lists;
    std::vector<std::string> names;
    for (const Offer& o : offers) {
        events.push_back(readOffer(o));
        // The numbers and the names go into parallel lists: lists[i] and names[i] belong to the
        // same offer, so both must grow in the same pass.
        lists.push_back({o.action, o.amount, o.counter, o.itemId, o.price, o.state, o.timestamp, o.target, o.tier});
        names.push_back(o.name);
    }
    events.push_back(event("onMarketBrowse", lists, names));
    return events;
}

// The fixtures are built once the session's Lua state runs, so that their
// script forms come from it.
std::vector<Fixture> browseFixtures()
{
    // Offers of the first list on the wire expect action 0, those of the second action 1; no byte
    // of the offer itself says which.
    const Offer ownBuy{0, 5, 2, ids::kCommon, 300, 1, 1000, 0xFFFF, 0, ""};
    // The item is classified, yet the expected tier is 0, because the layout at 1280 has no tier
    // byte.
    const Offer ownSell{1, 6, 3, ids::kClassified, 400, 2, 1001, 0xFFFF, 0, ""};
    const Offer history{0, 7, 4, ids::kCommon, 500, 0, 1002, 0xFFFE, 0, ""};
    // Target and item id are equal on purpose: a browsed item's offers carry no id of their own,
    // so the id has to come from the message header.
    const Offer ann{0, 8, 5, ids::kCommon, 600, 0, 1003, ids::kCommon, 0, "Ann"};
    const Offer bob{1, 9, 6, ids::kCommon, 700, 0, 1004, ids::kCommon, 0, "Bob"};
    // The price is above 4294967295, the largest u32, so a reader taking only four bytes could not
    // produce it.
    const Offer newOwn{0, 5, 2, ids::kClassified, 6000000000ull, 1, 1000, 1, 4, ""};
    const Offer newOwnUnknown{1, 6, 3, kUnknownItem, 1, 0, 1001, 1, 0, ""};
    // Its message has a first count of 0, so the offer stands in the second list and expects
    // action 1.
    const Offer newHistory{1, 7, 4, ids::kCommon, 2, 0, 1002, 2, 0, ""};
    // The header of Cara's message holds tier byte 9, but the offer still expects tier 0: the byte
    // is read past and not handed on.
    const Offer cara{0, 8, 5, ids::kClassified, 9000000000ull, 0, 1003, ids::kClassified, 0, "Cara"};
    const Offer dan{1, 9, 6, ids::kCommon, 10, 0, 1004, ids::kCommon, 0, "Dan"};
    // Kind 7 is neither 1, 2 nor 3. Its value serves as both target and item id, and no id follows
    // it in the bytes.
    const Offer eve{0, 3, 7, 7, 11, 0, 1005, 7, 0, "Eve"};
    return {
        {"old own offers: each names its item and state, no tier",
         1280,
         {},
         Bytes()
             .u8(0xF9)
             .u16(0xFFFF)
             .u32(1)
             .u32(1000)
             .u16(2)
             .u16(ids::kCommon)
             .u16(5)
             .u32(300)
             .u8(1)
             .u32(1)
             .u32(1001)
             .u16(3)
             .u16(ids::kClassified)
             .u16(6)
             .u32(400)
             .u8(2)
             .bytes(),
         [=] {
             // The lambda holds copies of the offers, since the locals are gone once
             // browseFixtures has returned.
             return browseEvents({ownBuy, ownSell});
         }},
        {"old own history: items, no state",
         1280,
         {},
         Bytes().u8(0xF9).u16(0xFFFE).u32(1).u32(1002).u16(4).u16(ids::kCommon).u16(7).u32(500).u32(0).bytes(),
         [=] { return browseEvents({history}); }},
        {"old item: the target is the item, offers name their players",
         860,
         {},
         Bytes()
             .u8(0xF9)
             .u16(ids::kCommon)
             .u32(1)
             .u32(1003)
             .u16(5)
             .u16(8)
             .u32(600)
             .string("Ann")
             .u32(1)
             .u32(1004)
             .u16(6)
             .u16(9)
             .u32(700)
             .string("Bob")
             .bytes(),
         [=] {
             return browseEvents({ann, bob});
         }},
        {"new kind 1: own offers, a classified item takes its tier, an unknown one none",
         1281,
         {},
         Bytes()
             .u8(0xF9)
             .u8(1)
             .u32(1)
             .u32(1000)
             .u16(2)
             .u16(ids::kClassified)
             .u8(4)
             .u16(5)
             .u64(6000000000ull)
             .u8(1)
             .u32(1)
             .u32(1001)
             .u16(3)
             .u16(kUnknownItem)
             .u16(6)
             .u64(1)
             .u8(0)
             .bytes(),
         [=] {
             // The second offer's bytes go from the unknown id straight to amount 6. Taking a tier
             // there would shift each later field by one byte.
             return browseEvents({newOwn, newOwnUnknown});
         }},
        {"new kind 2: own history",
         1412,
         {},
         Bytes().u8(0xF9).u8(2).u32(0).u32(1).u32(1002).u16(4).u16(ids::kCommon).u16(7).u64(2).bytes(),
         [=] { return browseEvents({newHistory}); }},
        {"new kind 3, classified item: its tier byte is consumed, offers carry the item",
         1281,
         {},
         Bytes()
             .u8(0xF9)
             .u8(3)
             .u16(ids::kClassified)
             .u8(9)
             .u32(1)
             .u32(1003)
             .u16(5)
             .u16(8)
             .u64(9000000000ull)
             .string("Cara")
             .u32(0)
             .bytes(),
         [=] { return browseEvents({cara}); }},
        {"new kind 3, unclassified item: no tier byte",
         1281,
         {},
         Bytes().u8(0xF9).u8(3).u16(ids::kCommon).u32(0).u32(1).u32(1004).u16(6).u16(9).u64(10).string("Dan").bytes(),
         [=] { return browseEvents({dan}); }},
        {"old, zero offers: two empty lists",
         1098,
         {},
         Bytes().u8(0xF9).u16(ids::kCommon).u32(0).u32(0).bytes(),
         [=] { return browseEvents({}); }},
        {"new, zero offers: two empty lists",
         1412,
         {},
         Bytes().u8(0xF9).u8(1).u32(0).u32(0).bytes(),
         [=] { return browseEvents({}); }},
        {"new kind 7: the kind is the target, offers carry it as their item and name their players",
         1281,
         {},
         Bytes().u8(0xF9).u8(7).u32(1).u32(1005).u16(7).u16(3).u64(11).string("Eve").u32(0).bytes(),
         [=] { return browseEvents({eve}); }},
    };
}

TEST_F(StoreMarketPagesTest, TheBrowseAnswerReadsItsTargetAndOffersByLayout)
{
    expectFixtures(browseFixtures());
}

// A browse answer cut inside its lists has raised one "onMarketReadOffer" per
// offer read whole before the cut, and no "onMarketBrowse".
TEST_F(StoreMarketPagesTest, ABrowseCutAfterAnOfferRaisesExactlyTheOffersReadBeforeIt)
{
    const Offer ann{0, 8, 5, ids::kCommon, 600, 0, 1003, ids::kCommon, 0, "Ann"};
    const Offer amy{0, 4, 6, ids::kCommon, 601, 0, 1004, ids::kCommon, 0, "Amy"};
    const Offer bob{1, 9, 7, ids::kCommon, 700, 0, 1005, ids::kCommon, 0, "Bob"};
    const Offer own{0, 5, 2, ids::kClassified, 6000000000ull, 1, 1000, 1, 4, ""};
    const Offer sold{1, 6, 3, ids::kCommon, 1, 0, 1001, 1, 0, ""};
    const Offer sold2{1, 2, 4, ids::kCommon, 2, 2, 1002, 1, 0, ""};
    // Writes an offer as the old layout holds it under a browsed item: no item id and no state.
    // Action and target are not written either, as they follow from the list and the header.
    const auto oldItemOffer = [](const Offer& o) {
        return Bytes()
            .u32(uint32_t(o.timestamp))
            .u16(uint16_t(o.counter))
            .u16(uint16_t(o.amount))
            .u32(uint32_t(o.price))
            .string(o.name)
            .bytes();
    };
    const auto newOwnOffer = [](const Offer& o) {
        Bytes out;
        out.u32(uint32_t(o.timestamp)).u16(uint16_t(o.counter)).u16(uint16_t(o.itemId));
        // Makes the offers differ in length: own takes 20 bytes with its tier, sold and sold2 take
        // 19 without one. The cut positions are therefore measured while writing, not multiplied
        // out.
        if (o.itemId == ids::kClassified)
            out.u8(uint8_t(o.tier));
        return out.u16(uint16_t(o.amount)).u64(o.price).u8(uint8_t(o.state)).bytes();
    };
    const struct
    {
        const char* name;
        uint16_t version;
        std::string header;
        std::vector<Offer> buys, sells;
        std::function<std::string(const Offer&)> write;
    } cases[] = {
        {"old item: two buy offers, one sell offer",
         860,
         Bytes().u8(0xF9).u16(ids::kCommon).bytes(),
         {ann, amy},
         {bob},
         oldItemOffer},
        {"new own offers: one buy offer with its tier, two sell offers",
         1281,
         Bytes().u8(0xF9).u8(1).bytes(),
         {own},
         {sold, sold2},
         newOwnOffer},
    };
    for (const auto& c : cases) {
        // The message, and where each offer ends in it.
        std::string bytes = c.header;
        // Holds one entry more than offers: ends[0] lies after the buy count and ends[i + 1] after
        // offers[i]. In the new layout case the entries are 6, 26, 49 and 68.
        std::vector<size_t> ends;
        std::vector<Offer> offers;
        // The loop goes over pointers so that the buy list can be told from the sell list by its
        // address.
        for (const auto* list : {&c.buys, &c.sells}) {
            bytes += Bytes().u32(uint32_t(list->size())).bytes();
            if (list == &c.buys)
                ends.push_back(bytes.size()); // after the buy count: no offer yet
            for (const Offer& o : *list) {
                bytes += c.write(o);
                ends.push_back(bytes.size());
                offers.push_back(o);
            }
        }
        // Holds only while the sell list has an offer; an empty one would leave its four count
        // bytes after the last recorded end.
        ASSERT_EQ(ends.back(), bytes.size());
        // At both cuts exactly k offers are whole. With k = 2 in the old layout case, the first
        // cut falls before the sell count and the second inside Bob's offer, so a cut between the
        // lists is covered too.
        for (size_t k = 0; k < offers.size(); ++k) {
            // Just after offer k, and one byte short of offer k + 1.
            for (const size_t cut : {ends[k], ends[k + 1] - 1}) {
                SCOPED_TRACE(fmt::format("{}: cut at {} of {} bytes", c.name, cut, bytes.size()));
                use(c.version);
                std::filesystem::remove(m_currentDir / "packet.log");
                const testsupport::LogWatch log;
                m_protocol->parseMessage(Bytes().raw(bytes.substr(0, cut)).message());
                EXPECT_EQ(log.count("InputMessage eof reached"), 1);
                Events expected;
                // For k = 0 nothing is expected at all, since the buy count alone raises no event.
                for (size_t i = 0; i < k; ++i)
                    expected.push_back(readOffer(offers[i]));
                EXPECT_EQ(m_events.events(), expected);
            }
        }
        // Read whole, the message ends with the answer itself.
        use(c.version);
        EXPECT_EQ(parse(bytes), browseEvents(offers));
    }
}

} // namespace storemarkettest
