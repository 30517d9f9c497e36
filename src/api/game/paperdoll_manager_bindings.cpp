// g_paperdolls: the paper dolls the scripts define, by id.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/world/paperdoll_manager.h"

namespace api {

// Exposes the global PaperdollManager as g_paperdolls, with lookup by id, adding, removal and
// clearing on one shared store.
void bindPaperdollManager()
{
    const std::string table = "g_paperdolls";
    PaperdollManager* paperdolls = &g_paperdolls;
    registerSingleton(table);
    bindSingleton(table, "getById", &PaperdollManager::getById, paperdolls);
    // register is a reserved word in C++, so no member can carry the script's name.
    bindSingleton(table, "register", &PaperdollManager::set, paperdolls);
    bindSingleton(table, "remove", &PaperdollManager::remove, paperdolls);
    bindSingleton(table, "clear", &PaperdollManager::clear, paperdolls);
}

} // namespace api
