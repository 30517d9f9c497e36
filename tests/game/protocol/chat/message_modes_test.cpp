// The translation of message modes between the client's numbering and the
// server's, read against the table of every numbering.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "game/protocol/chat/message_modes.h"

namespace {

// Checks the translation of message modes against a written-out table with a row per client mode
// and a column per numbering band. Each test first builds the session's table for a version with
// buildMessageModesMap; toServer and fromServer then read whichever table was built last, so a
// lookup means nothing without the build before it. Forward lookups are compared with the written
// table, backward ones through chosen bytes and a round trip. The last test looks up bytes for
// other versions through messageModeToServerFor and shows by snapshots that the built table stays
// as it was.
constexpr int kNone = -1;
// Modes run from 0 to 56, so 57 is the first value past the table, and the tests use it as the
// nearest one out of range.
constexpr int kModeCount = 57;
constexpr int kBandCount = 7;

// The server byte of every client mode (rows) in the numbering of each band
// (columns A to G); kNone where the mode has no byte.
constexpr int X = kNone;
// Three modes stand on each source line, so mode 38 is the last entry of the thirteenth: 38 in
// band D, 39 in E, 49 in F and 40 in G. A new mode needs a row at its own index, a larger
// kModeCount and new band sizes.
constexpr std::array<std::array<int, kBandCount>, kModeCount> kModeTable = {{
    {0, 0, 0, 0, 0, 0, 0},        {1, 1, 1, 1, 1, 1, 1},        {2, 2, 2, 2, 2, 2, 2},
    {3, 3, 3, 3, 3, 3, 3},        {4, 6, 6, 4, 4, 4, 4},        {4, 6, 6, 5, 5, 5, 5},
    {X, 8, 8, 6, 6, 6, 6},        {5, 7, 7, 7, 7, 7, 7},        {12, 15, 12, 8, 8, 8, 8},
    {X, X, X, 9, 9, 9, 9},        {X, X, 5, 10, 10, 11, 11},    {X, 4, 4, 11, 12, 12, 12},
    {9, 12, 9, 12, 13, 13, 13},   {10, 13, 10, 13, 14, 14, 14}, {11, 14, 11, 14, 15, 15, 15},
    {11, 14, 11, 15, 16, 16, 16}, {20, 23, 17, 16, 17, 17, 17}, {18, 21, 15, 17, 18, 18, 18},
    {19, 22, 16, 18, 19, 19, 19}, {23, 26, 20, 19, 20, 20, 21}, {22, 25, 19, 20, 21, 21, 22},
    {X, X, X, 21, 22, 22, 23},    {X, X, X, 22, 23, 23, 24},    {X, X, X, 23, 24, 24, 25},
    {X, X, X, 24, 25, 25, 26},    {X, X, X, 25, 26, 26, 27},    {X, X, X, 26, 27, 27, 28},
    {X, X, X, 27, 28, 28, 29},    {21, 24, 18, 28, 29, 29, 30}, {X, X, X, 29, 30, 30, 31},
    {X, X, X, 30, 31, 31, 32},    {X, X, X, 31, 32, 32, 33},    {X, X, X, 32, 33, 33, 34},
    {X, X, X, 33, 34, 34, 35},    {X, X, X, 34, 35, 35, 36},    {X, X, X, 35, 36, 36, 37},
    {X, X, X, 36, 37, 37, 38},    {X, X, X, 37, 38, 38, 39},    {X, X, X, 38, 39, 49, 40},
    {X, X, X, 39, 40, 40, 41},    {X, X, X, 40, 41, 41, 42},    {X, X, X, 41, 42, X, 43},
    {X, X, X, 42, 43, X, 44},     {17, 20, 14, X, X, X, X},     {16, 19, 13, X, X, X, X},
    {25, 18, 22, X, X, X, X},     {24, 27, 21, X, X, X, X},     {6, 9, X, X, X, X, X},
    {7, 10, X, X, X, X, X},       {8, 11, X, X, X, X, X},       {X, X, X, X, X, X, 20},
    {X, 5, X, X, X, 10, 10},      {X, X, X, X, X, X, 48},       {X, X, X, X, X, X, 49},
    {X, X, X, X, X, X, 50},       {X, X, X, X, X, X, 51},       {X, X, X, X, X, X, 52},
}};

// A version inside each band.
constexpr std::array<int, kBandCount> kBandVersions = {760, 850, 870, 960, 1037, 1050, 1412};
// Counts modes that have a byte, not distinct bytes: band A has 25 such modes but 23 bytes, since
// modes 4 and 5 share byte 4 and modes 14 and 15 share byte 11.
constexpr std::array<int, kBandCount> kBandSizes = {25, 28, 25, 43, 43, 42, 50};
const std::array<std::string, kBandCount> kBandNames = {"A", "B", "C", "D", "E", "F", "G"};

class MessageModesTest : public ::testing::Test
{
protected:
    // The table outlives the fixture, so each test ends by building version 0, which is below the
    // first numbering and leaves nothing to translate for the next test.
    void TearDown() override { Proto::buildMessageModesMap(0); }

