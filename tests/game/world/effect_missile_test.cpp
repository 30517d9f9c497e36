// Effects and missiles on a settable clock: their play and flight times,
// their removal from the map, waiting behind an earlier effect, the effect
// pattern around the central position and the missile's direction.

#include <gtest/gtest.h>

#include <memory>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "game/animator_test_support.h"
#include "game/assets/animator.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"

namespace {

using testsupport::TypeBuilder;

// Effect 33 plays four times as long as 34 with the same eight phases: at 75 ms a phase the first
// test expects 2400 ms against 600 ms. The difference hangs on the id itself, so these two values
// can't be renumbered freely.
constexpr uint16_t kSlowEffect = 33;
constexpr uint16_t kEffect = 34;
constexpr uint16_t kWideEffect = 35;
constexpr uint16_t kMissile = 1;
const Position kCentre(100, 100, 7);

// Tests place effects and missiles on the real map and drive time through advance. Timed removals
// are dispatcher events, so nothing leaves the map until the clock has moved and the dispatcher is
// polled. The tests keep their own shared pointers and look for them among what the map still
// holds.
class EffectMissileTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_map.init();
        g_map.setCentralPosition(kCentre);
        // No frame is ever measured here, which would count as slow.
        g_app.optimize(false);
        // Both types get the same phases and a single pattern, so that only the id can make their
        // durations differ.
        for (const uint16_t id : {kSlowEffect, kEffect}) {
            const ThingTypePtr type = TypeBuilder(ThingCategoryEffect, id).type();
            type->setPatterns(1, 1, 1);
            type->setAnimationPhasesCount(8);
        }
        TypeBuilder(ThingCategoryEffect, kWideEffect).type()->setPatterns(3, 2, 1);
        TypeBuilder(ThingCategoryMissile, kMissile).type()->setPatterns(3, 3, 1);
        g_map.addThing(Item::create(0), kCentre);
    }

    void TearDown() override
    {
        // Runs every pending removal while the map still exists.
        setClock(m_now + 100'000);
        // The 100 seconds just added exceed the longest timed life used here, the 33541 ms missile
        // flight, so those removals are all due in this poll.
        g_dispatcher.poll();
        g_map.terminate();
        g_app.forceEffectOptimization(false);
        g_app.optimize(true);
        WorldTest::TearDown();
    }

    // The clock moves before the poll, so an event due exactly at the new time runs within this
    // call. A step of 0 still polls and runs whatever is already due.
    void advance(int64_t millis)
    {
        m_now += millis;
        setClock(m_now);
        g_dispatcher.poll();
    }

    // The id must come before the placement, because an effect without an id does not take a
    // position. The pointer is returned even when the tile refuses the effect, so callers ask
    // onTile for the outcome.
    EffectPtr placedEffect(uint16_t id, const Position& position = kCentre)
    {
        auto effect = std::make_shared<Effect>();
        effect->setId(id);
        g_map.addThing(effect, position);
        return effect;
    }

    // Compares pointers, so another effect with the same id on the square does not count. The
    // square is the one the effect itself reports, and a missing tile means it is not placed.
    static bool onTile(const EffectPtr& effect)
    {
        const TilePtr& tile = g_map.getTile(effect->getPosition());
        if (!tile)
            return false;
        for (const EffectPtr& held : tile->getEffects()) {
            if (held == effect)
                return true;
        }
        return false;
    }

    // Missiles are looked up in the list of their floor, not on a tile, and again by pointer.
    static bool inFlight(const MissilePtr& missile)
    {
        for (const MissilePtr& held : g_map.getFloorMissiles(missile->getPosition().z)) {
            if (held == missile)
                return true;
        }
        return false;
    }

    // Milliseconds carried from one advance to the next. A test calling setClock directly would
    // leave this behind, and the next advance would set the clock from the old value.
    int64_t m_now = 1'000'000;
};

} // namespace

