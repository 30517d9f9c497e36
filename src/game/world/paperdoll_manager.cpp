/*
 * Registers paper dolls by id and hands out the shared instance. Registration never consults the
 * creature types; getById resolves the type when a doll is looked up without one, and later
 * lookups reuse it.
 */
#include "game/world/paperdoll_manager.h"

#include "core/app/logger.h"
#include "game/assets/thing_type_manager.h"

PaperdollPtr PaperdollManager::set(uint16_t id, uint16_t thingId)
{
    if (m_paperdolls.contains(id)) {
        g_logger.error("PaperdollManager::register({}, {}): has already been registered.", id, thingId);
        return nullptr;
    }
    auto paperdoll = std::make_shared<Paperdoll>(id, thingId);
    m_paperdolls.emplace(id, paperdoll);
    return paperdoll;
}

PaperdollPtr PaperdollManager::getById(uint16_t id)
{
    const auto found = m_paperdolls.find(id);
    if (found == m_paperdolls.end()) {
        g_logger.error("PaperdollManager::getById({}): not found.", id);
        return nullptr;
    }
    const PaperdollPtr& paperdoll = found->second;
    const uint16_t thingId = paperdoll->getThingId();
    if (thingId != 0 && !paperdoll->getThingType()) {
        // Ids index the creature types, so with 500 of them 499 is the last accepted. A failed
        // lookup leaves the doll registered, and the next one tries again.
        if (thingId >= g_things.getThingTypes(ThingCategoryCreature).size()) {
            g_logger.error("PaperdollManager::getById({}): invalid thing with id {}.", id, thingId);
            return nullptr;
        }
        paperdoll->setThingType(g_things.getThingType(thingId, ThingCategoryCreature));
    }
    return paperdoll;
}
