// g_http: web requests, downloads and WebSockets for scripts.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "net/http.h"

namespace api {

// Files the request, download and WebSocket operations under one table, all bound to the single
// g_http object. Scripts therefore share its settings: a user agent or custom header set by one
// module is set on the object that the other modules use too.
void bindHttp()
{
    const std::string table = "g_http";
    Http* http = &g_http;
    registerSingleton(table);
    bindSingleton(table, "setUserAgent", &Http::setUserAgent, http);
    bindSingleton(table, "setEnableTimeOutOnReadWrite", &Http::setEnableTimeOutOnReadWrite, http);
    bindSingleton(table, "addCustomHeader", &Http::addCustomHeader, http);
    bindSingleton(table, "get", &Http::get, http);
    bindSingleton(table, "post", &Http::post, http);
    bindSingleton(table, "download", &Http::download, http);
    bindSingleton(table, "ws", &Http::ws, http);
    bindSingleton(table, "wsSend", &Http::wsSend, http);
    bindSingleton(table, "wsClose", &Http::wsClose, http);
    bindSingleton(table, "cancel", &Http::cancel, http);
}

} // namespace api
