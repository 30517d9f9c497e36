// The garbage collection's timing and its thing-type sweep, on a clock the
// test moves. The layers above are reached through their seams; here the
// seams are served by small recorders (the real Lua state and the real
// texture cache are tested in the script and graphics test programs).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/app/garbage_collection.h"
#include "core/app/seams/script_context.h"
#include "core/app/seams/texture_cache.h"
#include "core/app/seams/thing_type_textures.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"

namespace {

using Gc = GarbageCollection;

// Answers the collector's Lua steps: every cycleLength-th step completes a
// cycle. Records when each step ran.
class ScriptSteps : public ScriptContext
{
public:
    int getNativeCallDepth() const override { return 0; }
    std::string traceback(std::string_view, int) override { return {}; }
    std::string getCurrentSourcePath(int) override { return {}; }
    void releaseFieldsTable(int, uint64_t) override {}
    bool collectGarbageStep() override
    {
        stepTimes.push_back(g_clock.millis());
        return stepTimes.size() % size_t(cycleLength) == 0;
    }

    int cycleLength = 1;
    std::vector<int64_t> stepTimes;
};

// Records each run of the texture collector.
class RecordedTextureCache : public TextureCache
{
public:
    void releaseUnusedTextures(int64_t idleMillis) override { runs.emplace_back(g_clock.millis(), idleMillis); }

    std::vector<std::pair<int64_t, int64_t>> runs; // (when, idle time asked for)
};

// Thing types by category: whether their textures are loaded, how long since
// they were requested; records every type looked at and every release.
class RecordedThingTypes : public ThingTypeTextures
{
public:
    struct Type
    {
        bool loaded = true;
        int64_t idle = 0;
        bool released = false;
    };
    using Position = std::pair<uint8_t, size_t>;

    size_t getThingTypeCount(uint8_t category) const override
    {
        // Asked once per call of the collector.
        ++calls;
        return categories.at(category).size();
    }
    bool hasLoadedTextures(uint8_t category, size_t index) const override
    {
        looked.emplace_back(category, index);
        return categories.at(category).at(index).loaded;
    }
    int64_t getTextureIdleTime(uint8_t category, size_t index) const override
    {
        return categories.at(category).at(index).idle;
    }
    void releaseTextures(uint8_t category, size_t index) override
    {
        Type& type = categories.at(category).at(index);
        type.released = true;
        type.loaded = false;
    }

    // The positions looked at since the last take.
    std::vector<Position> takeLooked() { return std::exchange(looked, {}); }

    std::array<std::vector<Type>, kCategoryCount> categories;
    mutable std::vector<Position> looked;
    mutable int calls = 0;
};

// Serves the seams while it lives, and restores what was there before.
template<typename Seam>
class Registered
{
public:
    Registered(Seam*& seam, Seam* value) : m_seam(seam), m_previous(seam) { m_seam = value; }
    ~Registered() { m_seam = m_previous; }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;

private:
    Seam*& m_seam;
    Seam* m_previous;
};

class GarbageCollectionTest : public ::testing::Test
{
protected:
    void SetUp() override { settle(); }

    void setMillis(int64_t millis)
    {
        m_time.set(millis * 1000);
        g_clock.update();
    }
    void advance(int64_t millis) { setMillis(g_clock.millis() + millis); }
    int64_t now() const { return g_clock.millis(); }

    // The collector's timers are process-wide: each test starts far beyond
    // anything an earlier one reached, lets every collector run once and
    // finishes the Lua request that brings, so every timer counts from here.
    void settle()
    {
        static int64_t s_start = 1'000'000'000;
        s_start += 1'000'000'000;
        setMillis(s_start);
        Gc::poll();
        advance(Gc::kLuaStepSpacing);
        Gc::poll();
        ASSERT_EQ(m_lua.stepTimes.size(), 2u) << "settling ends the periodic Lua request";
        m_lua.stepTimes.clear();
        m_settled = s_start;
    }

    // Polls once a millisecond for the duration.
    void pollFor(int64_t millis)
    {
        for (int64_t i = 0; i < millis; ++i) {
            advance(1);
            Gc::poll();
        }
    }

    stdext::ManualTimeSource m_time;
    stdext::ScopedTimeSource m_scope{m_time};
    ScriptSteps m_lua;
    Registered<ScriptContext> m_luaSeam{g_scriptContext, &m_lua};
    int64_t m_settled = 0;
};

} // namespace

