// Protocol: the game framing for connections that scripts drive themselves.
// send and recv go through the virtual operations, so a derived protocol's
// own versions run.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "net/protocol.h"

namespace api {

void bindProtocol()
{
    using P = Protocol;
    registerClass<P>();
    bindStatic("Protocol", "create", [] { return std::make_shared<P>(); });
    bindMethod<P>("connect", &P::connect);
    bindMethod<P>("disconnect", &P::disconnect);
    bindMethod<P>("isConnected", &P::isConnected);
    bindMethod<P>("isConnecting", &P::isConnecting);
    bindMethod<P>("getConnection", &P::getConnection);
    bindMethod<P>("setConnection", &P::setConnection);
    // Pointers to virtual members dispatch virtually; an omitted flag reads as
    // false, so the message is framed.
    bindMethod<P>("send", &P::send);
    bindMethod<P>("recv", &P::recv);
    bindMethod<P>("setXteaKey", &P::setXteaKey);
    bindMethod<P>("getXteaKey", &P::getXteaKey);
    bindMethod<P>("generateXteaKey", &P::generateXteaKey);
    bindMethod<P>("enableXteaEncryption", &P::enableXteaEncryption);
    bindMethod<P>("enabledSequencedPackets", &P::enabledSequencedPackets);
    bindMethod<P>("enableChecksum", &P::enableChecksum);
}

} // namespace api
