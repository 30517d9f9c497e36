/*
 * Answers questions about a loaded thing type from its fields: phase counts, height, mean price
 * and positions in its sprite and texture lists. Only setPathable changes the type. The index
 * methods check no ranges, so callers must keep pattern and layer within the type's counts.
 */
#include "game/assets/thing_type.h"

#include "core/stdext/exception.h"
#include "game/session/game_config.h"

namespace {

// Coins whose worth the market does not derive from traders.
constexpr uint16_t kCrystalCoin = 3043;
constexpr uint16_t kGoldCoin = 3031;
constexpr uint16_t kPlatinumCoin = 3035;

} // namespace

void ThingType::checkSpriteCount(size_t count)
{
    if (count > kMaxSprites)
        throw stdext::exception("a thing type has more than 4096 sprites");
}

int ThingType::getAnimationPhases() const
{
    if (m_animator)
        return m_animator->getAnimationPhases();
    return m_animationPhases;
}

int ThingType::getIdleAnimationPhases() const
{
    if (m_idleAnimator)
        return m_idleAnimator->getAnimationPhases();
    // The stored count covers all frame groups, so what the main animator does not use is idle: 11
    // stored less 8 moving gives 3. The clamp keeps a smaller stored count from going negative.
    if (m_animator)
        return std::max(0, int(m_animationPhases) - m_animator->getAnimationPhases());
    return 0;
}

bool ThingType::isTall(bool useRealSize) const
{
    if (useRealSize)
        return m_realSize > g_gameConfig.getSpriteSize();
    return getHeight() > 1;
}

void ThingType::setPathable(bool pathable)
{
    setAttr(ThingAttrNotPathable, !pathable);
}

int ThingType::getMeanPrice() const
{
    switch (m_id) {
        case kCrystalCoin:
            return 10000;
        case kGoldCoin:
            return 1;
        case kPlatinumCoin:
            return 100;
        default:
            break;
    }
    if (m_npcSaleData.empty())
        return 0;
    int64_t sum = 0;
    for (const auto& sale : m_npcSaleData)
        sum += sale.buyPrice;
    // Integer division drops the fraction: prices 10 and 15 give 12.
    return int(sum / int64_t(m_npcSaleData.size()));
}

int ThingType::getSpriteIndex(int w, int h, int layer, int xPattern, int yPattern, int zPattern, int phase) const
{
    // A type without phases (the null type) has only its first frame.
    const int phaseIndex = m_animationPhases > 0 ? phase % m_animationPhases : 0;
    const int frame =
        ((((phaseIndex * m_numPatternZ + zPattern) * m_numPatternY + yPattern) * m_numPatternX + xPattern) * m_layers) +
        layer;
    // Both -1 asks for the whole frame's index, not one of its tiles.
    if (w == -1 && h == -1)
        return frame;
    // With 2x2 tiles, frame 3 at w 1, h 0 gives (3 * 2 + 0) * 2 + 1 = 13.
    return (frame * getHeight() + h) * getWidth() + w;
}

int ThingType::getTextureIndex(int layer, int xPattern, int yPattern, int zPattern) const
{
    // Layer varies slowest here, but fastest in getSpriteIndex, so the two indexes are not
    // interchangeable.
    return ((layer * m_numPatternZ + zPattern) * m_numPatternY + yPattern) * m_numPatternX + xPattern;
}
