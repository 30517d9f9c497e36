// Combined sources on OpenAL Soft's loopback device: the group passes each
// operation down to its leaves, keeps its own copies of what it stores, and
// plays while any leaf plays; an empty group touches no OpenAL source, and no
// group is ever taken in by itself.

#include "sound/combined_sound_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/stdext/time.h"
#include "core/test_support.h"
#include "sound/sound_buffer.h"
#include "sound/sound_effect.h"
#include "sound/sound_test_support.h"

namespace {

// The lambdas that raise this count capture nothing, so it has to live outside the fixture. It
// outlives each test, which is why a test that uses it sets it to 0 first.
int s_sourceCalls = 0;

class CombinedSoundSourceTest : public ::testing::Test
{
protected:
    // Runs once, before the first fixture is built, so the driver choice is made before m_device
    // opens a device.
    static void SetUpTestSuite() { soundtest::useDrivers("null"); }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on without a
        // context to create its buffers and sources in.
        ASSERT_NE(m_device.context(), nullptr);
        m_tone = soundtest::toneBuffer(4800);
    }

    // A looping source on the tone, not yet started.
    std::shared_ptr<SoundSource> leaf()
    {
        auto source = std::make_shared<SoundSource>();
        source->setBuffer(m_tone);
        // A looping source never runs out by itself, so when a test finds a leaf stopped,
        // something has stopped it.
        source->setLooping(true);
        return source;
    }

    // Asks OpenAL itself rather than the wrapper, so a call that changed only the C++ object would
    // show. The start value 0 is none of the source states, so a query that fails cannot pass for
    // playing or stopped.
    static ALint state(const SoundSource& source)
    {
        ALint value = 0;
        alGetSourcei(source.getSourceId(), AL_SOURCE_STATE, &value);
        return value;
    }

    // Members are destroyed in reverse order: the tone buffer goes while the device still exists,
    // and the device goes before m_openAl. Keep buffers and anything else made in the context
    // below m_device.
    soundtest::ScopedOpenAl m_openAl;
    soundtest::LoopbackDevice m_device;
    // Time stands still until a test advances it, so a fade is seen at a chosen moment however
    // slowly the test runs. m_useTime refers to this object and therefore has to come after it.
    stdext::ManualTimeSource m_time{30'000'000};
    stdext::ScopedTimeSource m_useTime{m_time};
    std::shared_ptr<SoundBuffer> m_tone;
};

TEST_F(CombinedSoundSourceTest, AnEmptyGroupNeitherPlaysNorBuffersAndTouchesNoSource)
{
    s_sourceCalls = 0;
    // Each replacement counts and then forwards to the real function, so the group behaves as
    // usual. Counting alGenSources as well shows a group that creates a source of its own, not
    // only one that sets a property.
    m_openAl->alGenSources = [](ALsizei n, ALuint* names) { ++s_sourceCalls, ::alGenSources(n, names); };
    m_openAl->alSourcef = [](ALuint s, ALenum p, ALfloat v) { ++s_sourceCalls, ::alSourcef(s, p, v); };
    m_openAl->alSourcei = [](ALuint s, ALenum p, ALint v) { ++s_sourceCalls, ::alSourcei(s, p, v); };
    m_openAl->alSource3f = [](ALuint s, ALenum p, ALfloat a, ALfloat b, ALfloat c) {
        ++s_sourceCalls, ::alSource3f(s, p, a, b, c);
    };
    m_openAl->alSourcePlay = [](ALuint s) { ++s_sourceCalls, ::alSourcePlay(s); };
    m_openAl->alSourceStop = [](ALuint s) { ++s_sourceCalls, ::alSourceStop(s); };
    {
        // The block ends the group's life before the count is checked, so calls made by its
        // destructor count too.
        CombinedSoundSource group;
        EXPECT_EQ(group.getKind(), SoundSource::kCombined);
        EXPECT_EQ(group.getSourceId(), 0u);
        EXPECT_FALSE(group.isPlaying());
        EXPECT_FALSE(group.isBuffering());
        group.addSource(nullptr);
        EXPECT_TRUE(group.getSources().empty()) << "an empty pointer is no member";
        // With no member to pass anything to, these calls may only change what the group stores.
        // The getters below therefore read the group's own copies.
        group.play();
        group.setGain(0.25f);
        group.setPitch(1.5f);
        group.setLooping(true);
        group.setRelative(true);
        group.setPosition({3, 4});
        group.setVelocity({1, -1});
        group.setReferenceDistance(10.0f);
        group.setRolloff(2.0f);
        group.setFading(SoundSource::FadingOn, 1.0f);
        group.update();
        group.stop();
        EXPECT_EQ(group.getGain(), 0.25f);
        EXPECT_EQ(group.getPitch(), 1.5f);
        EXPECT_TRUE(group.isLooping());
        EXPECT_TRUE(group.isRelative());
        EXPECT_EQ(group.getPosition(), PointF(3, 4));
        EXPECT_EQ(group.getVelocity(), Point(1, -1));
        // Unlike gain or pitch, a fade is not stored: setFading above leaves no trace on the
        // group, even before any time has passed.
        EXPECT_EQ(group.getFadeState(), SoundSource::NoFading);
        EXPECT_FALSE(group.isPlaying());
    }
    EXPECT_EQ(s_sourceCalls, 0);
}

