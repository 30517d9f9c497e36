#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "game/world/missile.h"
#include "ui/ui_widget.h"

class UIMissile;
using UIMissilePtr = std::shared_ptr<UIMissile>;

// The widget that shows one missile outside the map, scaled into its
// padding rectangle and pointing south until a direction is set.
class UIMissile : public UIWidget
{
public:
    UIMissile();

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(std::string_view name) override;
    bool hasShader() override;

    // Id 0 drops the missile; another makes one when there is none.
    void setMissileId(int id);
    void setMissile(const MissilePtr& missile) { m_missile = missile; }
    void clearMissile() { setMissileId(0); }
    const MissilePtr& getMissile() const { return m_missile; }
    int getMissileId() const { return m_missile ? int(m_missile->getId()) : 0; }
    void setMissileVisible(bool visible) { m_missileVisible = visible; }
    bool isMissileVisible() const { return m_missileVisible; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }
    void setDirection(Crv::Direction direction);
    // The missile's direction; none (8) without missile.
    Crv::Direction getDirection() const;

protected:
    void onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode) override;

private:
    std::string m_shaderName;
    MissilePtr m_missile;
    bool m_virtual = false;
    bool m_missileVisible = true;
};
