// The sound engine's script names: g_sounds on the null output device, a
// script-made SoundSource, reverb effects, the streamed and combined sources
// scripts are handed, and an engine that closes after the script engine has
// gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <physfs.h>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "core/test_support.h"
#include "sound/combined_sound_source.h"
#include "sound/ogg_encoder.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"
#include "sound/sound_world.h"
#include "sound/stream_sound_source.h"

namespace {

using testsupport::evalString;

class SoundBindingsTest : public testsupport::ApiTest
{
protected:
    // OpenAL reads these once, at its first use in the process.
    static void SetUpTestSuite()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
    }

    void TearDown() override
    {
        ApiTest::TearDown();
        // The script engine is gone: what the engine drops now must not
        // reach for the scripts' state.
        g_sounds.terminate();
        EXPECT_TRUE(m_dropped.expired());
        g_sounds.setAudioEnabled(true);
    }

    std::weak_ptr<SoundSource> m_dropped;
};

TEST_F(SoundBindingsTest, ScriptsSwitchTheDeviceAndDriveASource)
{
    run(testsupport::readFile(std::filesystem::path(FRAMEWORK_NAMES_FILE).parent_path() / "lua" / "sound.lua"));
    EXPECT_EQ(evalString("HELD_SOURCE.note"), "kept by the script");
    EXPECT_EQ(evalString("tostring(HELD_SOURCE.getName == nil)"), "true");
    run("HELD_SOURCE = nil collectgarbage() collectgarbage()");
}

TEST_F(SoundBindingsTest, SourcesWithScriptFieldsOutliveTheScriptEngine)
{
    g_sounds.init();
    auto source = std::make_shared<SoundSource>();
    g_lua.pushObject(source);
    g_lua.setGlobal("SOURCE");
    run("SOURCE.note = 'a field table in the script state' SOURCE:play()");
    g_sounds.addSource(source);
    m_dropped = source;
    source.reset();
    run("SOURCE = nil");
}

TEST_F(SoundBindingsTest, ScriptsMakeEffectsAndDriveEveryKindOfSource)
{
    g_sounds.init();
    auto first = std::make_shared<SoundSource>();
    auto second = std::make_shared<SoundSource>();
    auto combined = std::make_shared<CombinedSoundSource>();
    combined->addSource(first);
    combined->addSource(second);
    auto stream = std::make_shared<StreamSoundSource>();
    g_lua.pushObject(combined);
    g_lua.setGlobal("COMBINED");
    g_lua.pushObject(stream);
    g_lua.setGlobal("STREAM");

    testsupport::LogWatch log;
    run(testsupport::readFile(std::filesystem::path(FRAMEWORK_NAMES_FILE).parent_path() / "lua" / "sound_effects.lua"));
    EXPECT_EQ(log.count("Failed to find preset: Cave"), 1);
    // The group's own setGain and stop ran: they reached the members.
    EXPECT_EQ(first->getGain(), 0.5f);
    EXPECT_EQ(second->getGain(), 0.5f);
    EXPECT_FALSE(first->isPlaying());
    std::weak_ptr<SoundEffect> held;
    {
        const auto effect = eval<SoundEffectPtr>("EFFECT");
        ASSERT_NE(effect->getEffectSlot(), 0u);
        EXPECT_EQ(first->getEffectSlot(), effect->getEffectSlot());
        held = effect;
    }
    // The stream's own play ran: it waits for its file.
    EXPECT_TRUE(stream->isWaitingForFile());
    EXPECT_FALSE(stream->isPlaying());
    EXPECT_EQ(stream->getGain(), 0.25f);

    // Dropped by the script while sources still send to it, the effect stays
    // with them, and goes without an error once they let go.
    const std::weak_ptr<SoundSource> source = eval<SoundSourcePtr>("SOURCE");
    run("EFFECT = nil collectgarbage() collectgarbage()");
    EXPECT_FALSE(held.expired());
    combined->removeEffect();
    run("SOURCE = nil collectgarbage() collectgarbage()");
    EXPECT_TRUE(source.expired());
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(log.count("Error"), 0);
    EXPECT_EQ(log.count("error"), 0);
}

// The game table's snapshot of the engine, read by a script: the records
// become tables with their keys, the lists arrays from 1, map squares
// position tables and a source's position a point table.
class SoundSnapshotBindingsTest : public SoundBindingsTest
{
protected:
    struct AnyMapSquare : SoundWorld
    {
        bool isMapPosition(const SoundPosition&) const override { return true; }
    };

    void SetUp() override
    {
        SoundBindingsTest::SetUp();
        api::registerGameFunctions();
        setSoundWorld(&m_world);
    }

    void TearDown() override
    {
        setSoundWorld(nullptr);
        g_dispatcher.poll();
        SoundBindingsTest::TearDown();
    }

