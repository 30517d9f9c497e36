#pragma once

#include <cstdint>
#include <memory>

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
    // The widget shown in place of the drawn information; none takes it down.
    void setWidgetInformation(const UIWidgetPtr& /*widget*/) {}

protected:
    uint32_t m_creatureId = 0;
    Light m_light;
    bool m_removed = false;
};
