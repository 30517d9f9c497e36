// The information over a creature on the map: its name, health bar, the
// local player's mana and harmony rows, the images beside the bar, status
// icons with counts, the typing icon, a shop plaque and the speech text,
// laid out in fixed pixels and kept inside the view.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/app/application.h"
#include "core/stdext/number_cast.h"
#include "game/client.h"
#include "game/map/map_view.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"
#include "game/world/local_player.h"
#include "game/world/static_text.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/shader_manager.h"
#include "graphics/texture.h"

namespace {

// Client versions above this show no health row over NPCs.
constexpr uint16_t kLastVersionNpcHealth = 1099;
// Client versions above this list status icons beside the bar.
constexpr uint16_t kLastVersionWithoutIconList = 1280;
// The frame is 31 pixels wide with a one-pixel border on each side, which leaves the 29 that
// fillOf can fill. These two values have to change together.
constexpr int kBarWidth = 31;
constexpr int kBarFill = 29;
constexpr int kRowHeight = 4;
constexpr int kDefaultNameLift = 12;
constexpr int kNameGap = 12;
constexpr int kIconRowSpacing = 14;
// Five pips at a step of 6 pixels end at offset 29, exactly the width of the fill, so another
// count needs another step.
constexpr int kHarmonyPips = 5;
const Color kNpcColor(102, 204, 255);
const Color kHarmonyOn(255, 152, 84);
const Color kHarmonyOff(64, 64, 64);
const Color kSerene(212, 55, 255);
const Color kPlaqueFill(28, 18, 8, 220);
const Color kShopTextColor(255, 239, 196);

// Opacity is multiplied into the colour's own alpha, so a colour that is already translucent
// becomes more so. From 1.0 upwards the colour is returned unchanged.
Color faded(const Color& color, float opacity)
{
    if (opacity >= 1.0f)
        return color;
    Color result = color;
    result.setAlpha(color.aF() * opacity);
    return result;
}

// Moves the rectangle, keeping its size, back inside the view.
void keepInside(Rect& rect, const Rect& view)
{
    // Right and bottom are corrected before left and top, so a rectangle larger than the view ends
    // up aligned with its top left corner and its beginning stays visible.
    if (rect.right() > view.right())
        rect.moveRight(view.right());
    if (rect.bottom() > view.bottom())
        rect.moveBottom(view.bottom());
    if (rect.left() < view.left())
        rect.moveLeft(view.left());
    if (rect.top() < view.top())
        rect.moveTop(view.top());
}

// A row directly below another, sharing its edge line.
Rect rowBelow(const Rect& row)
{
    // Coordinates are inclusive: a row from 10 to 13 is followed by one from 13 to 16, and two
    // rows take 7 pixels instead of 8.
    return Rect(Point(row.left(), row.bottom()), Point(row.right(), row.bottom() + kRowHeight - 1));
}

// A bar never fills past its frame: percents above 100 or a mana above the maximum still draw a full bar.
Rect fillOf(const Rect& row, float part)
{
    part = std::clamp(part, 0.0f, 1.0f);
    // A part of 0 puts the right edge one pixel before the left one, which is an empty rectangle;
    // 0.5 fills 14 pixels and 1.0 all 29.
    return Rect(Point(row.left() + 1, row.top() + 1),
                Point(row.left() + int(part * float(kBarFill)), row.bottom() - 1));
}

// Information is limited to the camera's own floor and to a little less than the aware range. A
// range of 8 to the left and 9 to the right allows 7 tiles on either side of the camera.
bool inCameraRange(const Position& position, const MapPosInfo& posInfo)
{
    const Position& camera = posInfo.camera;
    const AwareRange& range = posInfo.awareRange;
    if (position.z != camera.z)
        return false;
    const int left = uint16_t(range.left - 1);
    const int right = uint16_t(range.right - 2);
    const int top = uint16_t(range.top - 1);
    const int bottom = uint16_t(range.bottom - 2);
    return position.x >= camera.x - left && position.x <= camera.x + right && position.y >= camera.y - top &&
           position.y <= camera.y + bottom;
}

// An anchor coordinate divided by the information scale, truncated. Scripts
// set the scale to any number: one that takes the anchor beyond the pixels
// the rows around it are laid out in (half the int range either way), or that
// is no number, leaves no anchor.
std::optional<int> unscaledAnchor(int coordinate, float scale)
{
    constexpr int kMaxAnchor = std::numeric_limits<int>::max() / 2;
    const float c = float(coordinate);
    // The expression equals coordinate / scale: 300 at scale 2 gives 150. The pool is scaled later
    // by the same factor, which brings the anchor back to 300 while the sizes around it grow.
    const std::optional<int> anchor = stdext::checked_cast<int>(c - c * (1.0f - 1.0f / scale));
    if (!anchor || *anchor < -kMaxAnchor || *anchor > kMaxAnchor)
        return std::nullopt;
    return anchor;
}

} // namespace

