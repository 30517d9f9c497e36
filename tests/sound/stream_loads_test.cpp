// The completion of streamed files' loads at the engine's tick: many loads
// at once on the real worker pool, and futures that hold an exception. Also
// built with ThreadSanitizer: the worker pool hands each file to the tick.

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include <physfs.h>

#include "core/test_support.h"
#include "sound/sound_engine_fixture.h"
#include "sound/stream_sound_source.h"

namespace {

class StreamLoadsTest : public soundtest::SoundEngineTest
{
};

TEST_F(StreamLoadsTest, ManyLoadsAtOnceAllArriveAtTheTick)
{
    constexpr int kStreams = 24;
    const std::string bytes = soundtest::monoFile(6000);
    constexpr int kFiles = 6;
    for (int i = 0; i < kFiles; ++i)
        put("stream" + std::to_string(i) + ".ogg", bytes);
    std::vector<SoundSourcePtr> sources;
    for (int i = 0; i < kStreams; ++i)
        sources.push_back(g_sounds.play("/stream" + std::to_string(i % kFiles), 0, 1, 1));
    EXPECT_EQ(g_sounds.getStreamLoadCount(), size_t(kStreams));
    tick();
    EXPECT_EQ(g_sounds.getStreamLoadCount(), 0u);
    for (const SoundSourcePtr& source : sources) {
        auto* stream = dynamic_cast<StreamSoundSource*>(source.get());
        ASSERT_NE(stream, nullptr);
        EXPECT_FALSE(stream->isWaitingForFile());
        EXPECT_TRUE(stream->isPlaying());
    }
    EXPECT_EQ(g_sounds.getSources().size(), size_t(kStreams));
}

// Closed while its loads are still queued or running on the pool, the engine
// waits for them: once it has closed, nothing reads the file system on its behalf any more, and the
// directory unmounts with no handle left open.
TEST_F(StreamLoadsTest, ClosingWaitsForTheLoadsStillRunning)
{
    constexpr int kStreams = 16;
    const std::string bytes = soundtest::monoFile(48000);
    constexpr int kFiles = 4;
    for (int i = 0; i < kFiles; ++i)
        put("closing" + std::to_string(i) + ".ogg", bytes);
    testsupport::LogWatch log;
    // The workers are held until every load is queued, and let go just as
    // the engine closes.
    std::promise<void> release;
    const std::shared_future<void> held = release.get_future().share();
    for (size_t i = 0; i < g_asyncDispatcher->getThreadCount(); ++i)
        g_asyncDispatcher->detach([held] { held.wait(); });
    std::vector<SoundSourcePtr> sources;
    for (int i = 0; i < kStreams; ++i)
        sources.push_back(g_sounds.play("/closing" + std::to_string(i % kFiles), 0, 1, 1));
    release.set_value();
    g_sounds.terminate();
    EXPECT_EQ(g_sounds.getStreamLoadCount(), 0u);
    EXPECT_NE(PHYSFS_unmount(m_dir.c_str()), 0) << "a load still held a file open";
    // A load that had not started yet would find its file gone.
    g_asyncDispatcher->wait();
    EXPECT_EQ(log.count("unable to open"), 0) << "a load ran after the engine had closed";
    ASSERT_NE(PHYSFS_mount(m_dir.c_str(), nullptr, 0), 0);
    for (const SoundSourcePtr& source : sources) {
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(dynamic_cast<StreamSoundSource*>(source.get())->isWaitingForFile());
    }
}

struct NotAStandardError
{
};

TEST_F(StreamLoadsTest, AFutureHoldingAnExceptionEndsItsLoadOnly)
{
    struct Case
    {
        const char* name;
        std::exception_ptr error;
        const char* logged;
    } cases[] = {
        {"standard", std::make_exception_ptr(std::runtime_error("decoder gone")), "decoder gone"},
        {"other", std::make_exception_ptr(NotAStandardError{}), "unknown error"},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<StreamSoundSource>();
        source->setName(std::string("/") + c.name + ".ogg");
        std::promise<SoundFilePtr> load;
        load.set_exception(c.error);
        g_sounds.addStreamLoad(source, load.get_future().share());
        source->play();
        g_sounds.addSource(source);

        testsupport::LogWatch log;
        ASSERT_NO_THROW(tick()) << c.name;
        ASSERT_NO_THROW(tick()) << c.name;
        EXPECT_EQ(log.count(std::string("Unable to load sound file '/") + c.name + ".ogg': " + c.logged), 1) << c.name;
        EXPECT_EQ(g_sounds.getStreamLoadCount(), 0u) << c.name;
        EXPECT_FALSE(source->isPlaying()) << c.name;
        EXPECT_TRUE(g_sounds.getSources().empty()) << c.name;
    }
}

} // namespace
