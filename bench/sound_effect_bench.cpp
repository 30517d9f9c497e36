// Choosing each of the 95 reverb presets by name on OpenAL Soft's loopback
// device, beside the same EFX calls made directly with the library's preset
// records; and setGain and isPlaying on a combined source of 64 members,
// beside the same calls in a loop over the members.

#include <AL/efx-presets.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "sound/combined_sound_source.h"
#include "sound/loopback_device.h"
#include "sound/sound_effect.h"

namespace {

// Two pairs of benchmarks, each an engine class against a plainer way to the same end. The first
// pair walks EffectPresets: one hands the names to SoundEffect, the other hands the records to
// loadDirectly, which fills a single effect object and loads it into a single slot. The second
// pair sets a gain and asks for the playing state, through a group or member by member. Each
// benchmark declares its loopback device first, because the OpenAL calls that follow need a
// context, and so the device is also destroyed last.
void BM_SetPresetEveryName(benchmark::State& state)
{
    soundtest::LoopbackDevice device;
    SoundEffect effect(device.device());
    // Zero names no slot in EFX, so the run ends here instead of timing presets that reach no
    // slot.
    if (effect.getEffectSlot() == 0)
        std::abort();
    // Names are copied out beforehand, which keeps the walk over EffectPresets out of the timing.
    std::vector<std::string> names;
    for (const auto& [name, properties] : EffectPresets)
        names.push_back(name);
    for (auto _ : state) {
        for (const std::string& name : names)
            effect.setPreset(name);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_SetPresetEveryName)->Unit(benchmark::kMicrosecond);

// The EAX reverb's parameters set from a record and the slot loaded, as an
// application would write it against the library alone.
void loadDirectly(ALuint effect, ALuint slot, const EFXEAXREVERBPROPERTIES& p)
{
    // The type has to come first: the EAX parameters below are accepted only by an effect that
    // already has this type.
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    alEffectf(effect, AL_EAXREVERB_DENSITY, p.flDensity);
    alEffectf(effect, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
    alEffectf(effect, AL_EAXREVERB_GAIN, p.flGain);
    alEffectf(effect, AL_EAXREVERB_GAINHF, p.flGainHF);
    alEffectf(effect, AL_EAXREVERB_GAINLF, p.flGainLF);
    alEffectf(effect, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
    alEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    alEffectf(effect, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
    // The two pans are vectors of three floats, hence the fv call here and for the late reverb.
    alEffectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
    alEffectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
    alEffectf(effect, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
    alEffectf(effect, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
    alEffectf(effect, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
    alEffectf(effect, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
    alEffectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
    alEffectf(effect, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
    alEffectf(effect, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
    alEffectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    alEffecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    // A slot takes a copy of the effect's parameters when it is loaded, and later changes to the
    // effect do not reach it. This call therefore comes last and is repeated for every preset.
    alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, ALint(effect));
}

void BM_PresetEfxCallsReference(benchmark::State& state)
{
    soundtest::LoopbackDevice device;
    ALuint effect = 0;
    ALuint slot = 0;
    alGenEffects(1, &effect);
    alGenAuxiliaryEffectSlots(1, &slot);
    // Filled from the same table as the names in BM_SetPresetEveryName, so both benchmarks go
    // through the presets in the same order.
    std::vector<EFXEAXREVERBPROPERTIES> presets;
    for (const auto& [name, properties] : EffectPresets)
        presets.push_back(properties);
    for (auto _ : state) {
        for (const EFXEAXREVERBPROPERTIES& properties : presets)
            loadDirectly(effect, slot, properties);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(presets.size()));
    // Deleted by hand while the device is still open, since it closes only when the function
    // returns.
    alDeleteEffects(1, &effect);
    alDeleteAuxiliaryEffectSlots(1, &slot);
}
BENCHMARK(BM_PresetEfxCallsReference)->Unit(benchmark::kMicrosecond);

constexpr int kMembers = 64;

void BM_CombinedSourceGainAndState(benchmark::State& state)
{
    soundtest::LoopbackDevice device;
    CombinedSoundSource group;
    for (int i = 0; i < kMembers; ++i)
        group.addSource(std::make_shared<SoundSource>());
    float gain = 0.5f;
    for (auto _ : state) {
        group.setGain(gain);
        benchmark::DoNotOptimize(group.isPlaying());
        // Alternates between 0.5 and 1.0 (1.5 - 0.5 = 1.0, 1.5 - 1.0 = 0.5), so no call repeats
        // the gain before it. Both values are exact in binary, so nothing drifts over many
        // iterations.
        gain = 1.5f - gain;
    }
}
BENCHMARK(BM_CombinedSourceGainAndState);

void BM_MemberLoopReference(benchmark::State& state)
{
    soundtest::LoopbackDevice device;
    std::vector<std::shared_ptr<SoundSource>> members;
    for (int i = 0; i < kMembers; ++i)
        members.push_back(std::make_shared<SoundSource>());
    float gain = 0.5f;
    for (auto _ : state) {
        for (const auto& member : members)
            member->setGain(gain);
        bool playing = false;
        // Stops at the first playing member, so the cost depends on their state: one query if the
        // first plays, all 64 if none does.
        for (const auto& member : members) {
            if (member->isPlaying()) {
                playing = true;
                break;
            }
        }
        // Keeps the compiler from dropping the search, whose result is otherwise unused.
        benchmark::DoNotOptimize(playing);
        gain = 1.5f - gain;
    }
}
BENCHMARK(BM_MemberLoopReference);

} // namespace
