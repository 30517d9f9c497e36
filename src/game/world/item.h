#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/color.h"
#include "game/world/thing.h"

class Item;
using ItemPtr = std::shared_ptr<Item>;

// A thing of the item category: grounds, borders, walls, and everything that
// can be carried. It keeps a count or fluid kind, a decay clock, charges, a
// tier, a tint and a tooltip, and chooses its sprite pattern from its count,
// the hooks of its tile, its fluid or its map square.
class Item : public Thing
{
public:
    // A new item; an id without a loaded item type becomes 0. Patterns wait
    // for the item's placing.
    static ItemPtr create(int id);
    // A copy with attachment lists of its own that sees the same script
    // fields as this item.
    ItemPtr clone();

    void draw(const Point& dest, bool drawThings, LightView* lightView) override;
    void drawLight(const Point& dest, LightView* lightView) override;
    void setId(uint32_t id) override;
    void setPosition(const Position& position, uint8_t stackPos = 0) override;
    bool isItem() const override { return true; }
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                     int animationPhase = 0) override;
    void onPositionChange(const Position& newPos, const Position& oldPos) override;
    ThingType* getThingType() const override;

    // The value is kept in 16 bits.
    void setCount(int count);
    // The count of a stackable item, else 1.
    int getCount() const;
    // The fluid of a splash or fluid container; other items answer 1 up to
    // client version 862, 0 after it.
    int getSubType() const;
    int getCountOrSubType() const { return m_countOrSubType; }
    uint32_t getCharges() const { return m_charges; }
    void setCharges(uint32_t charges) { m_charges = charges; }
    uint8_t getTier() const { return m_tier; }
    void setTier(uint8_t tier) { m_tier = tier; }
    const std::string& getTooltip() const { return m_tooltip; }
    void setTooltip(std::string tooltip) { m_tooltip = std::move(tooltip); }
    const Color& getColor() const { return m_color; }
    void setColor(const Color& color) { m_color = color; }

    // Decay: whole seconds left; while decaying the clock counts them down.
    uint32_t getDurationTime() const;
    void setDurationTime(uint32_t seconds);
    void setDecaying(bool decaying);
    bool isDecaying() const { return m_decaying; }

    void updatePatterns();
    int calculateAnimationPhase() const;

private:
    static uint16_t validId(uint32_t id);
    void updateStackPatterns();
    void updateHookPatterns(int numPatternX);
    void updateFluidPatterns(int numPatternX, int numPatternY);
    void internalDraw(int phase, const Point& dest, const Color& color, bool drawThings, bool replaceColor,
                      LightView* lightView);

    uint16_t m_countOrSubType = 0;
    uint32_t m_duration = 0;
    int64_t m_durationEnd = 0;
    bool m_decaying = false;
    uint32_t m_charges = 0;
    uint8_t m_tier = 0;
    Color m_color = Color::white;
    std::string m_tooltip;
};
