/*
 * Imports particle files into two registries keyed by name and runs the effects created from them.
 * A definition is checked when its node is read and again once the whole document is in, because
 * it may name a template that appears further down. createEffect builds a live effect from a
 * definition, and poll advances it and drops it once it has ended. Live effects share ownership of
 * their definition, so replacing or clearing a registry entry does not pull it from under them.
 */
#include "graphics/particles/particle_manager.h"

#include "core/app/logger.h"
#include "core/cvml/cvml_document.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"

ParticleManager g_particles;

bool ParticleManager::importParticle(const std::string& file)
{
    const std::string path = ResourceManager::guessFilePath(file, "cvps");
    try {
        importDocument(CVMLDocument::parse(path));
        return true;
    } catch (const stdext::exception& e) {
        g_logger.error("Could not load particles file {}: {}", path, e.what());
        return false;
    }
}

void ParticleManager::importDocument(const CVMLNodePtr& document)
{
    std::vector<ParticleEffectTypePtr> imported;
    for (const auto& node : document->children()) {
        if (node->tag() == "Effect") {
            importEffect(node, imported);
        } else if (node->tag() == "Particle") {
            auto type = std::make_shared<ParticleType>();
            type->load(node);
            // Registered only after its load succeeded, so a bad template leaves an earlier one of
            // the same name in place.
            m_particleTypes[type->name] = type;
        }
    }
    // A definition may come before the templates it names: the whole file is
    // known only now.
    for (const auto& effectType : imported) {
        try {
            checkEffect(effectType->getNode());
        } catch (const stdext::exception&) {
            const auto it = m_effectsTypes.find(effectType->getName());
            // Removed only if the entry is still this very object: when a file defines one name
            // twice, the map holds the second definition, and a failure of the first must not take
            // it out.
            if (it != m_effectsTypes.end() && it->second == effectType)
                m_effectsTypes.erase(it);
            throw;
        }
    }
}

void ParticleManager::importEffect(const CVMLNodePtr& node, std::vector<ParticleEffectTypePtr>& imported)
{
    auto type = std::make_shared<ParticleEffectType>();
    type->load(node);
    // Checked before the map is touched, so a definition refused here does not displace an older
    // one.
    checkEffect(type->getNode());
    m_effectsTypes[type->getName()] = type;
    imported.push_back(type);
}

void ParticleManager::checkEffect(const CVMLNodePtr& effectNode) const
{
    for (const auto& system : effectNode->children()) {
        if (system->tag() != "System")
            continue;
        for (const auto& child : system->children()) {
            const std::string& tag = child->tag();
            if (tag == "GravityAffector") {
                // Loaded into a temporary for the sake of its checks alone: a value out of bounds
                // throws, and the result is discarded.
                GravityAffector().load(child);
            } else if (tag == "AttractionAffector") {
                AttractionAffector().load(child);
            } else if (tag == "Emitter") {
                ParticleEmitter emitter;
                // load would throw on a template that is not registered yet. With the keys alone,
                // an unknown template passes here and is left to the later check or to the
                // creation of the effect.
                emitter.readKeys(child);
                const ParticleTypePtr type = getParticleType(emitter.getParticleTypeName());
                if (type && emitter.growsWithoutLimit(*type))
                    throw stdext::exception("effect '{}' has an endless emitter of endless particles ('{}')",
                                            effectNode->valueAt<std::string>("name", {}),
                                            emitter.getParticleTypeName());
            }
        }
    }
}

ParticleEffectPtr ParticleManager::createEffect(const std::string& name)
{
    auto effect = std::make_shared<ParticleEffect>();
    try {
        const auto it = m_effectsTypes.find(name);
        // A null definition makes load throw, so an unknown name and a bad system both end in the
        // log line below.
        effect->load(it == m_effectsTypes.end() ? nullptr : it->second);
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to create effect '{}': {}", name, e.what());
        return nullptr;
    }
    m_effects.push_back(effect);
    return effect;
}

bool ParticleManager::removeEffect(const ParticleEffectPtr& effect)
{
    return std::erase(m_effects, effect) > 0;
}

void ParticleManager::poll()
{
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        if ((*it)->hasFinished()) {
            it = m_effects.erase(it);
            continue;
        }
        (*it)->update();
        ++it;
    }
}

void ParticleManager::terminate()
{
    m_effects.clear();
    m_effectsTypes.clear();
    m_particleTypes.clear();
}

ParticleTypePtr ParticleManager::getParticleType(const std::string& name) const
{
    const auto it = m_particleTypes.find(name);
    return it == m_particleTypes.end() ? nullptr : it->second;
}
