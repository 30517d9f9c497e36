// Server: a listener scripts accept their own connections on; loopback
// unless the script names an address.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "net/server.h"

namespace api {

void bindServer()
{
    registerClass<Server>();
    bindStatic("Server", "create", [](int port, const std::string& address) {
        return Server::create(port, address.empty() ? std::string(Server::kDefaultAddress) : address);
    });
    bindMethod<Server>("close", &Server::close);
    bindMethod<Server>("isOpen", &Server::isOpen);
    bindMethod<Server>("acceptNext", &Server::acceptNext);
}

} // namespace api
