// Reverb effects on OpenAL Soft's loopback device, which offers EFX with both
// the EAX and the standard reverb: every preset name reaches the library with
// the values of the library's own preset of that room, read back from the
// effect object; presets without a name stay out of reach; entry points the
// library lacks are told once each and then nothing is called; an effect of
// a context that is gone routes no source to a slot of the new one; refused
// deletions are told; and a burst sent to a cave leaves a tail after its dry
// sound ends.

#include "sound/sound_effect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "sound/combined_sound_source.h"
#include "sound/context_generation.h"
#include "sound/openal/named_presets.h"
#include "sound/sound_buffer.h"
#include "sound/sound_source.h"
#include "sound/sound_test_support.h"

namespace {

// Calls that reach the EFX entry points the effects looked up, entry points
// the lookup pretends are missing, and generation made to fail.
struct Efx
{
    // Grows only in the wrappers that lookUp hands out. The tests' own calls, such as alGetEffectf
    // or alIsEffect, go straight to the linked library, so reading a result back does not disturb
    // the count.
    static inline int calls = 0;
    static inline int slotLoads = 0;
    // Kept in the order of the calls with repeats included, so that a test can check both the
    // sequence and whether a parameter was set twice.
    static inline std::vector<ALenum> parameters;
    // Consulted at the moment of a lookup, so a test must fill it before it constructs the effect.
    static inline std::set<std::string> missing;
    static inline bool failSlots = false;
    // The name most recently generated, kept here because an effect whose construction failed
    // reports 0 and could not tell which object to check.
    static inline ALuint madeEffect = 0;
    static inline int enumLookups = 0;

