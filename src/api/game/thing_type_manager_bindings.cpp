// g_things: the thing types and the asset files they load from.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/assets/thing_type_manager.h"
#include "game/session/game_value_casts.h"

namespace api {

// Registers the script table g_things and fills it with the thing type manager's loading calls,
// its state checks and its lookups. Each entry pairs a script name with the member function of the
// same name and with one shared pointer to the global manager. The table is registered before its
// first entry is added.
void bindThingTypeManager()
{
    const std::string table = "g_things";
    // The pointer refers to the global manager itself, so a load made through one entry acts on
    // the same object that the lookups query.
    ThingTypeManager* things = &g_things;
    using M = ThingTypeManager;
    registerSingleton(table);
    bindSingleton(table, "loadAppearances", &M::loadAppearances, things);
    bindSingleton(table, "loadStaticData", &M::loadStaticData, things);
    bindSingleton(table, "resolveProficienciesFile", &M::resolveProficienciesFile, things);
    bindSingleton(table, "loadDat", &M::loadDat, things);
    bindSingleton(table, "loadCvml", &M::loadCvml, things);
    bindSingleton(table, "isValidDatId", &M::isValidDatId, things);
    bindSingleton(table, "isDatLoaded", &M::isDatLoaded, things);
    bindSingleton(table, "getDatSignature", &M::getDatSignature, things);
    bindSingleton(table, "getContentRevision", &M::getContentRevision, things);
    bindSingleton(table, "getThingType", &M::getThingType, things);
    bindSingleton(table, "getThingTypes", &M::getThingTypes, things);
    bindSingleton(table, "findThingTypeByAttr", &M::findThingTypeByAttr, things);
    bindSingleton(table, "getProficiencyThings", &M::getProficiencyThings, things);
    bindSingleton(table, "getEncyclopediaItemName", &M::getEncyclopediaItemName, things);
    bindSingleton(table, "getRaceData", &M::getRaceData, things);
    bindSingleton(table, "getRacesByName", &M::getRacesByName, things);
    bindSingleton(table, "getProficienciesFile", &M::getProficienciesFile, things);
}

} // namespace api
