// The widget's image and its icon: their sources, style keys and placement.
// The painters are in ui_widget_image_draw.cpp.

#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/crypto/crypt.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "graphics/animated_texture.h"
#include "graphics/coords_buffer.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "ui/ui_widget.h"

namespace {

// The whole first piece must equal this, case included. Without a ":" the word is taken as a file
// name.
constexpr std::string_view kInlinePrefix = "base64";
constexpr std::string_view kNoImage = "none";

// What an "image-source" value names: "none" or "" (no image), a file, or
// "base64:<data>". With several ":"-separated pieces the second is the source
// and the first says whether it is inline data; further pieces are ignored.
struct StyleImageSource
{
    std::string source;
    bool inlineData = false;
};

// "base64:QUJD" gives {"QUJD", true}, while "a:b:c" gives {"b", false}: a first piece other than
// the inline prefix is dropped and the second is treated as a file.
StyleImageSource parseStyleImageSource(std::string_view value)
{
    const std::vector<std::string> pieces = stdext::split(value, ":");
    if (pieces.empty())
        return {std::string(kNoImage), false};
    if (pieces.size() == 1)
        return {pieces[0], false};
    return {pieces[1], pieces[0] == kInlinePrefix};
}

} // namespace

void UIWidget::initImage()
{
    // buildImageCoords clears and fills this buffer without a null check, so it has to exist
    // before an image is first drawn.
    m_imageCoordsBuffer = std::make_shared<CoordsBuffer>();
}

// ---- style keys ------------------------------------------------------------------

void UIWidget::parseImageStyle(const CVMLNodePtr& styleNode)
{
    const CVMLNodeList keys = styleNode->children();
    // Smoothing first, so that a source of the same style loads smooth
    // whatever the order of the keys.
    for (const auto& node : keys) {
        // This pass only sets the flag. setImageSource reads it at the moment it loads a file,
        // which is why it cannot wait for the second pass.
        if (node->tag() == "image-smooth")
            setProp(PropImageSmooth, node->value<bool>());
    }
    // The remaining keys apply in style order, so a later one wins: "image-border: 4" after
    // "image-border-top: 2" leaves the top at 4, and the reverse order leaves it at 2.
    for (const auto& node : keys)
        applyImageStyleKey(node);
}

// Returns whether the key was handled here. "image-smooth" yields false as well, because
// parseImageStyle has already dealt with it.
bool UIWidget::applyImageStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    if (tag == "image-source")
        applyImageSourceStyleKey(node);
    else if (tag == "image-offset-x")
        setImageOffsetX(node->value<int>());
    else if (tag == "image-offset-y")
        setImageOffsetY(node->value<int>());
    else if (tag == "image-offset")
        setImageOffset(node->value<Point>());
    else if (tag == "image-width")
        setImageWidth(node->value<int>());
    else if (tag == "image-height")
        setImageHeight(node->value<int>());
    else if (tag == "image-size")
        setImageSize(node->value<Size>());
    else if (tag == "image-rect")
        setImageRect(node->value<Rect>());
    else if (tag == "image-clip")
        setImageClip(node->value<Rect>());
    else if (tag == "image-fixed-ratio")
        setImageFixedRatio(node->value<bool>());
    else if (tag == "image-repeated")
        setImageRepeated(node->value<bool>());
    else if (tag == "image-color")
        setImageColor(node->value<Color>());
    else if (tag == "image-border-top")
        setImageBorderTop(node->value<int>());
    else if (tag == "image-border-right")
        setImageBorderRight(node->value<int>());
    else if (tag == "image-border-bottom")
        setImageBorderBottom(node->value<int>());
    else if (tag == "image-border-left")
        setImageBorderLeft(node->value<int>());
    else if (tag == "image-border")
        setImageBorder(node->value<int>());
    else if (tag == "image-auto-resize")
        setImageAutoResize(node->value<bool>());
    else if (tag == "image-individual-animation")
        setProp(PropImageIndividualAnimation, node->value<bool>());
    else
        return false;
    return true;
}

