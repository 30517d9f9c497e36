#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "game/world/effect.h"
#include "ui/ui_widget.h"

class UIEffect;
using UIEffectPtr = std::shared_ptr<UIEffect>;

// The widget that shows one magic effect outside the map, scaled into its
// padding rectangle. The effect is never placed: it plays from its making.
class UIEffect : public UIWidget
{
public:
    UIEffect();

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(std::string_view name) override;
    bool hasShader() override;

    // Id 0 drops the effect; another makes one when there is none.
    void setEffectId(int id);
    void setEffect(const EffectPtr& effect) { m_effect = effect; }
    void clearEffect() { setEffectId(0); }
    const EffectPtr& getEffect() const { return m_effect; }
    int getEffectId() const { return m_effect ? int(m_effect->getId()) : 0; }
    void setEffectVisible(bool visible) { m_effectVisible = visible; }
    bool isEffectVisible() const { return m_effectVisible; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }

protected:
    void onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode) override;

private:
    std::string m_shaderName;
    EffectPtr m_effect;
    bool m_virtual = false;
    bool m_effectVisible = true;
};
