// OutputMessage: a message that scripts build value by value for their own
// protocols.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "net/output_message.h"

namespace api {

// Registers the class before its constructor function and methods, which are filed under it. Each
// method runs on the message a script calls it on, so two messages built side by side do not share
// a buffer position through this table.
void bindOutputMessage()
{
    using M = OutputMessage;
    registerClass<M>();
    // Returns a shared pointer to a new message; the literal name must match the class registered
    // above.
    bindStatic("OutputMessage", "create", [] { return std::make_shared<M>(); });
    bindMethod<M>("setBuffer", &M::setBuffer);
    bindMethod<M>("getBuffer", &M::getBuffer);
    bindMethod<M>("reset", &M::reset);
    bindMethod<M>("addU8", &M::addU8);
    bindMethod<M>("addU16", &M::addU16);
    bindMethod<M>("addU32", &M::addU32);
    bindMethod<M>("addU64", &M::addU64);
    bindMethod<M>("addString", &M::addString);
    bindMethod<M>("addBytes", &M::addBytes);
    bindMethod<M>("addPaddingBytes", &M::addPaddingBytes);
    bindMethod<M>("encryptRsa", &M::encryptRsa);
    bindMethod<M>("getMessageSize", &M::getMessageSize);
    bindMethod<M>("setMessageSize", &M::setMessageSize);
    bindMethod<M>("getWritePos", &M::getWritePos);
    bindMethod<M>("setWritePos", &M::setWritePos);
}

} // namespace api
