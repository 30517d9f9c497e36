// Class ProtocolGame: the game server's protocol, for the scripts' extended
// opcodes.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/protocol/session/protocol_game.h"

namespace api {

void bindProtocolGame()
{
    using T = ProtocolGame;
    registerClass<T, Protocol>();
    bindStatic("ProtocolGame", "create", [] { return std::make_shared<T>(); });
    bindMethod<T>("sendExtendedOpcode", &T::sendExtendedOpcode);
}

} // namespace api
