#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/app/seams/thing_type_textures.h"
#include "game/assets/thing_type.h"

// How a race of the static data looks: an outfit, or an item shown instead.
struct RaceOutfit
{
    uint16_t lookType = 0;
    uint16_t auxType = 0;
    uint8_t addons = 0;
    uint8_t head = 0;
    uint8_t body = 0;
    uint8_t legs = 0;
    uint8_t feet = 0;
};

// One monster or boss of the static data.
struct RaceType
{
    uint32_t raceId = 0;
    uint32_t category = 0;
    std::string name;
    RaceOutfit outfit;
    bool hasCategory = false;
    bool boss = false;
};

// The registry of thing types: one table per category indexed by client id,
// with one shared null type in every slot that no loader filled.
class ThingTypeManager final : public ThingTypeTextures
{
public:
    ThingTypeManager();
    ~ThingTypeManager();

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

    // The catalogue of an asset folder (folder + "catalog-content.json"),
    // parsed once and kept until another folder is asked for. Throws when the
    // file cannot be read or is not JSON.
    const nlohmann::json& getCatalogContent(const std::string& folder);
    void clearCatalogContent();
    // Loads the asset folder's appearances and registers its sprite sheets;
    // with game feature 100 on, lays the flags of a ".dat" appearances file
    // over the item types already loaded. A failure is logged and changes
    // nothing but the asset hash.
    bool loadAppearances(const std::string& folder);
    const std::string& getAssetHash() const { return m_assetHash; }

    // The monsters and bosses of the folder's static data.
    bool loadStaticData(const std::string& folder);
    const RaceType& getRaceData(uint32_t raceId) const;
    std::vector<RaceType> getRacesByName(const std::string& text) const;
    const std::vector<RaceType>& getRaceBank() const { return m_raceBank; }

    bool resolveProficienciesFile(const std::string& folder);
    std::string getProficienciesFile();
    const ThingTypeList& getProficiencyThings();
    void buildProficiencyCache();
    std::string getEncyclopediaItemName(uint16_t id);

    // Reads the legacy data file (".dat" is added when missing) into the four
    // tables, translating its codes for the session's client version. A
    // failure is logged; the types read before it stay.
    bool loadDat(std::string file);
    // Patches loaded types from a markup file (".cvml" is added when
    // missing). A failure is logged; entries applied before it stay.
    bool loadCvml(std::string file);

    bool isDatLoaded() const { return m_datLoaded; }
    uint32_t getDatSignature() const { return m_datSignature; }
    uint16_t getContentRevision() const { return m_contentRevision; }

    // The texture collection's view of the tables.
    size_t getThingTypeCount(uint8_t category) const override;
    bool hasLoadedTextures(uint8_t category, size_t index) const override;
    int64_t getTextureIdleTime(uint8_t category, size_t index) const override;
    void releaseTextures(uint8_t category, size_t index) override;

private:
    bool isKnown(uint16_t id, ThingCategory category) const;
    void logInvalid(uint16_t id, ThingCategory category) const;

    void loadAppearanceTables(const std::string& folder);
    void overlayAppearanceFlags(const std::string& file);

    std::array<ThingTypeList, ThingLastCategory> m_thingTypes;
    std::string m_catalogPath;
    std::unique_ptr<nlohmann::json> m_catalogContent;
    std::string m_assetHash;
    std::vector<RaceType> m_raceBank;
    std::string m_proficienciesFile;
    ThingTypeList m_proficiencyCache;
    bool m_proficiencyCacheDirty = true;
    ThingTypePtr m_nullThingType;
    bool m_datLoaded = false;
    uint32_t m_datSignature = 0;
    uint16_t m_contentRevision = 0;
};

extern ThingTypeManager g_things;
