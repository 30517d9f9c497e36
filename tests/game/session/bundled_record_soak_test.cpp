// Watching the bundled record again and again in one process: each watch
// sets the versions and loads the things again, as the bundled scripts do,
// and replays the record to the session's end. What the first watch leaves
// alive is all that the twentieth leaves: no creature, thing, tile,
// texture, script reference or event piles up from one to the next.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "core/app/event_dispatcher.h"
#include "core/app/stats.h"
#include "game/session/bundled_record_test_support.h"
#include "packet_records/bundled_scene.h"
#include "script/lua_interface.h"

namespace {

using bundledrecord::BundledRecordTest;
using bundledrecord::kRecord;

constexpr int kWatches = 20;

// What is alive between two sessions, by name, so that a failure shows which.
std::map<std::string, int64_t> liveCounts()
{
    std::map<std::string, int64_t> counts = {
        {"creatures", g_stats.getLiveCreatures()},
        {"things", g_stats.getLiveThings()},
        {"tiles", g_stats.getLiveTiles()},
        {"textures", g_stats.getLiveTextures()},
        {"script references", g_lua.getReferenceCount()},
        {"script object handles", g_lua.getLiveObjectHandles()},
    };
    const std::pair<const char*, EventDispatcher*> dispatchers[] = {
        {"logic", &g_dispatcher},
        {"main-thread", &g_mainDispatcher},
        {"map texts", &g_textDispatcher},
    };
    for (const auto& [name, dispatcher] : dispatchers) {
        counts[std::string(name) + " events waiting"] = int64_t(dispatcher->getWaitingEventCount());
        counts[std::string(name) + " events kept for reuse"] = int64_t(dispatcher->getSpareEventCount());
    }
    return counts;
}

TEST_F(BundledRecordTest, TwentyWatchesLeaveWhatTheFirstLeft)
{
    const scene::Scene played = scene::bundledScene();
    writeRecord(scene::recordText(played));
    std::map<std::string, int64_t> afterFirst;
    for (int watch = 1; watch <= kWatches; ++watch) {
        SCOPED_TRACE(testing::Message() << "watch " << watch);
        ASSERT_NO_FATAL_FAILURE(useProfile(played.profile));
        g_game.playRecord(kRecord);
        ASSERT_TRUE(playToTheEnd());
        ASSERT_FALSE(g_game.isOnline());
        // The client's frames run the map texts' tasks on a worker of the
        // thread pool, whichever is free, not on the thread that parses:
        // here on a thread of each watch's own.
        std::thread([] { g_textDispatcher.poll(); }).join();
        g_dispatcher.poll();
        m_events.clear();
        // The session's end asks for the collection the client runs in steps.
        g_lua.collectGarbage();
        if (watch == 1)
            afterFirst = liveCounts();
    }
    EXPECT_EQ(liveCounts(), afterFirst);
}

} // namespace
