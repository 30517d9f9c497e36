#pragma once

#include <cstdint>
#include <memory>

#include "game/map/position.h"
#include "game/world/outfit.h"
#include "game/world/thing.h"

class Creature;
class UIWidget;
using CreaturePtr = std::shared_ptr<Creature>;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// A living thing on the map, known to the map by its id. Its look, walking,
// drawing and events join it with the creature operations; what the map
// already relies on is here.
class Creature : public Thing
{
public:
    Creature();
    ~Creature() override;

    void setId(uint32_t id) override { m_creatureId = id; }
    uint32_t getId() const override { return m_creatureId; }
    bool isCreature() const override { return true; }
    // Its own light, as the server sets it.
    void setLight(const Light& light) { m_light = light; }
    const Light& getLight() const override { return m_light; }
    bool hasLight() const override { return Thing::hasLight() || m_light.intensity > 0; }
    // The type of its outfit; none until it has an outfit.
    ThingType* getThingType() const override { return nullptr; }

    void onAppear() override {}
    void onDisappear() override {}
    // Whether the creature has been taken off the map.
    bool isRemoved() const { return m_removed; }
    const Outfit& getOutfit() const { return m_outfit; }
    // Whether others may walk through it, as the server marks it.
    void setPassable(bool passable) { m_passable = passable; }
    bool isPassable() const { return m_passable; }
    // Walking fills these in; a creature that never stepped is standing.
    bool isWalking() const { return m_walking; }
    const Position& getLastStepFromPosition() const { return m_lastStepFromPosition; }
    float getStepProgress() const { return 0.0f; }
    // The widget shown in place of the drawn information; none takes it down.
    void setWidgetInformation(const UIWidgetPtr& /*widget*/) {}

protected:
    Position m_lastStepFromPosition;
    Outfit m_outfit;
    uint32_t m_creatureId = 0;
    Light m_light;
    bool m_walking = false;
    bool m_passable = false;
    bool m_removed = false;
};
