#pragma once

#include <cstdint>
#include <memory>

#include "core/app/lua_object.h"

// One reverb: an OpenAL EFX effect loaded into an auxiliary effect slot that
// sources send to. Its presets and parameters come with the reverb support;
// until then an effect has no slot.
class SoundEffect : public LuaObject
{
public:
    uint32_t getEffectSlot() const { return m_effectSlot; }

private:
    uint32_t m_effectSlot = 0;
};

using SoundEffectPtr = std::shared_ptr<SoundEffect>;
