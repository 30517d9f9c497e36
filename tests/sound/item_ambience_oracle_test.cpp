// The item ambience kept up incrementally, tick by tick, for the whole of
// seeded random walks of steps, jumps, floor changes, trips off the map and
// edits of the tiles around the player, with ambiences of different reaches
// sharing item types. After each tick the engine's own tables and sources are
// checked against a model worked out from the world's tiles and the
// ambiences alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "sound/item_ambience_test_support.h"

namespace {

using namespace soundtest;
namespace loops = soundtest::loop_ids;

// Types 1 to 4 count for one ambience or more; 9 for none.
constexpr uint32_t kFirstType = 1;
constexpr uint32_t kLastCountedType = 4;
constexpr uint32_t kUncountedType = 9;
// Tiles are edited up to this far from the player, beyond the scan distance
// of 12.
constexpr int kEditReach = 15;
constexpr int kSeeds = 20;
constexpr int kSteps = 200;

const std::vector<AmbienceEntry>& oracleAmbiences()
{
    static const std::vector<AmbienceEntry> s_ambiences = {
        {1, 3, {1}, {{loops::kA, 1}}},
        {2, 0, {1, 2}, {{loops::kA, 1}, {loops::kB, 4}}},
        {3, 12, {3}, {{loops::kC, 2}, {loops::kD, 6}}},
        {4, 5, {2, 3, 4}, {{loops::kD, 1}, {loops::kB, 3}, {loops::kC, 3}}},
    };
    return s_ambiences;
}

// A reach of 0 in the sounds file means the default reach.
constexpr uint32_t kDefaultReach = 8;

uint32_t reachOf(const AmbienceEntry& ambience)
{
    return ambience.reach == 0 ? kDefaultReach : ambience.reach;
}

// The farthest reach, and at least the default one: the distance within
// which tiles are tracked.
int64_t scanDistance(const std::vector<AmbienceEntry>& ambiences)
{
    uint32_t distance = kDefaultReach;
    for (const AmbienceEntry& ambience : ambiences)
        distance = std::max(distance, reachOf(ambience));
    return distance;
}

int64_t squaredDistance(const SoundPosition& a, const SoundPosition& b)
{
    const int64_t dx = int64_t(a.x) - int64_t(b.x);
    const int64_t dy = int64_t(a.y) - int64_t(b.y);
    return dx * dx + dy * dy;
}

// The looping sound for a count: the largest threshold that the count
// reaches, the later entry among equal thresholds; 0 when none is reached.
uint32_t chosenLoop(const AmbienceEntry& ambience, uint32_t count)
{
    uint32_t loop = 0;
    std::optional<uint32_t> best;
    for (const auto& [sound, threshold] : ambience.loops) {
        if (threshold <= count && (!best || threshold >= *best)) {
            best = threshold;
            loop = sound;
        }
    }
    return loop;
}

// What the tables hold around a listener, worked out from every tile of the
// world: the tiles in scan distance on the listener's floor that hold an item
// some ambience counts, the tiles that count for each ambience, and each
// ambience's total and nearest squared distance.
struct ExpectedAmbience
{
    std::unordered_map<SoundPosition, SoundManager::TrackedAmbientTile, SoundPosition::Hasher> trackedTiles;
    std::unordered_map<uint32_t, SoundManager::AmbientTileCounts> effectTiles;
    std::map<uint32_t, uint32_t> itemCounts;
    std::map<uint32_t, int64_t> nearestSquared;
};

ExpectedAmbience expectAround(const AmbienceWorld& world, const std::vector<AmbienceEntry>& ambiences,
                              const SoundPosition& listener)
{
    ExpectedAmbience expected;
    const int64_t scan = scanDistance(ambiences);
    for (const auto& [position, items] : world.tiles) {
        const int64_t squared = squaredDistance(position, listener);
        if (position.z != listener.z || !world.isMapPosition(position) || squared > scan * scan)
            continue;
        SoundManager::TrackedAmbientTile tile;
        for (const uint32_t type : items) {
            for (const AmbienceEntry& ambience : ambiences) {
                if (std::find(ambience.types.begin(), ambience.types.end(), type) == ambience.types.end())
                    continue;
                const uint32_t reach = reachOf(ambience);
                tile.hasAmbientItems = true;
                tile.minDistance = std::min(tile.minDistance, reach);
                tile.maxDistance = std::max(tile.maxDistance, reach);
                if (squared <= int64_t(reach) * reach)
                    ++tile.counts[ambience.id];
            }
        }
        if (!tile.hasAmbientItems)
            continue;
        for (const auto& [id, count] : tile.counts) {
            expected.effectTiles[id][position] = count;
            expected.itemCounts[id] += count;
            const auto nearest = expected.nearestSquared.find(id);
            if (nearest == expected.nearestSquared.end() || squared < nearest->second)
                expected.nearestSquared[id] = squared;
        }
        expected.trackedTiles.emplace(position, std::move(tile));
    }
    return expected;
}

std::string describe(const SoundPosition& position)
{
    std::ostringstream out;
    out << "(" << position.x << ", " << position.y << ", " << int(position.z) << ")";
    return out.str();
}

class ItemAmbienceOracleTest : public ItemAmbienceTest
{
protected:
    void SetUp() override
    {
        ItemAmbienceTest::SetUp();
        load(oracleAmbiences());
    }

    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); }

    SoundPosition player() const { return *m_world.player; }

    // A position near the player, now and then on the floor above or below.
    SoundPosition nearPlayer()
    {
        const SoundPosition center = m_world.isMapPosition(player()) ? player() : kPlayer;
        const int dz = pick(0, 9) == 0 ? pick(-1, 1) : 0;
        return {center.x + pick(-kEditReach, kEditReach), center.y + pick(-kEditReach, kEditReach),
                uint8_t(center.z + dz)};
    }

    void randomEdit()
    {
        const SoundPosition position = nearPlayer();
        switch (pick(0, 4)) {
            case 0:
            case 1:
                addItem(position, uint32_t(pick(int(kFirstType), int(kLastCountedType))));
                break;
            case 2:
                addItem(position, kUncountedType);
                break;
            case 3: {
                const auto tile = m_world.tiles.find(position);
                if (tile != m_world.tiles.end() && !tile->second.empty())
                    tile->second.erase(tile->second.begin() + pick(0, int(tile->second.size()) - 1));
                g_sounds.onItemTileChanged(position);
                break;
            }
            default:
                removeTile(position);
        }
    }

    void randomMove()
    {
        const SoundPosition from = m_world.isMapPosition(player()) ? player() : kPlayer;
        const int kind = pick(0, 19);
        if (kind < 14) {
            // A straight or diagonal step.
            int dx = 0;
            int dy = 0;
            while (dx == 0 && dy == 0) {
                dx = pick(-1, 1);
                dy = pick(-1, 1);
            }
            const SoundPosition listener = g_sounds.getItemAmbienceTables().listener;
            moveTo({from.x + dx, from.y + dy, from.z});
            if (listener != g_sounds.getItemAmbienceTables().listener && g_sounds.getItemAmbienceTables().tracking)
                ++m_incrementalSteps;
        } else if (kind < 17) {
            moveTo({from.x + pick(-14, 14), from.y + pick(-14, 14), from.z});
        } else if (kind < 19) {
            moveTo({from.x, from.y, uint8_t(kPlayer.z + pick(-1, 1))});
        } else {
            moveTo({70000, from.y, from.z});
        }
    }

    const AmbienceEntry& ambienceEntry(uint32_t id) const
    {
        const auto& ambiences = oracleAmbiences();
        return *std::find_if(ambiences.begin(), ambiences.end(),
                             [id](const AmbienceEntry& ambience) { return ambience.id == id; });
    }

    // One looping source on the ambient channel per ambience of the tables
    // whose count chooses a file, playing that file at the gain its nearest
    // tile gives; none for the others.
    int expectOneLoopPerSoundingAmbience()
    {
        const auto& states = g_sounds.getItemAmbienceTables().effectStates;
        const auto& sources = g_sounds.getItemAmbienceTables().activeSources;
        int sounding = 0;
        for (const auto& [id, state] : states) {
            SCOPED_TRACE(testing::Message() << "ambience " << id << " with " << state.itemCount << " items");
            const uint32_t file = chosenLoop(ambienceEntry(id), state.itemCount);
            const auto entry = sources.find(id);
            EXPECT_EQ(state.active, file != 0);
            if (file == 0) {
                EXPECT_EQ(entry, sources.end()) << "nothing to play";
                continue;
            }
            ++sounding;
            if (entry == sources.end()) {
                ADD_FAILURE() << "no source plays";
                continue;
            }
            EXPECT_EQ(entry->second.audioFileId, file);
            SoundSource& source = *entry->second.source;
            EXPECT_TRUE(source.isPlaying());
            EXPECT_TRUE(source.isLooping());
            EXPECT_EQ(source.getChannel(), ambience::kAmbientChannel);
            EXPECT_EQ(source.getName(), loopPath(file));
            const double reach = reachOf(ambienceEntry(id));
            EXPECT_FLOAT_EQ(source.getGain(), float(std::max(1.0 - state.nearestDistance / reach, 0.1)));
        }
        EXPECT_EQ(int(sources.size()), sounding);
        EXPECT_EQ(playingAmbientLoops(), sounding);
        return sounding;
    }

    // The incremental tables against the model of the world around the
    // player, who is tracked whenever it stands on the map.
    void expectTablesOfTheWorld()
    {
        const SoundManager::ItemAmbienceTables kept = g_sounds.getItemAmbienceTables();
        EXPECT_FALSE(kept.tilesPending);
        EXPECT_TRUE(kept.pendingTiles.empty());
        const bool onTheMap = m_world.isMapPosition(player());
        ASSERT_EQ(kept.tracking, onTheMap);
        if (!onTheMap) {
            EXPECT_EQ(kept.listener, SoundManager::kNoItemAmbiencePosition);
            EXPECT_TRUE(kept.trackedTiles.empty());
            EXPECT_TRUE(kept.effectTiles.empty());
            EXPECT_TRUE(kept.effectStates.empty());
            return;
        }
        ASSERT_EQ(kept.listener, player()) << describe(kept.listener);
        const ExpectedAmbience expected = expectAround(m_world, oracleAmbiences(), player());

        EXPECT_EQ(kept.trackedTiles.size(), expected.trackedTiles.size());
        for (const auto& [position, tile] : expected.trackedTiles) {
            const auto found = kept.trackedTiles.find(position);
            EXPECT_TRUE(found != kept.trackedTiles.end() && found->second == tile)
                << "tracked tile " << describe(position);
        }
        EXPECT_TRUE(kept.effectTiles == expected.effectTiles) << "effect tiles";
        EXPECT_EQ(kept.effectStates.size(), expected.itemCounts.size());
        for (const auto& [id, count] : expected.itemCounts) {
            SCOPED_TRACE(testing::Message() << "ambience " << id);
            const auto found = kept.effectStates.find(id);
            ASSERT_NE(found, kept.effectStates.end());
            const SoundManager::AmbientEffectState& state = found->second;
            EXPECT_EQ(state.itemCount, count);
            const int64_t nearest = expected.nearestSquared.at(id);
            EXPECT_EQ(state.nearestDistance, std::sqrt(double(nearest)));
            // Equally near tiles may be chosen either way.
            const SoundManager::AmbientTileCounts& tiles = expected.effectTiles.at(id);
            EXPECT_TRUE(tiles.contains(state.nearestPosition) &&
                        squaredDistance(state.nearestPosition, player()) == nearest)
                << "nearest " << describe(state.nearestPosition);
        }
    }

    std::mt19937 m_random;
    int m_incrementalSteps = 0;
    int m_ticksWithAmbience = 0;
    int m_longestIncrementalRun = 0;
};