// Carries the finished geometry from drawInformation to the helpers that draw it. When the scale
// is not 1, the rectangles and points are in units from before that scale, except the view, which
// stays in target pixels.
struct Creature::InformationLayout
{
    Rect view;
    Rect name;
    Rect bar;
    Point anchor;
    Color color;
    bool localPlayer = false;
    bool hasName = false;
    float scale = 1.0f;
    // This and the two points below are filled in only when the creature has a shop sign, so
    // readers test m_shopSign first.
    Rect plaque;
    Point tagPoint;
    Point shopTextPoint;
};

// Finds the anchor in view pixels, lays out name, bar and plaque around it, then draws them in the
// information pool. All early returns come before that pool is selected, so the map pool is still
// current for the caller after each of them.
void Creature::drawInformation(const MapPosInfo& posInfo, const Point& dest, int drawFlags)
{
    constexpr int kAnyInformation =
        MapView::DrawHealthBars | MapView::DrawNames | MapView::DrawManaBar | MapView::DrawHarmony;
    if (m_type == kHiddenType || m_healthPercent == 0 || !canBeSeen() || (drawFlags & kAnyInformation) == 0)
        return;
    if (!inCameraRange(getPosition(), posInfo))
        return;
    // A widget in place of the rows draws in the interface pool's own build,
    // with the rest of the widget tree: the map pass queues nothing for it.
    if (g_gameConfig.isDrawingInformationByWidget())
        return;

    InformationLayout layout;
    layout.view = posInfo.rect;
    layout.localPlayer = isLocalPlayer();
    const bool signedDisplacement = g_game.getFeature(Crv::kFeatureSignedDisplacement);
    // Without signed displacement the creature's displacement is taken off here; with it, the
    // fixed offset alone is used.
    const int dx = signedDisplacement ? 16 : 16 - getDisplacementX();
    const int dy = signedDisplacement ? -2 : -2 - getDisplacementY();
    const int elevation = -getDrawElevation();
    const int px = m_walkOffset.x + elevation + dx - int(std::lround(m_jumpOffset.x));
    const int py = m_walkOffset.y + elevation + dy - int(std::lround(m_jumpOffset.y));
    // The offset within the map is scaled and cut to whole pixels first, then stretched to the
    // view. With a left edge of 100, px 16, dest 64, draw offset 32, scale 1 and stretch 2, the
    // result is 100 + 48 * 2 = 196.
    float x = float(posInfo.rect.left()) + float(int(float(px) * posInfo.scaleFactor) + dest.x - posInfo.drawOffset.x) *
                                               posInfo.horizontalStretchFactor;
    float y = float(posInfo.rect.top()) + float(int(float(py) * posInfo.scaleFactor) + dest.y - posInfo.drawOffset.y) *
                                              posInfo.verticalStretchFactor;
    int anchorX = int(x);
    int anchorY = int(y);

    // The NPC colour applies only at full health; a hurt NPC shows the ordinary information
    // colour.
    const bool npcColour = g_game.getFeature(Crv::kFeatureNpcInformationColor) && isNpc() && m_healthPercent == 100;
    layout.color = npcColour ? kNpcColor : m_informationColor;

    // The text is set again only when the name has changed, and this must happen before its size
    // is read for the layout.
    if (m_nameText.getText() != m_name)
        m_nameText.setText(m_name);
    const Size nameSize = m_nameText.getTextSize();
    layout.hasName = nameSize.width() != 0 || nameSize.height() != 0;
    int exact = kDefaultNameLift;
    int crop = 0;
    // With this option the name is lifted by the creature's measured size instead of the fixed 12
    // pixels, and the bar by that size less the name's height.
    if (g_gameConfig.isAdjustCreatureInformationBasedCropSize()) {
        exact = getExactSize();
        crop = exact - nameSize.height();
    }

    const float scale = g_app.getCreatureInformationScale();
    layout.scale = scale;
    if (scale != 1.0f) {
        // Either axis without a usable anchor drops the information for this frame altogether.
        const std::optional<int> unscaledX = unscaledAnchor(anchorX, scale);
        const std::optional<int> unscaledY = unscaledAnchor(anchorY, scale);
        if (!unscaledX || !unscaledY)
            return;
        anchorX = *unscaledX;
        anchorY = *unscaledY;
    }
    layout.anchor = Point(anchorX, anchorY);

    const int nameLeft = int(float(anchorX) - 0.5f * float(nameSize.width()));
    const int nameTop = anchorY - exact;
    layout.name =
        Rect(Point(nameLeft, nameTop), Point(nameLeft + nameSize.width() - 1, nameTop + nameSize.height() - 1));
    const int barLeft = int(float(anchorX) - 15.5f);
    int barTop = anchorY - crop;
    // Keeps one empty pixel row between name and bar. With an exact size of 32 and a name 14 high,
    // the name ends at anchor - 19 and the bar would start at anchor - 18, so it is moved to
    // anchor - 17.
    if (barTop - layout.name.bottom() <= 1)
        barTop = layout.name.bottom() + 2;
    layout.bar = Rect(Point(barLeft, barTop), Point(barLeft + kBarWidth - 1, barTop + kRowHeight - 1));

    // The view is in target pixels, so it can be compared with these rectangles only while the
    // scale is 1. Bar and name are moved separately and may overlap afterwards, which the two edge
    // checks below deal with.
    if (scale == 1.0f && !layout.view.isNull()) {
        keepInside(layout.bar, layout.view);
        if (layout.hasName)
            keepInside(layout.name, layout.view);
    }

    // At a map scale of 1 the gap is 12 pixels, and 24 for the local player. The scale factor
    // enters a second time for the local player, so at 2 the values are 24 and 96.
    auto gap = uint8_t(int(float(kNameGap) * posInfo.scaleFactor));
    if (layout.localPlayer)
        gap = uint8_t(int(float(gap) * 2.0f * posInfo.scaleFactor));
    // A name held at the top edge pushes the bar down, and a bar held at the bottom edge pushes
    // the name up, measured between their top edges.
    if (layout.name.top() == layout.view.top())
        layout.bar.moveTop(layout.name.top() + gap);
    if (layout.bar.bottom() == layout.view.bottom())
        layout.name.moveTop(layout.bar.top() - gap);

    if (m_shopSign) {
        if (m_shopText.getText() != m_shopName)
            m_shopText.setText(m_shopName);
        const Size tag = m_shopTagIcon ? m_shopTagIcon->getSize() : Size(0, 0);
        const int tagGap = m_shopTagIcon ? 3 : 0;
        // With an icon, the 8 is the left margin of 5 plus the gap of 3 before the text; without
        // one only the margin remains. An icon of 16 and a text of 40 make a plaque of 24 + 40 + 6
        // = 70.
        const int leftPart = m_shopTagIcon ? tag.width() + 8 : 5;
        const Size text = m_shopText.getTextSize();
        const int height =
            m_shopPlaque ? m_shopPlaque->getHeight() : std::max(tag.height(), text.height()) + kRowHeight;
        const int width = leftPart + text.width() + 6;
        const int left = (layout.name.left() + layout.name.right()) / 2 - width / 2;
        layout.plaque = Rect(Point(left, layout.name.top() - height - 3), Size(width, height));
        // A plaque that sticks out above the view takes name and bar down with it by the same
        // amount; moved alone it would cover the name.
        if (scale == 1.0f && layout.plaque.top() < layout.view.top()) {
            const int down = layout.view.top() - layout.plaque.top();
            layout.plaque.translate(0, down);
            layout.name.translate(0, down);
            layout.bar.translate(0, down);
        }
        layout.tagPoint =
            Point(layout.plaque.left() + 5, layout.plaque.top() + (layout.plaque.height() - tag.height()) / 2);
        layout.shopTextPoint = Point(layout.plaque.left() + 5 + tag.width() + tagGap,
                                     layout.plaque.top() + (layout.plaque.height() - text.height()) / 2);
    }

    g_drawPool.select(DrawPoolType::CreatureInformation);
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (pool) {
        // The scale has to be set before anything is queued, because the layout was divided by it
        // in advance.
        if (scale != 1.0f)
            pool->scale(scale);
        const Rect bar = drawInformationBars(layout, drawFlags);
        // Name, images and icons go into the second order, apart from the bars. The first order is
        // restored so that the next creature's bars start from it.
        pool->setDrawOrder(DrawOrder::Second);
        if ((drawFlags & MapView::DrawNames) != 0)
            drawInformationName(layout);
        drawInformationImages(layout, bar);
        drawInformationIcons(bar);
        pool->setDrawOrder(DrawOrder::First);
    }
    // The map pool is selected again even when no information pool was found, since the map pass
    // goes on drawing after this call.
    g_drawPool.select(DrawPoolType::Map);
}