    // The counters are static and outlive a test, so the fixture clears them before each one, and
    // a test that loops over missing names clears them again between its cases.
    static void reset()
    {
        calls = 0;
        slotLoads = 0;
        parameters.clear();
        missing.clear();
        failSlots = false;
        madeEffect = 0;
        enumLookups = 0;
    }
};

// Turns a function pointer into the void* that alGetProcAddress returns. The callers put a plus
// before each lambda to make it a function pointer first; a closure object could not be cast this
// way.
template<typename F>
void* address(F function)
{
    return reinterpret_cast<void*>(function);
}

// Takes the place of alGetProcAddress and has three answers: null for a name in Efx::missing, a
// counting wrapper for a name in the map, and the library's real address for the rest.
// "alGetEffecti", for example, has no wrapper and passes through uncounted.
void* lookUp(const ALchar* name)
{
    // Built at the first lookup and kept. The wrappers capture nothing, as plain function pointers
    // must, and so report through the static members of Efx; the leading :: makes them call the
    // linked function itself.
    static const std::map<std::string, void*> kCounted = {
        {"alGenEffects", address(+[](ALsizei n, ALuint* effects) {
             ++Efx::calls;
             ::alGenEffects(n, effects);
             Efx::madeEffect = effects[0];
         })},
        {"alDeleteEffects", address(+[](ALsizei n, const ALuint* effects) {
             ++Efx::calls;
             ::alDeleteEffects(n, effects);
         })},
        {"alEffecti", address(+[](ALuint effect, ALenum parameter, ALint value) {
             ++Efx::calls;
             // Choosing the reverb type is counted as a call but not as a parameter; otherwise the
             // totals of 23 and 13 that a test expects would each be one higher.
             if (parameter != AL_EFFECT_TYPE)
                 Efx::parameters.push_back(parameter);
             ::alEffecti(effect, parameter, value);
         })},
        {"alEffectf", address(+[](ALuint effect, ALenum parameter, ALfloat value) {
             ++Efx::calls;
             Efx::parameters.push_back(parameter);
             ::alEffectf(effect, parameter, value);
         })},
        {"alEffectfv", address(+[](ALuint effect, ALenum parameter, const ALfloat* values) {
             // A panning vector counts as one parameter although it carries three floats.
             ++Efx::calls;
             Efx::parameters.push_back(parameter);
             ::alEffectfv(effect, parameter, values);
         })},
        {"alGenAuxiliaryEffectSlots", address(+[](ALsizei n, ALuint* slots) {
             ++Efx::calls;
             // A negative count is refused with an error, and nothing made.
             ::alGenAuxiliaryEffectSlots(Efx::failSlots ? -1 : n, slots);
         })},
        {"alDeleteAuxiliaryEffectSlots", address(+[](ALsizei n, const ALuint* slots) {
             ++Efx::calls;
             ::alDeleteAuxiliaryEffectSlots(n, slots);
         })},
        {"alAuxiliaryEffectSloti", address(+[](ALuint slot, ALenum parameter, ALint value) {
             ++Efx::calls;
             // A slot load also counts as a call, so slotLoads is always a part of calls.
             ++Efx::slotLoads;
             ::alAuxiliaryEffectSloti(slot, parameter, value);
         })},
    };
    // Comes before the map search, since a name such as "alEffectf" can be both wrapped and
    // declared missing, and missing has to win.
    if (Efx::missing.contains(name))
        return nullptr;
    const auto it = kCounted.find(name);
    return it != kCounted.end() ? it->second : ::alGetProcAddress(name);
}

// The enumeration lookup, where "AL_EFFECT_EAXREVERB" answers 0.
ALenum withoutEaxReverb(const ALchar* name)
{
    ++Efx::enumLookups;
    // Other names keep their real values, so the standard reverb can still be found and only the
    // EAX type is withdrawn.
    return std::strcmp(name, "AL_EFFECT_EAXREVERB") == 0 ? 0 : ::alGetEnumValue(name);
}

// The record as the effect object holds it, read through the parameters of
// the reverb it is set to; the standard reverb leaves the fields it lacks 0.
EFXEAXREVERBPROPERTIES readBack(ALuint effect)
{
    // Zeroed first because the records are compared whole: a field that is not read must match the
    // 0 that standardPart leaves in the same place.
    EFXEAXREVERBPROPERTIES p{};
    ALint type = 0;
    // The type decides which family of parameters to read. The numbers of the two families overlap
    // but do not agree: 5 is the low-frequency gain for the EAX reverb and the decay time for the
    // standard one, so the wrong family would fill the wrong fields.
    alGetEffecti(effect, AL_EFFECT_TYPE, &type);
    if (type == AL_EFFECT_EAXREVERB) {
        alGetEffectf(effect, AL_EAXREVERB_DENSITY, &p.flDensity);
        alGetEffectf(effect, AL_EAXREVERB_DIFFUSION, &p.flDiffusion);
        alGetEffectf(effect, AL_EAXREVERB_GAIN, &p.flGain);
        alGetEffectf(effect, AL_EAXREVERB_GAINHF, &p.flGainHF);
        alGetEffectf(effect, AL_EAXREVERB_GAINLF, &p.flGainLF);
        alGetEffectf(effect, AL_EAXREVERB_DECAY_TIME, &p.flDecayTime);
        alGetEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, &p.flDecayHFRatio);
        alGetEffectf(effect, AL_EAXREVERB_DECAY_LFRATIO, &p.flDecayLFRatio);
        alGetEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, &p.flReflectionsGain);
        alGetEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, &p.flReflectionsDelay);
        alGetEffectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
        alGetEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, &p.flLateReverbGain);
        alGetEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, &p.flLateReverbDelay);
        alGetEffectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
        alGetEffectf(effect, AL_EAXREVERB_ECHO_TIME, &p.flEchoTime);
        alGetEffectf(effect, AL_EAXREVERB_ECHO_DEPTH, &p.flEchoDepth);
        alGetEffectf(effect, AL_EAXREVERB_MODULATION_TIME, &p.flModulationTime);
        alGetEffectf(effect, AL_EAXREVERB_MODULATION_DEPTH, &p.flModulationDepth);
        alGetEffectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, &p.flAirAbsorptionGainHF);
        alGetEffectf(effect, AL_EAXREVERB_HFREFERENCE, &p.flHFReference);
        alGetEffectf(effect, AL_EAXREVERB_LFREFERENCE, &p.flLFReference);
        alGetEffectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, &p.flRoomRolloffFactor);
        alGetEffecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, &p.iDecayHFLimit);
    } else if (type == AL_EFFECT_REVERB) {
        // Thirteen fields are read here. The ten left at 0 are the low-frequency gain and decay
        // ratio, both pannings, the echo and modulation pairs and the two reference frequencies.
        alGetEffectf(effect, AL_REVERB_DENSITY, &p.flDensity);
        alGetEffectf(effect, AL_REVERB_DIFFUSION, &p.flDiffusion);
        alGetEffectf(effect, AL_REVERB_GAIN, &p.flGain);
        alGetEffectf(effect, AL_REVERB_GAINHF, &p.flGainHF);
        alGetEffectf(effect, AL_REVERB_DECAY_TIME, &p.flDecayTime);
        alGetEffectf(effect, AL_REVERB_DECAY_HFRATIO, &p.flDecayHFRatio);
        alGetEffectf(effect, AL_REVERB_REFLECTIONS_GAIN, &p.flReflectionsGain);
        alGetEffectf(effect, AL_REVERB_REFLECTIONS_DELAY, &p.flReflectionsDelay);
        alGetEffectf(effect, AL_REVERB_LATE_REVERB_GAIN, &p.flLateReverbGain);
        alGetEffectf(effect, AL_REVERB_LATE_REVERB_DELAY, &p.flLateReverbDelay);
        alGetEffectf(effect, AL_REVERB_AIR_ABSORPTION_GAINHF, &p.flAirAbsorptionGainHF);
        alGetEffectf(effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, &p.flRoomRolloffFactor);
        alGetEffecti(effect, AL_REVERB_DECAY_HFLIMIT, &p.iDecayHFLimit);
    }
    return p;
}