void UIWidget::applyImageSourceStyleKey(const CVMLNodePtr& node)
{
    // Only a file name goes through resolve_path, together with the source of the style node;
    // inline data must reach the decoder unchanged.
    const StyleImageSource image = parseStyleImageSource(node->value());
    if (image.source.empty() || image.source == kNoImage)
        setImageSource("", false);
    else if (image.inlineData)
        setImageSource(image.source, true);
    else
        setImageSource(stdext::resolve_path(image.source, node->source()), false);
}

// ---- source --------------------------------------------------------------------------

void UIWidget::setImageSource(const std::string_view source, bool base64)
{
    // drawImage rebuilds the coordinates only when the drawn rect or the atlas region differs, so
    // a new texture in the same rect would otherwise be drawn with the old one's coordinates.
    // Doing it first covers the early returns too.
    invalidateImageCache();
    if (source.empty()) {
        m_imageTexture = nullptr;
        m_imageSource.clear();
        return;
    }
    if (base64) {
        m_imageTexture = loadInlineImage(source);
    } else {
        m_imageSource = std::string(source);
        m_imageTexture = g_textures.getTexture(m_imageSource, hasProp(PropImageSmooth));
    }
    // After a failed load the widget keeps its rect, and drawImage draws no image while the
    // texture is null.
    if (!m_imageTexture)
        return;
    if (m_imageTexture->isAnimatedTexture())
        restartImageAnimation();
    resizeToImage();
}

void UIWidget::setImageTexture(std::shared_ptr<Texture> texture)
{
    // A texture handed in directly has no path, so the stored source is cleared. Null is accepted
    // and removes the image; the repaint happens in both cases.
    invalidateImageCache();
    m_imageSource.clear();
    m_imageTexture = std::move(texture);
    if (m_imageTexture)
        resizeToImage();
    repaint();
}

// Each failure handled here is logged with the widget's id and ends in a null texture, so a bad
// image in a style does not stop the rest of the style from being applied.
std::shared_ptr<Texture> UIWidget::loadInlineImage(const std::string_view data) const
{
    try {
        const std::string bytes = g_crypt.base64Decode(data);
        if (bytes.empty()) {
            g_logger.error("Widget '{}' was given an inline image that is not valid base64", m_id);
            return nullptr;
        }
        std::stringstream stream(bytes);
        TexturePtr texture = g_textures.loadTexture(stream);
        if (!texture)
            g_logger.error("Widget '{}' was given inline image data that no image decoder accepts", m_id);
        return texture;
    } catch (const std::exception& e) {
        g_logger.error("Widget '{}' could not load its inline image: {}", m_id, e.what());
        return nullptr;
    }
}

// The current texture must be an animated one, since the cast below is unchecked; setImageSource
// tests that before calling.
void UIWidget::restartImageAnimation()
{
    // With its own clock the widget resets just its timer and frame, which drawImage passes to the
    // texture to choose a frame. Otherwise the restart acts on the texture object itself.
    if (hasProp(PropImageIndividualAnimation)) {
        m_animationTimer.restart();
        m_currentFrame = 0;
        return;
    }
    AnimatedTexture::restart(std::static_pointer_cast<AnimatedTexture>(m_imageTexture));
}

// A widget without a width or height takes the texture's; an auto-resizing
// one takes both.
void UIWidget::resizeToImage()
{
    const bool autoResize = hasProp(PropImageAutoResize);
    // Corners are inclusive, so an empty width shows as right below left: at left 10 a width of 0
    // has right 9, while a width of 1 has right 10 and is kept.
    const bool takeWidth = autoResize || m_rect.right() < m_rect.left();
    const bool takeHeight = autoResize || m_rect.bottom() < m_rect.top();
    if (!takeWidth && !takeHeight)
        return;
    // A 0 x 20 widget given a 64 x 32 texture becomes 64 x 20, or 64 x 32 when it auto-resizes.
    // The texture must not be null here; both callers check.
    const Size size(takeWidth ? m_imageTexture->getWidth() : m_rect.width(),
                    takeHeight ? m_imageTexture->getHeight() : m_rect.height());
    // In an HTML layout the new size also matters to fit-content ancestors and to the siblings'
    // anchors, which refreshHtml(true) schedules again.
    if (setRect(Rect(m_rect.topLeft(), size)) && isOnHtml())
        refreshHtml(true);
}

