// g_particles over particle files in a temporary directory: names and
// extensions, the registries and their replacement, the keys of a template,
// creation failures with their log lines, the bounds every number of a file
// must keep, and the live list that poll, removeEffect and terminate keep.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "graphics/painter.h"
#include "graphics/particles/particle_test_support.h"

namespace {

using particletest::oneEmitterEffect;
using particletest::ParticleTest;
using particletest::stillParticle;
using testsupport::LogWatch;

// The cases share the global g_particles, and the base fixture terminates it after each test, so
// names such as "dot" and "e" can be used again without meeting earlier registrations.
class ParticleManagerTest : public ParticleTest
{
protected:
    // The template as the import registered it, through a live effect.
    static ParticleTypePtr typeOf(const std::string& effectName)
    {
        // Creating an effect also puts it on the manager's live list, where it stays until it
        // finishes or is removed, so a test that counts live effects has to allow for this one.
        const auto effect = g_particles.createEffect(effectName);
        // An ASSERT macro cannot be used in a function that returns a value, so the expectation
        // records the failure and the check after it returns before the null pointer is used.
        EXPECT_NE(effect, nullptr);
        if (!effect)
            return nullptr;
        // This needs an effect of at least one system whose emitter has not finished yet, since
        // finished emitters are dropped from their system. An effect just created from
        // oneEmitterEffect meets that.
        return effect->getSystems().at(0)->getEmitters().front()->getParticleType();
    }
};

TEST_F(ParticleManagerTest, FilesAreFoundWithOrWithoutTheirExtension)
{
    writeFile("particles/fire.cvps", stillParticle("spark") + oneEmitterEffect("fire", "spark", ""));
    EXPECT_TRUE(g_particles.importParticle("/particles/fire"));
    EXPECT_TRUE(g_particles.importParticle("/particles/fire.cvps"));
    // Both imports read the same file, so the second one registers "fire" again under its name and
    // the count stays at one.
    EXPECT_EQ(g_particles.getEffectsTypes().size(), 1u);
    EXPECT_EQ(g_particles.getEffectsTypes().at("fire")->getName(), "fire");

    LogWatch log;
    EXPECT_FALSE(g_particles.importParticle("/particles/smoke"));
    // The expected text has the extension although the call left it out, and it stops at the
    // colon, so the reason for the failure is not checked.
    EXPECT_EQ(log.count("Could not load particles file /particles/smoke.cvps: "), 1);
}

TEST_F(ParticleManagerTest, ImportingAgainReplacesByNameAndLiveEffectsKeepTheirs)
{
    // The description is indented by two spaces, which ends the system and emitter above it and
    // makes it a key of the Effect node.
    ASSERT_TRUE(import("a", stillParticle("dot") + oneEmitterEffect("fire", "dot", "") + "  description: old\n"));
    const auto before = g_particles.createEffect("fire");
    // stillParticle already writes a size of 1 1. The added key comes later in the node and wins,
    // so the new template starts at 4 by 4 while the held effect must stay at 1 by 1.
    ASSERT_TRUE(import("a", stillParticle("dot", "  size: 4 4\n") + oneEmitterEffect("fire", "dot", "") +
                                "  description: new\n"));
    EXPECT_EQ(g_particles.getEffectsTypes().at("fire")->getDescription(), "new");
    EXPECT_EQ(before->getEffectType()->getDescription(), "old");
    EXPECT_EQ(before->getSystems().at(0)->getEmitters().front()->getParticleType()->startSize, Size(1, 1));
    EXPECT_EQ(typeOf("fire")->startSize, Size(4, 4));
}

TEST_F(ParticleManagerTest, CreationFailuresAreLoggedAndLeaveNothingBehind)
{
    // Importing an effect does not require its particle type to be known. The name is looked up at
    // creation, which is why this import succeeds and "orphan" fails further down.
    ASSERT_TRUE(import("a", oneEmitterEffect("orphan", "never-imported", "") + "Effect\n  name: empty\n"));
    LogWatch log;
    EXPECT_EQ(g_particles.createEffect("nope"), nullptr);
    EXPECT_EQ(g_particles.createEffect("orphan"), nullptr);
    // Comparing the whole list, and not just counting matches, also shows that each failure logs
    // one line and that nothing else was logged.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "Failed to create effect 'nope': effect type not found",
                                  "Failed to create effect 'orphan': emitter didn't provide a valid particle type",
                              }));
    EXPECT_TRUE(g_particles.getEffects().empty());

    // An effect without systems is created, and the next poll drops it.
    const auto empty = g_particles.createEffect("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getSystems().empty());
    g_particles.poll();
    EXPECT_TRUE(g_particles.getEffects().empty());
}

