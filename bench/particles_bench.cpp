// One frame of 100,000 live particles: every particle advanced by one step of
// the simulation (g_particles.poll) and queued as a filled rect into the
// interface pool (ParticleEffect::render inside preDraw), reported per
// particle. Beside it, the simulation alone, and the reference: the same
// motion, size and colour arithmetic over a plain array of particles queued
// through the same pool, without the effect's systems, lists and shared
// particles. Needs an X display with OpenGL for the pools (Mesa's llvmpipe
// under Xvfb serves).

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/base/clock.h"
#include "core/cvml/cvml_document.h"
#include "core/stdext/time.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/particles/particle_manager.h"

#include "gl_bench_main.h"

namespace {

constexpr int kEmitters = 100;
constexpr int kBurstCount = 1000;
constexpr int kParticles = kEmitters * kBurstCount;
constexpr float kStep = ParticleSystem::kStep;

// Endless particles from emitters that burst once each: the count stays put,
// and so does the size of every particle.
std::string effectFile()
{
    std::string text = "Particle\n  name: p\n  duration: -1\n  min-velocity: 5\n  max-velocity: 20\n"
                       "  acceleration: 1\n  size: 4 4\n  colors: #ffd060ff\n"
                       "  position-radius: 100\n"
                       "Effect\n  name: many\n  System\n";
    for (int i = 0; i < kEmitters; ++i)
        text += "    Emitter\n      particle-type: p\n      burst-rate: 0\n      burst-count: " +
                std::to_string(kBurstCount) + "\n      position: " + std::to_string(i * 3) + " 0\n";
    text += "    GravityAffector\n      gravity: 2\n";
    return text;
}

struct Scene
{
    Scene()
    {
        g_drawPool.init();
        g_clock.update();
        g_particles.importDocument(CVMLDocument::parseText(effectFile(), "bench"));
        effect = g_particles.createEffect("many");
        advance();
        g_particles.poll();
    }

    void advance()
    {
        time.advance(int64_t(kStep * 1e6f) + 1);
        g_clock.update();
    }

    size_t particles() const
    {
        size_t count = 0;
        for (const auto& system : effect->getSystems())
            count += system->getParticles().size();
        return count;
    }

    stdext::ManualTimeSource time{1'000'000};
    stdext::ScopedTimeSource scope{time};
    ParticleEffectPtr effect;
};

Scene& scene()
{
    static Scene s_scene;
    return s_scene;
}

void perParticle(benchmark::State& state, size_t particles)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(particles));
    // A rate of particles per nanosecond, inverted: nanoseconds per particle.
    state.counters["ns_per_particle"] = benchmark::Counter(double(state.iterations()) * double(particles) * 1e-9,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["particles"] = double(particles);
}

void BM_ParticlesSimulatedAndQueued(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        s.advance();
        g_particles.poll();
        g_drawPool.preDraw(DrawPoolType::Foreground, [&s] { s.effect->render(); });
    }
    perParticle(state, s.particles());
}
BENCHMARK(BM_ParticlesSimulatedAndQueued)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParticlesSimulated(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        s.advance();
        g_particles.poll();
    }
    perParticle(state, s.particles());
}
BENCHMARK(BM_ParticlesSimulated)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same work over a plain array.
struct PlainParticle
{
    float x, y, vx, vy, ax, ay, age;
    int startSide, finalSide;
    Color color;
    Rect rect;
};

void BM_PlainArraySimulatedAndQueued(benchmark::State& state)
{
    std::vector<PlainParticle> particles(kParticles);
    for (int i = 0; i < kParticles; ++i)
        particles[size_t(i)] = {float(i % 300), float(i % 100), 10, 5, 0, 1, 0, 4, 4, Color(255, 208, 96), Rect()};
    for (auto _ : state) {
        for (auto& p : particles) {
            p.vy -= 2 * kStep;
            const int side = p.startSide + int(float(p.finalSide - p.startSide) * p.age);
            p.x += p.vx * kStep;
            p.y -= p.vy * kStep;
            p.vx += p.ax * kStep;
            p.vy += p.ay * kStep;
            p.age += kStep;
            p.rect.setRect(int(p.x) - side / 2, int(p.y) - side / 2, side, side);
        }
        g_drawPool.preDraw(DrawPoolType::Foreground, [&particles] {
            for (const auto& p : particles)
                g_drawPool.addFilledRect(p.rect, p.color);
        });
    }
    perParticle(state, particles.size());
}
BENCHMARK(BM_PlainArraySimulatedAndQueued)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runGlBenchmarks("particles_bench", argc, argv);
}
