/*
 * Keeps the game's thing types in one table per category, indexed by client id, and answers
 * lookups on them. The init step must run before lookups, since it creates the shared null type
 * that stands in for unknown ids; the loaders then replace or fill the tables. Lookups by id check
 * the bounds first, so a bad id or category is logged instead of read out of range. The same
 * tables also serve the texture collection, which walks them by category and index to find idle
 * textures and release them.
 */
#include "game/assets/thing_type_manager.h"

#include "core/app/logger.h"
#include "core/stdext/exception.h"

void ThingTypeManager::init()
{
    m_nullThingType = std::make_shared<ThingType>();
    g_thingTypeTextures = this;
    for (auto& table : m_thingTypes) {
        const bool wasEmpty = table.empty();
        // Cuts a filled table back to slot 0, which keeps its type; a new table gets the null type
        // there.
        table.resize(1);
        if (wasEmpty)
            table[0] = m_nullThingType;
    }
}

void ThingTypeManager::terminate()
{
    // Unregisters only itself, so a registry that has since taken the place stays in use.
    if (g_thingTypeTextures == this)
        g_thingTypeTextures = nullptr;
    for (auto& table : m_thingTypes)
        table.clear();
    m_nullThingType.reset();
    clearCatalogContent();
    m_proficienciesFile.clear();
    m_proficiencyCache.clear();
    m_proficiencyCacheDirty = true;
}

bool ThingTypeManager::isKnown(uint16_t id, ThingCategory category) const
{
    // The category test comes first because it guards the array index that follows.
    return category < ThingLastCategory && id < m_thingTypes[category].size();
}

void ThingTypeManager::logInvalid(uint16_t id, ThingCategory category) const
{
    g_logger.error("Invalid thing type client id {} in category {}", id, uint32_t(category));
}

// The reference points into the table, so copy the pointer before anything reloads or clears the
// tables.
const ThingTypePtr& ThingTypeManager::getThingType(uint16_t id, ThingCategory category)
{
    if (!isKnown(id, category)) {
        logInvalid(id, category);
        return m_nullThingType;
    }
    return m_thingTypes[category][id];
}

ThingType* ThingTypeManager::getRawThingType(uint16_t id, ThingCategory category)
{
    if (!isKnown(id, category)) {
        logInvalid(id, category);
        return nullptr;
    }
    return m_thingTypes[category][id].get();
}

bool ThingTypeManager::isValidDatId(uint16_t id, ThingCategory category) const
{
    return id != 0 && isKnown(id, category);
}

ThingTypeList& ThingTypeManager::getThingTypes(ThingCategory category)
{
    if (category >= ThingLastCategory)
        throw stdext::exception("invalid thing type category {}", uint32_t(category));
    return m_thingTypes[category];
}

ThingTypeList ThingTypeManager::findThingTypeByAttr(ThingAttr attr, ThingCategory category)
{
    const ThingTypeList& types = getThingTypes(category);
    ThingTypeList found;
    const uint64_t flag = ThingType::thingAttrToThingFlagAttr(attr);
    // An attribute without a flag bit gives an empty list.
    if (flag == 0)
        return found;
    for (const auto& type : types) {
        if (type && (type->getFlags() & flag) != 0)
            found.push_back(type);
    }
    return found;
}

size_t ThingTypeManager::getThingTypeCount(uint8_t category) const
{
    return category < ThingLastCategory ? m_thingTypes[category].size() : 0;
}

bool ThingTypeManager::hasLoadedTextures(uint8_t category, size_t index) const
{
    // The count is 0 for a bad category, so the index test also keeps the array from being read
    // out of range.
    const ThingType* type = index < getThingTypeCount(category) ? m_thingTypes[category][index].get() : nullptr;
    return type && type->hasLoadedTextures();
}

int64_t ThingTypeManager::getTextureIdleTime(uint8_t category, size_t index) const
{
    const ThingType* type = index < getThingTypeCount(category) ? m_thingTypes[category][index].get() : nullptr;
    return type ? type->getTextureIdleTime() : 0;
}

void ThingTypeManager::releaseTextures(uint8_t category, size_t index)
{
    if (index < getThingTypeCount(category) && m_thingTypes[category][index])
        m_thingTypes[category][index]->releaseTextures();
}
