#pragma once

#include <cstdint>

#include <absl/container/flat_hash_map.h>

#include "game/world/paperdoll.h"

// The paper dolls the scripts define, by id. Lookups hand out the registered
// paper doll itself; a creature wears a clone of it.
class PaperdollManager
{
public:
    // A new paper doll of the id showing the creature type thingId, for the
    // scripts to configure; none (logged) when the id is taken.
    PaperdollPtr set(uint16_t id, uint16_t thingId);
    // The registered paper doll, its creature type resolved on the first
    // lookup; none (logged) for an unknown id or a type id past the creature
    // types.
    PaperdollPtr getById(uint16_t id);
    void remove(uint16_t id) { m_paperdolls.erase(id); }
    void clear() { m_paperdolls.clear(); }
    size_t size() const { return m_paperdolls.size(); }

private:
    absl::flat_hash_map<uint16_t, PaperdollPtr> m_paperdolls;
};

extern PaperdollManager g_paperdolls;
