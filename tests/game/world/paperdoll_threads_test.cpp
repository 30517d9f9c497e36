// A creature's paper doll drawn by the map pass on the test's thread while
// the light pass adds its light on a pool worker, frame after frame on a
// moving clock: the light reads the phase the map pass stored and never
// moves the doll's clock itself. The ThreadSanitizer build runs this too.

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "game/map/light_view.h"
#include "game/world/paperdoll_test_support.h"

namespace {

using namespace paperdolltest;

constexpr int kFrames = 40;
constexpr int kFrameMillis = 130;

// Where the light of each frame was added, in x.
class LightXs : public LightView
{
public:
    void addLightSource(const Point& point, const Light& /*light*/, float /*brightness*/) override
    {
        xs.push_back(point.x);
    }
    std::vector<int> xs;
};

class PaperdollThreadsDisplayTest : public PaperdollDisplayTest
{
};

} // namespace

TEST_F(PaperdollThreadsDisplayTest, TheLightPassReadsWhatTheMapPassBesideItStored)
{
    const ThingTypePtr& type = g_things.getThingType(kDollLook, ThingCategoryCreature);
    type->setAttr(ThingAttrAnimateAlways, true);
    type->setAttr(ThingAttrHasLight, true);
    type->setLight({5, 215});
    const CreaturePtr creature = wearer(false);
    creature->attachPaperdoll(doll());
    g_dispatcher.poll();

    ThreadPool workers(1);
    LightXs light;
    const Rect view(0, 0, 96, 96);
    for (int frame = 0; frame < kFrames; ++frame) {
        std::future<void> lights = workers.submit(
            [&] { g_drawPool.preDraw(DrawPoolType::Light, [&] { creature->drawLight(Point(40, 40), &light); }); });
        g_drawPool.preDraw(
            DrawPoolType::Map, [&] { creature->draw(Point(40, 40), true, nullptr); }, nullptr, view, view);
        lights.get();
        m_screen->draw();
        m_time.advanceMillis(kFrameMillis);
        g_clock.update();
    }
    // The light pool may let a frame go by without a build of its own.
    ASSERT_GE(light.xs.size(), size_t(kFrames / 2));
    // Phase 0 lights x 40 and phase 1 x 41: both come, nothing else does.
    for (int x : light.xs)
        EXPECT_TRUE(x == 40 || x == 41) << x;
    EXPECT_NE(std::count(light.xs.begin(), light.xs.end(), 41), 0);
    EXPECT_NE(std::count(light.xs.begin(), light.xs.end(), 40), 0);

    // With the passes apart, the light shows the phase of the last map pass.
    const int64_t millis = g_clock.millis();
    const int phase = int((millis % 1000) / 500);
    g_drawPool.preDraw(
        DrawPoolType::Map, [&] { creature->draw(Point(40, 40), true, nullptr); }, nullptr, view, view);
    light.xs.clear();
    g_drawPool.preDraw(DrawPoolType::Light, [&] { creature->drawLight(Point(40, 40), &light); });
    ASSERT_EQ(light.xs.size(), 1u);
    EXPECT_EQ(light.xs[0], 40 + phase);
    m_screen->draw();
}
