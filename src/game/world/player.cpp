/*
 * Stores the vocation number and tests it against a base vocation, whose promoted form counts as
 * the same.
 */
#include "game/world/player.h"

#include "script/lua_object_templates.h"

namespace {

// The vocations as the server numbers them, promoted ones ten above.
constexpr uint8_t kSorcerer = 3;
constexpr uint8_t kDruid = 4;
constexpr uint8_t kMonk = 5;
constexpr uint8_t kPromoted = 10;

bool isVocation(uint8_t vocation, uint8_t base)
{
    // The sum is an int and cannot wrap; for kSorcerer both 3 and 13 match.
    return vocation == base || vocation == base + kPromoted;
}

} // namespace

void Player::setVocation(uint8_t vocation)
{
    if (vocation == m_vocation)
        return;
    const uint8_t old = m_vocation;
    // Stored before the callback, so a script asking isMage there gets the new answer.
    m_vocation = vocation;
    callLuaField("onVocationChange", vocation, old);
}

bool Player::isMage() const
{
    return isVocation(m_vocation, kSorcerer) || isVocation(m_vocation, kDruid);
}

bool Player::isMonk() const
{
    return isVocation(m_vocation, kMonk);
}
