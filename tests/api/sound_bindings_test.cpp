// The sound engine's script names: g_sounds on the null output device and a
// script-made SoundSource, and an engine that closes after the script engine
// has gone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "api/api_test_support.h"
#include "sound/sound_manager.h"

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

} // namespace
