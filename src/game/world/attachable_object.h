#pragma once

#include <cstdint>
#include <memory>
#include <string>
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
    bool hasAttachedParticles() const { return m_data && !m_data->attachedParticles.empty(); }
    // While above 0 the owner leaves itself out of drawing; it stops at 255.
    uint8_t getOwnerHidden() const { return m_ownerHidden; }

    // ---- attached effects ---------------------------------------------------
    // Appends the effect; its "onAttach" follows on the dispatcher's next
    // pass, and an effect with a duration is detached when it runs out.
    void attachEffect(const AttachedEffectPtr& effect);
    // Each detach raises "onDetach" on the effect with the owner; false when
    // nothing was attached that way. Only the first match goes.
    bool detachEffect(const AttachedEffectPtr& effect);
    bool detachEffectById(uint16_t id);
    void clearAttachedEffects(bool ignoreLuaEvent = false);
    void clearTemporaryAttachedEffects();
    void clearPermanentAttachedEffects();
    AttachedEffectPtr getAttachedEffectById(uint16_t id) const;
    bool hasAttachedEffect(const AttachedEffectPtr& effect) const;
    // Draws the effects of one side of the owner (under it, or on top); an
    // effect that follows its owner is drawn at the lifted point. An effect
    // whose loops have run out is detached on the dispatcher's next pass.
    void drawAttachedEffect(const Point& dest, const Point& lifted, LightView* lightView, bool onTop);
    void drawAttachedLightEffect(const Point& dest, LightView* lightView) const;

    // ---- attached particle effects -----------------------------------------
    // An effect of the registered type; nothing when the type makes none.
    void attachParticleEffect(const std::string& name);
    bool detachParticleEffectByName(const std::string& name);
    void clearAttachedParticlesEffect();
    // Attaches the names missing from the list and detaches the attached
    // effects it does not name, leaving in it only the names it attached.
    // With nothing attached yet, every name is attached.
    void updateAndAttachParticlesEffects(std::vector<std::string>& names);
    // Renders the particle effects about the point of the current pool.
    void drawAttachedParticlesEffect(const Point& dest);

    // ---- attached widgets --------------------------------------------------
    // Places the widget over the owner in the game's map widget; a widget the
    // map already places for an owner is refused with an error.
    void attachWidget(const UIWidgetPtr& widget);
    // Each detach raises "onDetached" on the widget, then destroys it.
    bool detachWidget(const UIWidgetPtr& widget);
    bool detachWidgetById(const std::string& id);
    // Detaches every widget, raising "onDetached" on each when callEvent is
    // set.
    void clearAttachedWidgets(bool callEvent = true);
    UIWidgetPtr getAttachedWidgetById(const std::string& id) const;
    bool isWidgetAttached(const UIWidgetPtr& widget) const;

protected:
    // Lists of this object's own holding the same attachments as the other's,
    // so later changes to one leave the other alone.
    void copyAttachmentsFrom(const AttachableObject& other)
    {
        m_data = other.m_data ? std::make_shared<Data>(*other.m_data) : nullptr;
    }

private:
    Data& data();
    // The common step of every effect removal; it leaves the list alone.
    void onDetachEffect(const AttachedEffectPtr& effect, bool callEvent);
    // Takes out every effect the test picks, raising "onDetach" on each.
    template<typename Picks>
    void detachEffectsIf(Picks picks);
    void dropWidget(const UIWidgetPtr& widget, bool callEvent);

    std::shared_ptr<Data> m_data;
    uint8_t m_ownerHidden = 0;
};