// The fields the standard reverb has, the others 0.
EFXEAXREVERBPROPERTIES standardPart(const EFXEAXREVERBPROPERTIES& full)
{
    // The list of copied fields must stay the same as the standard branch of readBack; a field
    // present in only one of them would fail for a preset where it is not 0.
    EFXEAXREVERBPROPERTIES p{};
    p.flDensity = full.flDensity;
    p.flDiffusion = full.flDiffusion;
    p.flGain = full.flGain;
    p.flGainHF = full.flGainHF;
    p.flDecayTime = full.flDecayTime;
    p.flDecayHFRatio = full.flDecayHFRatio;
    p.flReflectionsGain = full.flReflectionsGain;
    p.flReflectionsDelay = full.flReflectionsDelay;
    p.flLateReverbGain = full.flLateReverbGain;
    p.flLateReverbDelay = full.flLateReverbDelay;
    p.flAirAbsorptionGainHF = full.flAirAbsorptionGainHF;
    p.flRoomRolloffFactor = full.flRoomRolloffFactor;
    p.iDecayHFLimit = full.iDecayHFLimit;
    return p;
}

// Compares raw bytes, which works because the record consists of four-byte floats and one
// four-byte integer with no padding between them. There is no tolerance: a value that was rounded
// or clamped on its way through the library counts as different.
bool same(const EFXEAXREVERBPROPERTIES& a, const EFXEAXREVERBPROPERTIES& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SoundEffectTest : public ::testing::Test
{
protected:
    // Runs once before the first fixture object exists, so the driver choice is in place when the
    // member device is opened.
    static void SetUpTestSuite() { soundtest::useDrivers("null"); }

    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so no test goes on without
        // a context.
        ASSERT_NE(m_device.context(), nullptr);
        Efx::reset();
        // Only lookups made after this line meet the wrappers, which is why the effects are
        // created in the test bodies and not as members.
        m_openAl->alGetProcAddress = lookUp;
    }

    std::shared_ptr<SoundEffect> effect() { return std::make_shared<SoundEffect>(m_device.device()); }

    // Declared before the device so that it is destroyed after it: the function table outlasts the
    // device that is closed at the end of a test.
    soundtest::ScopedOpenAl m_openAl;
    soundtest::LoopbackDevice m_device;
};

TEST_F(SoundEffectTest, EveryPresetNameLoadsTheLibrarysPresetOfThatRoom)
{
    // The two sizes together rule out extra names: if all 95 names listed here load correctly and
    // the engine's map has 95 entries, the map holds no name that this table lacks.
    ASSERT_EQ(std::size(soundtest::kNamedPresets), 95u);
    EXPECT_EQ(EffectPresets.size(), 95u);
    for (const bool eax : {true, false}) {
        m_openAl->alGetEnumValue = eax ? &::alGetEnumValue : withoutEaxReverb;
        testsupport::LogWatch log;
        const auto reverb = effect();
        ASSERT_NE(reverb->getEffectSlot(), 0u);
        for (const soundtest::NamedPreset& preset : soundtest::kNamedPresets) {
            // One effect takes all the presets one after another, so each must overwrite
            // everything its predecessor set; a leftover value would show in the next comparison.
            reverb->setPreset(preset.name);
            ALint type = 0;
            alGetEffecti(reverb->getEffectId(), AL_EFFECT_TYPE, &type);
            EXPECT_EQ(type, eax ? AL_EFFECT_EAXREVERB : AL_EFFECT_REVERB) << preset.name;
            const EFXEAXREVERBPROPERTIES expected = eax ? preset.properties : standardPart(preset.properties);
            EXPECT_TRUE(same(readBack(reverb->getEffectId()), expected)) << preset.name << (eax ? " eax" : " standard");
        }
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        EXPECT_EQ(log.count("Failed"), 0);
    }
}

