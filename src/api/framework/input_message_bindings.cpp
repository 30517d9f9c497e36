// InputMessage: a received message that scripts read value by value.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "net/input_message.h"

namespace api {

// Registers the class, then adds its constructor function and its methods. Methods are bound by
// type and run on the object a script calls them on, so unlike the singleton tables no instance is
// passed here.
void bindInputMessage()
{
    using M = InputMessage;
    registerClass<M>();
    // The message is made as a shared pointer. The table name is written out because a static
    // carries no class type, so it has to match the class registered above.
    bindStatic("InputMessage", "create", [] { return std::make_shared<M>(); });
    bindMethod<M>("setBuffer", &M::setBuffer);
    bindMethod<M>("getBuffer", &M::getBuffer);
    bindMethod<M>("skipBytes", &M::skipBytes);
    bindMethod<M>("getU8", &M::getU8);
    bindMethod<M>("getU16", &M::getU16);
    bindMethod<M>("getU32", &M::getU32);
    bindMethod<M>("getU64", &M::getU64);
    bindMethod<M>("getString", &M::getString);
    bindMethod<M>("peekU8", &M::peekU8);
    bindMethod<M>("peekU16", &M::peekU16);
    bindMethod<M>("peekU32", &M::peekU32);
    bindMethod<M>("peekU64", &M::peekU64);
    bindMethod<M>("decryptRsa", &M::decryptRsa);
    bindMethod<M>("getReadSize", &M::getReadSize);
    bindMethod<M>("getUnreadSize", &M::getUnreadSize);
    bindMethod<M>("getMessageSize", &M::getMessageSize);
    bindMethod<M>("eof", &M::eof);
}

} // namespace api