TEST_F(ItemAmbienceOracleTest, IncrementalTablesMatchTheWorldAfterEveryTickOfAWalk)
{
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        m_random.seed(seed);
        m_world.tiles.clear();
        m_world.player = kPlayer;
        g_sounds.requestItemAmbienceRebuild();
        tick();
        int ticks = 0;
        int ticksSinceARebuild = 0;
        for (int step = 0; step < kSteps; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step << ", player at " << describe(player()));
            const int action = pick(0, 9);
            if (action < 4) {
                randomEdit();
                continue;
            }
            if (action < 7) {
                randomMove();
                continue;
            }
            ticksSinceARebuild = g_sounds.isItemAmbienceRebuildRequested() ? 0 : ticksSinceARebuild + 1;
            m_longestIncrementalRun = std::max(m_longestIncrementalRun, ticksSinceARebuild);
            tick();
            ++ticks;
            if (expectOneLoopPerSoundingAmbience() > 0)
                ++m_ticksWithAmbience;
            expectTablesOfTheWorld();
            if (HasFailure())
                return;
        }
        ASSERT_GT(ticks, 0);
    }
    // The walks reach what they are meant to try: many steps, ambiences that
    // sound, and incremental state kept over many ticks in a row.
    EXPECT_GT(m_incrementalSteps, kSeeds * kSteps / 10);
    EXPECT_GT(m_ticksWithAmbience, kSeeds * kSteps / 10);
    EXPECT_GT(m_longestIncrementalRun, 10);
}

} // namespace