TEST_F(GarbageCollectionTest, RequestedCyclesAreCollectedInStepsTenMillisecondsApart)
{
    m_lua.cycleLength = 3;
    Gc::lua();
    const int64_t requested = now();
    pollFor(200);
    // Two cycles of three steps; the first step waits for the spacing since
    // the last step of the settling.
    const std::vector<int64_t> expected = {requested + 10, requested + 20, requested + 30,
                                           requested + 40, requested + 50, requested + 60};
    EXPECT_EQ(m_lua.stepTimes, expected);

    // No step runs until the next request, however often the loop polls.
    m_lua.stepTimes.clear();
    for (int i = 0; i < 1000; ++i) {
        advance(100);
        Gc::poll();
    }
    EXPECT_TRUE(m_lua.stepTimes.empty());
}

TEST_F(GarbageCollectionTest, NewRequestRestartsTheCount)
{
    Gc::lua();
    advance(Gc::kLuaStepSpacing);
    Gc::poll();
    ASSERT_EQ(m_lua.stepTimes.size(), 1u);
    // One cycle of the first request is done; a new request wants two again.
    Gc::lua();
    pollFor(100);
    EXPECT_EQ(m_lua.stepTimes.size(), 3u);
}

TEST_F(GarbageCollectionTest, PeriodicRequestEveryFifteenMinutesFromThePrevious)
{
    setMillis(m_settled + Gc::kLuaInterval - 1);
    Gc::poll();
    EXPECT_TRUE(m_lua.stepTimes.empty());
    advance(1);
    Gc::poll();
    advance(Gc::kLuaStepSpacing);
    Gc::poll();
    advance(Gc::kLuaStepSpacing);
    Gc::poll();
    const int64_t due = m_settled + Gc::kLuaInterval;
    EXPECT_EQ(m_lua.stepTimes, (std::vector<int64_t>{due, due + Gc::kLuaStepSpacing}));

    // A late poll: the next request counts from this run, not from a fixed grid.
    m_lua.stepTimes.clear();
    const int64_t late = due + Gc::kLuaInterval + 5'000;
    setMillis(late);
    Gc::poll();
    advance(Gc::kLuaStepSpacing);
    Gc::poll();
    setMillis(late + Gc::kLuaInterval - 1);
    Gc::poll();
    advance(1);
    Gc::poll();
    EXPECT_EQ(m_lua.stepTimes, (std::vector<int64_t>{late, late + Gc::kLuaStepSpacing, late + Gc::kLuaInterval}));
}

TEST_F(GarbageCollectionTest, RequestWithoutALuaStateWaitsForOne)
{
    {
        Registered<ScriptContext> none(g_scriptContext, nullptr);
        Gc::lua();
        pollFor(100);
    }
    EXPECT_TRUE(m_lua.stepTimes.empty());
    pollFor(100);
    EXPECT_EQ(m_lua.stepTimes.size(), 2u);
}

