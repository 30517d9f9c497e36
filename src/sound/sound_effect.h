#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/app/lua_object.h"
#include "sound/reverb_properties.h"

// OpenAL's own handle type, declared as its header declares it.
typedef struct ALCdevice_struct ALCdevice;

// One reverb: an OpenAL EFX effect object loaded into an auxiliary effect
// slot that sources send to. It uses the extended (EAX) reverb where the
// library offers it and the standard reverb otherwise, and takes its room
// character from a named preset of EffectPresets.
//
// An effect is usable only when its device offers EFX, every entry point it
// calls was found and both names were generated; otherwise its operations
// make no OpenAL call. Like a source, an effect made before the engine
// restarted its device makes no OpenAL call any more, and a source routed to
// it sends nowhere, until init makes it names in the new context.
class SoundEffect : public LuaObject
{
public:
    explicit SoundEffect(ALCdevice* device);
    ~SoundEffect() override;
    SoundEffect(const SoundEffect&) = delete;
    SoundEffect& operator=(const SoundEffect&) = delete;

    // Looks the entry points up again and makes the names where the effect
    // has none in the current context (none yet, or only those of a context
    // that is gone); names it has in the current context stay.
    void init(ALCdevice* device);
    // Selects a preset of EffectPresets by its exact name.
    void setPreset(const std::string& name);
    void loadPreset(const EFXEAXREVERBPROPERTIES& properties);

    // One parameter each, unclamped; all but the two low-frequency ones load
    // the effect into the slot again, so that it is heard at once.
    void setReverbDensity(float density) const;
    void setReverbDiffusion(float diffusion) const;
    void setReverbGain(float gain) const;
    void setReverbGainHF(float gainHF) const;
    void setReverbGainLF(float gainLF) const;
    void setReverbDecayTime(float decayTime) const;
    void setReverbDecayHfRatio(float decayHfRatio) const;
    void setReverbDecayLfRatio(float decayLfRatio) const;
    void setReverbReflectionsGain(float reflectionsGain) const;
    void setReverbReflectionsDelay(float reflectionsDelay) const;

    uint32_t getEffectSlot() const { return m_effectSlot; }
    uint32_t getEffectId() const { return m_effect; }
    bool isUsable() const;

private:
    // The parameter by the reverb in use (0: none in standard mode); the
    // slot is loaded again when asked.
    void setParameter(int eaxParameter, int standardParameter, float value, bool reload) const;
    void loadIntoSlot() const;
    void generate();

    ALCdevice* m_device = nullptr;
    uint32_t m_effectSlot = 0;
    uint32_t m_effect = 0;
    uint64_t m_contextGeneration = 0;
};

using SoundEffectPtr = std::shared_ptr<SoundEffect>;

// The reverb presets by name, compared exactly; built before main.
extern const std::unordered_map<std::string, EFXEAXREVERBPROPERTIES> EffectPresets;
