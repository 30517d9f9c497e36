#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/app/lua_object.h"
#include "core/base/point.h"

class AttachedEffect;
class LightView;
class ParticleEffect;
class UIWidget;
using AttachedEffectPtr = std::shared_ptr<AttachedEffect>;
using ParticleEffectPtr = std::shared_ptr<ParticleEffect>;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// The base of everything on the map that can carry decorations: attached
// effects, particle effects and widgets. Objects that never carry one hold
// only an empty pointer and a counter.
class AttachableObject : public LuaObject
{
public:
    struct Data
    {
        std::vector<AttachedEffectPtr> attachedEffects;
        std::vector<ParticleEffectPtr> attachedParticles;
        std::vector<UIWidgetPtr> attachedWidgets;
    };

    // What the list getters answer for an object without attachments.
    static const std::vector<AttachedEffectPtr> EMPTY_ATTACHED_EFFECTS;
    static const std::vector<UIWidgetPtr> EMPTY_ATTACHED_WIDGETS;

    AttachableObject() = default;
    ~AttachableObject() override;

    // The owner as script events pass it.
    virtual std::shared_ptr<LuaObject> attachedObjectToLuaObject() = 0;
    virtual bool isTile() const { return false; }
    virtual bool isThing() const { return false; }
    // Hooks a creature uses to react to its effects.
    virtual void onStartAttachEffect(const AttachedEffectPtr& /*effect*/) {}
    virtual void onDispatcherAttachEffect(const AttachedEffectPtr& /*effect*/) {}
    virtual void onStartDetachEffect(const AttachedEffectPtr& /*effect*/) {}

    const std::vector<AttachedEffectPtr>& getAttachedEffects() const
    {
        return m_data ? m_data->attachedEffects : EMPTY_ATTACHED_EFFECTS;
    }
    const std::vector<UIWidgetPtr>& getAttachedWidgets() const
    {
        return m_data ? m_data->attachedWidgets : EMPTY_ATTACHED_WIDGETS;
    }
    bool hasAttachedEffects() const { return m_data && !m_data->attachedEffects.empty(); }
    bool hasAttachedWidgets() const { return m_data && !m_data->attachedWidgets.empty(); }
    // Where the attached effects and particle effects join their owner's
    // drawing: the effects under the owner (onTop false) and above it at the
    // unlifted and the lifted point, their lights, and the particles about
    // the unlifted point. The attachment operations fill them in.
    void drawAttachedEffect(const Point& /*dest*/, const Point& /*lifted*/, LightView* /*lightView*/, bool /*onTop*/) {}
    void drawAttachedLightEffect(const Point& /*dest*/, LightView* /*lightView*/) {}
    bool hasAttachedParticles() const { return m_data && !m_data->attachedParticles.empty(); }
    void drawAttachedParticlesEffect(const Point& /*dest*/) {}
    // While above 0 the owner leaves itself out of drawing.
    uint8_t getOwnerHidden() const { return m_ownerHidden; }

    // Detaches every widget, raising "onDetached" on each when callEvent is
    // set. Attaching widgets comes with the attachment operations.
    void clearAttachedWidgets(bool callEvent);

protected:
    // Lists of this object's own holding the same attachments as the other's,
    // so later changes to one leave the other alone.
    void copyAttachmentsFrom(const AttachableObject& other)
    {
        m_data = other.m_data ? std::make_shared<Data>(*other.m_data) : nullptr;
    }

private:
    std::shared_ptr<Data> m_data;
    uint8_t m_ownerHidden = 0;
};