// Draws the rows from top to bottom and returns the lowest one, from which the images and icons
// are placed. When no row is drawn, that is the layout's bar unchanged.
Rect Creature::drawInformationBars(const InformationLayout& layout, int flags)
{
    Rect bar = layout.bar;
    const bool healthRow =
        (flags & MapView::DrawHealthBars) != 0 && !(isNpc() && g_game.getClientVersion() > kLastVersionNpcHealth);
    const float opacity = layout.localPlayer ? g_client.getOwnBarsAlpha() : 1.0f;
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    // The player can be null, so the own rows depend on this flag and no member of the player is
    // read without it.
    const bool ownRows = layout.localPlayer && player;
    if (healthRow) {
        g_drawPool.addFilledRect(bar, faded(Color::black, opacity));
        g_drawPool.addFilledRect(fillOf(bar, float(m_healthPercent) / 100.0f), faded(layout.color, opacity));
        if ((flags & MapView::DrawManaBar) != 0 && ownRows) {
            // The mana shield row goes between health and mana. Requiring a maximum above 0 also
            // keeps the division below valid.
            if (player->isMage() && player->getMaxManaShield() > 0) {
                bar = rowBelow(bar);
                g_drawPool.addFilledRect(bar, faded(Color::black, opacity));
                const float part = float(player->getManaShield()) / float(player->getMaxManaShield());
                g_drawPool.addFilledRect(fillOf(bar, part), faded(Color::darkPink, opacity));
            }
            bar = rowBelow(bar);
            g_drawPool.addFilledRect(bar, faded(Color::black, opacity));
            // A maximum mana of 0 shows a full bar and avoids dividing by zero.
            const float part =
                player->getMaxMana() == 0 ? 1.0f : float(player->getMana()) / float(player->getMaxMana());
            g_drawPool.addFilledRect(fillOf(bar, part), faded(Color::blue, opacity));
        }
    }
    // Harmony does not depend on the health row, unlike mana. Without a health row it still starts
    // one row below the layout's bar, so that place stays empty.
    if ((flags & MapView::DrawHarmony) != 0 && ownRows && g_game.getFeature(Crv::kFeatureHarmony) && player->isMonk()) {
        bar = rowBelow(bar);
        g_drawPool.addFilledRect(bar, Color::black);
        for (int i = 0; i < kHarmonyPips; ++i) {
            // Each pip is 5 pixels wide: the first covers offsets 1 to 5 and the last 25 to 29.
            // The black row beneath shows through as the line between them.
            const Rect pip =
                Rect(Point(bar.left() + 1 + 6 * i, bar.top() + 1), Point(bar.left() + 5 + 6 * i, bar.bottom() - 1));
            g_drawPool.addFilledRect(pip, i < player->getHarmony() ? kHarmonyOn : kHarmonyOff);
        }
        const int centre = (layout.bar.left() + layout.bar.right()) / 2;
        // The serene box is 13 pixels wide under the middle of the bar. It becomes the returned
        // row, so for a bar from 100 to 130 the images are then placed from x 109.
        bar = Rect(Point(centre - 6, bar.bottom()), Point(centre + 6, bar.bottom() + kRowHeight - 1));
        g_drawPool.addFilledRect(bar, Color::black);
        g_drawPool.addFilledRect(Rect(Point(centre - 5, bar.top() + 1), Point(centre + 5, bar.bottom() - 1)),
                                 player->isSerene() ? kSerene : kHarmonyOff);
    }
    return bar;
}

