#pragma once

// Thing types for tests and benchmarks: a builder that enters a type of one
// category, with its flags and size, in g_things.

#include <cstdint>
#include <memory>

#include "game/assets/thing_type_manager.h"

namespace testsupport {

// A type of one category with its flags and size, entered in g_things.
class TypeBuilder
{
public:
    TypeBuilder(ThingCategory category, uint16_t id) : m_type(std::make_shared<ThingType>())
    {
        m_type->setCategory(category);
        m_type->setId(id);
        m_type->setNull(false);
        m_type->setSize({1, 1});
        ThingTypeList& table = g_things.getThingTypes(category);
        if (table.size() <= id)
            table.resize(size_t(id) + 1, g_things.getNullThingType());
        table[id] = m_type;
    }

    TypeBuilder& attr(ThingAttr attr)
    {
        m_type->setAttr(attr, true);
        return *this;
    }
    TypeBuilder& size(int width, int height)
    {
        m_type->setSize({width, height});
        return *this;
    }
    TypeBuilder& elevation(uint8_t pixels)
    {
        m_type->setAttr(ThingAttrHasElevation, true);
        m_type->setElevation(pixels);
        return *this;
    }
    TypeBuilder& light(uint8_t intensity)
    {
        m_type->setAttr(ThingAttrHasLight, true);
        m_type->setLight({intensity, 215});
        return *this;
    }

    TypeBuilder& groundSpeed(uint16_t speed)
    {
        m_type->setGroundSpeed(speed);
        return *this;
    }
    TypeBuilder& minimapColor(uint8_t color)
    {
        m_type->setAttr(ThingAttrMinimapColor, true);
        m_type->setMinimapColor(color);
        return *this;
    }

    const ThingTypePtr& type() const { return m_type; }

private:
    ThingTypePtr m_type;
};

} // namespace testsupport
