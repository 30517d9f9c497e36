/*
 * Turns a definition's stored markup into running particle systems and advances them until none is
 * left. Loading parses each "System" child afresh; update drops the systems that have ended and
 * advances the others.
 */
#include "graphics/particles/particle_effect.h"

#include "core/cvml/cvml_node.h"
#include "core/stdext/exception.h"

ParticleEffectType::~ParticleEffectType() = default;

void ParticleEffectType::load(const CVMLNodePtr& node)
{
    m_node = node->clone();
    m_name = node->valueAt<std::string>("name", {});
    m_description = node->valueAt<std::string>("description", {});
}

void ParticleEffect::load(const ParticleEffectTypePtr& effectType)
{
    if (!effectType)
        throw stdext::exception("effect type not found");
    // Built aside and moved in only after the last one has loaded, so a throw leaves the members
    // untouched.
    std::vector<ParticleSystemPtr> systems;
    for (const auto& child : effectType->getNode()->children()) {
        if (child->tag() != "System")
            continue;
        auto system = std::make_shared<ParticleSystem>();
        system->load(child);
        systems.push_back(system);
    }
    m_systems = std::move(systems);
    m_effectType = effectType;
}

void ParticleEffect::update()
{
    for (auto it = m_systems.begin(); it != m_systems.end();) {
        // A system that ends during its update is erased on the next pass, so hasFinished turns
        // true one update later.
        if ((*it)->hasFinished()) {
            it = m_systems.erase(it);
            continue;
        }
        (*it)->update();
        ++it;
    }
}

void ParticleEffect::render() const
{
    for (const auto& system : m_systems)
        system->render();
}
