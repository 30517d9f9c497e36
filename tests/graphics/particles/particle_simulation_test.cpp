// The simulation of particle effects on a clock the test moves and a seeded
// random source: the fixed step and its carried remainder, emitters and their
// bursts, affectors, and one particle's colour, size and motion over its life.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics/particles/particle.h"
#include "graphics/particles/particle_affector.h"
#include "graphics/particles/particle_test_support.h"

namespace {

using particletest::oneEmitterEffect;
using particletest::ParticleTest;
using particletest::stillParticle;

// The step is taken from the class, but many literal times below are worked out for its 0.0166 s,
// such as three steps in 0.05 s. Changing the step means working those out again.
constexpr float kStep = ParticleSystem::kStep;

class ParticleSimulationTest : public ParticleTest
{
protected:
    // The effect "e" of one emitter of still particles, created now.
    ParticleEffectPtr createEmitter(const std::string& emitterKeys, const std::string& particleKeys = "")
    {
        // The names "e" and "dot" are fixed, so each call replaces the types registered by the one
        // before, while effects that are already alive keep theirs.
        EXPECT_TRUE(import("e", stillParticle("dot", particleKeys) + oneEmitterEffect("e", "dot", emitterKeys)));
        auto effect = g_particles.createEffect("e");
        EXPECT_NE(effect, nullptr);
        return effect;
    }

