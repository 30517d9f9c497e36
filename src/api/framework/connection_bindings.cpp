// Connection: the TCP stream a server accepts or a protocol opens; scripts
// only ask for the peer's address.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "net/connection.h"

namespace api {

void bindConnection()
{
    registerClass<Connection>();
    bindMethod<Connection>("getIp", &Connection::getIp);
}

} // namespace api