TEST_F(GarbageCollectionTest, TextureAndThingTypeCollectorsRunAtTheirIntervals)
{
    RecordedTextureCache textures;
    RecordedThingTypes things;
    Registered<TextureCache> textureSeam(g_textureCache, &textures);
    Registered<ThingTypeTextures> thingSeam(g_thingTypeTextures, &things);

    struct Case
    {
        const char* name;
        int64_t at; // since settling
        int thingTypeCalls;
        int textureRuns;
    };
    const int64_t textureDue = Gc::kTextureInterval;
    const Case cases[] = {
        {"just before the thing-type interval", 1'999, 0, 0},
        {"thing-type interval", 2'000, 1, 0},
        {"a late run", 4'500, 1, 0},
        {"the next counts from the late run", 6'499, 0, 0},
        {"two seconds after the late run", 6'500, 1, 0},
        {"just before the texture interval", textureDue - 1, 1, 0},
        {"texture interval", textureDue, 0, 1},
        {"just before the next texture interval", 2 * textureDue - 1, 1, 0},
        {"next texture interval", 2 * textureDue, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setMillis(m_settled + c.at);
        const int callsBefore = things.calls;
        const size_t runsBefore = textures.runs.size();
        Gc::poll();
        EXPECT_EQ(things.calls - callsBefore, c.thingTypeCalls);
        EXPECT_EQ(int(textures.runs.size() - runsBefore), c.textureRuns);
    }
    ASSERT_EQ(textures.runs.size(), 2u);
    EXPECT_EQ(textures.runs[0], std::make_pair(m_settled + textureDue, Gc::kTextureIdleTime));
}

TEST_F(GarbageCollectionTest, ThingTypeCollectorReachesEveryRegisteredType)
{
    RecordedThingTypes things;
    Registered<ThingTypeTextures> thingSeam(g_thingTypeTextures, &things);
    for (auto& category : things.categories)
        category.resize(2, {.loaded = true, .idle = Gc::kThingTypeIdleTime + 1});
    // Two rounds of the four categories, wherever an earlier test left the sweep.
    for (int i = 0; i < 2 * ThingTypeTextures::kCategoryCount; ++i)
        Gc::thingType();
    for (const auto& category : things.categories) {
        for (const auto& type : category)
            EXPECT_TRUE(type.released);
    }
}

namespace {

// The range of positions one sweep step looked at: (category, first, end).
struct Looked
{
    int category;
    size_t first;
    size_t end;
    bool operator==(const Looked&) const = default;
};

std::vector<Looked> rangesOf(const std::vector<RecordedThingTypes::Position>& looked)
{
    std::vector<Looked> ranges;
    for (const auto& [category, index] : looked) {
        if (!ranges.empty() && ranges.back().category == category && ranges.back().end == index)
            ++ranges.back().end;
        else
            ranges.push_back({category, index, index + 1});
    }
    return ranges;
}

} // namespace

TEST(ThingTypeSweepTest, SweepsEachCategoryFiveHundredTypesPerCall)
{
    RecordedThingTypes things;
    things.categories[0].resize(1200);
    things.categories[2].resize(3);
    things.categories[3].resize(500);
    ThingTypeSweep sweep;

    struct Step
    {
        std::vector<Looked> looked;
        int categoryAfter;
        uint64_t indexAfter;
    };
    const Step steps[] = {
        {{{0, 0, 500}}, 0, 500},   {{{0, 500, 1000}}, 0, 1000},
        {{{0, 1000, 1200}}, 1, 0}, {{}, 2, 0},            // an empty category is skipped in one call
        {{{2, 0, 3}}, 3, 0},       {{{3, 0, 500}}, 4, 0}, // a list of exactly 500 is done in one call
        {{{0, 0, 500}}, 0, 500},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i + 1);
        sweep.step(things);
        EXPECT_EQ(rangesOf(things.takeLooked()), steps[i].looked);
        EXPECT_EQ(sweep.getCategory(), steps[i].categoryAfter);
        EXPECT_EQ(sweep.getIndex(), steps[i].indexAfter);
    }
}

TEST(ThingTypeSweepTest, ListThatShrankBelowThePositionEndsItsCategory)
{
    RecordedThingTypes things;
    things.categories[0].resize(1200);
    things.categories[1].resize(2);
    ThingTypeSweep sweep;
    sweep.step(things);
    sweep.step(things);
    ASSERT_EQ(sweep.getIndex(), 1000u);
    things.takeLooked();

    things.categories[0].resize(800);
    sweep.step(things);
    EXPECT_TRUE(things.takeLooked().empty());
    EXPECT_EQ(sweep.getCategory(), 1);
    EXPECT_EQ(sweep.getIndex(), 0u);
    sweep.step(things);
    EXPECT_EQ(rangesOf(things.takeLooked()), (std::vector<Looked>{{1, 0, 2}}));
}

TEST(ThingTypeSweepTest, OnlyLoadedTypesIdleForMoreThanAMinuteLoseTheirTextures)
{
    struct Case
    {
        const char* name;
        bool loaded;
        int64_t idle;
        bool released;
    };
    const Case cases[] = {
        {"requested 59 seconds ago", true, 59'000, false},
        {"idle exactly a minute", true, 60'000, false},
        {"idle for 61 seconds", true, 61'000, true},
        {"nothing loaded", false, 600'000, false},
    };
    RecordedThingTypes things;
    for (const auto& c : cases)
        things.categories[0].push_back({.loaded = c.loaded, .idle = c.idle});
    ThingTypeSweep sweep;
    sweep.step(things);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(things.categories[0][i].released, cases[i].released);
    }
}
