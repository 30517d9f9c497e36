#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/app/lua_object.h"
#include "core/cvml/cvml_declarations.h"
#include "graphics/particles/particle_system.h"

class ParticleEffect;
class ParticleEffectType;
using ParticleEffectPtr = std::shared_ptr<ParticleEffect>;
using ParticleEffectTypePtr = std::shared_ptr<ParticleEffectType>;

// A named effect definition from a particle file. Its systems are kept as the
// markup they were written in and read again at every creation, so that each
// live effect draws its own random values and finds the particle types
// registered at that time.
class ParticleEffectType : public LuaObject
{
public:
    ~ParticleEffectType() override;

    // Keeps a copy of the "Effect" node; reads its name and description.
    void load(const CVMLNodePtr& node);

    std::string getName() const { return m_name; }
    std::string getDescription() const { return m_description; }
    const CVMLNodePtr& getNode() const { return m_node; }

private:
    std::string m_name;
    std::string m_description;
    CVMLNodePtr m_node;
};

// A live effect: its systems in file order. It is done once every system has
// ended; a host that still holds it then draws nothing.
class ParticleEffect
{
public:
    // Builds the systems from the type's node; throws stdext::exception
    // without a type or on a bad system, and then keeps nothing.
    void load(const ParticleEffectTypePtr& effectType);

    void update();
    void render() const;

    bool hasFinished() const { return m_systems.empty(); }
    const std::vector<ParticleSystemPtr>& getSystems() const { return m_systems; }
    const ParticleEffectTypePtr& getEffectType() const { return m_effectType; }

private:
    std::vector<ParticleSystemPtr> m_systems;
    ParticleEffectTypePtr m_effectType;
};
