// The item widget: the item it shows, the texts over it and its style keys.

#include "game/ui/ui_item.h"

#include <fmt/format.h>

#include "core/cvml/cvml_node.h"
#include "game/session/game_config.h"
#include "game/ui/ui_thing_frame.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/text/bitmap_font.h"

namespace {

constexpr int kThousand = 1000;
constexpr int kCountInThousands = 10000;
constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kSecondsPerHour = 3600;
// The charges sit this far in from the top-left corner.
constexpr int kChargesInset = 2;

} // namespace

UIItem::UIItem()
{
    setProp(PropDraggable, true);
}

// Thousands are cut off, not rounded: 9999 gives "9,999", 10000 gives "10K" and 25999 gives "25K".
// The three-digit padding turns 1005 into "1,005".
std::string UIItem::countText(int count)
{
    if (count < kThousand)
        return std::to_string(count);
    if (count < kCountInThousands)
        return fmt::format("{},{:03d}", count / kThousand, count % kThousand);
    return fmt::format("{}K", count / kThousand);
}

// The smaller unit is padded to two digits and anything below it is dropped: 3725 seconds leave
// 125 after the hour, which is 2 whole minutes, so the text is "1h02m".
std::string UIItem::durationText(uint32_t seconds)
{
    if (seconds >= kSecondsPerHour)
        return fmt::format("{}h{:02}m", seconds / kSecondsPerHour, seconds % kSecondsPerHour / kSecondsPerMinute);
    if (seconds >= kSecondsPerMinute)
        return fmt::format("{}m{:02}", seconds / kSecondsPerMinute, seconds % kSecondsPerMinute);
    return fmt::format("{}s", seconds);
}

void UIItem::setItemId(int id)
{
    // A display count belongs to the item it was set for, so it must not carry over to the next
    // one.
    m_displayCount = 0;
    if (id == 0) {
        m_item.reset();
    } else {
        // The shown item is changed in place, so other holders of the same pointer see the new id.
        if (m_item)
            m_item->setId(uint32_t(id));
        else
            m_item = Item::create(id);
        m_item->setShader(m_shaderName);
        applyWidgetLook();
    }
    // Raised last, so that a script handler reads the finished state.
    raiseLuaEvent("onItemChange");
}

// The item is shared with the caller, and tinting it with the widget's colour changes the caller's
// item too. Null leaves the widget without an item.
void UIItem::setItem(const ItemPtr& item)
{
    m_item = item;
    m_displayCount = 0;
    if (m_item)
        applyWidgetLook();
    raiseLuaEvent("onItemChange");
}

void UIItem::setItemCount(int count)
{
    if (m_item) {
        m_item->setCount(count);
        // drawSelf reads the item's stored patterns, so they are updated once the count is in
        // place.
        m_item->updatePatterns();
    }
    raiseLuaEvent("onItemChange");
}

void UIItem::setItemSubType(int subType)
{
    // The count and the sub-type share the item's one field.
    setItemCount(subType);
}

int UIItem::getItemId() const
{
    return m_item ? int(m_item->getId()) : 0;
}

int UIItem::getItemCount() const
{
    return m_item ? m_item->getCount() : 0;
}

int UIItem::getItemSubType() const
{
    return m_item ? m_item->getSubType() : 0;
}

int UIItem::getItemCountOrSubType() const
{
    return m_item ? m_item->getCountOrSubType() : 0;
}

void UIItem::setShowDuration(bool show)
{
    m_showDuration = show;
    repaint();
}

void UIItem::setShowCharges(bool show)
{
    m_showCharges = show;
    repaint();
}

void UIItem::setFlipDirection(uint8_t flip)
{
    m_flipDirection = flip;
    repaint();
}

void UIItem::setShader(std::string_view name)
{
    // The name is kept even without an item, so that setItemId can put it on the item it makes
    // later.
    m_shaderName = name;
    if (m_item)
        m_item->setShader(m_shaderName);
}

bool UIItem::hasShader()
{
    return m_item && m_item->getShaderId() != 0;
}

void UIItem::onColorChange(const Color& /*color*/)
{
    applyWidgetLook();
}

// The shown item is tinted with the widget's colour.
void UIItem::applyWidgetLook()
{
    // The comparison skips the call when the item already has the widget's colour.
    if (m_item && m_item->getColor().rgba() != getColor().rgba())
        m_item->setColor(getColor());
}

// Replaces the base drawing to fix the layers: the item goes over the background and image, its
// texts over the item, and the border, icon and widget text on top.
void UIItem::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    if (getBackgroundColor().aF() > kVisibleAlpha)
        drawBackground(getRect());
    drawImage(getRect());
    // Hiding the item leaves its texts alone: drawTexts does not look at m_itemVisible.
    if (m_itemVisible && m_item) {
        // The size is asked for the patterns and animation phase of this moment, so the scaling
        // follows the frame being shown.
        const int exact = m_item->getExactSize(0, m_item->getPatternX(), m_item->getPatternY(), m_item->getPatternZ(),
                                               m_item->calculateAnimationPhase());
        uithingframe::draw(*m_item, exact, getPaddingRect(), m_flipDirection);
    }
    drawTexts();
    drawBorder(getRect());
    drawIcon(getRect());
    drawText(getRect());
}

int UIItem::shownCount() const
{
    // A display count of 1 is drawn, while a real stack of 1 gets no number. For a stack of 5, a
    // display count of 20 gives 20 and one of 0 gives 5.
    if (m_displayCount >= 1)
        return m_displayCount;
    const int count = m_item && m_item->isStackable() ? m_item->getCount() : 0;
    return count > 1 ? count : 0;
}

void UIItem::drawTexts()
{
    // The configured item font comes first and the widget's own font is the fallback; with
    // neither, no text is drawn.
    BitmapFontPtr font = g_gameConfig.getItemCountFont();
    if (!font)
        font = getFontObject();
    if (!font)
        return;
    if (m_showCount) {
        // This comes before the item check because a display count can be shown with no item in
        // the widget.
        if (const int count = shownCount(); count > 0)
            font->drawText(countText(count), getRect(), kStackColor,
                           Fw::AlignmentFlag(Fw::AlignBottom | Fw::AlignRight));
    }
    if (!m_item)
        return;
    if (m_showDuration) {
        // Zero means there is no time to show, so "0s" is not drawn.
        if (const uint32_t seconds = m_item->getDurationTime(); seconds != 0)
            font->drawText(durationText(seconds), getRect(), Color::white,
                           Fw::AlignmentFlag(Fw::AlignBottom | Fw::AlignLeft));
    }
    if (m_showCharges && m_item->getCharges() != 0)
        font->drawText(std::to_string(m_item->getCharges()), getRect().translated(kChargesInset, kChargesInset),
                       Color::white, Fw::AlignTopLeft);
}

void UIItem::onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode)
{
    // Keys apply in the order of the nodes: an "item-count" placed before "item-id" in a widget
    // without an item finds nothing to count and just raises the event.
    for (const CVMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "item-id")
            setItemId(node->value<int>());
        else if (tag == "item-count")
            setItemCount(node->value<int>());
        else if (tag == "item-visible")
            setItemVisible(node->value<bool>());
        else if (tag == "virtual")
            setVirtual(node->value<bool>());
        else if (tag == "always-show-count")
            setShowCount(node->value<bool>());
        else if (tag == "flip-direction")
            setFlipDirection(uint8_t(node->value<int>()));
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
