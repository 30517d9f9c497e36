// The small prey messages: a slot's free rerolls and time left, and the
// reroll prices. Each goes to the scripts as it stands; the client keeps no
// prey state. The full slot description is read elsewhere.

#include <cstdint>

#include "game/protocol/prey_features.h"
#include "game/protocol/protocol_game.h"
#include "game/protocol/world_reading.h"
#include "game/session/game.h"
#include "script/lua_interface.h"

namespace {

// The reroll prices carry a second and a third price after this protocol
// version.
constexpr uint16_t kLastProtocolWithOnePrice = 1229;
// What follows them on servers without the short layout: two u32 and two u8.
constexpr int kDroppedPriceTailBytes = 2 * 4 + 2;

} // namespace

void ProtocolGame::parsePreyFreeRerolls(const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    const uint16_t value = msg->getU16();
    g_lua.callGlobalField("g_game", "onPreyFreeRerolls", slot, value);
}

void ProtocolGame::parsePreyTimeLeft(const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    const uint16_t timeLeft = msg->getU16();
    g_lua.callGlobalField("g_game", "onPreyTimeLeft", slot, timeLeft);
}

void ProtocolGame::parsePreyRerollPrice(const InputMessagePtr& msg)
{
    const uint32_t price = msg->getU32();
    uint8_t secondPrice = 0;
    uint8_t thirdPrice = 0;
    if (g_game.getProtocolVersion() > kLastProtocolWithOnePrice) {
        secondPrice = msg->getU8();
        thirdPrice = msg->getU8();
        if (!worldreading::feature(Crv::kFeaturePreyShortRerollPrice))
            worldreading::skipField(*msg, kDroppedPriceTailBytes);
    }
    g_lua.callGlobalField("g_game", "onPreyRerollPrice", price, secondPrice, thirdPrice);
}
