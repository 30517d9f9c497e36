// Pool searches in flight on the real thread pool while the logic thread
// keeps changing tiles and the minimap: the worker reads only its snapshot
// and the minimap's locked lookup, and every result comes back once, on the
// logic thread. Also built with ThreadSanitizer (label "tsan").

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/path_test_support.h"
#include "game/map/tile.h"

namespace {

using testsupport::stepped;

constexpr int kRequests = 12;
constexpr int kMaxPolls = 200'000;

class AsyncPathThreadsTest : public testsupport::PathMapTest
{
protected:
    void SetUp() override
    {
        PathMapTest::SetUp();
        g_asyncDispatcher = std::make_unique<ThreadPool>(4);
    }

    void TearDown() override
    {
        g_asyncDispatcher->wait();
        g_asyncDispatcher.reset();
        g_dispatcher.poll();
        PathMapTest::TearDown();
    }

    // Changes that leave every route possible, made where a worker that read
    // the map would meet them: a walk-through creature comes and goes on a
    // destination, the floor gains blocks far away, items come and go on
    // the field's southern rows, and squares beyond the aware area are seen
    // anew.
    void changeTheMap(int round, const std::vector<Position>& destinations)
    {
        const Position destination = destinations[size_t(round / 2) % destinations.size()];
        if (round % 2 == 0) {
            m_map.addThing(m_visitor, destination);
        } else {
            m_map.removeThing(m_visitor);
        }
        if (round < kFarBlocks)
            m_map.createTile({2000 + round * 32, 2000, 7});
        const Position south(990 + round % 20, 1012, 7);
        if (round % 2 == 0)
            m_map.addThing(testsupport::makeThing<Item>(testsupport::kPathNotPathable), south);
        else
            m_map.cleanTile(south);
        testsupport::rememberOnMinimap({1030 + round % 10, 1000 + round % 7, 7}, MinimapTile::kSeen,
                                       uint8_t(10 + round % 5));
    }

    static constexpr int kFarBlocks = 256;
    const CreaturePtr m_visitor = testsupport::pathCreature(0x40001000, true);
};

TEST_F(AsyncPathThreadsTest, ResultsComeBackOnceWhileTheMapChanges)
{
    const std::vector<std::string> field(26, std::string(26, '.'));
    testsupport::drawMap(m_map, {988, 988, 7}, field);
    const Position start(990, 990, 7);
    std::vector<Position> destinations;
    for (int i = 0; i < kRequests; ++i)
        destinations.emplace_back(995 + i, 990 + i % 9, 7);
    std::vector<PathFindResultPtr> results(kRequests);
    std::vector<int> calls(kRequests, 0);
    const std::thread::id logicThread = std::this_thread::get_id();
    bool everyCallOnTheLogicThread = true;
    for (int i = 0; i < kRequests; ++i) {
        m_map.findPathAsync(start, destinations[size_t(i)], [&, i](const PathFindResultPtr& result) {
            ++calls[size_t(i)];
            results[size_t(i)] = result;
            everyCallOnTheLogicThread = everyCallOnTheLogicThread && std::this_thread::get_id() == logicThread;
        });
    }
    int delivered = 0;
    for (int round = 0; round < kMaxPolls && delivered < kRequests; ++round) {
        changeTheMap(round, destinations);
        g_dispatcher.poll();
        delivered = int(std::count_if(calls.begin(), calls.end(), [](int count) { return count > 0; }));
    }
    g_asyncDispatcher->wait();
    g_dispatcher.poll();

    EXPECT_TRUE(everyCallOnTheLogicThread);
    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[size_t(i)], 1);
        ASSERT_NE(results[size_t(i)], nullptr);
        const PathFindResult& result = *results[size_t(i)];
        EXPECT_EQ(result.status, Crv::AsyncPathFound);
        Position at = result.start;
        for (const Crv::Direction direction : result.path)
            at = stepped(at, direction);
        EXPECT_EQ(at, result.destination);
    }
}

// Counts the objects that died off the thread that made them.
struct Tracked
{
    explicit Tracked(std::atomic<int>& counter) : offThreadDeaths(counter) {}
    ~Tracked()
    {
        if (std::this_thread::get_id() != home)
            ++offThreadDeaths;
    }

    std::atomic<int>& offThreadDeaths;
    const std::thread::id home = std::this_thread::get_id();
};

// What a callback captures: a tracked object. A live holder that a worker
// drops waits until the logic thread has taken every result, so a
// reference left on a worker after posting is always the last one.
class LateHolder
{
public:
    LateHolder(std::shared_ptr<Tracked> tracked, const std::atomic<bool>& released) :
        m_tracked(std::move(tracked)), m_released(&released)
    {
    }
    LateHolder(const LateHolder&) = default;
    LateHolder(LateHolder&& other) noexcept :
        m_tracked(std::move(other.m_tracked)), m_released(std::exchange(other.m_released, nullptr))
    {
    }
    LateHolder& operator=(const LateHolder&) = delete;
    LateHolder& operator=(LateHolder&&) = delete;
    ~LateHolder()
    {
        if (m_released && m_tracked && std::this_thread::get_id() != m_tracked->home)
            m_released->wait(false);
    }

private:
    std::shared_ptr<Tracked> m_tracked;
    const std::atomic<bool>* m_released;
};

// The callback's objects belong to the logic thread (a local player, with
// its script fields): the worker keeps no part of the callback once it has
// posted the result, so the last reference goes on the logic thread.
TEST_F(AsyncPathThreadsTest, ObjectsOwnedOnlyByTheCallbackDieOnTheLogicThread)
{
    testsupport::drawMap(m_map, {988, 988, 7}, std::vector<std::string>(12, std::string(12, '.')));
    std::atomic<int> offThreadDeaths{0};
    std::atomic<bool> released{false};
    std::weak_ptr<Tracked> watched[kRequests];
    int calls = 0;
    for (int i = 0; i < kRequests; ++i) {
        auto tracked = std::make_shared<Tracked>(offThreadDeaths);
        watched[i] = tracked;
        const LateHolder holder(std::move(tracked), released);
        m_map.findPathAsync({990, 990, 7}, {995, 990 + i % 9, 7},
                            [holder, &calls](const PathFindResultPtr&) { ++calls; });
        // The search is in flight; the callback is the object's only owner.
    }
    for (int round = 0; round < kMaxPolls && calls < kRequests; ++round)
        g_dispatcher.poll();
    released = true;
    released.notify_all();
    g_asyncDispatcher->wait();
    g_dispatcher.poll();

    EXPECT_EQ(calls, kRequests);
    for (const auto& object : watched)
        EXPECT_TRUE(object.expired());
    EXPECT_EQ(offThreadDeaths.load(), 0);
}

} // namespace
