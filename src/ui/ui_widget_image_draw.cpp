// The image and icon painters of drawSelf. The image's coordinates are built
// once per drawn rect and reused every frame until a property, the source,
// the rect or the texture's place in the atlas changes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "graphics/animated_texture.h"
#include "graphics/atlas_region.h"
#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/texture.h"
#include "ui/ui_widget.h"

namespace {

DrawPool& currentPool()
{
    return *g_drawPool.getCurrentPool();
}

// Appends dest drawn from src, src given in the texture's own pixels: inside
// the atlas it is moved to where the texture sits. Tiled with repeated, else
// stretched. A source or destination that is not valid adds nothing.
void addImageRect(const AtlasRegion* region, CoordsBuffer& coords, bool repeated, const Rect& dest, Rect src)
{
    if (region)
        src.translate(region->x, region->y);
    if (!repeated) {
        coords.addRect(dest, src);
        return;
    }
    // A tiny source over a huge destination is refused by the buffer; the
    // rest of the image is still drawn.
    try {
        coords.addRepeatedRects(dest, src);
    } catch (const stdext::exception& e) {
        g_logger.warning("Image piece dropped: {}", e.what());
    }
}

// A rect by corners computed wide; an invalid rect when a corner falls
// outside the int range (slices or offsets far beyond any screen).
Rect byCorners(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    const auto fits = [](int64_t v) {
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    };
    if (!fits(x1) || !fits(y1) || !fits(x2) || !fits(y2))
        return {};
    return {Point(int(x1), int(y1)), Point(int(x2), int(y2))};
}

// The nine pieces of a bordered image, centre first: corners keep the slice
// sizes, edges and centre tile their part of the source.
void addNineParts(const AtlasRegion* region, CoordsBuffer& coords, const Rect& d, const Rect& s,
                  const UIWidget::EdgeGroup& slices)
{
    const int64_t t = slices.top, r = slices.right, b = slices.bottom, l = slices.left;
    const int64_t centreWidth = int64_t(d.width()) - l - r;
    const int64_t centreHeight = int64_t(d.height()) - t - b;
    struct Piece
    {
        Rect dest, src;
    };
    const int64_t dx1 = d.left(), dy1 = d.top(), dx2 = d.right(), dy2 = d.bottom();
    const int64_t sx1 = s.left(), sy1 = s.top(), sx2 = s.right(), sy2 = s.bottom();
    if (centreWidth > 0 && centreHeight > 0)
        addImageRect(region, coords, true, byCorners(dx1 + l, dy1 + t, dx2 - r, dy2 - b),
                     byCorners(sx1 + l, sy1 + t, sx2 - r, sy2 - b));
    const std::array<Piece, 8> frame = {{
        {byCorners(dx1, dy1, dx1 + l - 1, dy1 + t - 1), byCorners(sx1, sy1, sx1 + l - 1, sy1 + t - 1)},
        {byCorners(dx1 + l, dy1, dx2 - r, dy1 + t - 1), byCorners(sx1 + l, sy1, sx2 - r, sy1 + t - 1)},
        {byCorners(dx2 - r + 1, dy1, dx2, dy1 + t - 1), byCorners(sx2 - r + 1, sy1, sx2, sy1 + t - 1)},
        {byCorners(dx1, dy1 + t, dx1 + l - 1, dy2 - b), byCorners(sx1, sy1 + t, sx1 + l - 1, sy2 - b)},
        {byCorners(dx2 - r + 1, dy1 + t, dx2, dy2 - b), byCorners(sx2 - r + 1, sy1 + t, sx2, sy2 - b)},
        {byCorners(dx1, dy2 - b + 1, dx1 + l - 1, dy2), byCorners(sx1, sy2 - b + 1, sx1 + l - 1, sy2)},
        {byCorners(dx1 + l, dy2 - b + 1, dx2 - r, dy2), byCorners(sx1 + l, sy2 - b + 1, sx2 - r, sy2)},
        {byCorners(dx2 - r + 1, dy2 - b + 1, dx2, dy2), byCorners(sx2 - r + 1, sy2 - b + 1, sx2, sy2)},
    }};
    for (const Piece& piece : frame)
        addImageRect(region, coords, true, piece.dest, piece.src);
}

// The part of the texture with the destination's aspect ratio, cut equally
// from both sides of the longer direction.
Rect aspectCrop(const Size& texture, const Rect& dest)
{
    const int64_t tw = texture.width(), th = texture.height();
    const int64_t w = dest.width(), h = dest.height();
    const int64_t wantedWidth = th * w / h;
    if (tw < wantedWidth) {
        const int64_t wantedHeight = tw * h / w;
        const int64_t y = (th - wantedHeight) / 2;
        return {0, int(y), int(tw), int(wantedHeight)};
    }
    if (tw > wantedWidth) {
        const int64_t x = (tw - wantedWidth) / 2;
        return {int(x), 0, int(wantedWidth), int(th)};
    }
    return {0, 0, int(tw), int(th)};
}

} // namespace

