/*
 * Keeps what the server reports about a creature and tells the scripts when it changes. Most
 * setters compare the new value with the stored one, return silently when they are equal, and
 * otherwise store it before raising the Lua event, so a handler already reads the new state. Some
 * changes carry further work that has to finish before the event: health picks the information
 * colour, speed goes through a logarithmic formula whose coefficients all creatures share, and an
 * outfit must resolve to a thing type or the previous one returns. The timed and static squares
 * and the shop sign are display state that raises no event here.
 */
#include "game/world/creature.h"

#include <array>
#include <cmath>
#include <limits>

#include "core/app/event.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/stats.h"
#include "core/stdext/encoding.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/tile.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "game/session/game_value_casts.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "script/lua_object_templates.h"
#include "ui/ui_widget.h"

namespace {

// The coefficients of the server's speed formula; 0 while it has none.
double s_speedA = 0;
double s_speedB = 0;
double s_speedC = 0;

// Up to this client version a creature at 0 health is hidden.
constexpr uint16_t kLastVersionHidingTheDead = 1272;
constexpr uint16_t kInvisibleEffect = 13;

// A band starts at its lowest percent, inclusive, and ends just below the start of the entry
// before it in the table.
struct HealthBand
{
    uint8_t lowest;
    Color color;
};

// Must stay in descending order, because the first band that fits wins, and must end with 0 so
// that some band fits any percent. At 60 percent the entries 93 and 61 fail and 31 gives the
// colour.
constexpr std::array<HealthBand, 6> kHealthBands{{
    {93, Color(0, 188, 0)},
    {61, Color(80, 161, 80)},
    {31, Color(161, 161, 0)},
    {9, Color(191, 10, 10)},
    {4, Color(145, 15, 15)},
    {0, Color(133, 12, 12)},
}};

bool sameLook(const Outfit& a, const Outfit& b)
{
    return a.getCategory() == b.getCategory() && a.getId() == b.getId() && a.getAuxId() == b.getAuxId() &&
           a.getHead() == b.getHead() && a.getBody() == b.getBody() && a.getLegs() == b.getLegs() &&
           a.getFeet() == b.getFeet() && a.getAddons() == b.getAddons() && a.getMount() == b.getMount() &&
           a.getFamiliar() == b.getFamiliar() && a.getWing() == b.getWing() && a.getAura() == b.getAura() &&
           a.getEffect() == b.getEffect() && a.getShader() == b.getShader();
}

} // namespace

Creature::Creature()
{
    g_stats.addCreature();
    // Without a font the name and the shop's name would never be drawn.
    const BitmapFontPtr font = g_gameConfig.getCreatureNameFont();
    for (CachedText* text : {&m_nameText, &m_shopText}) {
        text->setFont(font);
        text->setAlign(Fw::AlignmentFlag(Fw::AlignTop | Fw::AlignHorizontalCenter));
    }
}

Creature::~Creature()
{
    cancelEvent(m_walkUpdateEvent);
    cancelEvent(m_walkFinishEvent);
    cancelEvent(m_disappearEvent);
    cancelEvent(m_shieldBlinkEvent);
    // The information widget is not taken off the map here. The map's table
    // holds what its widgets follow, so a creature that ends has left it
    // already, or the table itself is letting it go (erasing its entry, or
    // being destroyed at the program's end): reaching back into the table
    // then would erase the entry twice or read a destroyed table.
    g_stats.removeCreature();
}

// A creature look is found by the outfit's id, a look of another category by its auxiliary id. The
// result can be null, which setOutfit relies on to refuse an outfit.
ThingType* Creature::getThingType() const
{
    const ThingCategory category = m_outfit.getCategory();
    if (category >= ThingInvalidCategory)
        return nullptr;
    const uint16_t id = category == ThingCategoryCreature ? m_outfit.getId() : m_outfit.getAuxId();
    return g_things.getRawThingType(id, category);
}

ThingType* Creature::getMountThingType() const
{
    if (m_outfit.getMount() == 0)
        return nullptr;
    return g_things.getRawThingType(m_outfit.getMount(), ThingCategoryCreature);
}

const Light& Creature::getLight() const
{
    const Light& typeLight = Thing::getLight();
    if (m_light.color != 0 && m_light.intensity >= typeLight.intensity)
        return m_light;
    return typeLight;
}

bool Creature::hasLight() const
{
    return Thing::hasLight() || getLight().intensity != 0;
}

// Health starts at 101, so a creature whose health has not been reported yet does not count as
// dead here.
bool Creature::isHidden() const
{
    return m_type == kHiddenType ||
           (gameFeatures().getClientVersion() <= kLastVersionHidingTheDead && m_healthPercent == 0);
}