TEST_F(SoundEffectTest, PresetsWithoutANameCannotBeSelected)
{
    const auto reverb = effect();
    reverb->setPreset("cave");
    for (const soundtest::NamedPreset& preset : soundtest::kUnnamedPresets) {
        // Looks for the values and not for the name, so that an unnamed preset cannot hide under
        // some other name.
        for (const auto& [name, properties] : EffectPresets)
            EXPECT_FALSE(same(properties, preset.properties)) << name << " holds " << preset.name;
    }
    // Names are compared exactly: a capital, a space or another spelling is
    // not found, and the effect keeps what it had.
    for (const std::string name : {"Generic", "CAVE", "cave ", "", "castleShortPassage", "castleShortpassage",
                                   "woodenCourtyard", "drivingIncarRacer", "cityAbandoned", "CASTLE_SHORTPASSAGE"}) {
        // A fresh log for each name lets the two checks below demand one message and no other.
        testsupport::LogWatch log;
        Efx::calls = 0;
        reverb->setPreset(name);
        EXPECT_EQ(log.count("Failed to find preset: " + name), 1) << name;
        EXPECT_EQ(log.messages().size(), 1u) << name;
        EXPECT_EQ(Efx::calls, 0) << name;
        // The cave loaded before the loop must still be there in full, which shows that a failed
        // search changes nothing.
        EXPECT_TRUE(same(readBack(reverb->getEffectId()), EffectPresets.at("cave"))) << name;
    }
}

TEST_F(SoundEffectTest, GenericSetsEachParameterOfItsReverbOnceThenLoadsTheSlot)
{
    struct Case
    {
        bool eax;
        size_t parameters;
    };
    // The EAX total is 20 single floats, 2 panning vectors and 1 integer limit; the standard total
    // is 12 floats and the same limit.
    for (const Case c : {Case{true, 23}, Case{false, 13}}) {
        m_openAl->alGetEnumValue = c.eax ? &::alGetEnumValue : withoutEaxReverb;
        const auto reverb = effect();
        // Cleared after construction, so that only what setPreset itself does is counted.
        Efx::parameters.clear();
        Efx::slotLoads = 0;
        reverb->setPreset("generic");
        EXPECT_EQ(Efx::parameters.size(), c.parameters) << c.eax;
        // The set drops repeats. If one parameter were set twice and another forgotten, the list
        // would still have 23 entries but the set only 22.
        EXPECT_EQ(std::set<ALenum>(Efx::parameters.begin(), Efx::parameters.end()).size(), c.parameters);
        EXPECT_EQ(Efx::slotLoads, 1);
    }
}

// A slot takes a copy of the effect when it is loaded, so changing the effect object alone is not
// heard. The test tells the two apart by counting loads on one side and reading the object back on
// the other.
TEST_F(SoundEffectTest, LowFrequencySettersReachTheSlotOnlyWithTheNextReload)
{
    // Standard reverb: nothing at all.
    m_openAl->alGetEnumValue = withoutEaxReverb;
    const auto reverb = effect();
    reverb->setPreset("generic");
    Efx::calls = 0;
    reverb->setReverbGainLF(0.5f);
    reverb->setReverbDecayLfRatio(1.5f);
    EXPECT_EQ(Efx::calls, 0);

    // EAX reverb: the effect object changes, the slot is not loaded again
    // until a setter that reloads it.
    m_openAl->alGetEnumValue = &::alGetEnumValue;
    // The same effect is moved from the standard to the EAX reverb by loading a preset again under
    // the restored lookup; the two setters that did nothing above must now work.
    reverb->setPreset("generic");
    Efx::slotLoads = 0;
    Efx::parameters.clear();
    reverb->setReverbGainLF(0.5f);
    reverb->setReverbDecayLfRatio(1.5f);
    // Comparing the whole list checks the order too, and shows that neither setter touches a
    // second parameter.
    EXPECT_EQ(Efx::parameters, (std::vector<ALenum>{AL_EAXREVERB_GAINLF, AL_EAXREVERB_DECAY_LFRATIO}));
    EXPECT_EQ(Efx::slotLoads, 0);
    EFXEAXREVERBPROPERTIES now = readBack(reverb->getEffectId());
    EXPECT_EQ(now.flGainLF, 0.5f);
    EXPECT_EQ(now.flDecayLFRatio, 1.5f);
    reverb->setReverbGain(0.25f);
    // One load is enough for both earlier changes, since a load copies the whole effect and not
    // just the gain set last.
    EXPECT_EQ(Efx::slotLoads, 1);

    // Each setter addresses its own parameter, unclamped by the effect.
    struct Setter
    {
        void (SoundEffect::*set)(float) const;
        ALenum eax;
        ALenum standard;
    };
    // The two low-frequency setters are left out: they load no slot and have no standard
    // counterpart to put in the third column.
    const Setter setters[] = {
        {&SoundEffect::setReverbDensity, AL_EAXREVERB_DENSITY, AL_REVERB_DENSITY},
        {&SoundEffect::setReverbDiffusion, AL_EAXREVERB_DIFFUSION, AL_REVERB_DIFFUSION},
        {&SoundEffect::setReverbGain, AL_EAXREVERB_GAIN, AL_REVERB_GAIN},
        {&SoundEffect::setReverbGainHF, AL_EAXREVERB_GAINHF, AL_REVERB_GAINHF},
        {&SoundEffect::setReverbDecayTime, AL_EAXREVERB_DECAY_TIME, AL_REVERB_DECAY_TIME},
        {&SoundEffect::setReverbDecayHfRatio, AL_EAXREVERB_DECAY_HFRATIO, AL_REVERB_DECAY_HFRATIO},
        {&SoundEffect::setReverbReflectionsGain, AL_EAXREVERB_REFLECTIONS_GAIN, AL_REVERB_REFLECTIONS_GAIN},
        {&SoundEffect::setReverbReflectionsDelay, AL_EAXREVERB_REFLECTIONS_DELAY, AL_REVERB_REFLECTIONS_DELAY},
    };
    for (const bool eax : {true, false}) {
        m_openAl->alGetEnumValue = eax ? &::alGetEnumValue : withoutEaxReverb;
        reverb->setPreset("generic");
        // The value 0.125 lies within the legal range of each parameter in the table, even the
        // decay time and the decay ratio, which start at 0.1. It is also exact in binary, so the
        // readback can be compared without tolerance.
        for (const Setter& setter : setters) {
            Efx::parameters.clear();
            Efx::slotLoads = 0;
            ((*reverb).*setter.set)(0.125f);
            EXPECT_EQ(Efx::parameters, std::vector<ALenum>{eax ? setter.eax : setter.standard});
            EXPECT_EQ(Efx::slotLoads, 1);
            ALfloat value = 0.0f;
            alGetEffectf(reverb->getEffectId(), eax ? setter.eax : setter.standard, &value);
            EXPECT_EQ(value, 0.125f);
        }
    }
}

