// What a widget draws with: its colours, background, border, opacity,
// rotation and the pool lists its painters use. Each setter that changes the
// picture repaints the user-interface pool.

#include <algorithm>
#include <cmath>

#include "graphics/coords_buffer.h"
#include "ui/ui_widget.h"

namespace {

// Highest draw order a widget may store; the painters cast the stored number straight to
// DrawOrder, so the bound has to hold before it gets there.
constexpr uint8_t kLastDrawOrder = 4;

// Larger orders fall back to the last one instead of being rejected: 9 is stored as 4, while 2
// stays 2.
uint8_t boundedDrawOrder(uint8_t order)
{
    return std::min(order, kLastDrawOrder);
}

} // namespace

// Setting the colour the widget already has ends here, without calling onColorChange or
// repainting. Otherwise the text runs are recoloured first, so onColorChange already finds them
// and m_color in the new colour.
void UIWidget::setColor(const Color& color)
{
    if (color.rgba() == m_color.rgba())
        return;
    if (!m_colorCoordsRuns.empty())
        recolorTextRuns(color);
    m_color = color;
    onColorChange(color);
    repaint();
}

// The text runs that took the widget's colour follow it; runs coloured by
// their markup keep theirs. The drawn runs are copies of the source runs and
// follow as well, so the text shows the colour before its next layout.
void UIWidget::recolorTextRuns(const Color& color)
{
    // Read before m_baseColor is overwritten below: the runs to change are found by comparing
    // their colour with the old base.
    const uint32_t base = m_baseColor.rgba();
    for (auto* runs : {&m_colorCoordsRuns, &m_drawTextColors}) {
        for (auto& run : *runs) {
            if (run.second.rgba() == base)
                run.second = color;
        }
    }
    // The base moves along with the runs. After red turns to blue the runs hold blue, and the next
    // change finds them only if the base is blue too.
    m_baseColor = color;
    // What was cached for the old colours is dropped, together with the rectangle it was cached
    // for.
    m_colorCoordsBuffers.clear();
    if (m_coordsBuffer)
        m_coordsBuffer->clear();
    m_textCachedScreenCoords = Rect();
}

void UIWidget::setBackgroundColor(const Color& color)
{
    m_backgroundColor = color;
    repaint();
}

// The rectangle is relative to the widget: drawBackground adds its top-left corner to the widget's
// and takes its size only when it is valid. For a widget at (100, 50), a 20x10 rectangle at (5, 3)
// is filled at (105, 53); with an invalid one the fill keeps the widget's own size.
void UIWidget::setBackgroundRect(const Rect& rect)
{
    m_backgroundRect = rect;
    repaint();
}

void UIWidget::setBackgroundOffset(const Point& offset)
{
    m_backgroundRect.moveTo(offset);
    repaint();
}

void UIWidget::setBackgroundOffsetX(int x)
{
    m_backgroundRect.setLeft(x);
    repaint();
}

void UIWidget::setBackgroundOffsetY(int y)
{
    m_backgroundRect.setTop(y);
    repaint();
}

void UIWidget::setBackgroundWidth(int width)
{
    m_backgroundRect.setWidth(width);
    repaint();
}

void UIWidget::setBackgroundHeight(int height)
{
    m_backgroundRect.setHeight(height);
    repaint();
}

void UIWidget::setBackgroundSize(const Size& size)
{
    m_backgroundRect.setSize(size);
    repaint();
}

void UIWidget::setBorderWidth(int width)
{
    m_borderWidth = {width, width, width, width};
    updateLayout();
}

void UIWidget::setBorderSide(size_t side, int width)
{
    // The order must match the kSide constants that index it. The index is not checked, so side
    // has to be one of those four. A width of zero or less is stored as given, and drawBorder then
    // skips that side.
    int* widths[] = {&m_borderWidth.top, &m_borderWidth.right, &m_borderWidth.bottom, &m_borderWidth.left};
    *widths[side] = width;
    repaint();
}

