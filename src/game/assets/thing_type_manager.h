#pragma once

#include <array>
#include <cstdint>

#include "game/assets/thing_type.h"

// The registry of thing types: one table per category indexed by client id,
// with one shared null type in every slot that no loader filled.
class ThingTypeManager
{
public:
    void init();
    void terminate();

    // The type in the table, or the null type (logged) for an unknown id or category.
    const ThingTypePtr& getThingType(uint16_t id, ThingCategory category);
    // The same lookup without a shared pointer copy; null when unknown.
    ThingType* getRawThingType(uint16_t id, ThingCategory category);
    bool isValidDatId(uint16_t id, ThingCategory category) const;
    // A category above 3 throws stdext::exception.
    ThingTypeList& getThingTypes(ThingCategory category);
    // The types of the category, in id order, that have the attribute's bit.
    ThingTypeList findThingTypeByAttr(ThingAttr attr, ThingCategory category);

    const ThingTypePtr& getNullThingType() const { return m_nullThingType; }

    bool isDatLoaded() const { return m_datLoaded; }
    uint32_t getDatSignature() const { return m_datSignature; }
    uint16_t getContentRevision() const { return m_contentRevision; }

private:
    bool isKnown(uint16_t id, ThingCategory category) const;
    void logInvalid(uint16_t id, ThingCategory category) const;

    std::array<ThingTypeList, ThingLastCategory> m_thingTypes;
    ThingTypePtr m_nullThingType;
    bool m_datLoaded = false;
    uint32_t m_datSignature = 0;
    uint16_t m_contentRevision = 0;
};

extern ThingTypeManager g_things;