TEST_F(SoundEffectTest, MissingEntryPointsAreToldOnceEachAndNothingIsCalled)
{
    struct Case
    {
        std::set<std::string> missing;
        // The messages of a single construction, in the order the names are looked up and not in
        // the order of the set: "alGetEffecti" is told before "alGenAuxiliaryEffectSlots",
        // although the set sorts it after.
        std::vector<std::string> lines;
        bool usable;
    };
    const std::string lookup = "Failed to Load Proc Address during SoundEffect ctor for preset : ";
    const Case cases[] = {
        {{"alIsEffect", "alGetAuxiliaryEffectSlotfv"},
         {lookup + "alIsEffect", lookup + "alGetAuxiliaryEffectSlotfv"},
         true},
        {{"alEffecti"}, {lookup + "alEffecti"}, false},
        {{"alEffectf"}, {lookup + "alEffectf"}, false},
        {{"alEffectfv"}, {lookup + "alEffectfv"}, false},
        {{"alDeleteAuxiliaryEffectSlots"}, {lookup + "alDeleteAuxiliaryEffectSlots"}, false},
        {{"alAuxiliaryEffectSloti"}, {lookup + "alAuxiliaryEffectSloti"}, false},
        {{"alDeleteEffects"}, {lookup + "alDeleteEffects"}, false},
        {{"alGenEffects"}, {lookup + "alGenEffects", "Unable to load OpenAl EFX extension"}, false},
        {{"alGenAuxiliaryEffectSlots", "alGetEffecti"},
         {lookup + "alGetEffecti", lookup + "alGenAuxiliaryEffectSlots", "Unable to load OpenAl EFX extension"},
         false},
    };
    for (const Case& c : cases) {
        // The set is sorted, so this is its alphabetically first name; a case must name at least
        // one.
        const std::string label = *c.missing.begin();
        Efx::reset();
        Efx::missing = c.missing;
        testsupport::LogWatch log;
        {
            // Two effects: each construction looks every name up again.
            auto first = effect();
            auto second = effect();
            // Two constructions give the case's lines twice in a row, so a case with three lines
            // expects six messages.
            std::vector<std::string> expected = c.lines;
            expected.insert(expected.end(), c.lines.begin(), c.lines.end());
            EXPECT_EQ(log.messages(), expected) << label;
            EXPECT_EQ(first->getEffectSlot() != 0, c.usable) << label;
            if (c.usable)
                continue;
            // Construction may already have made and deleted something, so the later count is
            // compared with this one and not with 0.
            const int made = Efx::calls;
            first->setPreset("generic");
            first->setReverbGain(0.5f);
            first->setReverbGainLF(0.5f);
            first->setReverbReflectionsDelay(0.01f);
            // Both effects are ended before the count is read, so that calls made by their
            // destructors would be seen as well.
            second.reset();
            first.reset();
            EXPECT_EQ(Efx::calls, made) << label;
            EXPECT_EQ(log.messages(), expected) << label;
        }
    }
}