int UIWidget::getImageTextureWidth() const
{
    return m_imageTexture ? m_imageTexture->getWidth() : 0;
}

int UIWidget::getImageTextureHeight() const
{
    return m_imageTexture ? m_imageTexture->getHeight() : 0;
}

// ---- icon ------------------------------------------------------------------------------

void UIWidget::setIcon(const std::string& path)
{
    // The task keeps the widget until it has run.
    const UIWidgetPtr self = static_self_cast<UIWidget>();
    // The path is captured by value because the caller's string may be gone when the event runs.
    // Until then the widget still has its previous icon.
    g_dispatcher.addEvent([self, path] {
        if (self->isDestroyed())
            return;
        self->m_icon = path.empty() ? nullptr : g_textures.getTexture(path, false);
        // A clip that is already valid is kept. Without a valid icon rect, iconDestination takes
        // the icon's size from the clip, so an unset one becomes the full texture.
        if (self->m_icon && !self->m_iconClip.isValid())
            self->m_iconClip = Rect(0, 0, self->m_icon->getWidth(), self->m_icon->getHeight());
        self->repaint();
    });
}

// ---- placement -------------------------------------------------------------------------

void UIWidget::setImageRect(const Rect& rect)
{
    // The position is relative to the widget's drawn rect and applies even when the rect is
    // invalid; the size counts only when the rect is valid, else the image takes the widget's
    // size.
    m_imageRect = rect;
    invalidateImageCache();
}

void UIWidget::setImageClip(const Rect& rect)
{
    // An invalid clip selects the whole texture.
    m_imageClip = rect;
    invalidateImageCache();
}

void UIWidget::setImageOffset(const Point& offset)
{
    m_imageRect.moveTo(offset);
    invalidateImageCache();
}

void UIWidget::setImageOffsetX(int x)
{
    m_imageRect.setLeft(x);
    invalidateImageCache();
}

void UIWidget::setImageOffsetY(int y)
{
    m_imageRect.setTop(y);
    invalidateImageCache();
}

void UIWidget::setImageWidth(int width)
{
    m_imageRect.setWidth(width);
    invalidateImageCache();
}

void UIWidget::setImageHeight(int height)
{
    m_imageRect.setHeight(height);
    invalidateImageCache();
}

void UIWidget::setImageSize(const Size& size)
{
    m_imageRect.setSize(size);
    invalidateImageCache();
}

void UIWidget::setImageColor(const Color& color)
{
    m_imageColor = color;
    invalidateImageCache();
    // The new colour is not compared with the old, so the hook runs even when nothing changed.
    onImageColorChange(color);
}

void UIWidget::setImageBorder(int border)
{
    // The slices are measured in pixels of both source and destination: a border of 3 on a 20 x 20
    // destination leaves a 14 x 14 centre.
    m_imageBorder = {border, border, border, border};
    configureBorderImage();
}

void UIWidget::setImageBorderTop(int border)
{
    m_imageBorder.top = border;
    configureBorderImage();
}

void UIWidget::setImageBorderRight(int border)
{
    m_imageBorder.right = border;
    configureBorderImage();
}

void UIWidget::setImageBorderBottom(int border)
{
    m_imageBorder.bottom = border;
    configureBorderImage();
}

void UIWidget::setImageBorderLeft(int border)
{
    m_imageBorder.left = border;
    configureBorderImage();
}

void UIWidget::configureBorderImage()
{
    // A border of 0 sets the flag too. Once set, buildImageCoords takes the nine-part path and
    // returns before it looks at the fixed-ratio and repeated flags.
    setProp(PropImageBordered, true);
    invalidateImageCache();
}

void UIWidget::setImageFixedRatio(bool fixedRatio)
{
    // The source is then cropped to the destination's shape: for a 200 x 100 texture on a 50 x 50
    // destination aspectCrop takes the 100 x 100 part starting at x 50.
    setProp(PropImageFixedRatio, fixedRatio);
    invalidateImageCache();
}

void UIWidget::setImageRepeated(bool repeated)
{
    setProp(PropImageRepeated, repeated);
    invalidateImageCache();
}
