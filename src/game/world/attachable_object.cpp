// The attached effects and particle effects of a thing or a tile; widgets are
// in attachable_object_widgets.cpp.

#include "game/world/attachable_object.h"

#include <algorithm>
#include <limits>

#include "core/app/event_dispatcher.h"
#include "game/world/attached_effect.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/particles/particle_manager.h"
#include "script/lua_object_templates.h"

// Keeps an owner's attached effects and particle effects in lists made on first use, and tells
// hooks and script handlers as effects come and go. Outside the destructor, an effect leaves the
// list first and then goes through onDetachEffect, which lowers the hidden count, calls the
// owner's hook and, if asked, raises "onDetach". The "onAttach" event and the removal of an effect
// whose loops have run out wait for the dispatcher. Particle effects are matched by type name and
// raise no events here.
const std::vector<AttachedEffectPtr> AttachableObject::EMPTY_ATTACHED_EFFECTS;
const std::vector<UIWidgetPtr> AttachableObject::EMPTY_ATTACHED_WIDGETS;

namespace {

std::string effectTypeName(const ParticleEffectPtr& effect)
{
    return effect->getEffectType() ? effect->getEffectType()->getName() : std::string();
}

} // namespace

AttachableObject::~AttachableObject()
{
    if (!m_data)
        return;
    // No script event from a dying owner; a derived owner's hooks are gone.
    for (const AttachedEffectPtr& effect : m_data->attachedEffects)
        onDetachEffect(effect, false);
    m_data->attachedEffects.clear();
    m_data->attachedParticles.clear();
    clearAttachedWidgets(false);
    m_data.reset();
}

// Creates the lists when first needed, so it is for attaching code; readers test m_data for null
// and allocate nothing.
AttachableObject::Data& AttachableObject::data()
{
    if (!m_data)
        m_data = std::make_shared<Data>();
    return *m_data;
}

void AttachableObject::attachEffect(const AttachedEffectPtr& effect)
{
    if (!effect)
        return;
    onStartAttachEffect(effect);
    // The count lets hiding effects overlap: with two attached, detaching one leaves 1 and the
    // owner still hidden. The limit keeps the byte from wrapping from 255 to 0.
    if (effect->isHidingOwner() && m_ownerHidden < std::numeric_limits<uint8_t>::max())
        ++m_ownerHidden;
    const auto self = static_self_cast<AttachableObject>();
    // A duration of 0 sets no time limit. If the effect is gone before the event fires,
    // detachEffect finds no match and returns false, so the event needs no cancelling.
    if (effect->getDuration() != 0)
        g_dispatcher.scheduleEvent([self, effect] { self->detachEffect(effect); }, effect->getDuration());
    data().attachedEffects.push_back(effect);
    g_dispatcher.addEvent([self, effect] {
        // Detached before this pass: its look and its "onAttach" would outlive it.
        if (!self->hasAttachedEffect(effect))
            return;
        self->onDispatcherAttachEffect(effect);
        effect->callLuaField("onAttach", self->attachedObjectToLuaObject());
    });
}

// Callers handle the list themselves. The flag is read again here, so isHidingOwner must still
// answer as it did at attach time for the count to balance.
void AttachableObject::onDetachEffect(const AttachedEffectPtr& effect, bool callEvent)
{
    if (effect->isHidingOwner() && m_ownerHidden > 0)
        --m_ownerHidden;
    onStartDetachEffect(effect);
    if (callEvent)
        effect->callLuaField("onDetach", attachedObjectToLuaObject());
}

bool AttachableObject::detachEffect(const AttachedEffectPtr& effect)
{
    if (!m_data)
        return false;
    auto& effects = m_data->attachedEffects;
    const auto it = std::find(effects.begin(), effects.end(), effect);
    if (it == effects.end())
        return false;
    // Held here: the event's handler may change the list.
    const AttachedEffectPtr detached = *it;
    effects.erase(it);
    onDetachEffect(detached, true);
    return true;
}

bool AttachableObject::detachEffectById(uint16_t id)
{
    if (const AttachedEffectPtr effect = getAttachedEffectById(id))
        return detachEffect(effect);
    return false;
}

// Picked effects leave the list before any event is raised. A handler that attaches or detaches
// then changes a list nobody is iterating, and the local vector keeps the picked effects alive
// until their events are done.
template<typename Picks>
void AttachableObject::detachEffectsIf(Picks picks)
{
    if (!m_data)
        return;
    std::vector<AttachedEffectPtr> detached;
    std::erase_if(m_data->attachedEffects, [&](const AttachedEffectPtr& effect) {
        if (!picks(*effect))
            return false;
        detached.push_back(effect);
        return true;
    });
    for (const AttachedEffectPtr& effect : detached)
        onDetachEffect(effect, true);
}