TEST_F(SoundEffectTest, FailedGenerationLeavesNothingBehindAndItsEndCallsNothing)
{
    Efx::failSlots = true;
    testsupport::LogWatch log;
    auto reverb = effect();
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Failed to generate effects or slots"});
    EXPECT_EQ(reverb->getEffectSlot(), 0u);
    EXPECT_EQ(reverb->getEffectId(), 0u);
    // The effect itself reports 0 by now, so the name caught by the wrapper is the only way to ask
    // the library about the object.
    ASSERT_NE(Efx::madeEffect, 0u);
    EXPECT_FALSE(alIsEffect(Efx::madeEffect)) << "the effect object made before the slot failed is deleted";
    // Counting starts again here, so the 0 below covers both the preset and the destruction, but
    // not the clean-up during construction.
    Efx::calls = 0;
    reverb->setPreset("cave");
    reverb.reset();
    EXPECT_EQ(Efx::calls, 0);
    EXPECT_EQ(log.messages().size(), 1u);
}

TEST_F(SoundEffectTest, WithoutEfxOnTheDeviceAnEffectHasNoNames)
{
    // Only the EFX question is answered here; questions about other extensions still go to the
    // library.
    m_openAl->alcIsExtensionPresent = [](ALCdevice* device, const ALCchar* name) -> ALCboolean {
        return std::strcmp(name, "ALC_EXT_EFX") == 0 ? ALC_FALSE : ::alcIsExtensionPresent(device, name);
    };
    // The null is cast because the list needs one element type to be deduced. Both devices must
    // lead to the same single message.
    for (ALCdevice* device : {m_device.device(), static_cast<ALCdevice*>(nullptr)}) {
        testsupport::LogWatch log;
        Efx::calls = 0;
        auto reverb = std::make_shared<SoundEffect>(device);
        reverb->setPreset("hangar");
        reverb.reset();
        EXPECT_EQ(log.messages(), std::vector<std::string>{"Unable to locate OpenAl EFX extension"});
        EXPECT_EQ(Efx::calls, 0);
    }
}

TEST_F(SoundEffectTest, AnEffectOfAContextThatWasRetiredCallsNothing)
{
    auto reverb = effect();
    const ALuint slot = reverb->getEffectSlot();
    ASSERT_NE(slot, 0u);
    // Only the engine's notion of the context changes. The fixture's OpenAL context stays open and
    // current, which is why the slot can still be queried below.
    sound::retireContext();
    Efx::calls = 0;
    testsupport::LogWatch log;
    reverb->setPreset("cave");
    reverb->setReverbDensity(0.5f);
    reverb.reset();
    EXPECT_EQ(Efx::calls, 0);
    EXPECT_TRUE(log.messages().empty());
    // The names stay with the context they came from, untouched.
    EXPECT_TRUE(alIsAuxiliaryEffectSlot(slot));
    // The effect left its slot alone, so the test deletes it by hand.
    alDeleteAuxiliaryEffectSlots(1, &slot);
}

TEST_F(SoundEffectTest, AnEffectOfARetiredContextGivesNoSourceASend)
{
    // "old" on the first device; the engine retires its context and opens
    // another, which hands out the same slot name to "fresh".
    auto old = effect();
    ASSERT_NE(old->getEffectSlot(), 0u);
    sound::retireContext();
    soundtest::LoopbackDevice second;
    ASSERT_NE(second.context(), nullptr);
    auto fresh = std::make_shared<SoundEffect>(second.device());
    // The test means something only if both contexts gave out the same number: a stale slot name
    // would then look valid and reach the wrong effect.
    ASSERT_EQ(fresh->getEffectSlot(), old->getEffectSlot());
    const ALuint freshSlot = fresh->getEffectSlot();

    testsupport::LogWatch log;
    // Routed directly and through a group: the send stays off either way.
    auto plain = std::make_shared<SoundSource>();
    auto member = std::make_shared<SoundSource>();
    auto group = std::make_shared<CombinedSoundSource>();
    group->addSource(member);
    struct Case
    {
        const char* label;
        std::shared_ptr<SoundSource> routed;
        std::shared_ptr<SoundSource> sender;
    };
    // For the group, the effect is set on the group but checked on its member, which is the source
    // that would carry the send.
    for (const Case& c : {Case{"plain", plain, plain}, Case{"combined", group, member}}) {
        c.routed->setEffect(old);
        EXPECT_EQ(c.sender->getEffectSlot(), 0u) << c.label;
    }
    // Nothing sends to fresh's slot, so it goes with its effect.
    fresh.reset();
    // OpenAL refuses to delete a slot that a source still sends to. Both sources are still alive
    // here, so the slot's disappearance shows that neither was routed to it.
    EXPECT_FALSE(alIsAuxiliaryEffectSlot(freshSlot));
    EXPECT_EQ(log.count("Error while deleting sound aux effect slot: "), 0);
    EXPECT_EQ(log.count("Error while deleting sound effect: "), 0);
    EXPECT_EQ(log.count("Failed to set effect on source: "), 0);
}

