#pragma once

// What the particle tests share: a temporary directory mounted as the
// virtual file system for particle files, a clock that moves only when the
// test says so (starting at one second, where a float still holds a tenth of
// a millisecond exactly enough), a seeded random source, and g_particles
// emptied after each test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/base/clock.h"
#include "core/cvml/cvml_document.h"
#include "core/stdext/random.h"
#include "core/stdext/string.h"
#include "core/stdext/time.h"
#include "graphics/image_test_support.h"
#include "graphics/particles/particle_manager.h"

namespace particletest {

// A particle that sits still where it was spawned, lives ten seconds, and
// is one opaque red pixel; keys may override any of these.
inline std::string stillParticle(const std::string& name, const std::string& keys = "")
{
    return "Particle\n  name: " + name +
           "\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n  duration: 10\n  size: 1 1\n"
           "  colors: #ff0000ff\n" +
           keys;
}

// An effect of one system with one emitter of the particle type; emitterKeys
// and systemKeys are added to the emitter and to the system.
inline std::string oneEmitterEffect(const std::string& name, const std::string& particleType,
                                    const std::string& emitterKeys, const std::string& systemKeys = "")
{
    return "Effect\n  name: " + name + "\n  System\n    Emitter\n      particle-type: " + particleType + "\n" +
           emitterKeys + systemKeys;
}

class ParticleTest : public imagetest::ResourceDirTest
{
protected:
    void SetUp() override
    {
        ResourceDirTest::SetUp();
        g_clock.update();
        stdext::random_gen().seed(20'261'218);
    }

    void TearDown() override
    {
        g_particles.terminate();
        ResourceDirTest::TearDown();
    }

    void advance(double seconds)
    {
        m_time.advance(int64_t(std::llround(seconds * 1e6)));
        g_clock.update();
    }

    // Writes the file under particles/ and imports it by its absolute name.
    bool import(const std::string& name, const std::string& text)
    {
        writeFile("particles/" + name + ".cvps", text);
        return g_particles.importParticle("/particles/" + name);
    }

    // The first node of that tag in the markup text.
    static CVMLNodePtr node(const std::string& text, const std::string& tag)
    {
        return CVMLDocument::parseText(text, "test")->at(tag);
    }

    static size_t particleCount(const ParticleEffectPtr& effect)
    {
        size_t count = 0;
        for (const auto& system : effect->getSystems())
            count += system->getParticles().size();
        return count;
    }

private:
    // Destroyed after the time source is put back: g_clock reads the real clock again.
    struct ClockRefresh
    {
        ~ClockRefresh() { g_clock.update(); }
    } m_refresh;
    stdext::ManualTimeSource m_time{1'000'000};
    stdext::ScopedTimeSource m_scope{m_time};
};

} // namespace particletest
