// What the application asks the game layer each frame: whether a draw pool is
// to be built, the logic thread's preparation, the builds themselves, and
// the map screenshot.
//
// Threads: preLoad, canDraw and the map build run on the logic thread; the
// interface build runs there offline and on a pool worker online, and the
// light and foreground-map builds of the same frame may run on pool workers
// beside the map build. Only the logic thread changes the held
// map widget. The workers draw the copy that preLoad took before they
// started, which nothing resets while they run, so the last reference to a
// widget never drops on a worker.

#include <utility>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "game/assets/sprite_manager.h"
#include "game/client.h"
#include "game/map/map_view.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/ui/ui_map.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "ui/ui_manager.h"

namespace {

constexpr const char* kGameMapWidgetId = "gameMapPanel";
constexpr const char* kMapScreenshotName = "screenshot_map.png";
// The map screenshot is this many squares narrower and lower than the map
// pool's frame buffer.
constexpr int kScreenshotMarginSquares = 3;

bool poolCanRepaint(DrawPoolType type)
{
    const DrawPool* pool = g_drawPool.get(type);
    return pool && pool->canRepaint();
}

UIMapPtr findMapWidget()
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    if (!root)
        return nullptr;
    return std::dynamic_pointer_cast<UIMap>(root->recursiveGetChildById(kGameMapWidgetId));
}

} // namespace

bool Client::canDraw(DrawPoolType type) const
{
    const bool online = g_game.isOnline();
    switch (type) {
        case DrawPoolType::Map:
            return online;
        case DrawPoolType::CreatureInformation:
        case DrawPoolType::ForegroundMap:
            return online && poolCanRepaint(type);
        case DrawPoolType::Light:
            return online && m_mapWidget && m_mapWidget->isDrawingLights();
        case DrawPoolType::Foreground:
            return poolCanRepaint(type);
        default:
            return false;
    }
}

void Client::preLoad()
{
    dropDestroyedMapWidget();
    m_frameMapWidget = m_mapWidget;
    if (!m_mapWidget)
        return;
    m_mapWidget->updateMapRect();
    m_mapWidget->getMapView()->preLoad();
}

void Client::draw(DrawPoolType type)
{
    switch (type) {
        case DrawPoolType::Foreground:
            drawInterface();
            return;
        case DrawPoolType::Map:
            drawMap();
            return;
        case DrawPoolType::CreatureInformation:
        case DrawPoolType::Light:
        case DrawPoolType::ForegroundMap:
            drawFromFrameWidget(type);
            return;
        default:
            return;
    }
}

void Client::drawInterface()
{
    // The program's interface layer also shows the start text while the tree
    // is still empty.
    if (InterfaceLayer* ui = g_app.getLayers().ui)
        ui->render();
    else
        g_ui.render(DrawPoolType::Foreground);
    if (!g_game.isOnline())
        releaseMapWidget();
}

void Client::drawMap()
{
    // Offline the application starts no worker builds, so the frame's copy
    // may go too.
    if (!g_game.isOnline()) {
        releaseMapWidget();
        return;
    }
    // Online the workers may be drawing the frame's copy: only the held
    // widget changes here.
    dropDestroyedMapWidget();
    if (!m_mapWidget)
        m_mapWidget = findMapWidget();
    if (m_mapWidget)
        m_mapWidget->draw(DrawPoolType::Map);
}

void Client::drawFromFrameWidget(DrawPoolType type)
{
    UIMap* widget = m_frameMapWidget.get();
    if (!g_game.isOnline() || !widget || widget->isDestroyed())
        return;
    if (type != DrawPoolType::ForegroundMap) {
        widget->draw(type);
        return;
    }
    // The map texts' tasks run before the texts are drawn.
    g_textDispatcher.poll();
    widget->draw(DrawPoolType::CreatureInformation);
    widget->draw(DrawPoolType::ForegroundMap);
}

void Client::releaseMapWidget()
{
    const bool held = m_mapWidget || m_frameMapWidget;
    m_mapWidget.reset();
    m_frameMapWidget.reset();
    if (!held)
        return;
    // The session's map is no longer built: its pools let go of the spent
    // buffers they kept for their next build, each grown to the largest draw
    // it once held, instead of keeping them into the next session.
    for (const DrawPoolType type :
         {DrawPoolType::Map, DrawPoolType::CreatureInformation, DrawPoolType::Light, DrawPoolType::ForegroundMap}) {
        if (DrawPool* pool = g_drawPool.get(type))
            pool->releaseCachedCoordsBuffers();
    }
}

void Client::dropDestroyedMapWidget()
{
    if (m_mapWidget && m_mapWidget->isDestroyed())
        m_mapWidget.reset();
}

bool Client::isLoadingAsyncTexture()
{
    return isUsingProtobuf();
}

bool Client::isUsingProtobuf()
{
    return g_game.isUsingProtobuf();
}

void Client::onLoadingAsyncTextureChanged(bool /*loadingAsync*/)
{
    g_sprites.reload();
}

void Client::doMapScreenshot(std::string fileName)
{
    if (!m_mapWidget)
        return;
    if (fileName.empty())
        fileName = kMapScreenshotName;
    const DrawPool* pool = g_drawPool.get(DrawPoolType::Map);
    if (!pool || !pool->hasFrameBuffer())
        return;
    const auto margin = uint16_t(kScreenshotMarginSquares * g_gameConfig.getSpriteSize());
    pool->getFrameBuffer()->doScreenshot(std::move(fileName), margin, margin);
}