void UIWidget::drawImage(const Rect& screenRect)
{
    if (!m_imageTexture || !screenRect.isValid())
        return;
    // An animation on the widget's own clock draws its frame textures, each
    // of which may sit in the atlas on its own.
    TexturePtr texture = m_imageTexture;
    if (texture->isAnimatedTexture() && hasProp(PropImageIndividualAnimation))
        texture = std::static_pointer_cast<AnimatedTexture>(texture)->get(m_currentFrame, m_animationTimer);
    if (!texture)
        return;
    // A texture placed into, moved inside or taken out of the atlas needs
    // new texture coordinates.
    const AtlasRegion* region = texture->getAtlasRegion();
    if (region != m_imageAtlasRegion) {
        m_imageAtlasRegion = region;
        invalidateImageCache();
    }
    if (m_imageCachedScreenCoords != screenRect)
        buildImageCoords(screenRect, region);

    currentPool().setDrawOrder(DrawOrder(m_imageDrawOrder));
    g_drawPool.addTexturedCoordsBuffer(texture, m_imageCoordsBuffer, m_imageColor);
    currentPool().setDrawOrder(DrawOrder::First);
}

void UIWidget::buildImageCoords(const Rect& screenRect, const AtlasRegion* region)
{
    m_imageCachedScreenCoords = screenRect;
    m_imageCoordsBuffer->clear();

    Rect dest = screenRect.translated(m_imageRect.topLeft());
    if (m_imageRect.isValid())
        dest.setSize(m_imageRect.size());
    const Size textureSize = m_imageTexture->getSize();
    Rect src = m_imageClip.isValid() ? m_imageClip : Rect(Point(0, 0), textureSize);

    if (hasProp(PropImageBordered)) {
        addNineParts(region, *m_imageCoordsBuffer, dest, src, m_imageBorder);
        return;
    }
    if (hasProp(PropImageFixedRatio))
        src = aspectCrop(textureSize, dest);
    addImageRect(region, *m_imageCoordsBuffer, hasProp(PropImageRepeated), dest, src);
}

void UIWidget::drawIcon(const Rect& screenRect)
{
    if (!m_icon)
        return;
    const Rect dest = iconDestination(screenRect).translated(m_iconOffset);
    currentPool().setDrawOrder(DrawOrder(m_iconDrawOrder));
    g_drawPool.addTexturedRect(dest, m_icon, m_iconClip, m_iconColor);
    currentPool().setDrawOrder(DrawOrder::First);
}

// The icon rect when it is valid; else the clip's size placed inside the
// drawn rect by the alignment, each direction by its own bits and centred
// when it has none.
Rect UIWidget::iconDestination(const Rect& screenRect) const
{
    if (m_iconRect.isValid())
        return m_iconRect.translated(screenRect.topLeft());
    const int64_t x1 = screenRect.left(), y1 = screenRect.top(), x2 = screenRect.right(), y2 = screenRect.bottom();
    const int64_t w1 = int64_t(m_iconClip.right()) - m_iconClip.left();
    const int64_t h1 = int64_t(m_iconClip.bottom()) - m_iconClip.top();
    const int64_t cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    int64_t left = cx - w1 / 2;
    if (m_iconAlign & Fw::AlignLeft)
        left = x1;
    else if (m_iconAlign & Fw::AlignRight)
        left = x2 - w1;
    int64_t top = cy - h1 / 2;
    if (m_iconAlign & Fw::AlignTop)
        top = y1;
    else if (m_iconAlign & Fw::AlignBottom)
        top = y2 - h1;
    return byCorners(left, top, left + w1, top + h1);
}