    static SoundSourcePtr playing(const std::string& name, uint8_t channel, float gain, const Point& position)
    {
        auto source = std::make_shared<SoundSource>();
        source->setName(name);
        source->setChannel(channel);
        source->setGain(gain);
        source->setPosition(position);
        g_sounds.addSource(source);
        return source;
    }

    AnyMapSquare m_world;
};

TEST_F(SoundSnapshotBindingsTest, ScriptsReadTheEngineState)
{
    g_sounds.init();
    ASSERT_TRUE(g_sounds.isAudioEnabled());
    const SoundSourcePtr wind = playing("wind", 2, 0.5f, {3, 4});
    const SoundSourcePtr direct = playing("direct", 0, -0.2f, {-1, 0});
    g_sounds.recordProtocolDebugEvent(3, 7, 0, SoundPosition{100, 200, 7}, 12, 0.75f, 2.0f, true);
    run(R"(
        local function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
        local function integer(v) return type(v) == 'number' and math.floor(v) == v end
        assert(g_sounds.isDebugMode() == false)
        g_sounds.toggleDebugMode()
        local snap = g_sounds.getDebugSnapshot()
        g_sounds.toggleDebugMode()
        assert(g_sounds.isDebugMode() == false, 'toggled twice')
        assert(count(snap) == 9)
        assert(snap.audioEnabled == true and snap.debugMode == true)
        assert(integer(snap.masterVolume) and snap.masterVolume == 100)
        assert(snap.masterActivity == 0.5 and snap.totalSources == 2)

        assert(#snap.channels == 12 and count(snap.channels[1]) == 6)
        assert(snap.channels[1].name == 'Music' and snap.channels[12].name == 'Secondary')
        local ambient = snap.channels[2]
        assert(ambient.id == 2 and ambient.gain == 1 and ambient.enabled == true)
        assert(ambient.activeSources == 1 and ambient.activity == 0.5)

        assert(#snap.sources == 2 and count(snap.sources[1]) == 10)
        local first, second = snap.sources[1], snap.sources[2]
        assert(first.name == 'wind' and first.kind == 'ambient' and first.channelName == 'Ambient')
        assert(first.channelId == 2 and first.gain == 0.5)
        assert(first.position.x == 3 and first.position.y == 4 and first.position.z == nil)
        assert(first.relative == false and first.looping == false)
        assert(first.streaming == false and first.combined == false)
        assert(second.name == 'direct' and second.kind == 'direct' and second.gain == 0)

        assert(#snap.items == 0)
        assert(#snap.events == 1 and count(snap.events[1]) == 11)
        local event = snap.events[1]
        assert(event.soundEffectId == 7 and event.soundSource == 3 and event.channelId == 12)
        assert(event.gain == 0.75 and event.distance == 2 and event.secondary == true)
        assert(event.position.x == 100 and event.position.y == 200 and event.position.z == 7)
        assert(integer(event.ageMs) and type(event.timestamp) == 'number' and event.fileName == '')
    )");
}

// Tiles around a local player that stands on the map of a protocol version:
// one block of the map, holding the tiles the test fills.
class AmbienceSquares : public SoundWorld
{
public:
    static constexpr SoundPosition kPlayer{100, 200, 7};
    static constexpr uint16_t kProtocolVersion = 1340;

    bool hasLocalPlayer() const override { return true; }
    std::optional<SoundPosition> getLocalPlayerPosition() const override { return kPlayer; }
    bool isMapPosition(const SoundPosition& position) const override
    {
        return position.x >= 0 && position.x < 65535 && position.y >= 0 && position.y < 65535 && position.z <= 15;
    }
    uint16_t getProtocolVersion() const override { return kProtocolVersion; }
    bool getTileItemTypeIds(const SoundPosition& position, std::vector<uint32_t>& ids) const override
    {
        const auto tile = std::find_if(tiles.begin(), tiles.end(), [&](const auto& t) { return t.first == position; });
        ids = tile == tiles.end() ? std::vector<uint32_t>() : tile->second;
        return tile != tiles.end();
    }
    std::vector<SoundPosition> getMapBlockOrigins(uint8_t z) const override
    {
        constexpr int32_t kSide = SoundWorld::kMapBlockSide;
        if (z != kPlayer.z)
            return {};
        return {{kPlayer.x / kSide * kSide, kPlayer.y / kSide * kSide, z}};
    }

    std::vector<std::pair<SoundPosition, std::vector<uint32_t>>> tiles;
};

class SoundItemRowBindingsTest : public SoundSnapshotBindingsTest
{
protected:
    void SetUp() override
    {
        SoundSnapshotBindingsTest::SetUp();
        setSoundWorld(&m_squares);
    }

    AmbienceSquares m_squares;
};

// An ambience the engine built around the player, as a script reads its row:
// the position a position table, the ids and the count whole numbers.
TEST_F(SoundItemRowBindingsTest, ScriptsReadTheRowOfAnItemAmbienceThatPlays)
{
    constexpr uint32_t kAmbience = 4000000000u;
    constexpr uint32_t kCounted = 3031;
    constexpr uint32_t kUncounted = 3032;
    namespace pb = corvanth::protobuf::sounds;
    pb::Sounds file;
    for (const auto& [id, name] : {std::pair{1u, "ambience/fire.ogg"}, std::pair{2u, "ambience/bonfire.ogg"}}) {
        auto* sound = file.add_sound();
        sound->set_id(id);
        sound->set_filename(name);
    }
    auto* ambience = file.add_ambience_object_stream();
    ambience->set_id(kAmbience);
    ambience->set_max_sound_distance(4);
    ambience->add_counted_appearance_types(kCounted);
    for (const auto& [sound, count] : {std::pair{1u, 1u}, std::pair{2u, 3u}}) {
        auto* loop = ambience->add_sound_effects();
        loop->set_looping_sound_id(sound);
        loop->set_count(count);
    }
    testsupport::writeFileMakingParents(m_workDir / "assets" / "sounds.dat", file.SerializeAsString());
    const std::string bonfire = "sounds/1340/ambience/bonfire.ogg";
    testsupport::writeFileMakingParents(m_workDir / bonfire,
                                        soundtest::encodeVorbis(1, 22050, soundtest::tone(1, 22050, 22050 / 10)));

    m_squares.tiles = {{{101, 202, 7}, {kUncounted, kCounted}}, {{103, 200, 7}, {kCounted, kUncounted, kCounted}}};
    g_sounds.init();
    ASSERT_TRUE(g_sounds.isAudioEnabled());
    ASSERT_TRUE(g_sounds.loadFromProtobuf("/assets/", "sounds.dat"));
    g_sounds.preload("/" + bonfire);
    g_sounds.rebuildItemAmbience();
    run(R"(
        local function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
        local function integer(v) return type(v) == 'number' and math.floor(v) == v end
        local snap = g_sounds.getDebugSnapshot()
        assert(#snap.items == 1, 'one ambience')
        local item = snap.items[1]
        assert(count(item) == 7)
        assert(integer(item.effectId) and item.effectId == 4000000000)
        assert(integer(item.itemId) and item.itemId == 3031, 'the counted type on the nearest tile')
        assert(integer(item.itemCount) and item.itemCount == 3)
        assert(integer(item.audioFileId) and item.audioFileId == 2)
        assert(item.fileName == 'ambience/bonfire.ogg')
        assert(type(item.distance) == 'number' and math.abs(item.distance - math.sqrt(5)) < 1e-6)
        assert(type(item.position) == 'table' and count(item.position) == 3)
        assert(item.position.x == 101 and item.position.y == 202 and item.position.z == 7)

        assert(#snap.sources == 1)
        local source = snap.sources[1]
        assert(source.kind == 'item-ambient' and source.channelId == 2 and source.looping == true)
        assert(source.name == '/sounds/1340/ambience/bonfire.ogg')
    )");
}

// A streamed load still queued when the test ends. The pool has one worker,
// held until the test's last statement, so the load and the task queued
// behind it run in that order while the fixture tears down; the file system
// must still be there for both.
class SoundLoadAtTeardownTest : public SoundBindingsTest
{
protected:
    void SetUp() override
    {
        m_previousPool = std::move(g_asyncDispatcher);
        g_asyncDispatcher = std::make_unique<ThreadPool>(1);
        SoundBindingsTest::SetUp();
    }

    void TearDown() override
    {
        SoundBindingsTest::TearDown();
        ASSERT_TRUE(m_behindLoad.valid());
        EXPECT_EQ(m_behindLoad.wait_for(std::chrono::seconds(0)), std::future_status::ready)
            << "work on the pool outlived the file system";
        // Joins the worker, whatever it still had to do.
        g_asyncDispatcher = std::move(m_previousPool);
        EXPECT_TRUE(m_behindLoad.get()) << "the pool's work ran after the file system had gone";
    }

    std::shared_future<bool> m_behindLoad;

private:
    std::unique_ptr<ThreadPool> m_previousPool;
};

TEST_F(SoundLoadAtTeardownTest, AStreamStillQueuedLoadsBeforeTheFileSystemGoes)
{
    g_sounds.init();
    ASSERT_TRUE(g_sounds.isAudioEnabled());
    testsupport::writeFile(m_workDir / "queued.ogg", "no sound in here");
    std::promise<void> release;
    g_asyncDispatcher->detach([held = release.get_future().share()] { held.wait(); });
    ASSERT_NE(g_sounds.play("/queued", 0, 1, 1), nullptr);
    EXPECT_EQ(g_sounds.getStreamLoadCount(), 1u);
    m_behindLoad = g_asyncDispatcher->submit([] { return PHYSFS_isInit() != 0; }).share();
    release.set_value();
}

} // namespace
