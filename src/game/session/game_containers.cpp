// The session's container windows: the server opens, changes and closes
// them, and each change goes to the container open under its id.

#include <memory>
#include <utility>

#include "game/session/container.h"
#include "game/session/game.h"

void Game::processOpenContainer(uint8_t containerId, const ItemPtr& containerItem, const std::string& name,
                                uint8_t capacity, bool hasParent, const std::vector<ItemPtr>& items, bool isUnlocked,
                                bool hasPages, uint16_t containerSize, uint16_t firstIndex)
{
    const auto container = std::make_shared<Container>(containerId, capacity, name, containerItem, hasParent,
                                                       isUnlocked, hasPages, containerSize, firstIndex);
    releaseContainerId(containerId);
    const ContainerPtr previous = addContainer(container);
    container->onAddItems(items);
    container->onOpen(previous);
    if (previous)
        previous->onClose();
}

void Game::processCloseContainer(uint8_t containerId)
{
    releaseContainerId(containerId);
    const auto it = m_containers.find(containerId);
    if (it == m_containers.end() || !it->second)
        return;
    const ContainerPtr container = std::exchange(it->second, nullptr);
    container->onClose();
}

void Game::processContainerAddItem(uint8_t containerId, const ItemPtr& item, uint16_t slot)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onAddItem(item, slot);
}

void Game::processContainerUpdateItem(uint8_t containerId, uint16_t slot, const ItemPtr& item)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onUpdateItem(slot, item);
}

void Game::processContainerRemoveItem(uint8_t containerId, uint16_t slot, const ItemPtr& lastItem)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onRemoveItem(slot, lastItem);
}
