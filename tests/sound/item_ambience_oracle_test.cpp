// The item ambience kept up incrementally, tick by tick, against a rebuild
// from scratch at the same place: seeded random walks of steps, jumps, floor
// changes, trips off the map and edits of the tiles around the player, with
// ambiences of different reaches sharing item types.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

const std::vector<AmbienceSpec>& oracleAmbiences()
{
    static const std::vector<AmbienceSpec> s_ambiences = {
        {1, 3, {1}, {{loops::kA, 1}}},
        {2, 0, {1, 2}, {{loops::kA, 1}, {loops::kB, 4}}},
        {3, 12, {3}, {{loops::kC, 2}, {loops::kD, 6}}},
        {4, 5, {2, 3, 4}, {{loops::kD, 1}, {loops::kB, 3}, {loops::kC, 3}}},
    };
    return s_ambiences;
}

struct TablesCopy
{
    bool tracking;
    SoundPosition listener;
    std::unordered_map<SoundPosition, SoundManager::TrackedAmbientTile, SoundPosition::Hasher> trackedTiles;
    std::unordered_map<uint32_t, SoundManager::AmbientTileCounts> effectTiles;
    std::unordered_map<uint32_t, SoundManager::AmbientEffectState> effectStates;
};

TablesCopy copyTables()
{
    const SoundManager::ItemAmbienceTables tables = g_sounds.getItemAmbienceTables();
    return {tables.tracking, tables.listener, tables.trackedTiles, tables.effectTiles, tables.effectStates};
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

    // The incremental tables against a fresh rebuild at the same place, and
    // one looping source per ambience that has a file to play.
    void expectTablesOfARebuild()
    {
        const TablesCopy kept = copyTables();
        g_sounds.rebuildItemAmbience();
        const TablesCopy fresh = copyTables();
        EXPECT_EQ(kept.tracking, fresh.tracking);
        EXPECT_EQ(kept.listener, fresh.listener) << describe(kept.listener) << " " << describe(fresh.listener);
        EXPECT_EQ(kept.trackedTiles.size(), fresh.trackedTiles.size());
        for (const auto& [position, tile] : fresh.trackedTiles) {
            const auto found = kept.trackedTiles.find(position);
            EXPECT_TRUE(found != kept.trackedTiles.end() && found->second == tile)
                << "tracked tile " << describe(position);
        }
        EXPECT_TRUE(kept.effectTiles == fresh.effectTiles) << "effect tiles";
        EXPECT_EQ(kept.effectStates.size(), fresh.effectStates.size());
        for (const auto& [id, state] : fresh.effectStates) {
            SCOPED_TRACE(testing::Message() << "ambience " << id);
            const auto found = kept.effectStates.find(id);
            ASSERT_NE(found, kept.effectStates.end());
            const SoundManager::AmbientEffectState& incremental = found->second;
            EXPECT_EQ(incremental.itemCount, state.itemCount);
            EXPECT_EQ(incremental.nearestDistance, state.nearestDistance);
            EXPECT_EQ(incremental.active, state.active);
            // Equally near tiles may be chosen either way.
            const SoundManager::AmbientTileCounts& tiles = fresh.effectTiles.at(id);
            const auto nearest = tiles.find(incremental.nearestPosition);
            EXPECT_TRUE(nearest != tiles.end() && nearest->second > 0)
                << "nearest " << describe(incremental.nearestPosition) << " counts";
            EXPECT_EQ(std::hypot(double(incremental.nearestPosition.x - fresh.listener.x),
                                 double(incremental.nearestPosition.y - fresh.listener.y)),
                      state.nearestDistance);
        }
        expectOneLoopPerSoundingAmbience(fresh);
    }

    void expectOneLoopPerSoundingAmbience(const TablesCopy& tables)
    {
        const auto& sources = g_sounds.getItemAmbienceTables().activeSources;
        int sounding = 0;
        for (const auto& [id, state] : tables.effectStates) {
            const uint32_t file =
                g_sounds.resolveItemAmbientAudioFileId(g_sounds.getClientItemAmbients().at(id), state.itemCount);
            const auto entry = sources.find(id);
            if (file == 0) {
                EXPECT_EQ(entry, sources.end()) << "ambience " << id << " has nothing to play";
                continue;
            }
            ++sounding;
            ASSERT_NE(entry, sources.end()) << "ambience " << id << " plays";
            EXPECT_EQ(entry->second.audioFileId, file);
            EXPECT_TRUE(entry->second.source->isPlaying());
            EXPECT_EQ(entry->second.source->getName(), loopPath(file));
        }
        EXPECT_EQ(int(sources.size()), sounding);
        EXPECT_EQ(playingAmbientLoops(), sounding);
    }

    std::mt19937 m_random;
    int m_incrementalSteps = 0;
    int m_ticksWithAmbience = 0;
};

TEST_F(ItemAmbienceOracleTest, IncrementalTablesEqualARebuildAfterEveryTick)
{
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        m_random.seed(seed);
        m_world.tiles.clear();
        m_world.player = kPlayer;
        g_sounds.requestItemAmbienceRebuild();
        tick();
        int ticks = 0;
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
            tick();
            ++ticks;
            if (!g_sounds.getItemAmbienceTables().effectStates.empty())
                ++m_ticksWithAmbience;
            expectTablesOfARebuild();
            if (HasFailure())
                return;
        }
        ASSERT_GT(ticks, 0);
    }
    // The walks reach what they are meant to try.
    EXPECT_GT(m_incrementalSteps, kSeeds * kSteps / 10);
    EXPECT_GT(m_ticksWithAmbience, kSeeds * kSteps / 10);
}

} // namespace