bool Creature::isInvisible() const
{
    return m_outfit.getCategory() == ThingCategoryEffect && m_outfit.getAuxId() == kInvisibleEffect;
}

bool Creature::canShoot(int distance) const
{
    const TilePtr tile = getTile();
    return tile && tile->canShoot(distance);
}

void Creature::onCreate()
{
    callLuaField("onCreate");
}

void Creature::onDeath()
{
    callLuaField("onDeath");
}

void Creature::setName(const std::string& name)
{
    std::string old;
    if (replace(m_name, name, old))
        callLuaField("onChangeName", m_name, old);
}

// Going from 5 to 0 sets the colour, raises "onHealthPercentChange" with 0 and 5, then "onDeath".
// A repeated 0 returns early, so one death is raised once.
void Creature::setHealthPercent(uint8_t percent)
{
    uint8_t old = 0;
    if (!replace(m_healthPercent, percent, old))
        return;
    updateInformationColor();
    callLuaField("onHealthPercentChange", percent, old);
    if (percent == 0)
        onDeath();
}

void Creature::updateInformationColor()
{
    for (const HealthBand& band : kHealthBands) {
        if (m_healthPercent >= band.lowest) {
            m_informationColor = band.color;
            return;
        }
    }
}

// The order matters: the formula speed and the onSpeedStored hook come first, so a running step is
// re-timed with values that are up to date, and the scripts hear of it last.
void Creature::setSpeed(uint16_t speed)
{
    uint16_t old = 0;
    if (!replace(m_speed, speed, old))
        return;
    if (hasSpeedFormula())
        computeFormulaSpeed();
    onSpeedStored();
    if (m_walking)
        nextWalkUpdate();
    callLuaField("onSpeedChange", speed, old);
}

// Computes a * ln(speed + b) + c, rounded to the nearest whole number and kept within 1 to 65535.
// With a = 100, b = 1, c = 1 and speed 99, ln(100) is about 4.605, the sum about 461.5, and the
// result 462.
void Creature::computeFormulaSpeed()
{
    const double shifted = double(m_speed) + s_speedB;
    // The logarithm needs a positive argument: with b = -300 a speed of 220 gives -80, and the
    // result is 1.
    if (!(shifted > 0)) {
        m_formulaSpeed = 1;
        return;
    }
    // Adding 0.5 before floor does the rounding. The value stays a double until it is capped,
    // since converting one beyond the 16-bit range is undefined.
    const double computed = std::floor(s_speedA * std::log(shifted) + s_speedC + 0.5);
    // Not a positive number gives 1; past the stored width it stays at the top.
    if (!(computed >= 1))
        m_formulaSpeed = 1;
    else
        m_formulaSpeed = uint16_t(std::min(computed, double(std::numeric_limits<uint16_t>::max())));
}

void Creature::setSpeedFormula(double a, double b, double c)
{
    // One bad coefficient refuses all three, so the formula in force is never a mix of old and new
    // values.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
        g_logger.error("Creature speed formula ignored: coefficients {}, {} and {} are not all finite", a, b, c);
        return;
    }
    // Speeds already computed are not touched; a creature uses the new coefficients from its next
    // change of speed.
    s_speedA = a;
    s_speedB = b;
    s_speedC = c;
}

// A single coefficient of 0 counts as having no formula, so setting zeros switches it off.
bool Creature::hasSpeedFormula()
{
    return gameFeatures().getFeature(Crv::kFeatureNewSpeedLaw) && s_speedA != 0 && s_speedB != 0 && s_speedC != 0;
}

void Creature::setBaseSpeed(uint16_t speed)
{
    uint16_t old = 0;
    if (replace(m_baseSpeed, speed, old))
        callLuaField("onBaseSpeedChange", speed, old);
}

void Creature::setType(uint8_t type)
{
    setCode(m_type, type, "onTypeChange");
}

void Creature::setSkull(uint8_t skull)
{
    setCode(m_skull, skull, "onSkullChange");
}

void Creature::setShield(uint8_t shield)
{
    setCode(m_shield, shield, "onShieldChange");
}

void Creature::setIcon(uint8_t icon)
{
    setCode(m_icon, icon, "onIconChange");
}

void Creature::setEmblem(uint8_t emblem)
{
    setCode(m_emblem, emblem, "onEmblemChange");
}

// The first argument is the member itself, changed in place. Skull, shield, icon and emblem start
// at 0, so a first code of 0 raises nothing, while the type starts at 255 and a first 0 does.
void Creature::setCode(uint8_t& stored, uint8_t code, const char* event)
{
    if (stored == code)
        return;
    stored = code;
    callLuaField(event, code);
}

