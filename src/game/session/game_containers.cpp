// The session's container windows: the server opens, changes and closes
// them, and each change goes to the container open under its id; the ids
// asked of the server are reserved until it answers.

#include "game/session/game_containers.h"

#include <map>
#include <memory>
#include <utility>

#include "core/base/clock.h"
#include "game/session/container.h"

// Tracks the open containers by id, and beside them the ids reserved for requests still waiting
// for an answer. Opening registers a new container and closes the one it replaces; item changes
// are forwarded to the container under their id and dropped if there is none. Closing empties an
// entry but leaves its key, so null entries are normal and each lookup treats them as not open. An
// id is free again once the server answers or its reservation runs out.
void GameContainers::processOpenContainer(uint8_t containerId, const ItemPtr& containerItem, const std::string& name,
                                          uint8_t capacity, bool hasParent, const std::vector<ItemPtr>& items,
                                          bool isUnlocked, bool hasPages, uint16_t containerSize, uint16_t firstIndex)
{
    const auto container = std::make_shared<Container>(containerId, capacity, name, containerItem, hasParent,
                                                       isUnlocked, hasPages, containerSize, firstIndex);
    releaseContainerId(containerId);
    // Registered before the callbacks below, so code they run already finds the new container
    // under this id. The items go in before onOpen, which can then rely on the contents.
    const ContainerPtr previous = addContainer(container);
    container->onAddItems(items);
    container->onOpen(previous);
    if (previous)
        previous->onClose();
}

void GameContainers::processCloseContainer(uint8_t containerId)
{
    // Done before the lookup, so a close for an id that was only reserved frees it too.
    releaseContainerId(containerId);
    const auto it = m_containers.find(containerId);
    if (it == m_containers.end() || !it->second)
        return;
    // The entry is emptied before onClose runs, so a lookup from there finds nothing, while the
    // local pointer keeps the container alive.
    const ContainerPtr container = std::exchange(it->second, nullptr);
    container->onClose();
}

void GameContainers::processContainerAddItem(uint8_t containerId, const ItemPtr& item, uint16_t slot)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onAddItem(item, slot);
}

void GameContainers::processContainerUpdateItem(uint8_t containerId, uint16_t slot, const ItemPtr& item)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onUpdateItem(slot, item);
}

void GameContainers::processContainerRemoveItem(uint8_t containerId, uint16_t slot, const ItemPtr& lastItem)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onRemoveItem(slot, lastItem);
}

ContainerPtr GameContainers::getContainer(int id) const
{
    const auto it = m_containers.find(id);
    return it == m_containers.end() ? nullptr : it->second;
}

ContainerPtr GameContainers::addContainer(const ContainerPtr& container)
{
    // Indexing creates a null entry for a new id, so the exchange returns null when nothing was
    // open.
    ContainerPtr& entry = m_containers[container->getId()];
    return std::exchange(entry, container);
}

int GameContainers::findEmptyContainerId() const
{
    // Takes the lowest free id: with 0 open and 1 reserved, the result is 2. It does not reserve
    // that id.
    int id = 0;
    while (getContainer(id) || isContainerIdReserved(id))
        ++id;
    return id;
}

bool GameContainers::isContainerIdReserved(int id) const
{
    // A lapsed reservation stays in the map but no longer counts; at exactly the time limit the id
    // is already free. Reserving again restarts the time.
    const auto it = m_reservedContainerIds.find(id);
    return it != m_reservedContainerIds.end() && g_clock.millis() - it->second < kContainerIdReservationMillis;
}

void GameContainers::reserveContainerId(int id)
{
    m_reservedContainerIds[id] = g_clock.millis();
}

void GameContainers::releaseContainerId(int id)
{
    m_reservedContainerIds.erase(id);
}

ItemPtr GameContainers::findItemInContainers(uint32_t itemId, int subType, uint8_t tier) const
{
    // Containers are searched in ascending id order, so the lowest id with a match wins.
    for (const auto& [id, container] : m_containers) {
        if (!container)
            continue;
        if (ItemPtr item = container->findItemById(itemId, subType, tier))
            return item;
    }
    return nullptr;
}

void GameContainers::reset()
{
    // Iterates over a copy, because onClose may lead to changes in the member map. Whatever is
    // opened or reserved meanwhile is dropped by the clears below, without its own onClose.
    const std::map<int, ContainerPtr> containers = m_containers;
    for (const auto& [id, container] : containers) {
        if (container)
            container->onClose();
    }
    m_containers.clear();
    m_reservedContainerIds.clear();
}
