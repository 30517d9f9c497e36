#pragma once

#include <cstdint>
#include <string>

#include "core/base/color.h"
#include "game/assets/thing_type.h"

// How a creature looks: the shown type, its mount, wings, aura, effect and
// familiar, the addon bits, a shader name and four colour indexes, each kept
// beside its resolved palette colour so that drawing never recomputes it.
class Outfit
{
public:
    // The palette has this many colours; any other index is white.
    static constexpr int kPaletteSize = 133;
    // The shader name a reset outfit carries.
    static constexpr const char* kDefaultShader = "Outfit - Default";

    // The palette colour of an index; white outside 0..132.
    static Color getColor(int index);

    void setCategory(ThingCategory category) { m_category = uint8_t(category); }
    void setTemp(bool temporary) { m_temporary = temporary; }
    void setId(uint16_t id) { m_id = id; }
    void setAuxId(uint16_t id) { m_auxId = id; }
    void setMount(uint16_t mount) { m_mount = mount; }
    void setFamiliar(uint16_t familiar) { m_familiar = familiar; }
    void setWing(uint16_t wings) { m_wings = wings; }
    void setAura(uint16_t auras) { m_auras = auras; }
    void setEffect(uint16_t effects) { m_effects = effects; }
    void setShader(const std::string& name) { m_shader = name; }
    // An index equal to the stored one changes nothing.
    void setHead(uint8_t head) { setClothColor(m_head, m_headColor, head); }
    void setBody(uint8_t body) { setClothColor(m_body, m_bodyColor, body); }
    void setLegs(uint8_t legs) { setClothColor(m_legs, m_legsColor, legs); }
    void setFeet(uint8_t feet) { setClothColor(m_feet, m_feetColor, feet); }
    void setAddons(uint8_t addons) { m_addons = addons; }
    // Clothes back to index 0, no mount, familiar, wings, aura or effect, the
    // default shader; the shown type and the addons stay.
    void resetClothes();

    ThingCategory getCategory() const { return ThingCategory(m_category); }
    bool isTemp() const { return m_temporary; }
    uint16_t getId() const { return m_id; }
    uint16_t getAuxId() const { return m_auxId; }
    uint16_t getMount() const { return m_mount; }
    uint16_t getFamiliar() const { return m_familiar; }
    uint16_t getWing() const { return m_wings; }
    uint16_t getAura() const { return m_auras; }
    uint16_t getEffect() const { return m_effects; }
    const std::string& getShader() const { return m_shader; }
    uint8_t getHead() const { return m_head; }
    uint8_t getBody() const { return m_body; }
    uint8_t getLegs() const { return m_legs; }
    uint8_t getFeet() const { return m_feet; }
    uint8_t getAddons() const { return m_addons; }
    const Color& getHeadColor() const { return m_headColor; }
    const Color& getBodyColor() const { return m_bodyColor; }
    const Color& getLegsColor() const { return m_legsColor; }
    const Color& getFeetColor() const { return m_feetColor; }

private:
    static void setClothColor(uint8_t& index, Color& color, uint8_t newIndex);

    uint8_t m_category = ThingInvalidCategory;
    bool m_temporary = false;
    uint16_t m_id = 0;
    uint16_t m_auxId = 0;
    uint16_t m_mount = 0;
    uint16_t m_familiar = 0;
    uint16_t m_wings = 0;
    uint16_t m_auras = 0;
    uint16_t m_effects = 0;
    std::string m_shader;
    uint8_t m_head = 0;
    uint8_t m_body = 0;
    uint8_t m_legs = 0;
    uint8_t m_feet = 0;
    uint8_t m_addons = 0;
    Color m_headColor = Color::white;
    Color m_bodyColor = Color::white;
    Color m_legsColor = Color::white;
    Color m_feetColor = Color::white;
};
