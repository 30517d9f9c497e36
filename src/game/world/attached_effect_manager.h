#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "game/world/attached_effect.h"

// The templates of attached effects that scripts register by id. Every use
// takes a clone, so each attached effect has its own clocks and loop count.
// Logic thread only.
class AttachedEffectManager
{
public:
    // The new template, for the script to configure; none, with the error
    // logged, when the id is taken. The thing id is checked when it is used.
    AttachedEffectPtr registerByThing(uint16_t id, const std::string& name, uint16_t thingId, ThingCategory category);
    // The same for an image; none as well when no such image file exists.
    // The image is loaded by each clone.
    AttachedEffectPtr registerByImage(uint16_t id, const std::string& name, const std::string& path, bool smooth);
    // A clone of the template; none, with the error logged, for an unknown
    // id or a template whose thing no longer exists.
    AttachedEffectPtr getById(uint16_t id);
    void remove(uint16_t id) { m_effects.erase(id); }
    void clear() { m_effects.clear(); }

private:
    // Logs the refusal of the registering call when the id is taken.
    bool isTaken(uint16_t id, std::string_view caller, const std::string& name) const;
    AttachedEffectPtr store(uint16_t id, const std::string& name);

    absl::flat_hash_map<uint16_t, AttachedEffectPtr> m_effects;
};

extern AttachedEffectManager g_attachedEffects;