// Only a missing category is filled in: auxiliary id 0 makes it a creature, any other an item.
// Without this, getThingType would find no type for such a look.
Outfit Creature::storedForm(const Outfit& outfit)
{
    Outfit stored = outfit;
    if (stored.getCategory() == ThingInvalidCategory)
        stored.setCategory(stored.getAuxId() == 0 ? ThingCategoryCreature : ThingCategoryItem);
    return stored;
}

void Creature::setOutfit(const Outfit& outfit, bool raise)
{
    if (sameLook(outfit, m_outfit))
        return;
    const Outfit old = m_outfit;
    // Stored before it is checked, because getThingType reads the member; the copy in old allows
    // the way back.
    m_outfit = storedForm(outfit);
    m_patternZ = 0;
    // 0 makes the next size request measure the new look.
    m_exactSize = 0;
    // A creature walking in place keeps its phase, so the animation runs on through the change of
    // outfit.
    if (m_staticWalkingSpeed == 0)
        m_walkAnimationPhase = 0;
    const ThingType* type = getThingType();
    if (!type) {
        g_logger.error("Creature::setOutfit - Invalid thing type for creature {}.", m_creatureId);
        m_outfit = old;
        return;
    }
    m_id = type->getId();
    // Pattern 1 is taken for a rider only when the type has more than one, which keeps the index
    // within the type's patterns.
    if (m_outfit.getMount() != 0)
        m_patternZ = type->getNumPatternZ() > 1 ? 1 : 0;
    // The stored outfit keeps no wings, auras, effects or shader of its own.
    if (gameFeatures().getFeature(Crv::kFeatureWingsAurasEffects)) {
        m_outfit.setWing(0);
        m_outfit.setAura(0);
        m_outfit.setEffect(0);
        m_outfit.setShader(Outfit::kDefaultShader);
    }
    if (const TilePtr tile = getTile())
        tile->checkForDetachableThing(NormalSelection);
    // The scripts get the outfit as stored, after the category is filled in and the fields above
    // are cleared.
    if (raise)
        callLuaField("onOutfitChange", m_outfit, old);
}

namespace {

// Codes above this one give a fully transparent timed square.
constexpr uint8_t kLastCubeColor = 215;
constexpr int kCubeSide = 6;
// Six levels per channel, 51 apart, run from 0 to 255, and 6 * 6 * 6 gives the codes 0 to 215.
constexpr int kCubeStep = 51;

} // namespace

// Reads the code as three base-6 digits for red, green and blue. Code 100 has the digits 2, 4 and
// 4, which gives (102, 204, 204). Code 0 would come out black, so it gets the colour of code 1
// instead.
Color Creature::squareColor(uint8_t code)
{
    if (code == 0)
        return Color(0, 0, kCubeStep);
    if (code > kLastCubeColor)
        return Color::alpha;
    return Color(code / (kCubeSide * kCubeSide) * kCubeStep, code / kCubeSide % kCubeSide * kCubeStep,
                 code % kCubeSide * kCubeStep);
}

void Creature::addTimedSquare(uint8_t code)
{
    m_timedSquareVisible = true;
    m_timedSquareColor = squareColor(code);
    // The event is not kept in a member and the destructor does not cancel it; the captured
    // pointer keeps the creature alive until it has run.
    const auto self = static_self_cast<Creature>();
    g_dispatcher.scheduleEvent([self] { self->m_timedSquareVisible = false; },
                               g_gameConfig.getVolatileSquareDuration());
}

// Has no timer: the square stays until hideStaticSquare is called.
void Creature::showStaticSquare(const Color& color)
{
    m_staticSquareVisible = true;
    m_staticSquareColor = color;
}

void Creature::setShopName(const std::string& name)
{
    constexpr size_t kMaxShopNameBytes = 24;
    m_shopName = std::string(stdext::utf8_prefix(name, kMaxShopNameBytes));
    // The images are fetched when a shop first gets a name and kept through later renames; an
    // empty name drops them.
    if (name.empty()) {
        m_shopSign = nullptr;
        m_shopTagIcon = nullptr;
        m_shopPlaque = nullptr;
    } else if (!m_shopSign) {
        m_shopSign = g_textures.getTexture("/images/player-shops/merchant-sign.png", false);
        m_shopTagIcon = g_textures.getTexture("/images/player-shops/shop-tag-icon.png", false);
        m_shopPlaque = g_textures.getTexture("/images/player-shops/shop-plaque.png", false);
    }
    g_drawPool.repaint(DrawPoolType::Map);
    g_drawPool.repaint(DrawPoolType::CreatureInformation);
}
