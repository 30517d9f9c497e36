#pragma once

#include <memory>

#include "game/world/player.h"

class LocalPlayer;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;

// The player this client plays. Its pre-walk, which makes its position run
// ahead of the server's, joins it with the walking operations.
class LocalPlayer : public Player
{
public:
    bool isLocalPlayer() const override { return true; }
};