TEST_F(EffectMissileTest, AnEffectPlaysItsPhasesAndRemovesItself)
{
    // The duration is the ticks per frame times the phases: 75 * 8 = 600, and four times that for
    // the slow effect. Zero ticks count as one, which gives 1 * 8 = 8.
    const struct
    {
        uint16_t id;
        uint16_t ticks;
        uint16_t duration;
    } cases[] = {{kSlowEffect, 75, 2400}, {kEffect, 75, 600}, {kEffect, 0, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        g_gameConfig.setEffectTicksPerFrame(c.ticks);
        const EffectPtr effect = placedEffect(c.id, Position(101, 100, 7));
        EXPECT_EQ(effect->getDuration(), c.duration);
        // Checks both sides of the end: still there one millisecond before it, gone exactly on it.
        // As each effect is gone before the next round, reusing the square never makes one wait
        // for another.
        advance(c.duration - 1);
        EXPECT_TRUE(onTile(effect));
        advance(1);
        EXPECT_FALSE(onTile(effect));
    }
}

TEST_F(EffectMissileTest, UnderTheAnimationFeatureTheIdleAnimatorTimesTheEffect)
{
    g_game.enableFeature(Crv::kFeatureAnimations);
    const auto& type = g_things.getThingTypes(ThingCategoryEffect)[kEffect];
    // Three phases of 100 ms, played once, give 300 ms; the eight phases set on the type no longer
    // count.
    type->setIdleAnimator(testsupport::idleAnimator(3, 1));
    const EffectPtr timed = placedEffect(kEffect);
    EXPECT_EQ(timed->getDuration(), 300);
    EXPECT_FALSE(timed->isPermanent());
    advance(300);
    EXPECT_FALSE(onTile(timed));

    // A loop count of 0 means endless, so no removal is due; the 60 seconds below cover 200 runs
    // of 300 ms.
    type->setIdleAnimator(testsupport::idleAnimator(3, 0));
    const EffectPtr endless = placedEffect(kEffect, Position(101, 100, 7));
    EXPECT_TRUE(endless->isPermanent());
    advance(60'000);
    EXPECT_TRUE(onTile(endless)) << "an endless effect stays until its tile is cleaned";

    // Without an idle animator it would never be timed nor drawn.
    const EffectPtr orphan = placedEffect(kSlowEffect, Position(102, 100, 7));
    EXPECT_TRUE(onTile(orphan));
    // No time passes here. The removal was queued during the placement and needs only a poll.
    advance(0);
    EXPECT_FALSE(onTile(orphan));
}

TEST_F(EffectMissileTest, EveryLoopOfTheIdleAnimationReplaysItsPhases)
{
    g_game.enableFeature(Crv::kFeatureAnimations);
    const auto& type = g_things.getThingTypes(ThingCategoryEffect)[kEffect];
    // Three loops and endless loops must show the same phases during the first 600 ms. The loop
    // count also shifts the square, so the two effects never share a tile.
    for (const int loops : {3, 0}) {
        SCOPED_TRACE(loops);
        type->setIdleAnimator(testsupport::idleAnimator(2, loops));
        const EffectPtr effect = placedEffect(kEffect, Position(101 + loops, 100, 7));
        // Phases of 100 ms: the third, fourth and fifth hundred are the
        // second run's first and second phases and the third run's first.
        const struct
        {
            int64_t at;
            int phase;
        } steps[] = {{50, 0}, {150, 1}, {250, 0}, {350, 1}, {450, 0}, {590, 1}};
        int64_t elapsed = 0;
        for (const auto& step : steps) {
            // Steps hold times since the start, so only the difference is advanced. At 250 ms, 250
            // mod 200 leaves 50, which is phase 0 again.
            advance(step.at - elapsed);
            elapsed = step.at;
            EXPECT_EQ(effect->currentPhase(), step.phase) << "at " << step.at << " ms";
        }
        // Brings the effect to 600 ms, where the one with three loops ends (3 * 2 * 100).
        advance(600 - elapsed);
    }
}

TEST_F(EffectMissileTest, ARepeatedEffectWaitsBehindTheEarlierOne)
{
    const auto& type = g_things.getThingTypes(ThingCategoryEffect)[kEffect];
    type->setAnimationPhasesCount(9);
    g_gameConfig.setEffectTicksPerFrame(100);
    // An earlier effect of 900 ms has to be older than 300 ms before a repeat is accepted: 300
    // still fails and 301 passes. With optimisation forced, an age of 400 gives a start delay of
    // 200 instead of 0, while an age of 100 is still refused.
    const struct
    {
        int64_t age;
        bool optimised;
        bool accepted;
        uint16_t delay;
    } cases[] = {{250, false, false, 0}, {300, false, false, 0}, {301, false, true, 0},
                 {400, false, true, 0},  {400, true, true, 200}, {100, true, false, 0}};
    int square = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        g_app.forceEffectOptimization(c.optimised);
        // A fresh square for each case keeps the tile from comparing this effect with those of
        // earlier cases, which may still be playing.
        const EffectPtr earlier = placedEffect(kEffect, Position(110 + square++, 100, 7));
        ASSERT_EQ(earlier->getDuration(), 900);
        advance(c.age);
        // This one is never put on the map; waitFor is called directly, so its result and delay
        // can be read without the tile acting on them.
        auto later = std::make_shared<Effect>();
        later->setId(kEffect);
        EXPECT_EQ(later->waitFor(earlier), c.accepted);
        EXPECT_EQ(later->getStartDelay(), c.delay);
    }
}

TEST_F(EffectMissileTest, TheTileDropsARepeatStartedTooRecently)
{
    const EffectPtr first = placedEffect(kEffect);
    advance(10);
    const EffectPtr second = placedEffect(kEffect);
    EXPECT_FALSE(onTile(second));
    // The refused second effect never joined the tile, so the third is measured against the first,
    // now 210 ms old.
    advance(200);
    const EffectPtr third = placedEffect(kEffect);
    EXPECT_TRUE(onTile(third));
}

TEST_F(EffectMissileTest, EffectIdsAndPositionsNeedALoadedTypeWithPatterns)
{
    auto effect = std::make_shared<Effect>();
    effect->setPosition(Position(101, 100, 7));
    EXPECT_EQ(effect->getPosition(), Position()) << "an effect without id is not placed";
    effect->setId(kWideEffect);
    effect->setId(999);
    effect->setId(0);
    EXPECT_EQ(effect->getId(), kWideEffect) << "unknown ids keep the old one";
    // With 3 by 2 patterns the indexes run to 2 and 1, so this square lands on the last of both.
    effect->setPosition(Position(104, 103, 7));
    EXPECT_EQ(effect->getPatternX(), 2);
    EXPECT_EQ(effect->getPatternY(), 1);

    // A count of 0 can't divide a coordinate, so the position is taken but no pattern is chosen.
    // One square further along, a count of 3 would have given another column, so the 2 is the old
    // value.
    g_things.getThingTypes(ThingCategoryEffect)[kWideEffect]->setPatterns(0, 2, 1);
    effect->setPosition(Position(105, 104, 7));
    EXPECT_EQ(effect->getPosition(), Position(105, 104, 7));
    EXPECT_EQ(effect->getPatternX(), 2) << "a type without patterns leaves them";
}

TEST_F(EffectMissileTest, MissilesFlyInTheirDirectionAndRemoveThemselves)
{
    // The flight times fit 150 ms times the square root of the distance in squares, rounded down:
    // 3 squares give 150 * 1.732 = 259, and one diagonal step of 1.414 squares gives 178.
    // Directions go to the nearest of eight: 5 east and 2 south is about 22 degrees off east and
    // stays East, while 2 east and 1 north is about 27 degrees and becomes NorthEast.
    const struct
    {
        Position to;
        Crv::Direction direction;
        int patternX, patternY;
        int removedAfter;
    } cases[] = {
        {{103, 100, 7}, Crv::East, 2, 1, 259},
        {{101, 99, 7}, Crv::NorthEast, 2, 0, 178},
        {{100, 97, 7}, Crv::North, 1, 0, 259},
        {{97, 97, 7}, Crv::NorthWest, 0, 0, 308},
        {{98, 100, 7}, Crv::West, 0, 1, 212},
        {{99, 101, 7}, Crv::SouthWest, 0, 2, 178},
        {{100, 104, 7}, Crv::South, 1, 2, 300},
        {{102, 102, 7}, Crv::SouthEast, 2, 2, 252},
        {{102, 99, 7}, Crv::NorthEast, 2, 0, 224},
        {{105, 102, 7}, Crv::East, 2, 1, 348},
        // A flight whose squared length passes 32 bits.
        {{50100, 100, 7}, Crv::East, 2, 1, 33541},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.toString());
        auto missile = std::make_shared<Missile>();
        missile->setId(kMissile);
        missile->setPath(kCentre, c.to);
        g_map.addThing(missile, kCentre);
        EXPECT_EQ(missile->getDirection(), c.direction);
        EXPECT_EQ(missile->getPatternX(), c.patternX);
        EXPECT_EQ(missile->getPatternY(), c.patternY);
        // The offset is the whole way to the target at 32 pixels a square: 3 squares east give
        // (96, 0), and north or west come out negative.
        EXPECT_EQ(missile->getOffset(), Point((c.to.x - kCentre.x) * 32, (c.to.y - kCentre.y) * 32));
        advance(c.removedAfter - 1);
        EXPECT_TRUE(inFlight(missile));
        advance(1);
        EXPECT_FALSE(inFlight(missile));
    }
}

