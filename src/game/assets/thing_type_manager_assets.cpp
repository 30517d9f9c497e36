// The registry's protobuf asset folder: the catalogue, the appearances, the
// static data's race bank and the proficiency list.

#include <algorithm>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "core/stdext/number_cast.h"
#include "game/assets/protobuf/appearances.pb.h"
#include "game/assets/protobuf/staticdata.pb.h"
#include "game/assets/sprite_appearances.h"
#include "game/assets/thing_type_manager.h"
#include "game/session/game_features.h"

namespace appearances = corvanth::protobuf::appearances;
namespace staticdata = corvanth::protobuf::staticdata;

namespace {

// Ids are kept in 16 bits; a larger one would wrap onto another thing, as 65537 would become 1.
constexpr uint32_t kMaxThingId = 65535;

// Lives as long as the program, so getRaceData can return a reference to it for an unknown race.
const RaceType emptyRaceType{};

// Calls visit for every entry of the catalogue: the elements of an array, the
// member values of an object, nothing for null.
template<typename Visit>
void forEachEntry(const nlohmann::json& catalogue, Visit visit)
{
    if (catalogue.is_null())
        return;
    if (catalogue.is_array() || catalogue.is_object()) {
        for (const auto& entry : catalogue)
            visit(entry);
        return;
    }
    throw stdext::exception("the asset catalogue is neither a list nor an object");
}

// A sprite entry's number. A fraction is cut toward zero, as the JSON
// library's own read cuts it; a number beyond 32 bits, which that read would
// convert out of range, fails the load.
int32_t catalogueNumber(const nlohmann::json& entry, const char* key)
{
    const nlohmann::json& value = entry.at(key);
    // Integers take the library's own read, which throws for a string; a missing key has already
    // thrown in at().
    if (!value.is_number_float())
        return value.get<int32_t>();
    const double number = value.get<double>();
    if (const auto fitted = stdext::checked_cast<int32_t>(number))
        return *fitted;
    throw stdext::exception("the catalogue's {} {} does not fit 32 bits", key, number);
}

// The "file" of the last entry of the type; empty when there is none.
std::string lastFileOfType(const nlohmann::json& catalogue, const std::string& type)
{
    std::string file;
    forEachEntry(catalogue, [&](const nlohmann::json& entry) {
        // Each match overwrites the one before, so the last wins. Every entry needs a "type", but
        // "file" is read only from matching ones.
        if (entry.at("type").get<std::string>() == type)
            file = entry.at("file").get<std::string>();
    });
    return file;
}

// Reads the file into memory and parses it as one message. A malformed file throws with the
// caller's text, which the public loaders catch and log.
template<typename Message>
void parseWholeFile(const std::string& path, Message& message, const char* failure)
{
    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    g_resources.readFileStream(g_resources.resolvePath(path), stream);
    if (!message.ParseFromIstream(&stream))
        throw stdext::exception(failure);
}

// Appends to the bank without clearing it, so one bank can take the monsters and then the bosses.
void loadCreatureBank(std::vector<RaceType>& bank,
                      const google::protobuf::RepeatedPtrField<staticdata::Creature>& creatures, bool isBoss)
{
    for (const auto& creature : creatures) {
        RaceType race;
        race.raceId = creature.raceid();
        race.category = creature.category();
        race.name = creature.name();
        race.hasCategory = creature.has_category();
        race.boss = isBoss;
        const auto& outfit = creature.outfit();
        // A non-zero item id wins over the outfit: lookType, addons and colours then stay 0.
        // Colours also stay 0 when the outfit has none.
        if (outfit.lookitem() != 0) {
            race.outfit.auxType = uint16_t(outfit.lookitem());
        } else {
            race.outfit.lookType = uint16_t(outfit.looktype());
            race.outfit.addons = uint8_t(outfit.lookaddons());
            if (outfit.has_colors()) {
                race.outfit.head = uint8_t(outfit.colors().head());
                race.outfit.body = uint8_t(outfit.colors().body());
                race.outfit.legs = uint8_t(outfit.colors().legs());
                race.outfit.feet = uint8_t(outfit.colors().feet());
            }
        }
        bank.push_back(std::move(race));
    }
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares the JSON
// type, and the unique_ptr that owns the catalogue needs the complete type to delete it.
ThingTypeManager::ThingTypeManager() = default;
ThingTypeManager::~ThingTypeManager() = default;

// The returned reference lasts until another folder is asked for or the catalogue is cleared, so
// callers should not store it.
const nlohmann::json& ThingTypeManager::getCatalogContent(const std::string& folder)
{
    const std::string path = g_resources.resolvePath(folder + "catalog-content" + ".json");
    // Compares resolved paths, so two spellings that resolve to the same file share one parse.
    if (m_catalogContent && path == m_catalogPath)
        return *m_catalogContent;
    // Parsed into a local first: if reading or parsing throws, the previous catalogue and its path
    // stay as a matching pair.
    auto content = std::make_unique<nlohmann::json>(nlohmann::json::parse(g_resources.readFileContents(path)));
    m_catalogContent = std::move(content);
    m_catalogPath = path;
    return *m_catalogContent;
}

void ThingTypeManager::clearCatalogContent()
{
    m_catalogPath.clear();
    m_catalogContent.reset();
}

// Works in two independent steps. The hash is read first and its failure is only a warning, so the
// types can still load; the result tells about the types alone.
bool ThingTypeManager::loadAppearances(const std::string& folder)
{
    try {
        m_assetHash = g_resources.readFileContents(g_resources.resolvePath(folder + "assets" + ".json.sha256"));
    } catch (const std::exception& e) {
        m_assetHash = "appearancesHash";
        g_logger.warning("Cannot load asset hash identifier from assets.json.sha256: {}", e.what());
    }

    try {
        // The same argument has two meanings: the overlay takes it as the path of one data file,
        // the full load as a folder prefix that is joined directly to file names and so must end
        // in a separator.
        if (gameFeatures().getFeature(Crv::kFeatureLegacySprites))
            overlayAppearanceFlags(folder);
        else
            loadAppearanceTables(folder);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load '{}' (Appearances): {}", folder, e.what());
        return false;
    }
}

void ThingTypeManager::loadAppearanceTables(const std::string& folder)
{
    // Everything is built aside and only replaces the loaded set once the
    // whole folder has been read.
    std::vector<SpriteSheetPtr> sheets;
    std::string appearancesFile;
    int maxLast = 0;
    // A single pass gathers both the appearances file name, where the last entry wins, and the
    // sprite sheets.
    forEachEntry(getCatalogContent(folder), [&](const nlohmann::json& entry) {
        const std::string type = entry.at("type").get<std::string>();
        if (type == "appearances") {
            appearancesFile = entry.at("file").get<std::string>();
        } else if (type == "sprite") {
            const int last = catalogueNumber(entry, "lastspriteid");
            std::string file = entry.at("file").get<std::string>();
            const int spriteType = catalogueNumber(entry, "spritetype");
            const int first = catalogueNumber(entry, "firstspriteid");
            // The last id the sheet has room for: with first id 101 and 144 sprites per sheet it
            // is 101 - 1 + 144 = 244. The sum is done in 64 bits and capped, so a first id near
            // the 32-bit maximum cannot overflow.
            const int limit = int(std::min<int64_t>(int64_t(first) - 1 + SpriteSheet::spritesPerSheetOf(spriteType),
                                                    std::numeric_limits<int32_t>::max()));
            int clamped = last;
            if (last > limit) {
                g_logger.debug("Sprite sheet '{}' lastspriteid {} exceeds capacity {}, clamping to {}", file, last,
                               limit, limit);
                clamped = limit;
            }
            // The name is moved away here, so the debug line above has to come first.
            sheets.push_back(std::make_shared<SpriteSheet>(first, clamped, spriteType, std::move(file)));
            // Uses the clamped id, so an overstated range does not inflate the sprite count.
            maxLast = std::max(maxLast, clamped);
        }
    });

    // Reading and parsing come before any shared state is touched, so a bad file needs no
    // rollback.
    appearances::Appearances message;
    parseWholeFile(fmt::format("{}{}", folder, appearancesFile), message, "Couldn't parse appearances lib.");

    // Types take their tile size from the new sheets, so those are in place
    // while the types are built and the old ones come back on a failure.
    std::vector<SpriteSheetPtr> oldSheets = g_spriteAppearances.getSheets();
    const int oldCount = g_spriteAppearances.getSpritesCount();
    const std::string oldPath = g_spriteAppearances.getPath();
    g_spriteAppearances.setSpriteSheets(std::move(sheets));
    // The count is one more than the highest id, so a highest id of 244 gives 245. At the integer
    // maximum the addition is left out because it would overflow.
    g_spriteAppearances.setSpritesCount(maxLast == std::numeric_limits<int>::max() ? maxLast : maxLast + 1);
    g_spriteAppearances.setPath(folder);

    std::array<ThingTypeList, ThingLastCategory> tables;
    try {
        // The position in this list is cast to the category below, so the order must match the
        // ThingCategory values.
        const std::array<const google::protobuf::RepeatedPtrField<appearances::Appearance>*, ThingLastCategory> lists =
            {&message.object(), &message.outfit(), &message.effect(), &message.missile()};
        for (size_t category = 0; category < lists.size(); ++category) {
            // A first pass finds the highest usable id, so that one oversized id does not decide
            // the table size.
            uint32_t largest = 0;
            for (const auto& appearance : *lists[category]) {
                if (appearance.id() <= kMaxThingId)
                    largest = std::max(largest, appearance.id());
            }
            ThingTypeList& table = tables[category];
            // Ids 100 and 105 give 106 slots, with the null type in each gap. An empty list still
            // gives slot 0.
            table.assign(size_t(largest) + 1, m_nullThingType);
            for (const auto& appearance : *lists[category]) {
                if (appearance.id() > kMaxThingId) {
                    g_logger.error("Thing id {} in category {} is above {}, skipped", appearance.id(), category,
                                   kMaxThingId);
                    continue;
                }
                const uint16_t id = uint16_t(appearance.id());
                auto type = std::make_shared<ThingType>();
                type->unserializeAppearance(id, ThingCategory(category), appearance);
                // If an id appears twice, the later appearance replaces the earlier one.
                table[id] = std::move(type);
            }
        }
    } catch (...) {
        // Sheets, count and path go back together, since they describe one set; the rethrow lets
        // loadAppearances log the error and return false.
        g_spriteAppearances.setSpriteSheets(std::move(oldSheets));
        g_spriteAppearances.setSpritesCount(oldCount);
        g_spriteAppearances.setPath(oldPath);
        throw;
    }

    // The swap happens only after all four tables are complete. The old types lose their owner
    // here, so raw pointers fetched earlier must not be used afterwards.
    m_thingTypes = std::move(tables);
    m_datLoaded = true;
    // The cached list still holds types of the old tables, so it has to be rebuilt on the next
    // request.
    m_proficiencyCacheDirty = true;
}

// Changes flags of item types in place and adds no types, so the items must be loaded first. The
// whole file is parsed before the first change.
void ThingTypeManager::overlayAppearanceFlags(const std::string& file)
{
    std::string name = file;
    if (!name.ends_with(".dat"))
        name += ".dat";
    appearances::Appearances message;
    parseWholeFile(name, message, "Couldn't parse appearances.dat.");

    ThingTypeList& items = m_thingTypes[ThingCategoryItem];
    for (const auto& appearance : message.object()) {
        const uint16_t id = uint16_t(appearance.id());
        // An id beyond the table is logged and skipped, and the remaining entries are still
        // applied.
        if (id >= items.size()) {
            logInvalid(id, ThingCategoryItem);
            continue;
        }
        if (items[id])
            items[id]->applyAppearanceFlags(appearance.flags());
    }
}

bool ThingTypeManager::loadStaticData(const std::string& folder)
{
    try {
        const std::string file = lastFileOfType(getCatalogContent(folder), "staticdata");
        staticdata::Staticdata message;
        parseWholeFile(fmt::format("{}{}", folder, file), message, "Couldn't parse staticdata lib.");

        // The bank is built aside, so a failed load keeps the old races. Monsters go in before
        // bosses, which decides who is found first when both use the same id.
        std::vector<RaceType> bank;
        bank.reserve(size_t(message.monsters_size()) + size_t(message.bosses_size()));
        loadCreatureBank(bank, message.monsters(), false);
        loadCreatureBank(bank, message.bosses(), true);
        m_raceBank = std::move(bank);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load '{}' (StaticData): {}", folder, e.what());
        return false;
    }
}

const RaceType& ThingTypeManager::getRaceData(uint32_t raceId) const
{
    // A linear search that returns the first match. The reference points into the bank and is
    // invalid once static data is loaded again.
    for (const auto& race : m_raceBank) {
        if (race.raceId == raceId)
            return race;
    }
    return emptyRaceType;
}

std::vector<RaceType> ThingTypeManager::getRacesByName(const std::string& text) const
{
    std::vector<RaceType> found;
    for (const auto& race : m_raceBank) {
        // Empty text matches every race, even unnamed ones. Otherwise this is a case-sensitive
        // substring search: "rat" finds "Cave rat" but not "Rat King".
        if (text.empty() || (!race.name.empty() && race.name.find(text) != std::string::npos))
            found.push_back(race);
    }
    return found;
}

bool ThingTypeManager::resolveProficienciesFile(const std::string& folder)
{
    // Cleared up front, so each early return leaves no path from an earlier folder.
    m_proficienciesFile.clear();
    if (!gameFeatures().getFeature(Crv::kFeatureProficiency))
        return false;
    try {
        const std::string file = lastFileOfType(getCatalogContent(folder), "proficiencies");
        if (file.empty())
            return false;
        const std::string path = fmt::format("{}{}", folder, file);
        if (!g_resources.fileExists(path))
            return false;
        m_proficienciesFile = path;
        // A catalogue that cannot be read counts as having no proficiency file, so it gives false
        // without a log line.
        return true;
    } catch (const std::exception&) {
        m_proficienciesFile.clear();
        return false;
    }
}

std::string ThingTypeManager::getProficienciesFile()
{
    // The feature and the file are checked again on each call, because either can change after the
    // path was resolved.
    if (gameFeatures().getFeature(Crv::kFeatureProficiency) && !m_proficienciesFile.empty() &&
        g_resources.fileExists(m_proficienciesFile))
        return m_proficienciesFile;
    return {};
}

void ThingTypeManager::buildProficiencyCache()
{
    m_proficiencyCache.clear();
    // Walks the item table in order, so the list is sorted by client id. It shares ownership of
    // the types and keeps them alive until it is cleared.
    for (const auto& type : m_thingTypes[ThingCategoryItem]) {
        if (type && type->getProficiencyId() != 0)
            m_proficiencyCache.push_back(type);
    }
    m_proficiencyCacheDirty = false;
}

// Builds the list on first use after it was marked stale. A rebuild refills the same vector, so do
// not hold iterators into it.
const ThingTypeList& ThingTypeManager::getProficiencyThings()
{
    if (m_proficiencyCacheDirty)
        buildProficiencyCache();
    return m_proficiencyCache;
}

std::string ThingTypeManager::getEncyclopediaItemName(uint16_t id)
{
    // An unknown id comes back as the null type and ends in an empty name, after the lookup has
    // logged it.
    const ThingTypePtr& type = getThingType(id, ThingCategoryItem);
    if (!type || type->isNull())
        return {};
    // The market name is preferred; the type's own name is the fallback.
    if (!type->getMarketData().name.empty())
        return type->getMarketData().name;
    return type->getName();
}
