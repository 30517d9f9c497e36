// The market's item detail answer read through the dispatcher over the
// client versions that shape it: its texts and statistics by version, and the
// statistics' stamps on a clock early in its days.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/protocol/store_market/store_market_pages_test_support.h"

namespace storemarkettest {

using Descriptions = std::map<int, std::string>;
using Statistics = std::vector<std::vector<uint64_t>>;

// One day of 86,400 seconds before the reference time; the expected statistics rows start with
// this stamp.
constexpr uint64_t kDayStamp = uint32_t(kDate) - 86'400u;

std::string detailEvent(uint16_t itemId, const Descriptions& texts, const Statistics& purchases,
                        const Statistics& sales, uint8_t tier)
{
    return event("onMarketDetail", itemId, texts, purchases, sales, tier);
}

// Texts "t1" to "t<last>", skipping index 16 when `sixteenth` is off.
void writeTexts(Bytes& out, Descriptions& texts, int last, bool sixteenth)
{
    // The index counts on even when 16 is skipped, so the text after "t15" is "t17" and stays
    // under key 17. Message and expected map are filled in the same step and cannot drift apart.
    for (int i = 1; i <= last; ++i) {
        if (i == 16 && !sixteenth)
            continue;
        texts[i] = "t" + std::to_string(i);
        out.string(texts[i]);
    }
}

std::vector<Fixture> detailFixtures()
{
    std::vector<Fixture> fixtures;
    // The versions stand on both sides of each change in the number of texts. 1280 and 1281 share
    // 22 texts, because that step changes the width of the figures and adds the tier instead.
    const struct
    {
        uint16_t version;
        int last;
    } edges[] = {{1099, 15}, {1100, 17}, {1269, 17}, {1270, 22}, {1280, 22}, {1281, 22},
                 {1282, 23}, {1499, 23}, {1500, 25}, {1509, 25}, {1510, 26}};
    for (const auto& edge : edges) {
        const bool wide = edge.version > 1280;
        Bytes out;
        out.u8(0xF8).u16(ids::kClassified);
        if (wide)
            out.u8(3);
        Descriptions texts;
        writeTexts(out, texts, edge.last, true);
        // One purchase entry, two sale entries.
        out.u8(1).u32(11);
        // 5000000000 needs more than 32 bits, and 4000000000 in the narrow branch needs all 32
        // unsigned, so a cut or signed read would show.
        if (wide)
            out.u64(5000000000ull).u64(2).u64(3);
        else
            out.u32(4000000000u).u32(2).u32(3);
        out.u8(2);
        // Each figure differs from its neighbour, 12, 13, 14 and then 13, 14, 15, so swapped
        // columns would be noticed.
        for (uint32_t n : {12u, 13u}) {
            out.u32(n);
            if (wide)
                out.u64(n).u64(n + 1).u64(n + 2);
            else
                out.u32(n).u32(n + 1).u32(n + 2);
        }
        // The first two columns are not in the message: the stamp comes from the clock, and 0 or 1
        // tells purchases from sales.
        const Statistics purchases = {{kDayStamp, 0, 11, wide ? 5000000000ull : 4000000000ull, 2, 3}};
        const Statistics sales = {{kDayStamp, 1, 12, 12, 13, 14}, {kDayStamp, 1, 13, 13, 14, 15}};
        fixtures.push_back({"", edge.version, {kSixteenth}, out.bytes(), [=] {
                                return Events{detailEvent(ids::kClassified, texts, purchases, sales, wide ? 3 : 0)};
                            }});
    }
    // Runs before the named fixtures below are added; later it would overwrite their names.
    for (auto& f : fixtures)
        f.name = "the attribute count of the version";

    {
        Bytes out;
        out.u8(0xF8).u16(ids::kCommon);
        Descriptions texts;
        writeTexts(out, texts, 17, false);
        out.u8(0).u8(0);
        fixtures.push_back({"feature 110 off: texts 15 and 17 adjacent, no entry 16", 1100, {}, out.bytes(), [=] {
                                return Events{detailEvent(ids::kCommon, texts, {}, {}, 0)};
                            }});
    }
    {
        Bytes out;
        out.u8(0xF8).u16(ids::kCommon).string("first").string("");
        // Text 7 is sent empty like text 2, so neither key appears in the expected map while the
        // texts after them keep their own numbers.
        for (int i = 3; i <= 15; ++i)
            out.string(i == 7 ? "" : "x");
        out.u8(0).u8(0);
        Descriptions texts{{1, "first"}};
        for (int i = 3; i <= 15; ++i)
            if (i != 7)
                texts[i] = "x";
        fixtures.push_back({"an empty text leaves no entry", 860, {}, out.bytes(), [=] {
                                return Events{detailEvent(ids::kCommon, texts, {}, {}, 0)};
                            }});
    }
    {
        // An id inside the item table that has no type of its own.
        constexpr uint16_t kGap = ids::kDecoKit + 1;
        // No tier byte follows the id although 1282 uses the wide layout, because only a
        // classified item brings one.
        Bytes out;
        out.u8(0xF8).u16(kGap);
        Descriptions texts;
        writeTexts(out, texts, 23, true);
        out.u8(0).u8(0);
        fixtures.push_back({"an id of the table without a type is unclassified", 1282, {kSixteenth}, out.bytes(), [=] {
                                return Events{detailEvent(kGap, texts, {}, {}, 0)};
                            }});
    }
    {
        Bytes out;
        out.u8(0xF8).u16(kUnknownItem);
        Descriptions texts;
        writeTexts(out, texts, 22, true);
        out.u8(0).u8(0);
        fixtures.push_back({"an item without a type is unclassified", 1281, {kSixteenth}, out.bytes(), [=] {
                                return Events{detailEvent(kUnknownItem, texts, {}, {}, 0)};
                            }});
    }
    return fixtures;
}

TEST_F(StoreMarketPagesTest, TheItemDetailReadsItsTextsAndStatisticsByVersion)
{
    expectFixtures(detailFixtures());
}

// A reference stamp below one day keeps the statistics' start at 0 rather
// than wrapping round to a date far ahead.
TEST_F(StoreMarketPagesTest, AnEarlyClockStampsTheStatisticsFromZero)
{
    // 3600 minus 86,400 as a u32 would wrap round to 4294884496.
    m_clock.setDate(3600);
    use(1098);
    Bytes out;
    out.u8(0xF8).u16(ids::kCommon);
    Descriptions texts;
    writeTexts(out, texts, 15, true);
    // One purchase entry, 1 with figures 2, 3 and 4, then no sales.
    out.u8(1).u32(1).u32(2).u32(3).u32(4).u8(0);
    EXPECT_EQ(parse(out.bytes()), Events{detailEvent(ids::kCommon, texts, {{0, 0, 1, 2, 3, 4}}, {}, 0)});
}

} // namespace storemarkettest
