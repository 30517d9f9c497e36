#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/map/position.h"

class ProtocolGame;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;

// The session's connection to the game server, as the session uses it: its
// state and the messages it sends. The game protocol fills the sends in.
class ProtocolGame
{
public:
    virtual ~ProtocolGame() = default;

    virtual bool isConnected() const { return false; }
    // Stop walking (no payload).
    virtual void sendStop() {}
    // A route of steps for the server to walk.
    virtual void sendAutoWalk(const std::vector<Crv::Direction>& /*path*/) {}
    // Follow or attack a creature by id; 0 for nobody.
    virtual void sendFollow(uint32_t /*creatureId*/) {}
    virtual void sendAttack(uint32_t /*creatureId*/) {}
};
