// The server's client events (a screenshot among them), which each hand one
// notice to the scripts, and the tutorial hints.

#include <cstdint>
#include <string>

#include "core/app/logger.h"
#include "game/protocol/player/player_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/request_kinds.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/server_news.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

// Up to this client version a client event is always a screenshot, its kind
// alone on the wire.
constexpr uint16_t kLastVersionWithScreenshotOnly = 1520;
// Screenshot kinds the client takes itself; higher kinds go to the scripts.
constexpr uint8_t kLastScreenshotKind = 8;

namespace eventtype {
constexpr uint8_t kScreenshot = 1;
constexpr uint8_t kLast = 13;
} // namespace eventtype

void raise(Crv::ClientEventType_t type, const auto&... values)
{
    g_lua.callGlobalField("g_game", "onClientEvent", uint8_t(type), values...);
}

void takeScreenshot(const LocalPlayerPtr& player, Crv::ClientEvent_t kind)
{
    if (player)
        player->takeScreenshot(kind);
}

// The fields of a typed client event, by type; false for an unknown type.
bool readTypedEvent(const InputMessagePtr& msg, Crv::ClientEventType_t type, const LocalPlayerPtr& player)
{
    switch (uint8_t(type)) {
        case eventtype::kScreenshot: {
            const auto kind = Crv::ClientEvent_t(msg->getU8());
            if (kind <= kLastScreenshotKind)
                takeScreenshot(player, kind);
            else
                raise(type, uint8_t(kind));
            return true;
        }
        case 2:
        case 3:
            raise(type, msg->getString());
            return true;
        case 4:
        case 11:
        case 12:
            raise(type, msg->getU16());
            return true;
        case 5: {
            const uint8_t first = msg->getU8();
            raise(type, first, msg->getU16());
            return true;
        }
        case 6:
        case 7: {
            const uint16_t first = msg->getU16();
            raise(type, first, msg->getU8());
            return true;
        }
        case 8: {
            const std::string text = msg->getString();
            raise(type, text, msg->getU8());
            return true;
        }
        case 9: {
            const uint16_t first = msg->getU16();
            const std::string text = msg->getString();
            raise(type, first, text, msg->getU8());
            return true;
        }
        case 10: {
            const uint16_t first = msg->getU16();
            raise(type, first, msg->getString());
            return true;
        }
        case eventtype::kLast:
            raise(type, msg->getU32());
            return true;
        default:
            return false;
    }
}

} // namespace

void gameprotocol::parseClientEvent(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (gameFeatures().getClientVersion() <= kLastVersionWithScreenshotOnly) {
        takeScreenshot(protocol.getLocalPlayer(), Crv::ClientEvent_t(msg->getU8()));
        return;
    }
    const auto type = Crv::ClientEventType_t(msg->getU8());
    // An unknown type carries fields the client cannot tell apart: rather
    // than read them as further opcodes, the rest of the message goes.
    if (!readTypedEvent(msg, type, protocol.getLocalPlayer())) {
        g_logger.warning("[ProtocolGame::parseClientEvent] Unknown event type {}", uint8_t(type));
        worldreading::skipRest(*msg);
    }
}

void gameprotocol::parseTutorialHint(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    servernews::processTutorialHint(msg->getU8());
}