TEST_F(SoundEffectTest, InitAgainKeepsTheNamesItHasInTheCurrentContext)
{
    testsupport::LogWatch log;
    auto reverb = effect();
    const ALuint effectName = reverb->getEffectId();
    const ALuint slot = reverb->getEffectSlot();
    ASSERT_NE(slot, 0u);
    auto source = std::make_shared<SoundSource>();
    source->setEffect(reverb);
    Efx::calls = 0;
    // The context has not changed since construction, so the names are still valid; new ones would
    // strand the old pair and leave the source sending to an abandoned slot.
    reverb->init(m_device.device());
    EXPECT_EQ(Efx::calls, 0) << "nothing is made again";
    EXPECT_EQ(reverb->getEffectId(), effectName);
    EXPECT_EQ(reverb->getEffectSlot(), slot);
    EXPECT_EQ(source->getEffectSlot(), slot);
    reverb->setPreset("cave");
    EXPECT_TRUE(same(readBack(effectName), EffectPresets.at("cave")));

    // Nothing was left behind: both names go with the effect.
    source.reset();
    // The source was ended first because its send would keep the slot in use and make the deletion
    // fail.
    reverb.reset();
    EXPECT_FALSE(alIsEffect(effectName));
    EXPECT_FALSE(alIsAuxiliaryEffectSlot(slot));
    EXPECT_EQ(log.count("Error"), 0);
}

TEST_F(SoundEffectTest, InitAfterARestartMakesNamesInTheNewContext)
{
    auto reverb = effect();
    sound::retireContext();
    soundtest::LoopbackDevice second;
    ASSERT_NE(second.context(), nullptr);
    // Another effect of the new context holds the old slot name there.
    auto other = std::make_shared<SoundEffect>(second.device());
    // Makes sure that the old number is taken in the new context, so an effect that kept its old
    // names would be caught using another's slot.
    ASSERT_EQ(other->getEffectSlot(), reverb->getEffectSlot());

    testsupport::LogWatch log;
    reverb->init(second.device());
    EXPECT_TRUE(reverb->isUsable());
    const ALuint slot = reverb->getEffectSlot();
    const ALuint effectName = reverb->getEffectId();
    // Two live slots of one context cannot share a name, so a different number shows that a new
    // slot was generated.
    EXPECT_NE(slot, other->getEffectSlot());
    EXPECT_TRUE(alIsAuxiliaryEffectSlot(slot));
    reverb->setPreset("cave");
    EXPECT_TRUE(same(readBack(effectName), EffectPresets.at("cave")));
    auto source = std::make_shared<SoundSource>();
    source->setEffect(reverb);
    EXPECT_EQ(source->getEffectSlot(), slot);

    source.reset();
    reverb.reset();
    EXPECT_FALSE(alIsEffect(effectName));
    EXPECT_FALSE(alIsAuxiliaryEffectSlot(slot));
    EXPECT_TRUE(alIsAuxiliaryEffectSlot(other->getEffectSlot())) << "the other effect's slot is untouched";
    EXPECT_EQ(log.count("Error"), 0);
}

