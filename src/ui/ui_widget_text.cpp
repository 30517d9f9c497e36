// The widget's text: its font, the drawn text (upper-cased, cut, wrapped),
// the layout that sizes the widget to its text, and the text painter.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/app/logger.h"
#include "core/stdext/number_cast.h"
#include "core/stdext/string.h"
#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_manager.h"
#include "ui/ui_widget.h"

namespace {

constexpr uint8_t kTextListeners = EVENT_TEXT_CLICK | EVENT_TEXT_HOVER;

// The face's file name without folder and extension.
std::string trueTypeBaseName(const std::string& file)
{
    std::string name = file.substr(file.find_last_of("/\\") + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos)
        name.resize(dot);
    return name;
}

// The size a font name ends with ("Face_12", "Face_12_s1_000000ff"), read
// the way std::stoi reads; nothing when there is none.
std::optional<std::pair<std::string, int>> sizedFontName(std::string name)
{
    if (const size_t stroke = name.find("_s"); stroke != std::string::npos)
        name.resize(stroke);
    const size_t underscore = name.rfind('_');
    if (underscore == std::string::npos || underscore + 1 == name.size())
        return std::nullopt;
    try {
        return std::make_pair(name.substr(0, underscore), std::stoi(name.substr(underscore + 1)));
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

} // namespace

void UIWidget::initText()
{
    m_font = g_fonts.getDefaultWidgetFont();
    m_ttfSource.clear();
    m_ttfName.clear();
    m_ttfSize = 0;
    m_textAlign = Fw::AlignCenter;
    m_coordsBuffer = std::make_shared<CoordsBuffer>();
    m_underlineBuffer = std::make_shared<CoordsBuffer>();
    m_overflowString = "...";
    m_textOverflowLength = 0;
    m_baseColor = m_color;
}

void UIWidget::clearTextMarkup()
{
    m_colorCoordsRuns.clear();
    m_drawTextColors.clear();
    m_colorCoordsBuffers.clear();
    m_textEvents.clear();
}

void UIWidget::setText(std::string_view text, bool dontFireLuaEvent)
{
    std::string newText(text);
    if (hasProp(PropTextOnlyUpperCase))
        stdext::toupper(newText);
    // An equal text still goes on when it drops colour runs.
    if (newText == m_text && m_colorCoordsRuns.empty())
        return;
    clearTextMarkup();
    const std::string oldText = std::exchange(m_text, std::move(newText));
    if (!m_htmlNode || isTextEdit()) {
        updateText();
    } else {
        // The HTML size pass lays the text out with the widget.
        applyWhiteSpace();
        scheduleHtmlTask(PropHtmlUpdateSize);
        refreshHtml(true);
    }
    if (!dontFireLuaEvent)
        onTextChange(m_text, oldText);
}

void UIWidget::computeHtmlTextIntrinsicSize()
{
    if (!m_htmlNode)
        return;
    // One scratch list for every widget: only the box size is kept.
    static std::vector<Point> glyphsPositions;
    Size box(0, 0);
    if (m_font)
        m_font->calculateGlyphsPositions(m_text, Fw::AlignTopLeft, glyphsPositions, &box);
    m_htmlTextIntrinsicSize = box;
}

// Never longer than the limit: the text's first bytes and the overflow
// string, or as much of the overflow string as the limit holds.
std::string UIWidget::overflowCut() const
{
    const size_t limit = m_textOverflowLength;
    if (m_overflowString.size() >= limit)
        return m_overflowString.substr(0, limit);
    return m_text.substr(0, limit - m_overflowString.size()) + m_overflowString;
}

void UIWidget::updateText()
{
    if (hasEventListener(kTextListeners) && m_textEvents.empty())
        processCodeTags();
    const bool cut = m_textOverflowLength != 0 && m_text.size() > m_textOverflowLength;
    std::string shown = cut ? overflowCut() : m_text;
    m_drawTextColors = m_colorCoordsRuns;
    if (hasProp(PropTextWrap) && m_rect.isValid()) {
        m_lastWrapWidth = m_rect.width();
        if (m_font)
            shown = m_font->wrapText(shown, m_lastWrapWidth - m_textOffset.x, getTextWrapOptions(), &m_drawTextColors);
    }
    m_drawText = std::move(shown);
    if (m_font) {
        m_font->calculateGlyphsPositions(m_drawText, m_textAlign, m_glyphsPositions, &m_textSize);
        if (!m_rect.isValid() || hasProp(PropTextVerticalAutoResize | PropTextHorizontalAutoResize))
            resizeToTextFor(hasProp(PropTextHorizontalAutoResize) && !hasProp(PropTextWrap),
                            hasProp(PropTextVerticalAutoResize));
    }
    m_textCachedScreenCoords = Rect();
    repaint();
}

// The widget size that shows the whole drawn text; a font scale above 1
// grows it, one below 1 does not shrink it.
Size UIWidget::textFittingSize() const
{
    // The scale comes from a style or a script: a size past the int range is
    // held to it, and a scale that is no number counts as 1.
    const float scale = std::max(1.0f, m_fontScale);
    return {stdext::saturated_cast<int>(float(m_padding.left + m_padding.right + m_textOffset.x + m_textSize.width()) *
                                        scale),
            stdext::saturated_cast<int>(float(m_padding.top + m_padding.bottom + m_textOffset.y + m_textSize.height()) *
                                        scale)};
}

// A side that has no size yet always takes the fitting size. In an HTML
// screen a side below zero is the room the layout left (none): the layout
// would take back any width the text gave it, and the two never settle.
void UIWidget::resizeToTextFor(bool width, bool height)
{
    const Size fitting = textFittingSize();
    const auto unsized = [this](int side) { return side == 0 || (side < 0 && !isOnHtml()); };
    const int newWidth = unsized(m_rect.width()) || width ? fitting.width() : m_rect.width();
    const int newHeight = unsized(m_rect.height()) || height ? fitting.height() : m_rect.height();
    Rect rect;
    rect.setCoords(m_rect.left(), m_rect.top(), m_rect.left() + newWidth - 1, m_rect.top() + newHeight - 1);
    setRect(rect);
}

void UIWidget::resizeToText()
{
    resizeToTextFor(true, true);
}

void UIWidget::setTextWrap(bool wrap)
{
    if (wrap == hasProp(PropTextWrap))
        return;
    setProp(PropTextWrap, wrap);
    updateText();
}

void UIWidget::setTextAutoResize(bool autoResize)
{
    if (hasProp(PropTextHorizontalAutoResize) == autoResize && hasProp(PropTextVerticalAutoResize) == autoResize)
        return;
    setProp(PropTextHorizontalAutoResize | PropTextVerticalAutoResize, autoResize);
    updateText();
}

void UIWidget::setTextHorizontalAutoResize(bool autoResize)
{
    if (hasProp(PropTextHorizontalAutoResize) == autoResize)
        return;
    setProp(PropTextHorizontalAutoResize, autoResize);
    updateText();
}

void UIWidget::setTextVerticalAutoResize(bool autoResize)
{
    if (hasProp(PropTextVerticalAutoResize) == autoResize)
        return;
    setProp(PropTextVerticalAutoResize, autoResize);
    updateText();
}

void UIWidget::setTextAlign(Fw::AlignmentFlag align)
{
    if (align == m_textAlign)
        return;
    m_textAlign = align;
    updateText();
}

void UIWidget::setTextOffset(const Point& offset)
{
    if (offset == m_textOffset)
        return;
    m_textOffset = offset;
    updateText();
}

void UIWidget::setFontScale(float scale)
{
    m_fontScale = scale;
    m_textCachedScreenCoords = Rect();
    updateText();
}

void UIWidget::setTextOverflowLength(uint16_t length)
{
    m_textOverflowLength = length;
    updateText();
}

void UIWidget::setTextOverflowCharacter(const std::string& overflow)
{
    m_overflowString = overflow;
    updateText();
}

std::string UIWidget::getFont() const
{
    return m_font ? m_font->getName() : std::string();
}

// ---- fonts ------------------------------------------------------------------------

void UIWidget::setFont(const std::string& name)
{
    m_font = g_fonts.getFont(name);
    m_ttfSource.clear();
    m_ttfName.clear();
    m_ttfSize = 0;
    updateText();
    onFontChange(name);
    // The natural size was measured in the font before.
    computeHtmlTextIntrinsicSize();
    scheduleHtmlTask(PropHtmlUpdateSize);
    if (m_htmlNode)
        refreshHtml(true);
}

void UIWidget::setTTFFont(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    const std::string baseName = trueTypeBaseName(file);
    // The name the font manager registers the face under, as
    // "DejaVuSans_11_s1_000000ff".
    const std::string fontName = FontManager::trueTypeFontName(file, size, strokeWidth, strokeColor);
    if (!g_fonts.fontExists(fontName) && g_fonts.importTTF(file, size, strokeWidth, strokeColor).empty()) {
        g_logger.error("Failed to load TTF font: {}", file);
        return;
    }
    m_strokeWidth = strokeWidth;
    m_strokeColor = strokeColor;
    m_ttfSource = file;
    m_ttfName = baseName;
    m_ttfSize = size;
    m_font = g_fonts.getFont(fontName);
    updateText();
    onFontChange(file);
    // The natural size was measured in the font before.
    computeHtmlTextIntrinsicSize();
    scheduleHtmlTask(PropHtmlUpdateSize);
    if (m_htmlNode)
        refreshHtml(true);
}

void UIWidget::setStroke(int width, const Color& color)
{
    if (m_font && !m_ttfSource.empty() && m_ttfSize > 0) {
        setTTFFont(m_ttfSource, m_ttfSize, width, color);
        return;
    }
    if (m_font) {
        if (const auto sized = sizedFontName(m_font->getName())) {
            setTTFFont(sized->first, sized->second, width, color);
            return;
        }
    }
    m_strokeWidth = width;
    m_strokeColor = color;
}

// ---- drawing ------------------------------------------------------------------------

namespace {

// The pool scales what it draws by the font scale; the text is laid out in
// unscaled units so that it lands on the widget: every coordinate divided by
// the scale and truncated. A scale (from a style or a script) that takes one
// out of the int range, or is no number, leaves no rectangle.
std::optional<Rect> unscaledTextRect(const Rect& screenRect, const Point& offset, float scale)
{
    if (scale == 1.0f)
        return screenRect.translated(offset.x, offset.y);
    const auto unscaled = [scale](int value) { return stdext::checked_cast<int>(float(value) / scale); };
    const std::array<std::optional<int>, 6> parts = {unscaled(screenRect.left()),  unscaled(screenRect.top()),
                                                     unscaled(screenRect.right()), unscaled(screenRect.bottom()),
                                                     unscaled(offset.x),           unscaled(offset.y)};
    if (std::ranges::any_of(parts, [](const std::optional<int>& part) { return !part; }))
        return std::nullopt;
    // The sides moved by the offset, in 64 bits so that they can be checked.
    const auto moved = [](std::optional<int> side, std::optional<int> by) { return int64_t(*side) + *by; };
    const std::array<int64_t, 4> sides = {moved(parts[0], parts[4]), moved(parts[1], parts[5]),
                                          moved(parts[2], parts[4]), moved(parts[3], parts[5])};
    if (std::ranges::any_of(sides, [](int64_t side) { return side < INT_MIN || side > INT_MAX; }))
        return std::nullopt;
    Rect textRect;
    textRect.setCoords(int(sides[0]), int(sides[1]), int(sides[2]), int(sides[3]));
    return textRect;
}

} // namespace

void UIWidget::cacheTextCoords(const Rect& screenRect)
{
    const std::optional<Rect> textRect = unscaledTextRect(screenRect, m_textOffset, m_fontScale);
    if (!textRect) {
        m_coordsBuffer->clear();
        m_colorCoordsBuffers.clear();
        return;
    }
    if (hasEventListener(kTextListeners))
        cacheRectToWord();
    if (m_drawTextColors.empty())
        m_font->fillTextCoords(m_coordsBuffer, m_drawText, m_textSize, m_textAlign, *textRect, m_glyphsPositions);
    else
        m_font->fillTextColorCoords(m_colorCoordsBuffers, m_drawText, m_drawTextColors, m_textSize, m_textAlign,
                                    *textRect, m_glyphsPositions);
}

void UIWidget::drawText(const Rect& screenRect)
{
    if (m_drawText.empty() || m_color.aF() == 0.0f || !m_font)
        return;
    if (const AtlasRegion* region = m_font->getAtlasRegion(); region != m_seenAtlasRegion) {
        m_seenAtlasRegion = region;
        updateText();
    }
    if (screenRect != m_textCachedScreenCoords) {
        m_textCachedScreenCoords = screenRect;
        cacheTextCoords(screenRect);
    }
    DrawPool& pool = *g_drawPool.getCurrentPool();
    pool.setScaleFactor(m_fontScale);
    pool.setDrawOrder(DrawOrder(m_textDrawOrder));
    if (m_drawTextColors.empty() || m_colorCoordsBuffers.empty()) {
        g_drawPool.addTexturedCoordsBuffer(m_font->getTexture(), m_coordsBuffer, m_color);
    } else {
        for (const auto& [color, buffer] : m_colorCoordsBuffers)
            g_drawPool.addTexturedCoordsBuffer(m_font->getTexture(), buffer, color);
    }
    pool.setDrawOrder(DrawOrder::First);
    pool.setScaleFactor(1.0f);
    if (m_underlineBuffer && m_underlineBuffer->getVertexCount() > 0)
        g_drawPool.addTexturedCoordsBuffer(nullptr, m_underlineBuffer, m_color);
}