TEST_F(CombinedSoundSourceTest, SettersReachEveryMemberAndAreKeptByTheGroup)
{
    auto a = leaf();
    auto b = leaf();
    CombinedSoundSource group;
    group.addSource(a);
    group.addSource(b);
    // The values in this test are exact in binary floating point, so they can be compared with
    // EXPECT_EQ after the trip through OpenAL.
    group.setGain(0.5f);
    group.setPitch(0.75f);
    group.setPosition({5, -2});
    group.setRelative(true);
    group.setReferenceDistance(32.0f);
    group.setRolloff(3.0f);
    EXPECT_EQ(group.getGain(), 0.5f);
    for (const auto& member : {a, b}) {
        EXPECT_EQ(member->getGain(), 0.5f);
        // The member's own getter and OpenAL's value are checked apart, since either could be
        // updated without the other.
        EXPECT_EQ(soundtest::openAlGain(*member), 0.5f);
        EXPECT_EQ(member->getPitch(), 0.75f);
        EXPECT_EQ(member->getPosition(), PointF(5, -2));
        EXPECT_TRUE(member->isRelative());
        EXPECT_EQ(member->getReferenceDistance(), 32.0f);
        float rolloff = 0.0f;
        alGetSourcef(member->getSourceId(), AL_ROLLOFF_FACTOR, &rolloff);
        EXPECT_EQ(rolloff, 3.0f);
    }

    // An effect reaches each member's send, and leaves it again.
    auto reverb = std::make_shared<SoundEffect>(m_device.device());
    // Without a real slot the comparisons below would read 0 == 0 and prove nothing, so the test
    // ends here in that case.
    ASSERT_NE(reverb->getEffectSlot(), 0u);
    group.setEffect(reverb);
    EXPECT_EQ(a->getEffectSlot(), reverb->getEffectSlot());
    EXPECT_EQ(b->getEffectSlot(), reverb->getEffectSlot());
    group.removeEffect();
    EXPECT_EQ(a->getEffectSlot(), 0u);
    EXPECT_EQ(b->getEffectSlot(), 0u);
}

// A point between whole units reaches each member's OpenAL source as it is,
// and every position kept is its x and y.
TEST_F(CombinedSoundSourceTest, APrecisePositionReachesEveryMember)
{
    // The leaf a is reached through the inner group and b directly, so the loop below covers both
    // depths.
    auto a = leaf();
    CombinedSoundSource inner;
    inner.addSource(a);
    auto b = leaf();
    CombinedSoundSource group;
    group.addSource(b);
    // The deleter does nothing because inner lives on the stack. It is declared before group, so
    // it is destroyed after it and the pointer held by group never dangles.
    group.addSource(std::shared_ptr<SoundSource>(&inner, [](SoundSource*) {}));
    group.setPrecisePosition(1.75f, -2.5f, -0.25f);
    EXPECT_EQ(group.getPosition(), PointF(1.75f, -2.5f));
    EXPECT_EQ(inner.getPosition(), PointF(1.75f, -2.5f));
    for (const auto& member : {a, b}) {
        // Starts at zeros, which differ from all three expected values, so a query that writes
        // nothing fails the comparison.
        std::array<float, 3> position{};
        alGetSource3f(member->getSourceId(), AL_POSITION, &position[0], &position[1], &position[2]);
        EXPECT_EQ(position, (std::array<float, 3>{1.75f, -2.5f, -0.25f}));
        EXPECT_EQ(member->getPosition(), PointF(1.75f, -2.5f));
    }
}

TEST_F(CombinedSoundSourceTest, ANestedGroupPlaysWhileAnyLeafPlays)
{
    auto a = leaf();
    auto b = leaf();
    auto c = leaf();
    auto inner = std::make_shared<CombinedSoundSource>();
    inner->addSource(a);
    inner->addSource(b);
    CombinedSoundSource outer;
    outer.addSource(inner);
    outer.addSource(c);
    outer.play();
    for (const auto& member : {a, b, c})
        EXPECT_EQ(state(*member), AL_PLAYING);
    outer.setGain(0.5f);
    EXPECT_EQ(inner->getGain(), 0.5f);
    EXPECT_EQ(soundtest::openAlGain(*a), 0.5f);

    // The leaves are stopped directly, behind the groups' backs. The answer of isPlaying()
    // therefore has to come from the members each time and not from a flag set by play().
    a->stop();
    c->stop();
    EXPECT_TRUE(outer.isPlaying()) << "b still plays inside the inner group";
    b->stop();
    EXPECT_FALSE(outer.isPlaying());
    EXPECT_FALSE(outer.isBuffering());

    // Stopping a source that was never started leaves it in its initial state, so the groups are
    // played again first. AL_STOPPED then shows that stop() reached a leaf that was playing.
    outer.play();
    outer.stop();
    for (const auto& member : {a, b, c})
        EXPECT_EQ(state(*member), AL_STOPPED);
}