void UIWidget::setBorderWidthTop(int width)
{
    setBorderSide(kSideTop, width);
}

void UIWidget::setBorderWidthRight(int width)
{
    setBorderSide(kSideRight, width);
}

void UIWidget::setBorderWidthBottom(int width)
{
    setBorderSide(kSideBottom, width);
}

void UIWidget::setBorderWidthLeft(int width)
{
    setBorderSide(kSideLeft, width);
}

void UIWidget::setBorderColor(const Color& color)
{
    std::fill(std::begin(m_borderColor), std::end(m_borderColor), color);
    updateLayout();
}

void UIWidget::setBorderSideColor(size_t side, const Color& color)
{
    // Where two sides meet, the one drawn later shows: drawBorder goes top, right, bottom, left,
    // so the left colour takes both left corners.
    m_borderColor[side] = color;
    repaint();
}

void UIWidget::setBorderColorTop(const Color& color)
{
    setBorderSideColor(kSideTop, color);
}

void UIWidget::setBorderColorRight(const Color& color)
{
    setBorderSideColor(kSideRight, color);
}

void UIWidget::setBorderColorBottom(const Color& color)
{
    setBorderSideColor(kSideBottom, color);
}

void UIWidget::setBorderColorLeft(const Color& color)
{
    setBorderSideColor(kSideLeft, color);
}

// Stored within 0 to 1, so 1.7 becomes 1. The draw walk lowers the pool's opacity to this value
// but never raises it: a child at 0.8 in a panel at 0.5 is drawn at 0.5.
void UIWidget::setOpacity(float opacity)
{
    // NaN would pass every comparison of the draw walk and show the widget
    // opaque.
    m_opacity = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
    repaint();
}

// Kept in degrees and not wrapped; draw converts to radians and turns the widget and its children
// about the centre of its rectangle. Exactly 0 skips the transform.
void UIWidget::setRotation(float degrees)
{
    m_rotation = degrees;
    repaint();
}

void UIWidget::setBackgroundDrawOrder(uint8_t order)
{
    m_backgroundDrawOrder = boundedDrawOrder(order);
}

void UIWidget::setImageDrawOrder(uint8_t order)
{
    m_imageDrawOrder = boundedDrawOrder(order);
}

void UIWidget::setIconDrawOrder(uint8_t order)
{
    m_iconDrawOrder = boundedDrawOrder(order);
}

void UIWidget::setBorderDrawOrder(uint8_t order)
{
    m_borderDrawOrder = boundedDrawOrder(order);
}

void UIWidget::setTextDrawOrder(uint8_t order)
{
    m_textDrawOrder = boundedDrawOrder(order);
}

void UIWidget::setIconColor(const Color& color)
{
    m_iconColor = color;
    repaint();
}

void UIWidget::setIconOffsetX(int x)
{
    m_iconOffset.x = x;
    repaint();
}

void UIWidget::setIconOffsetY(int y)
{
    m_iconOffset.y = y;
    repaint();
}

void UIWidget::setIconOffset(const Point& offset)
{
    m_iconOffset = offset;
    repaint();
}

void UIWidget::setIconWidth(int width)
{
    m_iconRect.setWidth(width);
    repaint();
}

void UIWidget::setIconHeight(int height)
{
    m_iconRect.setHeight(height);
    repaint();
}

void UIWidget::setIconSize(const Size& size)
{
    m_iconRect.setSize(size);
    repaint();
}

// Replaces position and size together; m_iconOffset and m_iconClip are separate fields and keep
// their values.
void UIWidget::setIconRect(const Rect& rect)
{
    m_iconRect = rect;
    repaint();
}

void UIWidget::setIconClip(const Rect& rect)
{
    m_iconClip = rect;
    repaint();
}

void UIWidget::setIconAlign(Fw::AlignmentFlag align)
{
    m_iconAlign = align;
    repaint();
}
