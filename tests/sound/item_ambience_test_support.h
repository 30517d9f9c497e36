#pragma once

// The engine on the loopback device with a catalogue of item ambiences, short
// looping Ogg files that the engine has cached, and a world of tiles that
// hold item type ids on the map's blocks, around a local player that moves.
// Each change of a tile and each move is reported to the engine as the map
// and the local player report theirs.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sound/protobuf/sounds.pb.h"
#include "sound/protocol_sound_test_support.h"

namespace soundtest {

class AmbienceWorld : public ListenerWorld
{
public:
    bool getTileItemTypeIds(const SoundPosition& position, std::vector<uint32_t>& ids) const override
    {
        ++tileQueries;
        const auto tile = tiles.find(position);
        if (tile == tiles.end()) {
            ids.clear();
            return false;
        }
        ids = tile->second;
        return true;
    }

    // A block is held while a tile of it is.
    std::vector<SoundPosition> getMapBlockOrigins(uint8_t z) const override
    {
        std::set<std::pair<int32_t, int32_t>> origins;
        for (const auto& [position, items] : tiles) {
            if (position.z == z)
                origins.emplace(blockOrigin(position.x), blockOrigin(position.y));
        }
        std::vector<SoundPosition> blocks;
        for (const auto& [x, y] : origins)
            blocks.push_back({x, y, z});
        return blocks;
    }

    static int32_t blockOrigin(int32_t coordinate)
    {
        constexpr int32_t kSide = SoundWorld::kMapBlockSide;
        return coordinate >= 0 ? coordinate / kSide * kSide : (coordinate - kSide + 1) / kSide * kSide;
    }

    std::unordered_map<SoundPosition, std::vector<uint32_t>, SoundPosition::Hasher> tiles;
    mutable size_t tileQueries = 0;
};

// An item ambience of the catalogue: its reach (0 for the default), the item
// types it counts and its (looping sound, count threshold) list.
struct AmbienceEntry
{
    uint32_t id;
    uint32_t reach;
    std::vector<uint32_t> types;
    std::vector<std::pair<uint32_t, uint32_t>> loops;
};

// Looping sounds: four with a file, one whose name is empty and one that the
// catalogue does not name at all.
namespace loop_ids {
constexpr uint32_t kA = 1;
constexpr uint32_t kB = 2;
constexpr uint32_t kC = 3;
constexpr uint32_t kD = 4;
constexpr uint32_t kEmptyName = 9;
constexpr uint32_t kUnnamed = 8;
} // namespace loop_ids

// The ambiences and item types the unit tests name, and the ambient channel.
namespace ambience {
constexpr uint32_t kTorch = 10;
constexpr uint32_t kFire = 20;
constexpr uint32_t kWater = 30;
constexpr uint32_t kTorchType = 500;
constexpr uint32_t kFireType = 600;
constexpr uint32_t kEmberType = 601;
constexpr uint32_t kWaterType = 700;
constexpr uint32_t kUncountedType = 999;
constexpr int kAmbientChannel = 2;
} // namespace ambience

inline std::string loopName(uint32_t id)
{
    return "ambience/loop" + std::to_string(id) + ".ogg";
}

inline std::string loopPath(uint32_t id)
{
    return versionedSoundPath(loopName(id));
}

inline corvanth::protobuf::sounds::Sounds ambienceFile(const std::vector<AmbienceEntry>& ambiences)
{
    corvanth::protobuf::sounds::Sounds file;
    for (uint32_t id = loop_ids::kA; id <= loop_ids::kD; ++id) {
        auto* sound = file.add_sound();
        sound->set_id(id);
        sound->set_filename(loopName(id));
    }
    auto* unnamed = file.add_sound();
    unnamed->set_id(loop_ids::kEmptyName);
    for (const AmbienceEntry& entry : ambiences) {
        auto* ambience = file.add_ambience_object_stream();
        ambience->set_id(entry.id);
        ambience->set_max_sound_distance(entry.reach);
        for (const uint32_t type : entry.types)
            ambience->add_counted_appearance_types(type);
        for (const auto& [sound, count] : entry.loops) {
            auto* effect = ambience->add_sound_effects();
            effect->set_looping_sound_id(sound);
            effect->set_count(count);
        }
    }
    return file;
}

class ItemAmbienceTest : public SoundEngineTest
{
protected:
    // A tenth of a second of the tone: a whole number of its periods, so
    // that the loop joins without a step.
    static constexpr int kLoopFrames = LoopbackDevice::kRate / 10;

    void SetUp() override
    {
        SoundEngineTest::SetUp();
        setSoundWorld(&m_world);
        static const std::string s_tone = monoFile(kLoopFrames);
        for (uint32_t id = loop_ids::kA; id <= loop_ids::kD; ++id)
            testsupport::writeFileMakingParents(m_dir / loopPath(id).substr(1), s_tone);
    }

    void TearDown() override
    {
        SoundEngineTest::TearDown();
        setSoundWorld(nullptr);
    }

    // Loads the ambiences as the only sounds file, with their looping sounds
    // cached so that each starts at once.
    void load(const std::vector<AmbienceEntry>& ambiences)
    {
        testsupport::writeFileMakingParents(m_dir / "assets/sounds.dat", ambienceFile(ambiences).SerializeAsString());
        ASSERT_TRUE(g_sounds.loadFromProtobuf("/assets/", "sounds.dat"));
        for (uint32_t id = loop_ids::kA; id <= loop_ids::kD; ++id)
            g_sounds.preload(loopPath(id));
    }

    void put(const SoundPosition& position, std::vector<uint32_t> items)
    {
        m_world.tiles[position] = std::move(items);
        g_sounds.onItemTileChanged(position);
    }
    void addItem(const SoundPosition& position, uint32_t type)
    {
        m_world.tiles[position].push_back(type);
        g_sounds.onItemTileChanged(position);
    }
    void removeTile(const SoundPosition& position)
    {
        m_world.tiles.erase(position);
        g_sounds.onItemTileChanged(position);
    }
    void moveTo(const SoundPosition& position)
    {
        const SoundPosition old = m_world.player.value_or(SoundManager::kNoItemAmbiencePosition);
        m_world.player = position;
        g_sounds.onListenerPositionChanged(position, old);
    }

    static SoundManager::ItemAmbienceTables tables() { return g_sounds.getItemAmbienceTables(); }

    // The source that plays for the ambience, or null.
    static SoundSourcePtr ambienceSource(uint32_t id)
    {
        const auto& sources = tables().activeSources;
        const auto entry = sources.find(id);
        return entry == sources.end() ? nullptr : entry->second.source;
    }

    // The engine's sources that play looping on the ambient channel.
    static int playingAmbientLoops()
    {
        int count = 0;
        for (const SoundSourcePtr& source : g_sounds.getSources()) {
            if (source && source->isPlaying() && source->isLooping() && source->getChannel() == 2)
                ++count;
        }
        return count;
    }

    AmbienceWorld m_world;
};

} // namespace soundtest
