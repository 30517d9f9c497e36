// Particle files: a file is accepted or refused the same way every time and
// fills the registries the same way; every value an accepted template holds
// lies within its bound; an effect made from an accepted file never has an
// endless emitter of endless particles, and a short run of it spawns no more
// particles than its emitters' counts and rates allow.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/cvml/cvml_document.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/time.h"
#include "fuzz_check.h"
#include "graphics/particles/particle_manager.h"
#include "graphics/particles/particle_values.h"

namespace {

namespace pv = particlevalues;

// Imports one parsed document into two managers, the global g_particles and a local one, and
// compares how both imports ended and what they registered. Templates are then looked up by the
// names in the document and held against their bounds. If the file was accepted, each of its
// effects is created and runEffect() moves a manual clock forward to let it spawn. The global
// manager and the time source last from one input to the next, so the registries are emptied
// before the import and again at the end.
constexpr double kRunSeconds = 0.1;
// Above this many possible particles the short run is skipped: a fuzz input
// must stay quick.
constexpr double kMaxSimulated = 20000;

bool within(float value, float bound)
{
    // Infinity and NaN fail whatever the bound; a negative value passes down to -bound.
    return std::isfinite(value) && std::fabs(value) <= bound;
}

void checkBounds(const ParticleType& t)
{
    // The files' limit is in degrees and the templates hold radians, so the limit is converted;
    // the extra 0.1 percent absorbs float rounding at the very edge.
    const float angleBound = pv::kMaxMagnitude * pv::kRadiansPerDegree * 1.001f;
    // Colours and stops are parallel lists, one stop for each colour, and a template has at least
    // one pair.
    fuzz::check(t.colors.size() == t.colorsStops.size() && !t.colors.empty(), "colours and stops do not pair up");
    fuzz::check(within(t.minDuration, pv::kMaxSeconds) && within(t.maxDuration, pv::kMaxSeconds),
                "a lifetime out of its bound");
    fuzz::check(within(t.ignorePhysicsAfter, pv::kMaxSeconds), "ignore-physics-after out of its bound");
    for (float value :
         {t.minVelocity, t.maxVelocity, t.minAcceleration, t.maxAcceleration, t.minPositionRadius, t.maxPositionRadius})
        fuzz::check(within(value, pv::kMaxMagnitude), "a magnitude out of its bound");
    for (float value : {t.minPositionAngle, t.maxPositionAngle, t.minVelocityAngle, t.maxVelocityAngle,
                        t.minAccelerationAngle, t.maxAccelerationAngle})
        fuzz::check(within(value, angleBound), "an angle out of its bound");
    for (const Size& size : {t.startSize, t.finalSize})
        fuzz::check(size.width() >= 0 && size.height() >= 0 && size.width() <= pv::kMaxSizeSide &&
                        size.height() <= pv::kMaxSizeSide,
                    "a size out of its bound");
    fuzz::check(t.minSizeMultiplier >= 0 && t.maxSizeMultiplier <= pv::kMaxSizeMultiplier,
                "a size multiplier out of its bound");
}

bool sameTemplate(const ParticleType& a, const ParticleType& b)
{
    // Reduces each colour to its packed value, so that the two lists compare as plain numbers.
    const auto rgba = [](const std::vector<Color>& colors) {
        std::vector<uint32_t> values;
        for (const auto& color : colors)
            values.push_back(color.rgba());
        return values;
    };
    // Floats are compared exactly, without a tolerance: both templates come from the same
    // document, so the same steps must give the same values. A field added to ParticleType has to
    // be added here to be compared.
    return a.name == b.name && rgba(a.colors) == rgba(b.colors) && a.colorsStops == b.colorsStops &&
           a.compositionMode == b.compositionMode && a.startSize == b.startSize && a.finalSize == b.finalSize &&
           a.minSizeMultiplier == b.minSizeMultiplier && a.maxSizeMultiplier == b.maxSizeMultiplier &&
           a.minPositionRadius == b.minPositionRadius && a.maxPositionRadius == b.maxPositionRadius &&
           a.minPositionAngle == b.minPositionAngle && a.maxPositionAngle == b.maxPositionAngle &&
           a.minVelocity == b.minVelocity && a.maxVelocity == b.maxVelocity &&
           a.minVelocityAngle == b.minVelocityAngle && a.maxVelocityAngle == b.maxVelocityAngle &&
           a.minAcceleration == b.minAcceleration && a.maxAcceleration == b.maxAcceleration &&
           a.minAccelerationAngle == b.minAccelerationAngle && a.maxAccelerationAngle == b.maxAccelerationAngle &&
           a.minDuration == b.minDuration && a.maxDuration == b.maxDuration &&
           a.ignorePhysicsAfter == b.ignorePhysicsAfter;
}

// Templates are fetched from a manager by name, so the document supplies the names to ask for. A
// name used by two nodes is listed twice, which only repeats its checks.
std::vector<std::string> particleNames(const CVMLNodePtr& document)
{
    std::vector<std::string> names;
    for (const auto& node : document->children())
        if (node->tag() == "Particle")
            names.push_back(node->valueAt<std::string>("name", {}));
    return names;
}

void checkSameRegistries(const ParticleManager& other, const CVMLNodePtr& document)
{
    fuzz::check(other.getEffectsTypes().size() == g_particles.getEffectsTypes().size(),
                "a second import registered other effects");
    // With equal sizes, finding each of our names in the other registry is enough to show that
    // both hold the same names.
    for (const auto& [name, type] : g_particles.getEffectsTypes()) {
        const auto it = other.getEffectsTypes().find(name);
        fuzz::check(it != other.getEffectsTypes().end() && it->second->getDescription() == type->getDescription(),
                    "a second import registered another effect");
    }
    for (const auto& name : particleNames(document)) {
        const auto mine = g_particles.getParticleType(name);
        const auto theirs = other.getParticleType(name);
        // Also runs after a refused import, so templates registered before the refusal have to
        // match as well. Both lookups must agree on null before the pointers are followed below.
        fuzz::check((mine == nullptr) == (theirs == nullptr), "a second import registered other templates");
        if (mine)
            fuzz::check(sameTemplate(*mine, *theirs), "a second import read a template differently");
    }
}

// Runs the effect for a moment when its emitters can spawn only a few
// particles in that time, and counts what they spawned against that.
void runEffect(const ParticleEffectPtr& effect, stdext::ManualTimeSource& time)
{
    double possible = 0;
    for (const auto& system : effect->getSystems()) {
        for (const auto& emitter : system->getEmitters()) {
            // Checked for each emitter before the size of the run is considered, so effects too
            // large to simulate are still covered.
            fuzz::check(!emitter->growsWithoutLimit(*emitter->getParticleType()),
                        "an endless emitter of endless particles was made");
            fuzz::check(emitter->getBurstCount() >= 0 && emitter->getBurstCount() <= pv::kMaxBurstCount &&
                            emitter->getBurstRate() >= 0 && emitter->getBurstRate() <= pv::kMaxBurstRate,
                        "an emitter's count or rate out of its bound");
            // The bursts that fit into the run, rounded up, plus two to spare for its start and
            // end. A rate of 25 gives ceil(2.5) + 2 = 5 bursts, and with a count of 10 that allows
            // 50 particles.
            const double bursts = std::ceil(kRunSeconds * emitter->getBurstRate()) + 2;
            possible += bursts * emitter->getBurstCount();
        }
    }
    if (possible > kMaxSimulated)
        return;
    // The source counts in microseconds, so 0.1 seconds is a step of 100000. The clock has to take
    // over the new time before poll(), or the particles would see no time pass.
    time.advance(int64_t(kRunSeconds * 1e6));
    g_clock.update();
    g_particles.poll();
    double spawned = 0;
    // Adds up the particles the systems hold after the poll, which may not exceed the total over
    // all emitters.
    for (const auto& system : effect->getSystems())
        spawned += double(system->getParticles().size());
    fuzz::check(spawned <= possible, "more particles than the emitters allow");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    // Static, so the manual time stays in force for the whole process and only moves forward from
    // one input to the next. The scope is declared second and so is destroyed first, while the
    // source it refers to still exists.
    static stdext::ManualTimeSource s_time(1'000'000);
    static stdext::ScopedTimeSource s_scope(s_time);
    CVMLNodePtr document;
    try {
        document = CVMLDocument::parseText(fuzz::textOf(data, size), "fuzz.cvps");
    } catch (const stdext::exception&) {
        // Text that is no valid document never reaches the managers; only parsed documents are of
        // interest here.
        return 0;
    }
    // Without this, effects of the input before would still be registered and the comparison with
    // the new, empty manager would fail.
    g_particles.terminate();
    g_clock.update();
    // A refusal is a normal result and is only remembered: the second import has to end the same
    // way, and effects are run only without one.
    const bool refused = fuzz::fails([&] { g_particles.importDocument(document); });
    ParticleManager other;
    fuzz::check(fuzz::fails([&] { other.importDocument(document); }) == refused,
                "a second import of the same file ended otherwise");
    checkSameRegistries(other, document);
    // Done for refused files too, since templates registered before the refusal must keep their
    // bounds as well. Names that were not registered give null and are skipped.
    for (const auto& name : particleNames(document))
        if (const auto type = g_particles.getParticleType(name))
            checkBounds(*type);
    if (!refused) {
        // Effects come from accepted files only; a name for which no effect can be made is passed
        // over.
        for (const auto& [name, type] : g_particles.getEffectsTypes())
            if (const auto effect = g_particles.createEffect(name))
                runEffect(effect, s_time);
    }
    g_particles.terminate();
    return 0;
}
