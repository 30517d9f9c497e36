// Frame animation on a settable clock with a seeded random source.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/base/clock.h"
#include "core/base/timer.h"
#include "core/resources/file_stream.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "core/stdext/random.h"
#include "core/stdext/time.h"
#include "core/test_support.h"
#include "game/assets/animator.h"
#include "game/assets/protobuf/appearances.pb.h"

namespace appearances = corvanth::protobuf::appearances;

namespace {

using Durations = std::vector<std::pair<uint16_t, uint16_t>>;

// Builds small animations from a plain description, loads them into an Animator and compares the
// phase, the time left and the durations it reports with values worked out by hand. Message tests
// pass this shape through message() and fromMessage(), while legacy tests write the older byte
// record and hand it over as a stream. The fixture moves time by hand through setClock, so a phase
// changes when a test says so and not with the wall clock. The fields are filled by position, so
// their order here is part of how the tests read.
struct AnimationShape
{
    Durations phases;
    bool synchronized = false;
    int loopCount = 0;
    int startPhase = 0;
};

// Turns the shape into the protobuf form that unserializeAppearance takes; no loop type is set, so
// the loop count alone decides how the animation repeats.
appearances::SpriteAnimation message(const AnimationShape& shape)
{
    appearances::SpriteAnimation animation;
    animation.set_synchronized(shape.synchronized);
    // A count of -1 wraps to 4294967295 in the unsigned field, and the back-and-forth cases rely
    // on the animator taking it as -1 again.
    animation.set_loop_count(uint32_t(shape.loopCount));
    animation.set_default_start_phase(uint32_t(shape.startPhase));
    for (const auto& [minimum, maximum] : shape.phases) {
        auto* phase = animation.add_sprite_phase();
        phase->set_duration_min(minimum);
        phase->set_duration_max(maximum);
    }
    return animation;
}

Animator fromMessage(const AnimationShape& shape)
{
    Animator animator;
    animator.unserializeAppearance(message(shape));
    return animator;
}

// A legacy record: synchronous flag, loop count, start phase, durations.
std::string legacyRecordBytes(bool synchronous, int32_t loopCount, int8_t startPhase,
                              const std::vector<std::pair<uint32_t, uint32_t>>& durations)
{
    std::string bytes;
    // Writes the low `width` bytes of the value, lowest byte first: 0x0102 at width 4 becomes 02
    // 01 00 00.
    const auto put = [&](uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes.push_back(char((value >> (8 * i)) & 0xFF));
    };
    put(synchronous ? 1 : 0, 1);
    put(uint32_t(loopCount), 4);
    put(uint8_t(startPhase), 1);
    for (const auto& [minimum, maximum] : durations) {
        put(minimum, 4);
        put(maximum, 4);
    }
    return bytes;
}

// Wraps the bytes in a stream held in memory; "record.dat" is just the stream's name, and no such
// file is written.
std::shared_ptr<FileStream> legacyRecord(bool synchronous, int32_t loopCount, int8_t startPhase,
                                         const std::vector<std::pair<uint32_t, uint32_t>>& durations)
{
    return std::make_shared<FileStream>("record.dat", legacyRecordBytes(synchronous, loopCount, startPhase, durations));
}

// The shared clock, set by the test.
class AnimatorTest : public ::testing::Test
{
protected:
    // A fixed seed makes the random start phases the same in each run, so the test that counts
    // them cannot fail by chance.
    void SetUp() override { stdext::random_gen().seed(20'261'218); }

    // Takes milliseconds, while the source counts microseconds. Setting the source is not enough:
    // g_clock holds the time of its last update, so without the update the animator would still
    // see the old time.
    void setClock(int64_t millis)
    {
        m_source.set(millis * 1000);
        g_clock.update();
    }

    // The phases that getPhase shows at each of `steps` further ticks of `step` ms.
    std::vector<int> phasesEvery(Animator& animator, int64_t step, int steps)
    {
        std::vector<int> phases;
        for (int i = 0; i < steps; ++i) {
            // The time is kept in the fixture, so a second call goes on from where the first one
            // stopped. getPhase is asked once per tick because the asking itself advances the
            // animation.
            m_now += step;
            setClock(m_now);
            phases.push_back(animator.getPhase());
        }
        return phases;
    }

