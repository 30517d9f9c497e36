#include "sound/sound_effect.h"

#include <array>
#include <string_view>
#include <type_traits>

#include "core/app/logger.h"
#include "sound/context_generation.h"
#include "sound/openal/openal_functions.h"

// The EFX entry points that effects call, shared by all of them; each
// construction looks them up again, and a missing one stays empty.
namespace efx {

LPALGENEFFECTS alGenEffects = nullptr;
LPALDELETEEFFECTS alDeleteEffects = nullptr;
LPALEFFECTI alEffecti = nullptr;
LPALEFFECTF alEffectf = nullptr;
LPALEFFECTFV alEffectfv = nullptr;
LPALGENAUXILIARYEFFECTSLOTS alGenAuxiliaryEffectSlots = nullptr;
LPALDELETEAUXILIARYEFFECTSLOTS alDeleteAuxiliaryEffectSlots = nullptr;
LPALAUXILIARYEFFECTSLOTI alAuxiliaryEffectSloti = nullptr;

} // namespace efx

namespace {

// A looked-up entry point and what keeps it: the variable of its name, set
// from the address the library gave (empty when it gave none); nothing for
// the ones only looked up.
struct EntryPoint
{
    const char* name;
    void (*keep)(void* address);
};

template<auto& Variable>
void keep(void* address)
{
    Variable = reinterpret_cast<std::remove_reference_t<decltype(Variable)>>(address);
}

const std::array<EntryPoint, 22>& entryPoints()
{
    static const std::array<EntryPoint, 22> kEntryPoints = {{
        {"alGenEffects", keep<efx::alGenEffects>},
        {"alDeleteEffects", keep<efx::alDeleteEffects>},
        {"alIsEffect", nullptr},
        {"alEffecti", keep<efx::alEffecti>},
        {"alEffectiv", nullptr},
        {"alEffectf", keep<efx::alEffectf>},
        {"alEffectfv", keep<efx::alEffectfv>},
        {"alGetEffecti", nullptr},
        {"alGetEffectiv", nullptr},
        {"alGetEffectf", nullptr},
        {"alGetEffectfv", nullptr},
        {"alGenAuxiliaryEffectSlots", keep<efx::alGenAuxiliaryEffectSlots>},
        {"alDeleteAuxiliaryEffectSlots", keep<efx::alDeleteAuxiliaryEffectSlots>},
        {"alIsAuxiliaryEffectSlot", nullptr},
        {"alAuxiliaryEffectSloti", keep<efx::alAuxiliaryEffectSloti>},
        {"alAuxiliaryEffectSlotiv", nullptr},
        {"alAuxiliaryEffectSlotf", nullptr},
        {"alAuxiliaryEffectSlotfv", nullptr},
        {"alGetAuxiliaryEffectSloti", nullptr},
        {"alGetAuxiliaryEffectSlotiv", nullptr},
        {"alGetAuxiliaryEffectSlotf", nullptr},
        {"alGetAuxiliaryEffectSlotfv", nullptr},
    }};
    return kEntryPoints;
}

bool storedEntryPointsFound()
{
    return efx::alGenEffects && efx::alDeleteEffects && efx::alEffecti && efx::alEffectf && efx::alEffectfv &&
           efx::alGenAuxiliaryEffectSlots && efx::alDeleteAuxiliaryEffectSlots && efx::alAuxiliaryEffectSloti;
}

bool eaxReverbAvailable()
{
    return openAl().alGetEnumValue("AL_EFFECT_EAXREVERB") != 0;
}

// The extended reverb's type and all of its parameters, from the record.
void setEaxReverb(ALuint e, const EFXEAXREVERBPROPERTIES& p)
{
    efx::alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    efx::alEffectf(e, AL_EAXREVERB_DENSITY, p.flDensity);
    efx::alEffectf(e, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
    efx::alEffectf(e, AL_EAXREVERB_GAIN, p.flGain);
    efx::alEffectf(e, AL_EAXREVERB_GAINHF, p.flGainHF);
    efx::alEffectf(e, AL_EAXREVERB_GAINLF, p.flGainLF);
    efx::alEffectf(e, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
    efx::alEffectf(e, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    efx::alEffectf(e, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
    efx::alEffectf(e, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
    efx::alEffectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
    efx::alEffectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
    efx::alEffectf(e, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    efx::alEffectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
    efx::alEffectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
    efx::alEffectf(e, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
    efx::alEffectf(e, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
    efx::alEffectf(e, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
    efx::alEffectf(e, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
    efx::alEffectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
    efx::alEffectf(e, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
    efx::alEffectf(e, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
    efx::alEffectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    efx::alEffecti(e, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
}

// The standard reverb's type and the parameters it has; the record's other
// fields have none.
void setStandardReverb(ALuint e, const EFXEAXREVERBPROPERTIES& p)
{
    efx::alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    efx::alEffectf(e, AL_REVERB_DENSITY, p.flDensity);
    efx::alEffectf(e, AL_REVERB_DIFFUSION, p.flDiffusion);
    efx::alEffectf(e, AL_REVERB_GAIN, p.flGain);
    efx::alEffectf(e, AL_REVERB_GAINHF, p.flGainHF);
    efx::alEffectf(e, AL_REVERB_DECAY_TIME, p.flDecayTime);
    efx::alEffectf(e, AL_REVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    efx::alEffectf(e, AL_REVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
    efx::alEffectf(e, AL_REVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
    efx::alEffectf(e, AL_REVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    efx::alEffectf(e, AL_REVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
    efx::alEffectf(e, AL_REVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
    efx::alEffectf(e, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    efx::alEffecti(e, AL_REVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
}

} // namespace

SoundEffect::SoundEffect(ALCdevice* device) : m_contextGeneration(sound::contextGeneration())
{
    init(device);
}

void SoundEffect::init(ALCdevice* device)
{
    for (const EntryPoint& entry : entryPoints()) {
        void* address = openAl().alGetProcAddress(entry.name);
        if (!address)
            g_logger.error("Failed to Load Proc Address during SoundEffect ctor for preset : {}", entry.name);
        if (entry.keep)
            entry.keep(address);
    }

    // Names made in the current context are kept as they are: sources may
    // send to the slot, which OpenAL refuses to delete while they do, and
    // new names would leave those sends on a slot without this effect.
    if ((m_effect != 0 || m_effectSlot != 0) && m_contextGeneration == sound::contextGeneration())
        return;
    // Names of a context that is gone are dropped without a call: the
    // current context may have handed the same names to another effect.
    m_effect = 0;
    m_effectSlot = 0;
    m_contextGeneration = sound::contextGeneration();
    m_device = device;

    if (!m_device || openAl().alcIsExtensionPresent(m_device, "ALC_EXT_EFX") != ALC_TRUE) {
        g_logger.error("Unable to locate OpenAl EFX extension");
        return;
    }
    if (!efx::alGenEffects || !efx::alGenAuxiliaryEffectSlots) {
        g_logger.error("Unable to load OpenAl EFX extension");
        return;
    }
    // Names that could be made but never configured or deleted are not
    // made: the missing entry points have been told above.
    if (!storedEntryPointsFound())
        return;
    generate();
}

void SoundEffect::generate()
{
    // An error left by an earlier call must not be taken for this one's.
    openAl().alGetError();
    ALuint effect = 0;
    ALuint slot = 0;
    efx::alGenEffects(1, &effect);
    efx::alGenAuxiliaryEffectSlots(1, &slot);
    if (openAl().alGetError() == AL_NO_ERROR) {
        m_effect = effect;
        m_effectSlot = slot;
        return;
    }
    g_logger.error("Failed to generate effects or slots");
    // Whichever of the two was made is not left behind.
    if (effect != 0 && efx::alDeleteEffects)
        efx::alDeleteEffects(1, &effect);
    if (slot != 0 && efx::alDeleteAuxiliaryEffectSlots)
        efx::alDeleteAuxiliaryEffectSlots(1, &slot);
    openAl().alGetError();
}

SoundEffect::~SoundEffect()
{
    if (m_contextGeneration != sound::contextGeneration())
        return;
    if (m_effect != 0 && efx::alDeleteEffects) {
        openAl().alGetError();
        efx::alDeleteEffects(1, &m_effect);
        if (const ALenum error = openAl().alGetError(); error != AL_NO_ERROR)
            g_logger.error("Error while deleting sound effect: {}", alErrorText(error));
    }
    if (m_effectSlot != 0 && efx::alDeleteAuxiliaryEffectSlots) {
        openAl().alGetError();
        efx::alDeleteAuxiliaryEffectSlots(1, &m_effectSlot);
        if (const ALenum error = openAl().alGetError(); error != AL_NO_ERROR)
            g_logger.error("Error while deleting sound aux effect slot: {}", alErrorText(error));
    }
}

bool SoundEffect::isUsable() const
{
    // The entry points are the program's: a later construction may have
    // found fewer than this effect's did.
    return m_effect != 0 && m_effectSlot != 0 && storedEntryPointsFound() &&
           m_contextGeneration == sound::contextGeneration();
}

void SoundEffect::setPreset(const std::string& name)
{
    const auto it = EffectPresets.find(name);
    if (it == EffectPresets.end()) {
        g_logger.error("Failed to find preset: {}", name);
        return;
    }
    loadPreset(it->second);
}

void SoundEffect::loadPreset(const EFXEAXREVERBPROPERTIES& properties)
{
    // An unusable effect tells neither reverb line below: asking which
    // reverb the library has is itself an OpenAL call.
    if (!isUsable())
        return;
    if (eaxReverbAvailable()) {
        g_logger.debug("Using EAX Reverb");
        setEaxReverb(m_effect, properties);
    } else {
        g_logger.debug("Using Standard Reverb");
        setStandardReverb(m_effect, properties);
    }
    loadIntoSlot();
}

void SoundEffect::loadIntoSlot() const
{
    efx::alAuxiliaryEffectSloti(m_effectSlot, AL_EFFECTSLOT_EFFECT, ALint(m_effect));
}

void SoundEffect::setParameter(int eaxParameter, int standardParameter, float value, bool reload) const
{
    if (!isUsable())
        return;
    const ALenum parameter = eaxReverbAvailable() ? eaxParameter : standardParameter;
    if (parameter == 0)
        return;
    efx::alEffectf(m_effect, parameter, value);
    if (reload)
        loadIntoSlot();
}

void SoundEffect::setReverbDensity(float density) const
{
    setParameter(AL_EAXREVERB_DENSITY, AL_REVERB_DENSITY, density, true);
}

void SoundEffect::setReverbDiffusion(float diffusion) const
{
    setParameter(AL_EAXREVERB_DIFFUSION, AL_REVERB_DIFFUSION, diffusion, true);
}

void SoundEffect::setReverbGain(float gain) const
{
    setParameter(AL_EAXREVERB_GAIN, AL_REVERB_GAIN, gain, true);
}

void SoundEffect::setReverbGainHF(float gainHF) const
{
    setParameter(AL_EAXREVERB_GAINHF, AL_REVERB_GAINHF, gainHF, true);
}

void SoundEffect::setReverbGainLF(float gainLF) const
{
    setParameter(AL_EAXREVERB_GAINLF, 0, gainLF, false);
}

void SoundEffect::setReverbDecayTime(float decayTime) const
{
    setParameter(AL_EAXREVERB_DECAY_TIME, AL_REVERB_DECAY_TIME, decayTime, true);
}

void SoundEffect::setReverbDecayHfRatio(float decayHfRatio) const
{
    setParameter(AL_EAXREVERB_DECAY_HFRATIO, AL_REVERB_DECAY_HFRATIO, decayHfRatio, true);
}

void SoundEffect::setReverbDecayLfRatio(float decayLfRatio) const
{
    setParameter(AL_EAXREVERB_DECAY_LFRATIO, 0, decayLfRatio, false);
}

void SoundEffect::setReverbReflectionsGain(float reflectionsGain) const
{
    setParameter(AL_EAXREVERB_REFLECTIONS_GAIN, AL_REVERB_REFLECTIONS_GAIN, reflectionsGain, true);
}

void SoundEffect::setReverbReflectionsDelay(float reflectionsDelay) const
{
    setParameter(AL_EAXREVERB_REFLECTIONS_DELAY, AL_REVERB_REFLECTIONS_DELAY, reflectionsDelay, true);
}
