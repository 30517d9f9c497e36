// g_proxy: the relays a game connection can travel through.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "net/proxy_manager.h"

namespace api {

// Puts the relay list, its limit and its figures under one table bound to the single g_proxy
// object. The list is shared by the whole program, so clear called by one script also drops relays
// that another script added.
void bindProxyManager()
{
    const std::string table = "g_proxy";
    ProxyManager* proxy = &g_proxy;
    registerSingleton(table);
    bindSingleton(table, "addProxy", &ProxyManager::addProxy, proxy);
    bindSingleton(table, "removeProxy", &ProxyManager::removeProxy, proxy);
    bindSingleton(table, "clear", &ProxyManager::clear, proxy);
    bindSingleton(table, "setMaxActiveProxies", &ProxyManager::setMaxActiveProxies, proxy);
    bindSingleton(table, "getProxies", &ProxyManager::getProxies, proxy);
    bindSingleton(table, "getProxiesDebugInfo", &ProxyManager::getProxiesDebugInfo, proxy);
    bindSingleton(table, "getPing", &ProxyManager::getPing, proxy);
}

} // namespace api
