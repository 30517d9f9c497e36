// The VIP messages: an entry of the VIP list, a status change, and either a
// logout or (with VIP groups) the group list. Every field is read before
// the session hears of it, so a message cut short changes no entry.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/protocol/chat/chat_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "net/input_message.h"

namespace {

// The status of a VIP without the status byte, and of one logged out.
constexpr uint32_t kVipOnline = 1;
constexpr uint32_t kVipOffline = 0;

} // namespace

void gameprotocol::parseVipAdd(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const std::string name = g_game.formatCreatureName(msg->getString());
    std::string description;
    uint32_t iconId = 0;
    bool notifyLogin = false;
    if (g_game.getFeature(Crv::kFeatureAdditionalVipInfo)) {
        description = msg->getString();
        iconId = msg->getU32();
        notifyLogin = msg->getU8() != 0;
    }
    const uint32_t status = msg->getU8();
    std::vector<uint8_t> groupIds;
    if (g_game.getFeature(Crv::kFeatureVipGroups)) {
        const uint8_t count = msg->getU8();
        groupIds.reserve(count);
        for (int i = 0; i < count; ++i)
            groupIds.push_back(msg->getU8());
    }
    g_game.vipList().processVipAdd(id, name, status, description, iconId, notifyLogin, groupIds);
}

void gameprotocol::parseVipState(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint32_t status = g_game.getFeature(Crv::kFeatureVipStatus) ? msg->getU8() : kVipOnline;
    g_game.vipList().processVipStateChange(id, status);
}

void gameprotocol::parseVipLogout(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    if (!g_game.getFeature(Crv::kFeatureVipGroups)) {
        g_game.vipList().processVipStateChange(msg->getU32(), kVipOffline);
        return;
    }
    const uint8_t count = msg->getU8();
    std::vector<GameVipList::VipGroup> groups;
    groups.reserve(count);
    for (int i = 0; i < count; ++i) {
        const uint8_t groupId = msg->getU8();
        std::string name = msg->getString();
        const bool editable = msg->getU8() != 0;
        groups.emplace_back(groupId, std::move(name), editable);
    }
    const uint8_t groupsLeft = msg->getU8();
    g_game.vipList().processVipGroupChange(groups, groupsLeft);
}
