// The character encyclopedia's offence, defence and miscellaneous statistics
// pages over the client versions that shape them: read through the
// dispatcher and by their readers alone, every decimal exact, and the
// offence page growing with the version.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/protocol/encyclopedia/encyclopedia_message_test_support.h"
#include "game/protocol/encyclopedia/encyclopedia_pages.h"

using namespace encyclopediatest;

TEST_F(EncyclopediaMessagesTest, StatisticsPagesFollowTheClientVersion)
{
    expectFixtures(statisticsFixtures());
}

// The readers alone give records equal to the hand-made ones member by member
// (the decimals exactly), each read to the page's end.
TEST_F(EncyclopediaMessagesTest, StatisticsReadersDecodeEveryDecimalExactly)
{
    const auto afterHead = [](const std::string& bytes) {
        const InputMessagePtr msg = Bytes().raw(bytes.substr(3)).message();
        return msg;
    };
    for (const uint16_t version : kStatisticsVersions) {
        SCOPED_TRACE(version);
        use(version);
        const auto [offenceBytes, offence] = offenceStats(version);
        auto msg = afterHead(offenceBytes);
        EXPECT_EQ(encyclopedia::readOffenceStats(*msg), offence);
        EXPECT_EQ(msg->getUnreadSize(), 0);
        for (const bool harmony : {false, true}) {
            use(version, harmony ? Features{Crv::kFeatureHarmony} : Features{});
            const auto [defenceBytes, defence] = defenceStats(harmony);
            msg = afterHead(defenceBytes);
            EXPECT_EQ(encyclopedia::readDefenceStats(*msg), defence) << harmony;
            EXPECT_EQ(msg->getUnreadSize(), 0) << harmony;
        }
        const auto [miscBytes, misc] = miscStats();
        msg = afterHead(miscBytes);
        EXPECT_EQ(encyclopedia::readMiscStats(*msg), misc);
        EXPECT_EQ(msg->getUnreadSize(), 0);
    }
}

// The offence page's length by version: 25 decimals and 5 perfect-shot values
// at 1509; 27 and 7 from 1510 with the target bonuses; the pierce from 1521.
TEST_F(EncyclopediaMessagesTest, OffencePageLengthGrowsWithTheVersion)
{
    constexpr size_t kHead = 3;
    constexpr size_t kDecimal = 5;
    // Up to and with the weapon accuracy (two entries) after the perfect shots.
    constexpr size_t kWeaponBlock = 6 * 2 + 1 + 2 * 2 + 1 + kDecimal + 1 + 1 + 2 * (1 + kDecimal);
    constexpr size_t kTargetBonuses = kDecimal + 2 + (2 + 11 + kDecimal) + 1 + (1 + kDecimal) + 2 * kDecimal + 1 +
                                      2 * kDecimal + 4 * 2 + (1 + 1 + 2 * kDecimal) + 1 + (1 + 1 + 2 * kDecimal);
    constexpr size_t kPierce = 3 * kDecimal + 1 + 1 + kDecimal;
    EXPECT_EQ(offenceStats(1509).first.size(), kHead + 25 * kDecimal + 5 * 2 + kWeaponBlock);
    EXPECT_EQ(offenceStats(1510).first.size(), kHead + 27 * kDecimal + 7 * 2 + kWeaponBlock + kTargetBonuses);
    EXPECT_EQ(offenceStats(1520).first.size(), offenceStats(1510).first.size());
    EXPECT_EQ(offenceStats(1521).first.size(), offenceStats(1520).first.size() + kPierce);
    for (const uint16_t version : kStatisticsVersions) {
        use(version);
        EXPECT_EQ(parse(offenceStats(version).first).size(), 1u) << version;
    }
}

// A head with a status byte other than 0, or of a type without a page, is
// the whole of its share: the dispatcher reads the next message after it.
