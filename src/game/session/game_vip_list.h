#pragma once

// The player's VIP list, held by Game (g_game.vipList()): the server's
// entries kept by id, and the player's requests to change them. Its events
// are raised on g_game, as the scripts know them.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

class Game;

class GameVipList
{
public:
    explicit GameVipList(Game& game) : m_game(game) {}

    // The server's entries of the player's VIP list, kept by id so that edits
    // and removals can be matched; the groups only pass through to the
    // scripts. An entry: name, status, description, icon id, notify on login
    // and group ids.
    using VipEntry = std::tuple<std::string, uint32_t, std::string, uint32_t, bool, std::vector<uint8_t>>;
    // Group id, name and whether the player may edit it.
    using VipGroup = std::tuple<uint8_t, std::string, bool>;
    // Stores the entry, replacing one with the id whole, and raises "onAddVip".
    void processVipAdd(uint32_t id, const std::string& name, uint32_t status, const std::string& description,
                       uint32_t iconId, bool notifyLogin, const std::vector<uint8_t>& groupIds);
    // Sets the status of the entry and raises "onVipStateChange" with its
    // groups; an id not in the list is ignored (no entry without a name).
    void processVipStateChange(uint32_t id, uint32_t status);
    // Raises "onVipGroupChange"; nothing is stored.
    void processVipGroupChange(const std::vector<VipGroup>& groups, uint8_t groupsLeft);
    // Asks the server to add the name; the entry comes with its answer.
    void addVip(std::string_view name);
    // Erase the entry at once (remove) or replace all but its name and status
    // (edit), and tell the server; an id not in the list sends nothing.
    void removeVip(uint32_t id);
    void editVip(uint32_t id, std::string_view description, uint32_t iconId, bool notifyLogin,
                 const std::vector<uint8_t>& groupIds);
    // `type` is a Crv::GroupsEditInfoType_t; nothing changes locally.
    void editVipGroups(uint8_t type, uint8_t groupId, std::string_view name);
    std::unordered_map<uint32_t, VipEntry> getVips() const { return m_vips; }
    // The session's reset: no entries.
    void clear() { m_vips.clear(); }

private:
    Game& m_game;
    std::unordered_map<uint32_t, VipEntry> m_vips;
};