    // The reference is good while the effect still holds its system. Once a finished system has
    // left, at(0) throws, so a test has to look before the poll that drops it.
    static const ParticleSystem& onlySystem(const ParticleEffectPtr& effect) { return *effect->getSystems().at(0); }
};

TEST_F(ParticleSimulationTest, UpdatesRunWholeStepsAndCarryTheRemainder)
{
    // One burst of one particle at the first step; the particle's age counts the steps.
    const auto effect = createEmitter("      burst-rate: 0\n      burst-count: 1\n");
    const float created = onlySystem(effect).getLastUpdateTime();

    advance(0.01);
    g_particles.poll();
    // An exact comparison is right here, because an update shorter than a step must leave the
    // stored time untouched and not merely close.
    EXPECT_EQ(onlySystem(effect).getLastUpdateTime(), created) << "less than a step changes nothing";
    EXPECT_TRUE(onlySystem(effect).getParticles().empty());

    advance(0.04);
    g_particles.poll();
    // 0.05 s: three steps, 0.0002 s carried into the next update.
    EXPECT_NEAR(onlySystem(effect).getLastUpdateTime(), created + 0.05f - 0.0002f, 2e-6f);
    ASSERT_EQ(onlySystem(effect).getParticles().size(), 1u);
    // The particle is spawned in the first step and is already aged by it, so after three steps
    // its age is three steps, 0.0498 s, and not two.
    EXPECT_NEAR(onlySystem(effect).getParticles().front()->getElapsedTime(), 3 * kStep, 1e-6f);

    // The carried 0.0002 s and 0.0165 s more make the fourth step.
    advance(0.0165);
    // 0.0165 s alone is shorter than a step, but 0.0002 + 0.0165 = 0.0167 s just passes 0.0166. If
    // the remainder were dropped, the age would stay at three steps.
    g_particles.poll();
    EXPECT_NEAR(onlySystem(effect).getParticles().front()->getElapsedTime(), 4 * kStep, 1e-6f);
}

TEST_F(ParticleSimulationTest, EmittersBurstByDelayRateCountAndDuration)
{
    struct Case
    {
        const char* name;
        std::string emitterKeys;
        double seconds;
        size_t particles;
        int bursts;
    };
    // With a delay of 1 and a rate of 2, bursts fall due at 1, 1.5 and 2 s, which gives 5, 10 and
    // 15 particles at 1.2, 1.6 and 2.3 s. A duration of 0.5 at rate 10 leaves room for those at 0,
    // 0.1, 0.2, 0.3 and 0.4 s. In the last row 3 s hold 180 steps, or 2.988 s, so the burst due at
    // 3 s has not come yet.
    const std::vector<Case> cases = {
        {"nothing before the delay", "delay: 1\nburst-rate: 2\nburst-count: 5", 0.99, 0, 0},
        {"one burst at the first step past the delay", "delay: 1\nburst-rate: 2\nburst-count: 5", 1.2, 5, 1},
        {"then one every half second", "delay: 1\nburst-rate: 2\nburst-count: 5", 1.6, 10, 2},
        {"and another", "delay: 1\nburst-rate: 2\nburst-count: 5", 2.3, 15, 3},
        {"rate 0 bursts once", "burst-rate: 0\nburst-count: 3", 2.0, 3, 1},
        {"count 0 spawns nothing but counts its bursts", "burst-rate: 10\nburst-count: 0", 1.0, 0, 10},
        {"a duration ends the bursts", "duration: 0.5\nburst-rate: 10\nburst-count: 1", 2.0, 5, 5},
        {"duration 0 never ends", "duration: 0\nburst-rate: 1\nburst-count: 1", 3.0, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string keys;
        for (const auto& line : stdext::split(c.emitterKeys, "\n"))
            keys += "      " + line + "\n";
        const auto effect = createEmitter(keys);
        // The whole time passes in one poll, so the system has to catch up through many steps at
        // once and still produce each burst that fell due on the way.
        advance(c.seconds);
        g_particles.poll();
        EXPECT_EQ(particleCount(effect), c.particles);
        const auto& emitters = onlySystem(effect).getEmitters();
        // An emitter whose duration has run out is already gone from its system, as with 0.5 s
        // after 2 s, so its burst count can be read only while it is there.
        if (!emitters.empty()) {
            EXPECT_EQ(emitters.front()->getCurrentBurst(), c.bursts);
        }
        // Takes the effect off the live list so that the polls of later rounds do not advance it
        // as well.
        g_particles.removeEffect(effect);
    }
}

TEST_F(ParticleSimulationTest, ABurstSharesOneSpawnPointAndEachBurstHasItsOwn)
{
    // 120 bursts a second: one or two bursts at every step of 0.0166 s.
    const auto effect = createEmitter("      burst-rate: 120\n      burst-count: 3\n", "  position-radius: 50\n");
    std::vector<size_t> perStep;
    for (int i = 0; i < 4; ++i) {
        const size_t before = particleCount(effect);
        // The extra 10 microseconds make sure that each poll completes a step. Over four rounds
        // they add up to 40, far too little for a second step in one poll.
        advance(kStep + 1e-5);
        g_particles.poll();
        perStep.push_back(particleCount(effect) - before);
    }
    // A step holds 0.0166 * 120 = 1.992 bursts, so it brings two bursts or one, of three particles
    // each. A count that is not a multiple of three would mean a burst was split.
    for (size_t added : perStep)
        EXPECT_TRUE(added == 3 || added == 6) << added;

    std::vector<PointF> points;
    for (const auto& particle : onlySystem(effect).getParticles())
        points.push_back(particle->getPosition());
    ASSERT_EQ(points.size() % 3, 0u);
    std::set<std::pair<float, float>> burstPoints;
    // Taking the points in threes relies on the system keeping its particles in the order they
    // were spawned. The particles have no velocity or acceleration, so their positions are still
    // the spawn points.
    for (size_t i = 0; i < points.size(); i += 3) {
        EXPECT_EQ(points[i], points[i + 1]);
        EXPECT_EQ(points[i], points[i + 2]);
        burstPoints.insert({points[i].x, points[i].y});
    }
    // The radius of 50 overrides the 0 of stillParticle, with which the bursts would all land on
    // one point.
    EXPECT_GT(burstPoints.size(), 1u) << "every burst draws its own point";
}

TEST_F(ParticleSimulationTest, ParticlesEndWithTheirLifetimeAndSystemsWithTheirParticles)
{
    const auto effect =
        createEmitter("      duration: 0.1\n      burst-rate: 0\n      burst-count: 4\n", "  duration: 0.5\n");
    // 0.2 s is past the emitter's 0.1 s but well short of the particles' 0.5 s, so the system must
    // go on without an emitter for as long as its particles live.
    advance(0.2);
    g_particles.poll();
    EXPECT_EQ(particleCount(effect), 4u);
    EXPECT_TRUE(onlySystem(effect).getEmitters().empty()) << "a finished emitter is dropped";

    advance(0.4);
    g_particles.poll();
    EXPECT_EQ(particleCount(effect), 0u);
    // The empty system ends at its next update, leaves its effect at the
    // poll after, and the effect done leaves the manager at the next one.
    advance(0.02);
    g_particles.poll();
    EXPECT_TRUE(onlySystem(effect).hasFinished());
    // No time passes before this poll or the next. Dropping a finished system, and then a finished
    // effect, takes a poll but not a new step.
    g_particles.poll();
    EXPECT_TRUE(effect->hasFinished());
    EXPECT_EQ(g_particles.getEffects().size(), 1u);
    g_particles.poll();
    EXPECT_TRUE(g_particles.getEffects().empty());
}

class ParticleLifeTest : public ParticleTest
{
protected:
    // A particle of the type made from the keys, spawned at (100, 100).
    Particle spawn(const std::string& keys)
    {
        ParticleType type;
        // The type is loaded straight from markup, without the manager or a system, so a test can
        // update the particle by any length of time. The keys need an indentation of two spaces to
        // fall under the Particle node.
        type.load(node("Particle\n" + keys, "Particle"));
        return Particle(type, PointF(100.0f, 100.0f));
    }
};

TEST_F(ParticleLifeTest, SizeMovesInTruncatedIntegerSteps)
{
    Particle particle = spawn("  duration: 3\n  start-size: 10 10\n  final-size: 0 0\n");
    particle.update(1.5f);
    EXPECT_EQ(particle.getSize(), Size(10, 10)) << "the age before the update counts";
    particle.update(1.5f);
    // 10 + trunc(trunc(-10 / 3) * 1.5) = 10 - 4, not the exact 5.
    EXPECT_EQ(particle.getSize(), Size(6, 6));
    // Two updates have brought the age to 3, the full duration. The next one starts from that age
    // and ends the particle, however short it is.
    particle.update(0.1f);
    EXPECT_TRUE(particle.hasFinished());
}

TEST_F(ParticleLifeTest, ColoursFadeBetweenStopsAndHoldTheLast)
{
    const Color a(0.0f, 0.0f, 1.0f, 1.0f);
    const Color b(1.0f, 0.0f, 0.0f, 1.0f);
    Particle particle = spawn("  duration: 1\n  colors: #0000ffff #ff0000ff\n  colors-stops: 0 0.5\n");
    // The colour of each update, from the age before it.
    const std::vector<std::pair<const char*, Color>> expected = {
        {"age 0: the first colour", a},
        {"age 0.25: half way", Color(0.5f, 0.0f, 0.5f, 1.0f)},
        {"age 0.5: the first pair is dropped, the colour kept", Color(0.5f, 0.0f, 0.5f, 1.0f)},
        {"age 0.75: the last colour", b},
    };
    for (const auto& [name, color] : expected) {
        SCOPED_TRACE(name);
        // Steps of 0.25 add up exactly in binary floating point, so the third update starts
        // precisely on the stop at 0.5. The blend before it is 0.25 / 0.5, half of each colour.
        particle.update(0.25f);
        EXPECT_EQ(particle.getColor().rgba(), color.rgba());
    }

    // One colour leaves no pair to blend, so it has to hold for the whole life.
    Particle single = spawn("  duration: 1\n  colors: #00ff00ff\n");
    single.update(0.5f);
    single.update(0.4f);
    EXPECT_EQ(single.getColor().rgba(), Color(0.0f, 1.0f, 0.0f, 1.0f).rgba());
}

TEST_F(ParticleLifeTest, PhysicsStopsAfterItsAgeWhileTheLookGoesOn)
{
    const std::string moving = "  duration: 5\n  velocity: 10\n  velocity-angle: 0\n  acceleration: 0\n"
                               "  start-size: 10 10\n  final-size: 0 0\n";
    Particle particle = spawn(moving + "  ignore-physics-after: 1\n");
    // The updates start at ages 0, 0.5, 1 and 1.5. The first two move the particle by 10 * 0.5 = 5
    // each, and from age 1 on it stands still.
    for (int i = 0; i < 4; ++i)
        particle.update(0.5f);
    // Moved during the first second only: 10 px/s to the right.
    EXPECT_FLOAT_EQ(particle.getPosition().x, 110.0f);
    EXPECT_EQ(particle.getSize(), Size(7, 7)) << "size goes on: 10 + trunc(-2 * 1.5)";

    Particle pinned = spawn(moving + "  ignore-physics-after: 0\n");
    pinned.update(0.5f);
    // The corner is the position less half the size, 100 - 10 / 2 = 95 on both axes.
    EXPECT_EQ(pinned.getRect(), Rect(95, 95, 10, 10)) << "centred on its position";
    pinned.update(0.5f);
    EXPECT_EQ(pinned.getPosition(), PointF(100.0f, 100.0f));
}

TEST_F(ParticleLifeTest, VelocitiesPointUpAndTheRectCentresOnThePosition)
{
    // Velocity counts upwards as positive while screen rows grow downwards, so a speed of 10 at 90
    // degrees takes y from 100 to 90. The acceleration of 4 then raises the velocity to 14.
    Particle particle = spawn("  duration: 5\n  velocity: 10\n  velocity-angle: 90\n  acceleration: 4\n"
                              "  acceleration-angle: 90\n  size: 5 3\n");
    particle.update(1.0f);
    EXPECT_NEAR(particle.getPosition().y, 90.0f, 1e-4f) << "90 degrees moves up the screen";
    EXPECT_NEAR(particle.getVelocity().y, 14.0f, 1e-4f) << "the position used the velocity before the step";
    // Odd sizes put the exact corner on half pixels, 97.5 and 88.5, which come out as 98 and 89.
    EXPECT_EQ(particle.getRect(), Rect(98, 89, 5, 3));

    Particle instant = spawn("  duration: 0\n");
    instant.update(kStep);
    EXPECT_TRUE(instant.hasFinished());
    EXPECT_FALSE(instant.getRect().isValid()) << "never given a rectangle to draw";
}

TEST_F(ParticleLifeTest, AffectorsBendVelocitiesWhileActive)
{
    struct Case
    {
        const char* name;
        std::string affector;
        // The start and after values are velocities with y pointing up, while the positions in the
        // markup are screen points with y pointing down. A target at 100 300 lies below the
        // particle and therefore gives a negative y.
        PointF start;
        PointF after;
    };
    const std::vector<Case> cases = {
        {"gravity pulls down the screen", "GravityAffector\n  gravity: 10", {0, 0}, {0, -10}},
        {"at its own angle", "GravityAffector\n  gravity: 10\n  angle: 0", {0, 0}, {10, 0}},
        {"attraction towards a point to the right",
         "AttractionAffector\n  position: 200 100\n  acceleration: 8",
         {0, 0},
         {8, 0}},
        {"a point below pulls the velocity down",
         "AttractionAffector\n  position: 100 300\n  acceleration: 8",
         {0, 0},
         {0, -8}},
        {"repelish pushes away",
         "AttractionAffector\n  position: 200 100\n  acceleration: 8\n  repelish: true",
         {0, 0},
         {-8, 0}},
        {"a point on the particle changes nothing",
         "AttractionAffector\n  position: 100 100\n  acceleration: 8",
         {3, 4},
         {3, 4}},
        {"nor does a reduction then",
         "AttractionAffector\n  position: 100 100\n  velocity-reduction-percent: 50",
         {3, 4},
         {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first line of the markup is the tag itself, so the text up to the first line break
        // is the name to look the node up by.
        const CVMLNodePtr affectorNode = node(c.affector, c.affector.substr(0, c.affector.find('\n')));
        std::shared_ptr<ParticleAffector> affector;
        if (affectorNode->tag() == "GravityAffector")
            affector = std::make_shared<GravityAffector>();
        else
            affector = std::make_shared<AttractionAffector>();
        affector->load(affectorNode);
        // The particle is not updated in this test, so it stays at (100, 100), the point from
        // which the attraction cases take their directions.
        Particle particle = spawn("  duration: 5\n");
        particle.setVelocity(c.start);
        affector->updateParticle(particle, 1.0f);
        EXPECT_EQ(particle.getVelocity(), c.start) << "inactive before its first update";
        affector->update(kStep);
        affector->update(kStep);
        ASSERT_TRUE(affector->isActive());
        // The time passed is a full second, so the change in velocity equals the acceleration: a
        // gravity of 10 turns (0, 0) into (0, -10).
        affector->updateParticle(particle, 1.0f);
        EXPECT_NEAR(particle.getVelocity().x, c.after.x, 1e-4f);
        EXPECT_NEAR(particle.getVelocity().y, c.after.y, 1e-4f);
    }
}

TEST_F(ParticleLifeTest, AReductionOfAHundredTakesItsShareOfEveryStep)
{
    AttractionAffector affector;
    affector.load(
        node("AttractionAffector\n  acceleration: 0\n  velocity-reduction-percent: 100\n", "AttractionAffector"));
    affector.update(kStep);
    affector.update(kStep);
    Particle particle = spawn("  duration: 5\n");
    particle.setVelocity({100.0f, 0.0f});
    affector.updateParticle(particle, kStep);
    // The percentage is a share per second: 100 percent over 0.0166 s takes 1.66 from 100 and
    // leaves 98.34. The acceleration of 0 keeps the pull itself out of the result.
    EXPECT_NEAR(particle.getVelocity().x, 98.34f, 1e-3f);
}

TEST_F(ParticleLifeTest, AnAffectorOfDurationZeroNeverActs)
{
    GravityAffector affector;
    affector.load(node("GravityAffector\n  delay: 0.02\n  duration: 0\n", "GravityAffector"));
    // The delay of 0.02 s is passed in the second step. The state is checked after each update, so
    // even a single active step there would be noticed, and the limit of five keeps the loop from
    // running on.
    for (int i = 0; i < 5 && !affector.hasFinished(); ++i) {
        affector.update(kStep);
        EXPECT_FALSE(affector.isActive());
    }
    // Without this check, a loop that merely ran out of rounds would pass as well.
    EXPECT_TRUE(affector.hasFinished());
}

} // namespace