void Creature::drawInformationName(const InformationLayout& layout)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    // An empty shader name skips the lookup. The shader covers the name alone and is reset before
    // the plaque and the speech text are drawn.
    PainterShaderProgramPtr shader = m_nameShader.empty() ? nullptr : g_shaders.getShader(m_nameShader);
    if (shader)
        pool->setShaderProgram(shader);
    m_nameText.draw(layout.name, layout.color);
    if (shader)
        pool->resetShaderProgram();
    if (m_shopSign) {
        const Rect& plaque = layout.plaque;
        if (m_shopPlaque && m_shopPlaque->getWidth() > 2) {
            // The plaque image is cut into a left part, one middle column and a right part. An
            // image 21 wide has c = 10, so on a plaque of 70 pixels the ends keep their 10 and the
            // single column is stretched over the 50 between. A width above 2 ensures that the
            // ends are at least one pixel wide.
            const int c = (m_shopPlaque->getWidth() - 1) / 2;
            const int h = m_shopPlaque->getHeight();
            g_drawPool.addTexturedRect(Rect(plaque.left(), plaque.top(), c, plaque.height()), m_shopPlaque,
                                       Rect(0, 0, c, h));
            g_drawPool.addTexturedRect(
                Rect(Point(plaque.left() + c, plaque.top()), Point(plaque.right() - c, plaque.bottom())), m_shopPlaque,
                Rect(c, 0, 1, h));
            g_drawPool.addTexturedRect(Rect(plaque.right() - c + 1, plaque.top(), c, plaque.height()), m_shopPlaque,
                                       Rect(c + 1, 0, c, h));
        } else {
            g_drawPool.addFilledRect(plaque, kPlaqueFill);
        }
        if (m_shopTagIcon)
            g_drawPool.addTexturedPos(m_shopTagIcon, layout.tagPoint.x, layout.tagPoint.y);
        m_shopText.draw(Rect(layout.shopTextPoint, m_shopText.getTextSize()), kShopTextColor);
    }
    if (m_text) {
        const Size size = m_text->getCachedText().getTextSize();
        // The speech text is centred on the anchor and not on the name, which may have been moved
        // to stay inside the view.
        const int left = int(float(layout.anchor.x) - 0.5f * float(size.width()));
        const Rect rect = Rect(Point(left, layout.anchor.y + 15), size);
        m_text->drawText(rect.center(), layout.view);
    }
}

