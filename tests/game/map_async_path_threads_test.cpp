// Pool searches in flight on the real thread pool while the logic thread
// keeps changing tiles and the minimap: the worker reads only its snapshot
// and the minimap's locked lookup, and every result comes back once, on the
// logic thread. Also built with ThreadSanitizer (label "tsan").

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/tile.h"
#include "game/path_test_support.h"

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

} // namespace