TEST_F(ParticleManagerTest, AFailingNodeStopsTheImportAndKeepsWhatCameBefore)
{
    // The second node gives two colours and no stops, so it is left with the single default stop
    // and the counts disagree. Nodes are registered in file order and nothing is rolled back,
    // hence "first" stays while "third" is not reached.
    LogWatch log;
    EXPECT_FALSE(
        import("bad", stillParticle("first") + "Particle\n  name: two\n  colors: red blue\n" + stillParticle("third")));
    EXPECT_EQ(log.count("Could not load particles file /particles/bad.cvps: particle colors must be equal to "
                        "colorstops-1"),
              1);
    EXPECT_NE(g_particles.getParticleType("first"), nullptr);
    EXPECT_EQ(g_particles.getParticleType("two"), nullptr);
    EXPECT_EQ(g_particles.getParticleType("third"), nullptr);
}

TEST_F(ParticleManagerTest, TemplateKeysSetTheirFields)
{
    struct Case
    {
        const char* name;
        // One key per line, without indentation. The loop below puts two spaces before each line
        // so that it belongs to the Particle node.
        std::string keys;
        std::function<void(const ParticleType&)> check;
    };
    // Angles are written in degrees and kept in radians, so a key of 90 is expected as pi / 2,
    // about 1.5708.
    const float rightAngle = std::numbers::pi_v<float> / 2;
    const std::vector<Case> cases = {
        {"defaults", "",
         [](const ParticleType& t) {
             EXPECT_EQ(t.colors.size(), 1u);
             EXPECT_EQ(t.colors[0].rgba(), Color(1.0f, 1.0f, 1.0f, 128 / 255.0f).rgba());
             EXPECT_EQ(t.colorsStops, std::vector<float>{0.0f});
             EXPECT_EQ(t.startSize, Size(32, 32));
             EXPECT_FLOAT_EQ(t.maxVelocityAngle, 2 * std::numbers::pi_v<float>);
             EXPECT_FLOAT_EQ(t.maxPositionRadius, 3.0f);
         }},
        {"one key sets both bounds", "position-angle: 90\nvelocity: 50",
         [&](const ParticleType& t) {
             EXPECT_NEAR(t.minPositionAngle, rightAngle, 1e-6f);
             EXPECT_NEAR(t.maxPositionAngle, rightAngle, 1e-6f);
             EXPECT_EQ(t.minVelocity, 50.0f);
             EXPECT_EQ(t.maxVelocity, 50.0f);
         }},
        {"min and max keys one each", "min-duration: 2\nmax-duration: 4",
         [](const ParticleType& t) {
             EXPECT_EQ(t.minDuration, 2.0f);
             EXPECT_EQ(t.maxDuration, 4.0f);
         }},
        {"size then final-size", "size: 16 16\nfinal-size: 0 0",
         [](const ParticleType& t) {
             EXPECT_EQ(t.startSize, Size(16, 16));
             // A size key sets the start and the final size together, so order matters. Here
             // final-size comes second and its 0 0 stands; in the next case size comes second and
             // overwrites it with 16 16.
             EXPECT_EQ(t.finalSize, Size(0, 0));
         }},
        {"final-size then size", "final-size: 0 0\nsize: 16 16",
         [](const ParticleType& t) { EXPECT_EQ(t.finalSize, Size(16, 16)); }},
        {"an unknown mode leaves normal", "composition-mode: additive",
         [](const ParticleType& t) { EXPECT_EQ(t.compositionMode, int(CompositionMode::Normal)); }},
        {"addition", "composition-mode: addition",
         [](const ParticleType& t) { EXPECT_EQ(t.compositionMode, int(CompositionMode::Addition)); }},
        {"colours and their stops", "colors: red #00ff00ff  blue\ncolors-stops: 0 0.5 1",
         [](const ParticleType& t) {
             // The second and third colours are separated by two spaces, which must not count as
             // an empty colour between them. The size is asserted first because the next line
             // indexes the list.
             ASSERT_EQ(t.colors.size(), 3u);
             EXPECT_EQ(t.colors[1].rgba(), Color(0, 255, 0).rgba());
             EXPECT_EQ(t.colorsStops, (std::vector<float>{0.0f, 0.5f, 1.0f}));
         }},
        {"a multiplier range", "random-size-multiplier: 0.5 2",
         [](const ParticleType& t) {
             EXPECT_EQ(t.minSizeMultiplier, 0.5f);
             EXPECT_EQ(t.maxSizeMultiplier, 2.0f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string keys;
        for (const auto& line : stdext::split(c.keys, "\n"))
            keys += "  " + line + "\n";
        // Each round imports under the same names and so replaces the template of the round
        // before. A failed import ends the whole test, as the lookup below would then give an old
        // template or none.
        ASSERT_TRUE(import("t", "Particle\n  name: p\n" + keys + oneEmitterEffect("e", "p", "")));
        c.check(*g_particles.getParticleType("p"));
    }

    // Every particle of a "velocity" of 50 starts with that speed.
    ASSERT_TRUE(import("t", "Particle\n  name: p\n  velocity: 50\n  acceleration: 0\n" +
                                oneEmitterEffect("e", "p", "      burst-rate: 0\n      burst-count: 4\n")));
    const auto effect = g_particles.createEffect("e");
    // A rate of 0 bursts once, and 0.02 s is long enough for one step of 0.0166 s, so the four
    // particles of that burst are there after a single poll.
    advance(0.02);
    g_particles.poll();
    ASSERT_EQ(particleCount(effect), 4u);
    // The direction is drawn at random, so the length is what can be checked; with an acceleration
    // of 0 the step leaves it at 50.
    for (const auto& particle : effect->getSystems()[0]->getParticles())
        EXPECT_NEAR(particle->getVelocity().length(), 50.0f, 0.5f);
}

TEST_F(ParticleManagerTest, EveryCreationDrawsItsOwnAffectorTimes)
{
    // The affector is indented by four spaces, which makes it a child of the System beside the
    // Emitter and not a key of the emitter.
    ASSERT_TRUE(import("a", stillParticle("dot") + oneEmitterEffect("e", "dot", "",
                                                                    "    GravityAffector\n      min-delay: 0\n"
                                                                    "      max-delay: 100\n")));
    // Both effects come from the same registered type. If the delay were drawn at import and not
    // at creation, the two would share one value. The seed set before each test makes the draws
    // repeat from run to run.
    const auto first = g_particles.createEffect("e");
    const auto second = g_particles.createEffect("e");
    const float delayOne = first->getSystems()[0]->getAffectors().front()->getDelay();
    const float delayTwo = second->getSystems()[0]->getAffectors().front()->getDelay();
    EXPECT_NE(delayOne, delayTwo);
    EXPECT_GE(delayOne, 0.0f);
    EXPECT_LT(delayOne, 100.0f);
}

TEST_F(ParticleManagerTest, ValuesOutOfTheirBoundsRefuseTheFile)
{
    struct Case
    {
        const char* name;
        std::string file;
        // The log text that follows the file name. Some rows stop before the value, so they check
        // which key was refused but not how its value is printed.
        const char* message;
    };
    // Puts one key under the Emitter node by indenting it with six spaces, next to a template that
    // is valid by itself, so the key is the sole cause of a refusal.
    const auto emitter = [](const std::string& keys) {
        return stillParticle("dot") + oneEmitterEffect("e", "dot", "      " + keys + "\n");
    };
    // In the last two rows neither node is out of bounds alone; the pair is refused. The last row
    // gives the emitter no duration, which counts as endless, and writes the effect before its
    // template, so the check cannot rest on the template being read first.
    const std::vector<Case> cases = {
        {"burst count", emitter("burst-count: 1001"), "value of 'burst-count' (1001) is out of range"},
        {"negative burst count", emitter("burst-count: -1"), "value of 'burst-count' (-1)"},
        {"burst rate", emitter("burst-rate: 5000"), "value of 'burst-rate' (5000)"},
        {"a negative delay catches up endless bursts", emitter("delay: -100000"), "value of 'delay' (-100000)"},
        {"emitter duration", emitter("duration: 99999"), "value of 'duration' (99999)"},
        {"emitter position", emitter("position: 2000000000 0"), "value of 'position'"},
        {"particle lifetime", stillParticle("dot", "  max-duration: 99999\n"), "value of 'max-duration' (99999)"},
        {"particle size", stillParticle("dot", "  size: 100000 1\n"), "value of 'size'"},
        {"size multiplier", stillParticle("dot", "  random-size-multiplier: 1 1000\n"),
         "value of 'random-size-multiplier'"},
        {"affector delay",
         stillParticle("dot") + oneEmitterEffect("e", "dot", "",
                                                 "    GravityAffector\n"
                                                 "      max-delay: 99999\n"),
         "value of 'max-delay'"},
        {"an endless emitter of endless particles",
         stillParticle("dot", "  duration: -1\n") + oneEmitterEffect("e", "dot", "      duration: 0\n"),
         "effect 'e' has an endless emitter of endless particles ('dot')"},
        {"the same with the template after the effect",
         oneEmitterEffect("e", "dot", "") + stillParticle("dot", "  min-duration: -1\n"),
         "effect 'e' has an endless emitter of endless particles ('dot')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each round with empty registries. An "e" wrongly registered by one case would
        // otherwise also fail the later ones.
        g_particles.terminate();
        LogWatch log;
        EXPECT_FALSE(import("big", c.file));
        EXPECT_EQ(log.count(std::string("Could not load particles file /particles/big.cvps: ") + c.message), 1)
            << testing::PrintToString(log.messages());
        // The check is limited to the effect, since templates that came before the refused node
        // may stay registered.
        EXPECT_EQ(g_particles.getEffectsTypes().count("e"), 0u) << "a refused effect is not registered";
    }
}

TEST_F(ParticleManagerTest, AnEndlessTemplateImportedLaterStillCannotFeedAnEndlessEmitter)
{
    // Each file passes alone: the first names a template that is not known yet, and the second
    // holds no effect. The pair first meets in createEffect, so the same rule has to be enforced
    // there again.
    ASSERT_TRUE(import("effects", oneEmitterEffect("e", "dot", "")));
    ASSERT_TRUE(import("dots", stillParticle("dot", "  duration: -1\n")));
    LogWatch log;
    EXPECT_EQ(g_particles.createEffect("e"), nullptr);
    EXPECT_EQ(log.count("Failed to create effect 'e': endless emitter of particle type 'dot' would spawn endless "
                        "particles without limit"),
              1);
    // Endless particles of an emitter that ends, or that bursts only once,
    // are bounded, and allowed.
    ASSERT_TRUE(import("effects", oneEmitterEffect("e", "dot", "      duration: 1\n")));
    EXPECT_NE(g_particles.createEffect("e"), nullptr);
    ASSERT_TRUE(import("effects", oneEmitterEffect("e", "dot", "      burst-rate: 0\n")));
    // The endless "dot" from the other file is still registered, and importing "effects" again
    // replaced only "e". A single burst limits the number of particles even though the emitter has
    // no duration.
    EXPECT_NE(g_particles.createEffect("e"), nullptr);
}

TEST_F(ParticleManagerTest, TheLiveListIsPolledUntilRemovedOrTerminated)
{
    ASSERT_TRUE(import("a", stillParticle("dot") + oneEmitterEffect("e", "dot", "      burst-count: 1\n")));
    const auto kept = g_particles.createEffect("e");
    const auto removed = g_particles.createEffect("e");
    EXPECT_TRUE(g_particles.removeEffect(removed));
    // The first call took the effect off the list, so a second one finds nothing to remove and
    // says so by its result.
    EXPECT_FALSE(g_particles.removeEffect(removed));
    advance(0.5);
    g_particles.poll();
    // Half a second is about 30 steps, ample for the first burst. The removed effect is still held
    // by this test and can be inspected, but poll no longer reaches it.
    EXPECT_GT(particleCount(kept), 0u);
    EXPECT_EQ(particleCount(removed), 0u) << "a removed effect is not advanced";

    // Terminating clears the live list together with both registries, so neither an effect nor a
    // template can be found by name afterwards.
    g_particles.terminate();
    EXPECT_TRUE(g_particles.getEffects().empty());
    EXPECT_TRUE(g_particles.getEffectsTypes().empty());
    EXPECT_EQ(g_particles.getParticleType("dot"), nullptr);
}

} // namespace