// Places each image at a fixed offset from the lowest row drawn, so they move down as rows are
// added. An image needs both its state and its loaded texture.
void Creature::drawInformationImages(const InformationLayout& layout, const Rect& bar)
{
    bool skullDrawn = false;
    if (m_skull != 0 && m_skullTexture) {
        g_drawPool.addTexturedPos(m_skullTexture, int(float(bar.left()) + 27.5f), bar.top() + 5);
        skullDrawn = true;
    }
    if (m_shield != 0 && m_shieldTexture && m_shieldShown)
        g_drawPool.addTexturedPos(m_shieldTexture, int(float(bar.left()) + 15.5f), bar.top() + 5);
    if (m_emblem != 0 && m_emblemTexture) {
        // The emblem moves down when a skull is there. For a row from 50 to 53 it sits at 58 alone
        // and at 67 below a skull.
        const int y = skullDrawn ? std::max(bar.top() + 17, bar.bottom() + 5) : bar.bottom() + 5;
        g_drawPool.addTexturedPos(m_emblemTexture, bar.right() - 1, y);
    }
    if (m_type != 255 && m_typeTexture)
        g_drawPool.addTexturedPos(m_typeTexture, int(float(bar.left()) + 39.5f), bar.top() + 16);
    if (m_icon != 0 && m_iconTexture)
        g_drawPool.addTexturedPos(m_iconTexture, int(float(bar.left()) + 27.5f), bar.top() + 5);
    if (g_gameConfig.isDrawingTyping() && m_typing) {
        if (const TexturePtr& typing = getTypingIconTexture()) {
            const int x = int(float(layout.anchor.x) + 0.5f * float(layout.name.width()) + 2.0f);
            g_drawPool.addTexturedPos(typing, x, layout.name.top() - 4);
        }
    }
}

void Creature::drawInformationIcons(const Rect& bar)
{
    if (g_game.getClientVersion() <= kLastVersionWithoutIconList || !m_iconRenderData)
        return;
    IconRenderData& data = *m_iconRenderData;
    int row = 0;
    for (const IconRenderData::AtlasIconGroup& group : data.atlasGroups) {
        if (!group.texture)
            continue;
        // Rows are 14 pixels apart, so the third icon starts 28 below the first. The row number
        // rises only for groups with a texture, and skipped groups leave no hole.
        const Rect icon(Point(int(float(bar.left()) + 27.5f), bar.top() + 5 + kIconRowSpacing * row),
                        group.clip.size());
        g_drawPool.addTexturedRect(icon, group.texture, group.clip);
        if (group.count != 0) {
            // One text object serves all the groups, so each count has to be set, measured and
            // drawn before the next group changes it. A count of 0 shows the icon without a
            // number.
            data.countText.setText(std::to_string(group.count));
            const Size text = data.countText.getTextSize();
            const Point at(icon.right() + 2, icon.top() + (icon.height() - text.height()) / 2);
            data.countText.draw(Rect(at, text), Color::white);
        }
        ++row;
    }
}
