// The player's VIP list: the server sends the entries, their status changes
// and the group list; the player adds, removes and edits entries and groups
// through the server. The session keeps the entries by id so that scripts
// can read them and so that a removal or an edit names an entry it knows.

#include "game/session/game_vip_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "game/protocol/chat/chat_requests.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game.h"
#include "game/session/game_session_events.h"
#include "game/session/widened_values.h"
#include "script/lua_value_casts.h"

using gamesession::raise;

void GameVipList::processVipAdd(uint32_t id, const std::string& name, uint32_t status, const std::string& description,
                                uint32_t iconId, bool notifyLogin, const std::vector<uint8_t>& groupIds)
{
    m_vips[id] = VipEntry{name, status, description, iconId, notifyLogin, groupIds};
    raise("onAddVip", id, name, status, description, iconId, notifyLogin, groupIds);
}

// A status for an id the list does not hold would leave an entry without a
// name behind; the server sends the entry itself before its changes. Such a
// message is ignored as a whole: no entry, no event.
void GameVipList::processVipStateChange(uint32_t id, uint32_t status)
{
    const auto it = m_vips.find(id);
    if (it == m_vips.end())
        return;
    std::get<1>(it->second) = status;
    // A copy: a handler may change the list.
    const std::vector<uint8_t> groupIds = std::get<5>(it->second);
    raise("onVipStateChange", id, status, groupIds);
}

void GameVipList::processVipGroupChange(const std::vector<VipGroup>& groups, uint8_t groupsLeft)
{
    raise("onVipGroupChange", groups, groupsLeft);
}

void GameVipList::addVip(std::string_view name)
{
    if (!m_game.canPerformGameAction() || name.empty())
        return;
    gameprotocol::sendAddVip(*m_game.getProtocolGame(), name);
}

void GameVipList::removeVip(uint32_t id)
{
    if (!m_game.canPerformGameAction())
        return;
    if (m_vips.erase(id) == 0)
        return;
    gameprotocol::sendRemoveVip(*m_game.getProtocolGame(), id);
}

void GameVipList::editVip(uint32_t id, std::string_view description, uint32_t iconId, bool notifyLogin,
                          const std::vector<uint8_t>& groupIds)
{
    if (!m_game.canPerformGameAction())
        return;
    const auto it = m_vips.find(id);
    if (it == m_vips.end())
        return;
    // The entry shows the edit only once its message went: a message the
    // builder refused, or one that found no room, leaves the entry as the
    // server has it (and a refusal in a script's call throws from the send).
    if (!gameprotocol::sendEditVip(*m_game.getProtocolGame(), id, description, iconId, notifyLogin, widened(groupIds)))
        return;
    VipEntry& entry = it->second;
    std::get<2>(entry) = std::string(description);
    std::get<3>(entry) = iconId;
    std::get<4>(entry) = notifyLogin;
    std::get<5>(entry) = groupIds;
}

void GameVipList::editVipGroups(uint8_t type, uint8_t groupId, std::string_view name)
{
    if (!m_game.canPerformGameAction())
        return;
    gameprotocol::sendEditVipGroups(*m_game.getProtocolGame(), type, groupId, name);
}
