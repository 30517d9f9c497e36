// The registry of attached-effect templates, g_attachedEffects.

#include "game/world/attached_effect_manager.h"

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "game/assets/thing_type_manager.h"

AttachedEffectManager g_attachedEffects;

// Both registering methods ask this before they store anything, so a refused call leaves the
// earlier template under that id as it was.
bool AttachedEffectManager::isTaken(uint16_t id, std::string_view caller, const std::string& name) const
{
    if (!m_effects.contains(id))
        return false;
    g_logger.error("AttachedEffectManager::{}({}, {}): has already been registered.", caller, id, name);
    return true;
}

// Expects an id that is still free. emplace keeps an existing entry, so with a taken id the caller
// would configure an object that getById never clones. The map and the caller share the one
// template, so what is set on it after registration is set on the registered template.
AttachedEffectPtr AttachedEffectManager::store(uint16_t id, const std::string& name)
{
    auto effect = std::make_shared<AttachedEffect>();
    effect->setId(id);
    effect->setName(name);
    m_effects.emplace(id, effect);
    return effect;
}

AttachedEffectPtr AttachedEffectManager::registerByThing(uint16_t id, const std::string& name, uint16_t thingId,
                                                         ThingCategory category)
{
    if (isTaken(id, "registerByThing", name))
        return nullptr;
    AttachedEffectPtr effect = store(id, name);
    effect->setThing(thingId, category);
    return effect;
}

AttachedEffectPtr AttachedEffectManager::registerByImage(uint16_t id, const std::string& name, const std::string& path,
                                                         bool smooth)
{
    if (isTaken(id, "registerByImage", name))
        return nullptr;
    // The check comes before store, so a missing image leaves the id free for another try. Only
    // the check uses the resolved file name; the template gets the path as the script gave it.
    const std::string file = ResourceManager::guessFilePath(g_resources.resolvePath(path), "png");
    if (!g_resources.fileExists(file)) {
        g_logger.error("AttachedEffectManager::registerByImage({}, {}): Texture({}) not found.", id, name, path);
        return nullptr;
    }
    AttachedEffectPtr effect = store(id, name);
    effect->setTexturePath(path, smooth);
    return effect;
}

AttachedEffectPtr AttachedEffectManager::getById(uint16_t id)
{
    const auto it = m_effects.find(id);
    if (it == m_effects.end()) {
        g_logger.error("AttachedEffectManager::getById({}): not found.", id);
        return nullptr;
    }
    // A reference into the flat map, good only while no entry is added or removed, as here up to
    // the clone.
    const AttachedEffectPtr& effect = it->second;
    // A template without a thing shows an image.
    const uint16_t thingId = effect->getThingId();
    // Thing id 0 skips the type check.
    if (thingId == 0 || g_things.isValidDatId(thingId, effect->getThingCategory()))
        return effect->clone();
    g_logger.error("AttachedEffectManager::getById({}): invalid thing with id {}.", id, thingId);
    return nullptr;
}