TEST_F(SoundEffectTest, DeletionsThatOpenAlRefusesAreTold)
{
    enum class Before {
        Nothing,
        ARawSourceSendsToTheSlot,
        TheEffectNameIsDeleted,
    };
    // The line told, if any, up to the library's own text of the error.
    struct Case
    {
        const char* label;
        Before before;
        // Only a prefix, since the rest of the message is the library's wording. An empty string
        // means that no message is expected.
        std::string line;
    };
    const Case cases[] = {
        {"nothing", Before::Nothing, ""},
        {"slot in use", Before::ARawSourceSendsToTheSlot, "Error while deleting sound aux effect slot: "},
        {"effect gone", Before::TheEffectNameIsDeleted, "Error while deleting sound effect: "},
    };
    for (const Case& c : cases) {
        auto reverb = effect();
        const ALuint slot = reverb->getEffectSlot();
        ALuint raw = 0;
        if (c.before == Before::ARawSourceSendsToTheSlot) {
            alGenSources(1, &raw);
            // This source is made directly in OpenAL, so no SoundSource releases the send when the
            // effect ends, and the slot is still in use when its deletion is tried. The last three
            // arguments are the slot, send number 0 and no filter.
            alSource3i(raw, AL_AUXILIARY_SEND_FILTER, ALint(slot), 0, AL_FILTER_NULL);
        } else if (c.before == Before::TheEffectNameIsDeleted) {
            const ALuint name = reverb->getEffectId();
            alDeleteEffects(1, &name);
        }
        // OpenAL holds an error until it is read, so one left by the preparation could be blamed
        // on the deletion that follows.
        ASSERT_EQ(alGetError(), AL_NO_ERROR) << c.label;
        testsupport::LogWatch log;
        reverb.reset();
        const std::vector<std::string> lines = log.messages();
        ASSERT_EQ(lines.size(), c.line.empty() ? 0u : 1u) << c.label;
        if (!c.line.empty()) {
            EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
            EXPECT_GT(lines[0].size(), c.line.size()) << "the error's text follows";
        }
        // Just the case with the raw source keeps its slot. When the effect name is already gone,
        // the slot must still be deleted despite the refused effect.
        EXPECT_EQ(alIsAuxiliaryEffectSlot(slot), raw != 0) << c.label;
        if (raw != 0) {
            // The source goes first, which ends its send and frees the slot for deletion.
            alDeleteSources(1, &raw);
            alDeleteAuxiliaryEffectSlots(1, &slot);
        }
    }
}

TEST_F(SoundEffectTest, ASourceHoldsItsEffectUntilItLetsGo)
{
    testsupport::LogWatch log;
    auto reverb = effect();
    reverb->setPreset("cave");
    const ALuint slot = reverb->getEffectSlot();
    // Watches the effect without owning it, so it expires exactly when the last owner lets go.
    const std::weak_ptr<SoundEffect> held = reverb;

    // Dropped by its maker while a source sends to it: the source keeps it.
    auto source = std::make_shared<SoundSource>();
    source->setEffect(reverb);
    reverb.reset();
    EXPECT_FALSE(held.expired());
    EXPECT_TRUE(alIsAuxiliaryEffectSlot(slot));
    // The slot goes with the source, once nothing sends to it.
    source.reset();
    EXPECT_TRUE(held.expired());
    EXPECT_FALSE(alIsAuxiliaryEffectSlot(slot));

    // removeEffect lets go as well; another effect replaces the first.
    auto first = effect();
    auto second = effect();
    const std::weak_ptr<SoundEffect> firstHeld = first;
    const std::weak_ptr<SoundEffect> secondHeld = second;
    SoundSource other;
    other.setEffect(first);
    other.setEffect(second);
    first.reset();
    second.reset();
    // The first effect has no owner left: its local pointer is reset and the source gave it up
    // when it took the second. The second lives on through the source alone.
    EXPECT_TRUE(firstHeld.expired());
    EXPECT_FALSE(secondHeld.expired());
    other.removeEffect();
    EXPECT_TRUE(secondHeld.expired());
    EXPECT_EQ(log.count("Error"), 0);
}

// A short burst, rendered on a device of its own so that no earlier sound
// rings into it.
class ReverbRenderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { soundtest::useDrivers("null"); }

    static constexpr int kBurstFrames = 2400;

    soundtest::ScopedOpenAl m_openAl;
};

TEST_F(ReverbRenderTest, ACaveLeavesATailAfterTheDrySoundAndRemovingItLeavesSilence)
{
    struct Case
    {
        bool removed;
        bool tail;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        soundtest::LoopbackDevice device;
        ASSERT_NE(device.context(), nullptr);
        auto reverb = std::make_shared<SoundEffect>(device.device());
        reverb->setPreset("cave");
        // Declared after the effect and the device, so it is destroyed before both, while the slot
        // it sends to and the context still exist.
        SoundSource source;
        source.setBuffer(soundtest::toneBuffer(kBurstFrames));
        source.setEffect(reverb);
        if (c.removed)
            source.removeEffect();
        source.play();
        // Renders exactly as many frames as the burst has, so the dry sound fills this block and
        // ends with it.
        const float dry = device.renderLevel(kBurstFrames);
        EXPECT_GT(dry, 0.1f);
        // A little past the burst's end, so that OpenAL's own ramp is over.
        device.renderLevel(480);
        // After 2400 frames of burst and 480 discarded ones, this measures frames 2880 to 12480,
        // where only a reverb can still sound.
        const float after = device.renderLevel(9600);
        // The limits lie a factor of 50 apart, 0.005 against 0.0001, so a faint remainder cannot
        // pass for a tail.
        if (c.tail)
            EXPECT_GT(after, 0.005f) << "no reverb tail";
        else
            EXPECT_LT(after, 1e-4f) << "sound after the dry burst without an effect";
    }
}

} // namespace