void AttachableObject::clearAttachedEffects(bool ignoreLuaEvent)
{
    if (!m_data)
        return;
    // Moving the list out lets handlers attach and detach during the loop; an effect attached by
    // one lands in the emptied member list and stays attached.
    const std::vector<AttachedEffectPtr> effects = std::move(m_data->attachedEffects);
    m_data->attachedEffects.clear();
    for (const AttachedEffectPtr& effect : effects)
        onDetachEffect(effect, !ignoreLuaEvent);
}

void AttachableObject::clearTemporaryAttachedEffects()
{
    detachEffectsIf([](const AttachedEffect& effect) { return !effect.isPermanent(); });
}

void AttachableObject::clearPermanentAttachedEffects()
{
    detachEffectsIf([](const AttachedEffect& effect) { return effect.isPermanent(); });
}

// Compares pointers, not ids, so two clones of one template count as different effects.
bool AttachableObject::hasAttachedEffect(const AttachedEffectPtr& effect) const
{
    const auto& effects = getAttachedEffects();
    return std::find(effects.begin(), effects.end(), effect) != effects.end();
}

AttachedEffectPtr AttachableObject::getAttachedEffectById(uint16_t id) const
{
    for (const AttachedEffectPtr& effect : getAttachedEffects()) {
        if (effect->getId() == id)
            return effect;
    }
    return nullptr;
}

void AttachableObject::drawAttachedEffect(const Point& dest, const Point& lifted, LightView* lightView, bool onTop)
{
    if (!m_data)
        return;
    for (const AttachedEffectPtr& effect : m_data->attachedEffects) {
        effect->draw(effect->isFollowingOwner() ? lifted : dest, onTop, lightView, true);
        // Both sides are drawn every frame: only the side the effect shows on
        // queues its detach, so it is queued once a frame.
        if (effect->getLoop() == 0 && effect->getDirSettings(effect->getDirection()).onTop == onTop) {
            const auto self = static_self_cast<AttachableObject>();
            // Queued, not done at once, because erasing from attachedEffects here would invalidate
            // the running loop. Should the event come twice, the second detachEffect finds
            // nothing.
            g_dispatcher.addEvent([self, effect] { self->detachEffect(effect); });
        }
    }
}

void AttachableObject::drawAttachedLightEffect(const Point& dest, LightView* lightView) const
{
    if (!lightView || !m_data)
        return;
    for (const AttachedEffectPtr& effect : m_data->attachedEffects)
        effect->drawLight(dest, lightView);
}

void AttachableObject::attachParticleEffect(const std::string& name)
{
    if (ParticleEffectPtr effect = g_particles.createEffect(name))
        data().attachedParticles.push_back(std::move(effect));
}

bool AttachableObject::detachParticleEffectByName(const std::string& name)
{
    if (!m_data)
        return false;
    auto& particles = m_data->attachedParticles;
    const auto it = std::find_if(particles.begin(), particles.end(),
                                 [&](const ParticleEffectPtr& effect) { return effectTypeName(effect) == name; });
    if (it == particles.end())
        return false;
    particles.erase(it);
    return true;
}

void AttachableObject::clearAttachedParticlesEffect()
{
    if (m_data)
        m_data->attachedParticles.clear();
}

void AttachableObject::updateAndAttachParticlesEffects(std::vector<std::string>& names)
{
    // Pairs each attached effect with one entry of names. With A and B attached and names holding
    // B and C, B is erased from names, A is detached and C attached, leaving only C in names.
    // Duplicates pair off singly: two attached A against one listed A lose one.
    std::vector<std::string> unlisted;
    if (m_data) {
        for (const ParticleEffectPtr& effect : m_data->attachedParticles) {
            const std::string name = effectTypeName(effect);
            const auto listed = std::find(names.begin(), names.end(), name);
            if (listed != names.end())
                names.erase(listed);
            else
                unlisted.push_back(name);
        }
    }
    for (const std::string& name : unlisted)
        detachParticleEffectByName(name);
    for (const std::string& name : names)
        attachParticleEffect(name);
}

void AttachableObject::drawAttachedParticlesEffect(const Point& dest)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!hasAttachedParticles() || !pool)
        return;
    // Shifts the origin to dest for these renders alone; without the matching pop, later drawing
    // in this pool would keep the shift.
    pool->pushTransformMatrix();
    pool->translate(float(dest.x), float(dest.y));
    for (const ParticleEffectPtr& effect : m_data->attachedParticles)
        effect->render();
    pool->popTransformMatrix();
}
