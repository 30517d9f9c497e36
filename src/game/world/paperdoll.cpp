/*
 * Keeps the state that paper-doll drawing reads: colour indexes, shader, and an on-top flag with
 * an offset for each main direction, once for a wearer on foot and once for a mounted one. The
 * public setters for a single set differ mainly in the mounted flag, which setIndex turns into the
 * set to change. Directions from callers are checked before they index a set.
 */
#include "game/world/paperdoll.h"

#include "game/world/outfit.h"
#include "graphics/shader_manager.h"

void Paperdoll::setColor(uint8_t color)
{
    m_headColor = color;
    m_bodyColor = color;
    m_legsColor = color;
    m_feetColor = color;
}

// Takes the palette indexes as they are now; later changes to the outfit do not follow.
void Paperdoll::setColorByOutfit(const Outfit& outfit)
{
    m_headColor = outfit.getHead();
    m_bodyColor = outfit.getBody();
    m_legsColor = outfit.getLegs();
    m_feetColor = outfit.getFeet();
}

void Paperdoll::setShader(const std::string& name)
{
    m_shader = g_shaders.getShader(name);
}

// Reaches both sets, mounted and not, and leaves the offsets alone.
void Paperdoll::setOnTop(bool onTop)
{
    for (DirSettings& settings : m_dirSettings) {
        for (DirSetting& setting : settings)
            setting.onTop = onTop;
    }
}

void Paperdoll::setOnTopByDir(Crv::Direction direction, bool onTop)
{
    setDirOnTop(false, direction, onTop);
}

void Paperdoll::setMountOnTopByDir(Crv::Direction direction, bool onTop)
{
    setDirOnTop(true, direction, onTop);
}

void Paperdoll::setOffset(int16_t x, int16_t y)
{
    setAllOffsets(false, x, y);
}

void Paperdoll::setMountOffset(int16_t x, int16_t y)
{
    setAllOffsets(true, x, y);
}

// Replaces the whole setting, flag included: a call that omits onTop puts that direction under the
// outfit, although a fresh setting starts on top.
void Paperdoll::setDirOffset(Crv::Direction direction, int8_t x, int8_t y, bool onTop)
{
    if (isMainDirection(direction))
        m_dirSettings[setIndex(false)][direction] = {onTop, x, y};
}

void Paperdoll::setMountDirOffset(Crv::Direction direction, int8_t x, int8_t y, bool onTop)
{
    if (isMainDirection(direction))
        m_dirSettings[setIndex(true)][direction] = {onTop, x, y};
}

void Paperdoll::setDirOnTop(bool mounted, Crv::Direction direction, bool onTop)
{
    if (isMainDirection(direction))
        m_dirSettings[setIndex(mounted)][direction].onTop = onTop;
}

// Covers the four directions of one set and keeps their on-top flags.
void Paperdoll::setAllOffsets(bool mounted, int16_t x, int16_t y)
{
    for (DirSetting& setting : m_dirSettings[setIndex(mounted)]) {
        setting.offsetX = x;
        setting.offsetY = y;
    }
}

bool Paperdoll::isOnTop(Crv::Direction direction, bool mounted) const
{
    // The direction test comes first so that a diagonal never indexes the array; it gives false
    // here, while drawing falls back to the north setting.
    return isMainDirection(direction) && m_dirSettings[setIndex(mounted)][direction].onTop;
}

Point Paperdoll::getOffset(Crv::Direction direction, bool mounted) const
{
    if (!isMainDirection(direction))
        return {};
    const DirSetting& setting = m_dirSettings[setIndex(mounted)][direction];
    return {setting.offsetX, setting.offsetY};
}

void Paperdoll::reset()
{
    m_onlyAddon = false;
    m_canDrawOnUI = true;
    m_addons = 0;
    m_sizeFactor = 1.0f;
    // Empty braces restore the member defaults, so the flags return to true and not to false.
    m_dirSettings = {};
}

PaperdollPtr Paperdoll::clone()
{
    // The atomic phase rules out an implicit copy, so fields are copied one by one, and a new
    // field must be added here too. The ids go in through the constructor.
    auto copy = std::make_shared<Paperdoll>(m_id, m_thingId);
    copy->shareLuaFieldsOf(*this);
    copy->m_priority = m_priority;
    copy->m_headColor = m_headColor;
    copy->m_bodyColor = m_bodyColor;
    copy->m_legsColor = m_legsColor;
    copy->m_feetColor = m_feetColor;
    copy->m_speed = m_speed;
    copy->m_opacity = m_opacity;
    copy->m_addons = m_addons;
    copy->m_onlyAddon = m_onlyAddon;
    copy->m_canDrawOnUI = m_canDrawOnUI;
    copy->m_useMountPattern = m_useMountPattern;
    copy->m_showOnMount = m_showOnMount;
    copy->m_thingType = m_thingType;
    copy->m_sizeFactor = m_sizeFactor;
    copy->m_animationTimer = m_animationTimer;
    copy->m_direction = m_direction;
    copy->m_dirSettings = m_dirSettings;
    copy->m_shader = m_shader;
    // Relaxed order is enough, since the number stands alone and publishes no other data.
    copy->m_storedPhase.store(m_storedPhase.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // Goes together with the stored phase: a clone drawn in the same millisecond reuses that phase
    // without advancing its clock.
    copy->m_phaseMillis = m_phaseMillis;
    return copy;
}
