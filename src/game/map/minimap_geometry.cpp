// Where the minimap's squares land in a screen rect, and drawing its blocks.

#include <cmath>

#include "game/map/minimap.h"
#include "game/session/game_config.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/texture.h"

namespace {

// Maps between minimap squares and screen pixels, and paints the visible blocks. Each conversion
// builds a MinimapView from the same rect, centre and scale, so points, positions and drawn blocks
// share one origin. Drawing fills the background first, then lays block textures over it, leaving
// the background visible where a block has no texture.
constexpr uint8_t kSurface = 7;
constexpr Color kWater{0x33, 0x00, 0xcc};

// The squares a screen rect shows around a centre square at a scale.
struct MinimapView
{
    int columns;
    int rows;
    int left;
    int top;
    int offsetX;
    int offsetY;

    // For a 200 by 100 rect at scale 3, columns is 66 and rows is 34, so left is the centre's x -
    // 32 and top its y - 16. The offsets are half the surplus of the grid over the rect: (198 -
    // 200) / 2 = -1 leaves a margin, (102 - 100) / 2 = 1 cuts a pixel off.
    MinimapView(const Rect& screenRect, const Position& mapCenter, float scale)
    {
        const int width = screenRect.width();
        const int height = screenRect.height();
        // The width truncates, the height rounds up.
        columns = int(float(width) / scale);
        rows = int(std::ceil(float(height) / scale));
        left = mapCenter.x - (columns - 1) / 2;
        top = mapCenter.y - (rows - 1) / 2;
        offsetX = int(float(int(float(columns) * scale) - width) * 0.5f);
        offsetY = int(float(int(float(rows) * scale) - height) * 0.5f);
    }
};

} // namespace

Point Minimap::getTilePoint(const Position& position, const Rect& screenRect, const Position& mapCenter, float scale)
{
    if (!screenRect.isValid() || position.z != mapCenter.z)
        return {-1, -1};
    const MinimapView view(screenRect, mapCenter, scale);
    // Moves from the square's corner to its middle; at scales below 2 this is 0.
    const int half = int(float(int(scale)) * 0.5f);
    return {screenRect.left() + int(float(position.x - view.left) * scale) - view.offsetX + half,
            screenRect.top() + int(float(position.y - view.top) * scale) - view.offsetY + half};
}

Position Minimap::getTilePosition(const Point& point, const Rect& screenRect, const Position& mapCenter, float scale)
{
    if (!screenRect.isValid())
        return {};
    const MinimapView view(screenRect, mapCenter, scale);
    // Undoes getTilePoint's shift and scaling. The cast truncates towards zero, so a point in the
    // narrow margin before the first column still yields that column.
    return {view.left + int(float(point.x - screenRect.left() + view.offsetX) / scale),
            view.top + int(float(point.y - screenRect.top() + view.offsetY) / scale), mapCenter.z};
}

Rect Minimap::getTileRect(const Position& position, const Rect& screenRect, const Position& mapCenter, float scale)
{
    if (!screenRect.isValid() || position.z != mapCenter.z)
        return Rect(0, 0, 0, 0);
    // The rect covers a sprite's size at this scale, centred on the square's point, not the
    // scale-sized square itself.
    const int side = int(float(g_gameConfig.getSpriteSize()) * scale) - 1;
    const Point point = getTilePoint(position, screenRect, mapCenter, scale);
    Rect rect;
    rect.setCoords(point.x - side / 2, point.y - side / 2, point.x - side / 2 + side, point.y - side / 2 + side);
    return rect;
}

Rect Minimap::calcMapRect(const Rect& screenRect, const Position& mapCenter, float scale)
{
    const MinimapView view(screenRect, mapCenter, scale);
    Rect rect;
    // The result is in map squares, not pixels, with the last column and row included.
    rect.setCoords(view.left, view.top, view.left + view.columns - 1, view.top + view.rows - 1);
    return rect;
}

void Minimap::draw(const Rect& screenRect, const Position& mapCenter, float scale, const Color& color)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!screenRect.isValid() || !pool)
        return;
    const Rect oldClipRect = pool->getClipRect();
    pool->setClipRect(screenRect);
    g_drawPool.addFilledRect(screenRect, mapCenter.z == kSurface ? kWater : color);
    // Blocks must be wider than one pixel, or the truncated steps in drawBlocks could stop
    // advancing and its loops would not end.
    if (float(MinimapBlock::kSide) * scale > 1 && mapCenter.isMapPosition())
        drawBlocks(screenRect, mapCenter, scale);
    pool->setClipRect(oldClipRect);
}

void Minimap::drawBlocks(const Rect& screenRect, const Position& mapCenter, float scale)
{
    constexpr int kSide = MinimapBlock::kSide;
    const MinimapView view(screenRect, mapCenter, scale);
    const float blockPixels = float(kSide) * scale;
    const int blockExtent = int(blockPixels);
    const Rect source(0, 0, kSide, kSide);

    // Starts at the corner of the block holding the first visible row: top 100 gives block 64,
    // drawn 36 rows above the rect. A negative top keeps its sign in the remainder, so -10 gives
    // block 0, drawn 10 rows lower.
    int blockY = view.top - view.top % kSide;
    int py = screenRect.top() - int(float(view.top % kSide) * scale) - view.offsetY;
    for (; py < screenRect.bottom(); py = int(float(py) + blockPixels), blockY += kSide) {
        int blockX = view.left - view.left % kSide;
        int px = screenRect.left() - int(float(view.left % kSide) * scale) - view.offsetX;
        for (; px < screenRect.right(); px = int(float(px) + blockPixels), blockX += kSide) {
            // Squares beyond the map have no block; skipping them still advances px and blockX.
            if (blockX < 0 || blockY < 0 || blockX > kMaxCoordinate || blockY > kMaxCoordinate)
                continue;
            const Position topLeft(blockX, blockY, mapCenter.z);
            if (const TexturePtr texture = updateBlockImage(topLeft)) {
                Rect dest;
                dest.setCoords(px, py, px + blockExtent - 1, py + blockExtent - 1);
                g_drawPool.addTexturedRect(dest, texture, source);
            }
        }
    }
}
