#include "net/app_network_layer.h"

#include <csignal>

#include "net/connection.h"
#include "net/http.h"
#include "net/proxy_manager.h"

AppNetworkLayer g_appNetworkLayer;

namespace {

// A peer that goes away while we write must cost the link, not the process.
const bool s_ignoresBrokenPipes = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

} // namespace

void AppNetworkLayer::init()
{
    g_proxy.init();
    g_http.init();
}

void AppNetworkLayer::poll()
{
    Connection::poll();
}

void AppNetworkLayer::terminate()
{
    Connection::terminate();
    g_proxy.terminate();
    g_http.terminate();
}