TEST_F(CombinedSoundSourceTest, FadingOutStopsEachMemberWhileTheGroupKeepsNoFade)
{
    auto a = leaf();
    auto b = leaf();
    CombinedSoundSource group;
    group.addSource(a);
    group.addSource(b);
    // A member may be listed twice, and then each call passed down reaches it twice. Here a gets
    // play(), setFading() and update() two times a round and must still end up stopped like b.
    group.addSource(a);
    group.play();
    group.setFading(SoundSource::FadingOff, 1.0f);
    // Code that wants to know whether a group is fading has to ask the leaves, since the group
    // answers NoFading throughout.
    EXPECT_EQ(group.getFadeState(), SoundSource::NoFading);
    EXPECT_EQ(a->getFadeState(), SoundSource::FadingOff);
    EXPECT_EQ(b->getFadeState(), SoundSource::FadingOff);

    // Halfway through the fade of one second, the gain is 1 - 0.5 = 0.5 and the members still
    // play.
    m_time.advanceMillis(500);
    group.update();
    EXPECT_NEAR(soundtest::openAlGain(*b), 0.5f, 0.01f);
    EXPECT_TRUE(group.isPlaying());

    // Now 1100 ms have passed, more than the fade's 1000. The members stop inside update(), so a
    // group that is no longer updated would not finish its fade.
    m_time.advanceMillis(600);
    group.update();
    EXPECT_EQ(state(*a), AL_STOPPED);
    EXPECT_EQ(state(*b), AL_STOPPED);
    EXPECT_FALSE(group.isPlaying());
    EXPECT_EQ(group.getFadeState(), SoundSource::NoFading);
}

TEST_F(CombinedSoundSourceTest, AGroupIsNeverAddedInsideItself)
{
    const std::string refused =
        "Unable to add a sound source to a combined sound source: the group would contain itself";
    auto a = leaf();
    auto outer = std::make_shared<CombinedSoundSource>();
    auto middle = std::make_shared<CombinedSoundSource>();
    auto inner = std::make_shared<CombinedSoundSource>();
    auto beside = std::make_shared<CombinedSoundSource>();
    // The chain is outer, middle, inner, a. The group beside stands apart and holds only the same
    // leaf.
    outer->addSource(middle);
    middle->addSource(inner);
    inner->addSource(a);
    beside->addSource(a);
    const std::weak_ptr<CombinedSoundSource> outerHeld = outer;

    // In order: an accepted addition is part of the groups the next rows see.
    // The rows hold the groups only for the loop.
    {
        struct Case
        {
            const char* label;
            std::shared_ptr<CombinedSoundSource> group;
            std::shared_ptr<SoundSource> added;
            bool accepted;
        };
        // The fourth row puts beside into inner, so the chain becomes outer, middle, inner,
        // beside. Only because of that does the fifth row, adding outer to beside, close a circle
        // and get refused. Sharing a leaf or repeating a member closes none and is accepted.
        const Case cases[] = {
            {"itself", outer, outer, false},
            {"its parent", middle, outer, false},
            {"its grandparent", inner, outer, false},
            {"a group beside it that shares a leaf", inner, beside, true},
            {"a group that holds it three deep", beside, outer, false},
            {"a member again", outer, middle, true},
            {"a leaf it holds already", beside, a, true},
        };
        for (const Case& c : cases) {
            // A new watch for each row, so a message from an earlier refusal is not counted again.
            testsupport::LogWatch log;
            const size_t before = c.group->getSources().size();
            c.group->addSource(c.added);
            EXPECT_EQ(c.group->getSources().size(), before + (c.accepted ? 1 : 0)) << c.label;
            EXPECT_EQ(log.messages(), c.accepted ? std::vector<std::string>{} : std::vector<std::string>{refused})
                << c.label;
        }
    }

    // Every operation still reaches the leaf and comes back.
    outer->setGain(0.5f);
    // By now outer lists middle twice, inner holds a and beside, and beside lists a twice. A call
    // passed down from outer reaches the leaf 2 × (1 + 2) = 6 times, and the result has to be the
    // same as for once.
    outer->play();
    EXPECT_EQ(soundtest::openAlGain(*a), 0.5f);
    EXPECT_TRUE(outer->isPlaying());
    outer->stop();
    EXPECT_EQ(state(*a), AL_STOPPED);
    // No group owns itself: the outer one goes with its last owner.
    outer.reset();
    // The test still holds middle, inner and beside, so a reference back to outer from any of them
    // would keep it alive here.
    EXPECT_TRUE(outerHeld.expired());
}

TEST_F(CombinedSoundSourceTest, TheGroupLetsItsMembersGoWithoutStoppingThem)
{
    auto a = leaf();
    {
        CombinedSoundSource group;
        group.addSource(a);
        group.play();
    }
    // Only the test's own pointer is left, so the group gave up its share when it was destroyed.
    EXPECT_EQ(a.use_count(), 1);
    // Dropping a group is not a way to silence it: whoever wants that has to call stop() first,
    // while the group still knows its members.
    EXPECT_EQ(state(*a), AL_PLAYING);
}

} // namespace
