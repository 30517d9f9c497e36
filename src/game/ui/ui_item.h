#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/world/item.h"
#include "ui/ui_widget.h"

class UIItem;
using UIItemPtr = std::shared_ptr<UIItem>;

// The widget that shows one item outside the map, scaled into its padding
// rectangle, with the stack count, the time left and the charges over it.
// The item takes the widget's id, shader and colour when they are set, so
// that drawing only reads.
class UIItem : public UIWidget
{
public:
    // The colour of the stack count.
    static constexpr Color kStackColor{191, 191, 191, 255};

    UIItem();

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(std::string_view name) override;
    bool hasShader() override;

    // A new item for a non-zero id (or the id given to the shown one); id 0
    // drops the item. Always raises "onItemChange".
    void setItemId(int id);
    // Raises "onItemChange"; the widget's shader is not applied.
    void setItem(const ItemPtr& item);
    void clearItem() { setItemId(0); }
    // Without item only "onItemChange" is raised.
    void setItemCount(int count);
    void setItemSubType(int subType);

    const ItemPtr& getItem() const { return m_item; }
    int getItemId() const;
    // 0 without item, the stack's count, or 1 for an item that does not stack.
    int getItemCount() const;
    int getItemSubType() const;
    int getItemCountOrSubType() const;

    void setItemVisible(bool visible) { m_itemVisible = visible; }
    bool isItemVisible() const { return m_itemVisible; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }
    void setShowCount(bool show) { m_showCount = show; }
    bool isShowingCount() const { return m_showCount; }
    void setShowDuration(bool show);
    void setShowCharges(bool show);
    // A count to show in place of the item's own; 0 or less shows the item's.
    void setDisplayCount(int count) { m_displayCount = count; }
    void setFlipDirection(uint8_t flip);
    uint8_t getFlipDirection() const { return m_flipDirection; }

    // The count as drawn: "1,500" from a thousand, "25K" from ten thousand.
    static std::string countText(int count);
    // Seconds as drawn: "1h02m" from an hour, "2m05" from a minute, else "59s".
    static std::string durationText(uint32_t seconds);

protected:
    void onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode) override;
    void onColorChange(const Color& color) override;

private:
    void applyWidgetLook();
    void drawTexts();
    // The count drawn: the display count, else a stack's count; 0 for none.
    int shownCount() const;

    std::string m_shaderName;
    ItemPtr m_item;
    bool m_virtual = false;
    bool m_itemVisible = true;
    bool m_showCount = true;
    bool m_showDuration = false;
    bool m_showCharges = false;
    int m_displayCount = 0;
    uint8_t m_flipDirection = 0;
};