TEST_F(EffectMissileTest, AMissileToItsOwnSquareIsRemovedAtOnce)
{
    auto missile = std::make_shared<Missile>();
    missile->setId(kMissile);
    missile->setPath(kCentre, kCentre);
    g_map.addThing(missile, kCentre);
    EXPECT_EQ(missile->getOffset(), Point(0, 0));
    EXPECT_EQ(missile->getDuration(), 0.0f);
    // Even with a duration of 0 the removal waits for the dispatcher, so the missile is in flight
    // until the poll.
    EXPECT_TRUE(inFlight(missile));
    advance(0);
    EXPECT_FALSE(inFlight(missile));

    // setPath needs a missile already owned by a shared_ptr; one on the stack throws instead.
    Missile unowned;
    EXPECT_THROW(unowned.setPath(kCentre, Position(101, 100, 7)), std::bad_weak_ptr);
}

TEST_F(EffectMissileTest, MissileDirectionsChooseTheirPattern)
{
    // X runs from 0 in the west to 2 in the east and Y from 0 in the north to 2 in the south. The
    // middle, 1 and 1, serves values that are no direction, even one outside the enumeration such
    // as 200.
    const struct
    {
        Crv::Direction direction;
        int x, y;
    } cases[] = {{Crv::North, 1, 0},         {Crv::East, 2, 1},      {Crv::South, 1, 2},
                 {Crv::West, 0, 1},          {Crv::NorthEast, 2, 0}, {Crv::SouthEast, 2, 2},
                 {Crv::SouthWest, 0, 2},     {Crv::NorthWest, 0, 0}, {Crv::InvalidDirection, 1, 1},
                 {Crv::Direction(200), 1, 1}};
    // A missile on the stack will do here, as setPath is not called.
    Missile missile;
    for (const auto& c : cases) {
        missile.setDirection(c.direction);
        EXPECT_EQ(missile.getDirection(), c.direction);
        EXPECT_EQ(std::make_pair(missile.getPatternX(), missile.getPatternY()), std::make_pair(c.x, c.y))
            << int(c.direction);
    }
    missile.setId(0);
    EXPECT_EQ(missile.getId(), 0u);
    missile.setId(5);
    EXPECT_EQ(missile.getId(), 0u) << "ids without a loaded type give 0";
}