    static int toServer(int mode) { return Proto::translateMessageModeToServer(Crv::MessageMode(mode)); }
    // The cast keeps the low eight bits, so callers stay within 0 to 255; 256 would be read as
    // byte 0.
    static int fromServer(int byte) { return Proto::translateMessageModeFromServer(uint8_t(byte)); }

    // The band a version's numbering is, found by its forward lookups.
    static int bandOf(int version)
    {
        // The build replaces the session's table, and the version's numbering is still in place
        // after bandOf returns.
        Proto::buildMessageModesMap(version);
        for (int band = 0; band < kBandCount; ++band) {
            // One differing mode rules a band out and ends the inner loop. No two columns of the
            // table are equal, so at most one band can match and the order of the search does not
            // matter.
            bool all = true;
            for (int mode = 0; mode < kModeCount && all; ++mode)
                all = toServer(mode) == kModeTable[mode][band];
            if (all)
                return band;
        }
        return kNone;
    }

    // Every byte's translation both ways, as the session's table stands.
    static std::array<int, 512> tableSnapshot()
    {
        // The first 256 values are modes to bytes, the last 256 are bytes to modes, so entry 256 +
        // 11 holds the mode that byte 11 reads back as.
        std::array<int, 512> values{};
        for (int i = 0; i < 256; ++i) {
            values[i] = toServer(i);
            values[256 + i] = fromServer(i);
        }
        return values;
    }
};

TEST_F(MessageModesTest, EachBandTranslatesEveryModeAsTheTableSays)
{
    for (int band = 0; band < kBandCount; ++band) {
        Proto::buildMessageModesMap(kBandVersions[band]);
        int entries = 0;
        for (int mode = 0; mode < kModeCount; ++mode) {
            EXPECT_EQ(toServer(mode), kModeTable[mode][band]) << "band " << kBandNames[band] << " mode " << mode;
            // Counts from the written table, not from the lookups, so the size check below catches
            // an entry lost or added in the table itself.
            entries += kModeTable[mode][band] != kNone ? 1 : 0;
        }
        EXPECT_EQ(entries, kBandSizes[band]) << kBandNames[band];
    }
}

TEST_F(MessageModesTest, EveryBandEdgeBelongsToTheBandThatNamesIt)
{
    // The first and last version of each band in pairs: 840 and 860 for B, then 861 and 899 for C.
    // A limit moved by one version makes one of the pair land in the neighbouring band.
    const struct
    {
        int version;
        int band;
    } edges[] = {{740, 0},  {839, 0},  {840, 1},  {860, 1},  {861, 2},  {899, 2},  {900, 3},
                 {1035, 3}, {1036, 4}, {1040, 4}, {1041, 5}, {1054, 5}, {1055, 6}, {65535, 6}};
    for (const auto& edge : edges)
        EXPECT_EQ(bandOf(edge.version), edge.band) << edge.version;
}

TEST_F(MessageModesTest, BelowTheFirstNumberingNothingTranslates)
{
    for (const int version : {0, 1, 739}) {
        // A full table comes first, so the empty answers below show that the low version cleared
        // it and not merely that nothing had been built.
        Proto::buildMessageModesMap(1412);
        Proto::buildMessageModesMap(version);
        for (int value = 0; value < 256; ++value) {
            EXPECT_EQ(toServer(value), kNone) << version << " mode " << value;
            EXPECT_EQ(fromServer(value), Crv::MessageInvalid) << version << " byte " << value;
        }
    }
}

TEST_F(MessageModesTest, ModesAboveTheLastAreRefusedWithoutALookup)
{
    Proto::buildMessageModesMap(1412);
    for (const int mode : {57, 100, 254, 255})
        EXPECT_EQ(toServer(mode), kNone) << mode;
}

TEST_F(MessageModesTest, TheServersBytesReadBackAsTheirModes)
{
    // The rows pick bytes where numberings part. At 1050 mode 38 goes out as 49 and leaves 39
    // unused, while mode 51 takes byte 10 and so mode 10 has 11. At 1412 the last byte is 52, so
    // 53 is already invalid.
    const struct
    {
        int version;
        int byte;
        int mode;
    } cases[] = {
        {1050, 39, Crv::MessageInvalid}, // no mode goes out as 39 there
        {1050, 49, 38},
        {1050, 10, 51},
        {1050, 11, 10},
        {1412, 20, 50},
        {1412, 48, 52},
        {1412, 52, 56},
        {1412, 53, Crv::MessageInvalid},
        {760, 4, 4},
        {760, 11, 15}, // the shared bytes
        {850, 6, 4},
        {850, 14, 15},
        {870, 6, 4},
        {870, 11, 15},
    };
    for (const auto& c : cases) {
        Proto::buildMessageModesMap(c.version);
        EXPECT_EQ(fromServer(c.byte), c.mode) << c.version << " byte " << c.byte;
    }
}

// Every mode with a byte reads back as itself, except the ones that share
// their byte with the mode that wins it.
TEST_F(MessageModesTest, ModesGoToTheServerAndBack)
{
    for (int band = 0; band < kBandCount; ++band) {
        Proto::buildMessageModesMap(kBandVersions[band]);
        for (int mode = 0; mode < kModeCount; ++mode) {
            const int byte = toServer(mode);
            if (byte == kNone)
                continue;
            // In bands A to C two pairs share a byte and only one of each can come back. At 760
            // mode 5 goes out as 4 and returns as mode 4, while mode 14 goes out as 11 and returns
            // as mode 15: the lower mode wins the first pair, the higher one the second.
            int expected = mode;
            if (band <= 2 && mode == Crv::MessagePrivateTo)
                expected = Crv::MessagePrivateFrom;
            if (band <= 2 && mode == Crv::MessageGamemasterPrivateFrom)
                expected = Crv::MessageGamemasterPrivateTo;
            EXPECT_EQ(fromServer(byte), expected) << "band " << kBandNames[band] << " mode " << mode;
        }
    }
}

// Nothing of an earlier numbering survives a rebuild.
TEST_F(MessageModesTest, RebuildingEqualsAFreshBuild)
{
    Proto::buildMessageModesMap(1412);
    const auto freshG = tableSnapshot();
    Proto::buildMessageModesMap(760);
    const auto freshA = tableSnapshot();
    // The order builds small numberings over large ones and the reverse, and ends on 1412 so that
    // the result can be held against freshG.
    for (const int version : {1412, 760, 850, 1050, 760, 1412}) {
        Proto::buildMessageModesMap(version);
    }
    EXPECT_EQ(tableSnapshot(), freshG);
    Proto::buildMessageModesMap(760);
    EXPECT_EQ(tableSnapshot(), freshA);
}

} // namespace

// A writer of another version's messages looks its bytes up without touching
// the table the session reads.
TEST_F(MessageModesTest, ALookupForAnyVersionLeavesTheTableAsItIs)
{
    // Built for band G, so a lookup that rebuilt the table for another band would show in the
    // closing snapshot; the 739 lookup would leave it empty.
    Proto::buildMessageModesMap(1412);
    const auto before = tableSnapshot();
    for (int band = 0; band < kBandCount; ++band) {
        for (int mode = 0; mode < kModeCount; ++mode) {
            EXPECT_EQ(Proto::messageModeToServerFor(kBandVersions[band], Crv::MessageMode(mode)),
                      kModeTable[mode][band])
                << "band " << kBandNames[band] << " mode " << mode;
        }
        EXPECT_EQ(Proto::messageModeToServerFor(kBandVersions[band], Crv::MessageMode(57)), kNone);
    }
    EXPECT_EQ(Proto::messageModeToServerFor(739, Crv::MessageSay), kNone);
    EXPECT_EQ(tableSnapshot(), before);
}
