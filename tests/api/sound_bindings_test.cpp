// The sound engine's script names: g_sounds on the null output device, a
// script-made SoundSource, reverb effects, the streamed and combined sources
// scripts are handed, and an engine that closes after the script engine has
// gone.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>

#include <physfs.h>

#include "api/api_test_support.h"
#include "core/app/application.h"
#include "core/app/thread_pool.h"
#include "core/test_support.h"
#include "sound/combined_sound_source.h"
#include "sound/sound_manager.h"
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