    // In milliseconds, and the same moment as the source's 1'000'000 microseconds below.
    int64_t m_now = 1'000;
    stdext::ManualTimeSource m_source{1'000'000};
    // Declared after the source and so destroyed before it: the scope ends while the source it
    // refers to still exists.
    stdext::ScopedTimeSource m_scope{m_source};
};

} // namespace

// The phase is the clock modulo the length of one cycle, here 100 + 200 = 300 ms. At 250 ms phase
// 1, which runs from 100 to 300, has 50 ms left; 1'000'100 leaves a remainder of 200, so phase 1
// has 100 ms left.
TEST_F(AnimatorTest, SynchronousPhaseFollowsTheSharedClock)
{
    Animator animator = fromMessage({{{100, 100}, {200, 200}}, true});
    struct Case
    {
        int64_t now;
        int phase;
        int left;
    };
    for (const Case c : {Case{250, 1, 50}, Case{300, 0, 100}, Case{99, 0, 1}, Case{1'000'100, 1, 100}}) {
        SCOPED_TRACE(c.now);
        setClock(c.now);
        animator.calculateSynchronous();
        EXPECT_EQ(animator.getCurrentPhase(), c.phase);
        EXPECT_EQ(animator.getPhaseTimeLeft(), c.left);
    }
}

