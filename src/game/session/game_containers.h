#pragma once

// The session's container windows, held by Game (g_game.containers()): the
// containers the server has open by id, and the ids the player has asked the
// server to open a container under.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Container;
class Item;
using ContainerPtr = std::shared_ptr<Container>;
using ItemPtr = std::shared_ptr<Item>;

class GameContainers
{
public:
    // The open container with that id, or none.
    ContainerPtr getContainer(int id) const;
    // The open containers by id. A closed container leaves its id behind
    // with no container, which reads as an id not open.
    const std::map<int, ContainerPtr>& getContainers() const { return m_containers; }
    // Opening one with an id in use replaces it; answers the one replaced.
    ContainerPtr addContainer(const ContainerPtr& container);
    void removeContainer(int id) { m_containers.erase(id); }

    // The server's container windows. Opening an id in use replaces its
    // container: the new one raises "onOpen" with the old one, then the old
    // one closes. The changes go to the container open under the id (slots
    // are absolute) and do nothing for an id not open.
    void processOpenContainer(uint8_t containerId, const ItemPtr& containerItem, const std::string& name,
                              uint8_t capacity, bool hasParent, const std::vector<ItemPtr>& items, bool isUnlocked,
                              bool hasPages, uint16_t containerSize, uint16_t firstIndex);
    void processCloseContainer(uint8_t containerId);
    void processContainerAddItem(uint8_t containerId, const ItemPtr& item, uint16_t slot);
    void processContainerUpdateItem(uint8_t containerId, uint16_t slot, const ItemPtr& item);
    void processContainerRemoveItem(uint8_t containerId, uint16_t slot, const ItemPtr& lastItem);

    // The smallest id without an open container and not reserved: an id a
    // use or an open has asked the server for stays reserved until the
    // server opens or closes a container under it, or for
    // kContainerIdReservationMillis, so that two quick uses ask for two ids.
    int findEmptyContainerId() const;
    static constexpr int64_t kContainerIdReservationMillis = 1000;
    // An id just asked of the server, from now on.
    void reserveContainerId(int id);

    // The first match in the open containers by id; sub-type -1 matches any.
    ItemPtr findItemInContainers(uint32_t itemId, int subType, uint8_t tier) const;

    // The session's reset: every open container closes while still
    // registered, so that an "onClose" handler finds it under its id; then
    // none is left, and no id is reserved.
    void reset();

private:
    bool isContainerIdReserved(int id) const;
    void releaseContainerId(int id);

    std::map<int, ContainerPtr> m_containers;
    // The container ids asked for by a use or an open, with the g_clock
    // millis at which each was asked for.
    std::map<int, int64_t> m_reservedContainerIds;
};
