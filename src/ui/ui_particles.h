#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/point.h"
#include "ui/ui_widget.h"

class ParticleEffect;
using ParticleEffectPtr = std::shared_ptr<ParticleEffect>;

class UIParticles;
using UIParticlesPtr = std::shared_ptr<UIParticles>;

// A widget that shows particle effects made by name through g_particles,
// clipped to its padding rectangle and anchored at a point given as fractions
// of its size (the centre while both fractions are negative). The manager
// advances the effects; the widget only holds and draws them.
//
// Style keys: "effect" (adds one effect per occurrence) and "reference-pos".
class UIParticles : public UIWidget
{
public:
    ~UIParticles() override;

    void drawSelf(DrawPoolType drawPane) override;
    void onStyleApply(const std::string_view styleName, const CVMLNodePtr& styleNode) override;

    // Appends the effect of the name; nothing when it cannot be made (the
    // manager logs why).
    void addEffect(const std::string& name);
    void setEffect(const std::string& name);
    // Stops the widget's effects at once and forgets them.
    void clearEffects();

    const std::vector<ParticleEffectPtr>& getEffects() const { return m_effects; }
    const PointF& getReferencePos() const { return m_referencePos; }
    void setReferencePos(const PointF& referencePos) { m_referencePos = referencePos; }
    // Where the effects' origin lies on the screen.
    PointF getAnchor() const;

private:
    void drawEffects();

    std::vector<ParticleEffectPtr> m_effects;
    PointF m_referencePos{-1.0f, -1.0f};
};