// With 100 ms phases and 100 ms ticks, each entry of `expected` is one step after the starting
// phase 0. Two loops end on the last phase and stay there, complete, while a single phase counts
// as complete even when its loop is endless.
TEST_F(AnimatorTest, RunsLoopAndBackAndForthSequences)
{
    struct Case
    {
        const char* what;
        int phases;
        int loopCount;
        std::vector<int> expected;
        bool complete;
    };
    const Case cases[] = {
        {"back and forth", 3, -1, {1, 2, 1, 0, 1, 2, 1, 0}, false},
        {"endless loop", 3, 0, {1, 2, 0, 1, 2, 0}, false},
        {"two loops", 3, 2, {1, 2, 0, 1, 2, 2, 2}, true},
        {"one phase, endless", 1, 0, {0, 0}, true},
        {"one phase, back and forth", 1, -1, {0, 0}, true},
        {"two phases, back and forth", 2, -1, {1, 0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings g_clock to the fixture's time before the reset, so the run starts from the moment
        // that phasesEvery counts on from.
        setClock(m_now);
        Animator animator = fromMessage({Durations(size_t(c.phases), {100, 100}), false, c.loopCount});
        animator.resetAnimation();
        EXPECT_EQ(animator.getCurrentPhase(), 0);
        EXPECT_EQ(phasesEvery(animator, 100, int(c.expected.size())), c.expected);
        EXPECT_EQ(animator.isComplete(), c.complete);
    }
}

// A late call moves on by one phase, however late it is. After 350 ms phase 0 is overrun by 250,
// more than phase 1 lasts, so its time left stops at 0. The next call comes 30 ms later, and those
// 30 ms are taken from phase 2: 100 - 30 = 70.
TEST_F(AnimatorTest, AdvancesOnePhasePerCallAndCarriesTheOvershoot)
{
    setClock(m_now);
    Animator animator = fromMessage({{{100, 100}, {100, 100}, {100, 100}}});
    animator.resetAnimation();
    EXPECT_EQ(phasesEvery(animator, 350, 1), std::vector<int>{1});
    EXPECT_EQ(animator.getPhaseTimeLeft(), 0);
    EXPECT_EQ(phasesEvery(animator, 30, 1), std::vector<int>{2});
    EXPECT_EQ(animator.getPhaseTimeLeft(), 70);
    // Inside a phase only the time left shrinks.
    EXPECT_EQ(phasesEvery(animator, 20, 1), std::vector<int>{2});
    EXPECT_EQ(animator.getPhaseTimeLeft(), 50);
}

// A start phase of 0xFF asks for a random one. Over 64 draws from the seeded source each of the
// four phases turns up, and none falls outside 0 to 3.
TEST_F(AnimatorTest, NegativeStartPhaseStartsAnywhere)
{
    std::set<int> seen;
    for (int i = 0; i < 64; ++i) {
        Animator animator = fromMessage({Durations(4, {100, 100}), false, 0, 0xFF});
        ASSERT_GE(animator.getCurrentPhase(), 0);
        ASSERT_LE(animator.getCurrentPhase(), 3);
        seen.insert(animator.getCurrentPhase());
    }
    EXPECT_EQ(seen.size(), 4u);
    // A start phase past the last phase starts at the first.
    EXPECT_EQ(fromMessage({Durations(2, {100, 100}), false, 0, 5}).getCurrentPhase(), 0);
}

// Each phase lasts its longest duration divided by the speed: at speed 2 that is 100 / 2 = 50 ms,
// so 49 is still phase 0 and 60 is phase 1. Once the whole cycle has passed, the last phase is
// shown and the timer starts again. Speeds of zero and below give the results of speed 1.
TEST_F(AnimatorTest, PhaseAtATimerScalesTheLongestDurations)
{
    setClock(m_now);
    const Animator animator = fromMessage({{{50, 100}, {50, 100}}});
    struct Case
    {
        float speed;
        int elapsed;
        int phase;
        bool restarted;
    };
    const Case cases[] = {
        {2.0f, 0, 0, false},   {2.0f, 49, 0, false},  {2.0f, 60, 1, false},  {2.0f, 100, 1, true},
        {1.0f, 150, 1, false}, {0.0f, 150, 1, false}, {-1.0f, 250, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " at " << c.elapsed);
        // The timer takes its start from the clock, so the clock goes back to the same moment
        // before each timer is made.
        setClock(m_now);
        Timer timer;
        setClock(m_now + c.elapsed);
        EXPECT_EQ(animator.getPhaseAt(timer, c.speed), c.phase);
        EXPECT_EQ(timer.ticksElapsed(), c.restarted ? 0 : c.elapsed);
    }
}

// Adds the longest durations, 100 + 150 = 250, and multiplies by a positive loop count: 3 * 250 =
// 750. Endless and back-and-forth animations count as one pass.
TEST_F(AnimatorTest, TotalDurationCountsTheLoops)
{
    for (const auto& [loopCount, total] : {std::pair{-1, 250}, {0, 250}, {1, 250}, {3, 750}}) {
        SCOPED_TRACE(loopCount);
        EXPECT_EQ(fromMessage({{{100, 100}, {120, 150}}, false, loopCount}).getTotalDuration(), total);
    }
}

// A phase without durations takes those of the phase that has them, and 1 ms if none has, so the
// cycle never has length zero.
TEST_F(AnimatorTest, AppearanceDurationsFillEmptyPhases)
{
    EXPECT_EQ(fromMessage({{{0, 0}, {80, 120}, {0, 0}}}).getPhaseDurations(),
              (Durations{{80, 120}, {80, 120}, {80, 120}}));
    EXPECT_EQ(fromMessage({{{0, 0}, {0, 0}}}).getPhaseDurations(), (Durations{{1, 1}, {1, 1}}));

    auto animation = message({{{100, 100}}});
    EXPECT_EQ(fromMessage({{{100, 100}}}).getLoopType(), 0);
    // The loop type overrides the loop count: the count is still 0 here, yet the animation goes
    // back and forth.
    animation.set_loop_type(appearances::ANIMATION_LOOP_TYPE_PINGPONG);
    Animator animator;
    animator.unserializeAppearance(animation);
    EXPECT_EQ(animator.getLoopType(), -1);
}

// The wide numbers of a legacy record are cut to narrower ones: loop count 0x102 keeps its low
// byte, 2, and duration 0x10064 keeps its low 16 bits, 100. An asynchronous record keeps its empty
// phase as {0, 0}, unlike an appearance.
TEST_F(AnimatorTest, ReadsLegacyRecords)
{
    Animator animator;
    animator.unserialize(2, legacyRecord(false, 0x1'02, 1, {{0, 0}, {50, 0x1'0064}}));
    EXPECT_TRUE(animator.isAsync());
    EXPECT_EQ(animator.getLoopCount(), 2);
    EXPECT_EQ(animator.getCurrentPhase(), 1);
    EXPECT_EQ(animator.getMinDuration(), 50);
    EXPECT_EQ(animator.getPhaseDurations(), (Durations{{0, 0}, {50, 100}}));

    // A synchronous record without durations would have no length.
    Animator synchronous;
    synchronous.unserialize(2, legacyRecord(true, -1, 0, {{0, 0}, {0, 0}}));
    EXPECT_EQ(synchronous.getPhaseDurations(), (Durations{{1, 1}, {1, 1}}));
    EXPECT_EQ(synchronous.getLoopCount(), -1);
    // Two phases of 1 ms make a cycle of 2 ms, and 7 modulo 2 is 1.
    setClock(7);
    synchronous.calculateSynchronous();
    EXPECT_EQ(synchronous.getCurrentPhase(), 1);
}

