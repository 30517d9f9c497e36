// g_client: the opacities the game layer draws effects, missiles and the
// player's own bars with.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/client.h"

namespace api {

// Publishes the opacity settings of the global client as one script table. Each entry is bound
// together with the address of g_client, so scripts call the functions on the table and never hold
// a client object.
void bindClient()
{
    const std::string table = "g_client";
    Client* client = &g_client;
    registerSingleton(table);
    bindSingleton(table, "setEffectAlpha", &Client::setEffectAlpha, client);
    bindSingleton(table, "setOwnSpellEffectAlpha", &Client::setOwnSpellEffectAlpha, client);
    bindSingleton(table, "setOtherPlayerSpellEffectAlpha", &Client::setOtherPlayerSpellEffectAlpha, client);
    bindSingleton(table, "setCreatureSpellEffectAlpha", &Client::setCreatureSpellEffectAlpha, client);
    bindSingleton(table, "setBossAreaCreatureEffectAlpha", &Client::setBossAreaCreatureEffectAlpha, client);
    bindSingleton(table, "setMissileAlpha", &Client::setMissileAlpha, client);
    bindSingleton(table, "setOwnBarsAlpha", &Client::setOwnBarsAlpha, client);
    // The only opacity with a getter; the others are write-only for scripts.
    bindSingleton(table, "getOwnBarsAlpha", &Client::getOwnBarsAlpha, client);
}

} // namespace api
