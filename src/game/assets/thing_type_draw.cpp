// Drawing a thing type: the visible part of one frame of its phase texture
// into the pool being filled, and the light it gives.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/stdext/number_cast.h"
#include "game/assets/thing_draw_target.h"
#include "game/assets/thing_type.h"
#include "game/map/light_view.h"
#include "game/session/game_config.h"

namespace {

int visibleWidth(const ThingTextureFrame& frame)
{
    return frame.visible.right() - frame.visible.left() + 1;
}

int visibleHeight(const ThingTextureFrame& frame)
{
    return frame.visible.bottom() - frame.visible.top() + 1;
}

// Scripts take part in the target's scale (a creature's scale, a paperdoll's
// size factor), so a scaled length or corner may leave the int range. Drawn
// pixels stay within half of it either way, so that sums and differences of
// two of them (a centre, a margin) stay inside too; a sprite beyond it is not
// drawn, as it would lie far off any screen.
constexpr int64_t kMaxDrawnPixel = std::numeric_limits<int>::max() / 2;

// The checks write their result and say whether there is one: they run four
// to six times for every sprite of a frame, and an optional handed back from
// a call that is not inlined costs more than the arithmetic.
bool drawnPixel(int64_t pixel, int& out)
{
    if (pixel < -kMaxDrawnPixel || pixel > kMaxDrawnPixel)
        return false;
    out = int(pixel);
    return true;
}

// Every int up to this size is a float exactly: at scale 1 such a length is
// its own scaled length.
constexpr int kExactFloatInt = 1 << 24;

bool scaledLength(int length, float scale, int& out)
{
    if (scale == 1.0f && length >= -kExactFloatInt && length <= kExactFloatInt)
        return drawnPixel(length, out);
    const std::optional<int> scaled = stdext::checked_cast<int>(float(length) * scale);
    return scaled && drawnPixel(*scaled, out);
}

// The sprite's screen rectangle: the corner is dest moved by the scaled
// offset (the displacement and the tiles left of and above the anchor
// square), the sides the scaled visible part of the frame. False when a
// corner or side lies beyond what is drawn.
bool screenRectOf(const Point& dest, const Point& offset, const ThingTextureFrame& frame, float scale, Rect& screen)
{
    int dx = 0, dy = 0, width = 0, height = 0;
    if (!scaledLength(offset.x, scale, dx) || !scaledLength(offset.y, scale, dy) ||
        !scaledLength(visibleWidth(frame), scale, width) || !scaledLength(visibleHeight(frame), scale, height))
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!drawnPixel(int64_t(dest.x) + dx, left) || !drawnPixel(int64_t(dest.y) + dy, top) ||
        !drawnPixel(int64_t(left) + width - 1, right) || !drawnPixel(int64_t(top) + height - 1, bottom))
        return false;
    screen.setLeft(left);
    screen.setTop(top);
    screen.setRight(right);
    screen.setBottom(bottom);
    return true;
}

} // namespace

void ThingType::draw(const Point& dest, int layer, int xPattern, int yPattern, int zPattern, int animationPhase,
                     const Color& color, bool drawThings, LightView* lightView)
{
    if (m_null || m_animationPhases == 0)
        return;
    ThingDrawTarget& target = thingDrawTarget();
    const int phase = animationPhase % m_animationPhases;
    const ThingTextureSlotPtr slot = getTexture(phase);
    const int index = getTextureIndex(layer, xPattern, yPattern, zPattern);
    if (!slot->texture || index < 0 || size_t(index) >= slot->frames.size()) {
        target.resetOnlyOnceParameters();
        return;
    }

    const ThingTextureFrame& frame = slot->frames[size_t(index)];
    const int side = g_gameConfig.getSpriteSize();
    const Point offset(frame.offset.x - m_displacement.x - (getWidth() - 1) * side,
                       frame.offset.y - m_displacement.y - (getHeight() - 1) * side);
    Rect screen;
    if (!screenRectOf(dest, offset, frame, target.getScaleFactor(), screen)) {
        target.resetOnlyOnceParameters();
        return;
    }

    if (drawThings) {
        Color tint = color;
        if (m_opacity < 1.0f)
            tint.setAlpha(m_opacity);
        if (target.shaderNeedFramebuffer())
            drawWithFrameBuffer(slot->texture, screen, frame.visible, tint);
        else
            target.addTexturedRect(screen, slot->texture, frame.visible, tint);
    } else {
        target.resetOnlyOnceParameters();
    }

    if (lightView && hasLight()) {
        const Point center((screen.left() + screen.right()) / 2, (screen.top() + screen.bottom()) / 2);
        lightView->addLightSource(center, m_light, 1.0f);
    }
}

void ThingType::drawWithFrameBuffer(const std::shared_ptr<Texture>& texture, const Rect& screenRect,
                                    const Rect& textureRect, const Color& color)
{
    ThingDrawTarget& target = thingDrawTarget();
    int side = 0;
    if (!scaledLength(std::max(getWidth() * getHeight(), 2) * g_gameConfig.getSpriteSize(), target.getScaleFactor(),
                      side)) {
        target.resetOnlyOnceParameters();
        return;
    }
    const int screenWidth = screenRect.right() - screenRect.left() + 1;
    const int screenHeight = screenRect.bottom() - screenRect.top() + 1;
    const int marginX = int(float(side - screenWidth) * 0.5f);
    const int marginY = int(float(side - screenHeight) * 0.5f);

    target.bindFrameBuffer(Size(side, side), Color::white);
    target.addTexturedRect(Rect(Point(marginX, marginY), Size(screenWidth, screenHeight)), texture, textureRect, color);
    target.releaseFrameBuffer(Rect(Point(screenRect.left() - marginX, screenRect.top() - marginY), Size(side, side)));
    target.resetShader();
}

int ThingType::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int animationPhase)
{
    if (m_null)
        return 0;
    const ThingTextureSlotPtr slot = getTexture(animationPhase);
    if (!slot->texture || slot->frames.empty())
        return 0;
    const int index = getTextureIndex(layer, xPattern, yPattern, zPattern);
    const size_t at = std::min(size_t(std::max(index, 0)), slot->frames.size() - 1);
    const ThingTextureFrame& frame = slot->frames[at];
    return std::max(frame.cell.width() - frame.offset.x, frame.cell.height() - frame.offset.y);
}

int ThingType::getExactHeight()
{
    if (m_null)
        return 0;
    if (const uint8_t cached = m_exactHeight.load(); cached != 0)
        return cached;
    const ThingTextureSlotPtr slot = getTexture(0);
    if (!slot->texture || slot->frames.empty())
        return 0;
    const ThingTextureFrame& frame = slot->frames.front();
    const auto height = uint8_t(frame.cell.height() - frame.offset.y);
    m_exactHeight.store(height);
    return height;
}