// Both readers refuse the same counts with the same words. The data holds as many durations as the
// count says, so it is the count that is refused and not a short record.
TEST_F(AnimatorTest, RefusesPhaseCountsOutsideOneTo255)
{
    struct Case
    {
        int phases;
        const char* error;
    };
    for (const Case c : {Case{0, "animation has no phases"}, Case{256, "animation has 256 phases, more than 255"}}) {
        SCOPED_TRACE(c.phases);
        Animator animator;
        const auto durations = std::vector<std::pair<uint32_t, uint32_t>>(size_t(c.phases), {10, 10});
        EXPECT_EQ(testsupport::errorOf([&] { animator.unserialize(c.phases, legacyRecord(true, 0, 0, durations)); }),
                  c.error);
        EXPECT_EQ(testsupport::errorOf([&] {
                      animator.unserializeAppearance(message({Durations(size_t(c.phases), {10, 10})}));
                  }),
                  c.error);
    }
    // A count within the range still fails when the record ends before its third pair of
    // durations.
    Animator animator;
    EXPECT_THROW(animator.unserialize(3, legacyRecord(true, 0, 0, {{1, 1}, {1, 1}})), stdext::exception);
}

// setPhase clears the finished state and gives the new phase its full duration. A number past the
// last phase, such as 9 of 3, falls back to phase 0, as 255 does; for 254 the test holds just the
// bound.
TEST_F(AnimatorTest, SetPhaseAndResetRestartTheRun)
{
    setClock(m_now);
    Animator animator = fromMessage({Durations(3, {100, 100}), false, 1});
    animator.resetAnimation();
    phasesEvery(animator, 100, 3);
    ASSERT_TRUE(animator.isComplete());

    animator.setPhase(1);
    EXPECT_FALSE(animator.isComplete());
    EXPECT_EQ(animator.getCurrentPhase(), 1);
    EXPECT_EQ(animator.getPhaseTimeLeft(), 100);
    animator.setPhase(255);
    EXPECT_EQ(animator.getCurrentPhase(), 0);
    animator.setPhase(9);
    EXPECT_EQ(animator.getCurrentPhase(), 0);
    animator.setPhase(254);
    EXPECT_LT(animator.getCurrentPhase(), 3);
}

// Stands apart from AnimatorTest because writing a record needs a real directory to write to; it
// has no settable clock.
class AnimatorFileTest : public testsupport::PhysFsDirTest
{
protected:
    AnimatorFileTest() : PhysFsDirTest("animator-record") {}
};

// The written bytes must equal the bytes read, including the start phase, the loop count of -1 and
// a phase whose shortest duration is 0.
TEST_F(AnimatorFileTest, WritesTheRecordItRead)
{
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous);
        const std::string record = legacyRecordBytes(synchronous, -1, 1, {{100, 200}, {50, 50}, {0, 7}});
        Animator animator;
        animator.unserialize(3, std::make_shared<FileStream>("in.dat", record));
        {
            const auto out = g_resources.createFile("out.dat");
            animator.serialize(out);
            // The bytes must have reached the disk before readFile opens the same file by its real
            // path.
            out->flush();
            out->close();
        }
        EXPECT_EQ(testsupport::readFile(m_dir / "out.dat"), record);
    }
}
