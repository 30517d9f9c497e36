#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/lua_object.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/base/timer.h"
#include "game/map/position.h"

class Creature;
class DrawPool;
class LightView;
class PainterShaderProgram;
class Texture;
class Thing;
class Tile;
struct InputEvent;
struct Light;
using CreaturePtr = std::shared_ptr<Creature>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;
using TexturePtr = std::shared_ptr<Texture>;
using ThingPtr = std::shared_ptr<Thing>;
using TilePtr = std::shared_ptr<Tile>;

namespace Crv {
// The kind of tile change the map tells its views and the minimap.
enum Operation : uint8_t {
    OperationAdd = 0,
    OperationRemove = 1,
    OperationClean = 2,
};

// How the floors above the camera are shown.
enum FloorViewMode : uint32_t {
    // Hidden where they would cover the camera.
    FloorViewNormal = 0,
    // As normal, fading in and out as they appear and disappear.
    FloorViewFade = 1,
    // Nothing above the camera floor.
    FloorViewLocked = 2,
    // The first visible floor by the floor rules alone.
    FloorViewAlways = 3,
    // As normal, with the floors above still drawn, see-through.
    FloorViewAlwaysWithTransparency = 4,
};

// Smoothing of the map frame buffer.
enum AntialiasingMode : uint8_t {
    AntialiasingDisabled = 0,
    AntialiasingEnabled = 1,
    AntialiasingSmoothRetro = 2,
};
} // namespace Crv

// How far from a centre square a rectangle of squares reaches on each side.
struct AwareRange
{
    uint8_t left = 0;
    uint8_t top = 0;
    uint8_t right = 0;
    uint8_t bottom = 0;

    bool operator==(const AwareRange& other) const = default;
    // Each side times factor, held at 255 rather than wrapping.
    AwareRange scaled(int factor) const;
    // The range of a rectangle width by height squares around its centre:
    // an even side reaches one square less to the left (or top) than to the
    // right (or bottom). Sides are held between 0 and 255.
    static AwareRange around(int width, int height);
    // The range the map keeps for a view port of the setup file: the port's
    // half sides to the left and top, one square more to the right and bottom.
    static AwareRange forViewPort(const Size& viewPort);
};

// What the tile, creature and thing drawing of one frame read.
struct MapPosInfo
{
    Rect rect;
    Rect srcRect;
    Point drawOffset;
    float horizontalStretchFactor = 1.0f;
    float verticalStretchFactor = 1.0f;
    float scaleFactor = 1.0f;
    Position camera;
    AwareRange awareRange;
};

// The view of the world one map widget shows: the camera (a fixed square or
// a followed creature), how many squares are visible and how large they are,
// which floors show and how they fade, the visible tiles of every floor
// collected when something changed, and the map, light and foreground
// passes drawn from them each frame.
class MapView : public LuaObject
{
public:
    // The bits handed with each tile to the tile and creature drawing.
    enum DrawFlags : uint32_t {
        DrawThings = 1,
        DrawLights = 2,
        DrawHealthBars = 4,
        DrawNames = 8,
        DrawManaBar = 16,
        DrawHarmony = 32,
    };

    struct FloorData
    {
        std::vector<TilePtr> shades;
        std::vector<TilePtr> tiles;
        Timer fadeTimer;
    };

    // The larger visible side above which tiles are collected on the pool.
    static constexpr int kLargeViewSide = 115;
    // The newest client version that collects and draws tiles column by
    // column and draws walkers without the diagonal rules.
    static constexpr uint16_t kLastColumnOrderVersion = 860;
    // The larger visible side above which squares shrink.
    static constexpr int kMaxTiledSide = 100;
    static constexpr uint8_t kNoLockedFloor = 255;

    MapView();
    ~MapView() override;

    // ---- geometry (logic thread) ---------------------------------------------
    void setVisibleDimension(const Size& visibleDimension);
    // False when the geometry is refused; the view then keeps its own.
    bool updateGeometry(const Size& visibleDimension);
    void updateViewportDirectionCache();
    void updateRect(const Rect& mapRect);
    Rect calcFramebufferSource(const Size& destSize);
    void setAntiAliasingMode(Crv::AntialiasingMode mode);

    // ---- camera --------------------------------------------------------------
    void followCreature(const CreaturePtr& creature);
    void setCameraPosition(const Position& position);
    Position getCameraPosition();
    void move(int32_t x, int32_t y);
    // Camera moves and tile changes reach the view through virtual
    // operations, so that other views may listen too.
    virtual void onCameraMove(const Point& offset);
    void onMapCenterChange(const Position& newPos, const Position& oldPos);
    virtual void onTileUpdate(const Position& position, const ThingPtr& thing, Crv::Operation operation);
    // Forgets the camera position the view last derived its state from.
    void resetLastCamera() { m_lastCameraPosition = Position(); }

    // ---- picking, highlight and cursors (logic thread) ------------------------
    // The square under a widget point (scaled by the HUD scale), or under a
    // point of a map of that size; invalid outside the map or without camera.
    Position getPosition(const Point& widgetPoint);
    Position getPosition(const Point& point, const Size& mapSize);
    // The tile a click on the square reaches across the visible floors.
    TilePtr getTopTile(Position position);
    std::vector<CreaturePtr> getSpectators(bool multiFloor = false);
    std::vector<CreaturePtr> getSightSpectators(bool multiFloor = false);
    void onMouseMove(const Position& position, bool causedByView = false);
    void updateHighlightTile(const Position& position);
    void destroyHighlightTile() { dropHighlightTile(); }
    void onKeyRelease(const InputEvent& event);
    void setMousePosition(const Position& position) { m_mousePosition = position; }
    // The first cursor the mouse holds of those the tile under it asks for
    // (a monster to attack, an NPC to talk to, a container or corpse, a
    // usable thing, a walkable square); empty when none applies.
    static std::string chooseTileCursor(const Tile& tile);
    // Sets the "default" cursor, or the window's own one without it.
    static void setDefaultCursor();

    // ---- map shader ----------------------------------------------------------
    // Switches the map shader on the main thread; a name the shader manager
    // does not hold draws without shader. Fades in seconds.
    void setShader(std::string_view name, float fadeIn = 0.0f, float fadeOut = 0.0f);
    // Queued right after the map pass: installs the map pool's callbacks.
    void registerEvents();
    // An empty path takes the crosshair down.
    void setCrosshairTexture(const std::string& path);

    // ---- floors --------------------------------------------------------------
    void lockFirstVisibleFloor(uint8_t firstVisibleFloor);
    void unlockFirstVisibleFloor();
    void setFloorViewMode(Crv::FloorViewMode mode);
    uint8_t calcFirstVisibleFloor(bool checkCovering);
    uint8_t calcLastVisibleFloor() const;
    void updateVisibleFloorBounds(uint8_t firstFloor);
    void onFloorChange(uint8_t floor, uint8_t previousFloor);
    void onFadeInFinished();
    // 0 (hidden) to 1 (fully shown) on the floor's fade timer.
    float getFadeLevel(uint8_t z) const;
    // Whether floors fade in and out rather than appear at once.
    bool isFloorFading() const { return m_floorViewMode == Crv::FloorViewFade && m_floorFading != 0; }

    // ---- visible tiles and passes --------------------------------------------
    void preLoad();
    void updateVisibleTiles();
    void drawFloor();
    void drawLights();
    void drawForeground(const Rect& rect);
    void updateLight();
    void onGlobalLightChange(const Light& light);
    void setDrawLights(bool enable);
    bool isDrawingLights() const;
    void addForegroundTile(const TilePtr& tile);
    void removeForegroundTile(const TilePtr& tile);
    // The draw flags of the view's switches.
    uint32_t getDrawFlags() const;
    // The top-left pixel of a square in the frame buffer.
    Point transformPositionTo2D(const Position& position) const;

    // ---- what the map widget sets and reads ----------------------------------
    const Size& getVisibleDimension() const { return m_visibleDimension; }
    const Size& getDrawDimension() const { return m_drawDimension; }
    const Rect& getRectDimension() const { return m_rectDimension; }
    const Point& getVirtualCenterOffset() const { return m_virtualCenterOffset; }
    const Point& getMoveOffset() const { return m_moveOffset; }
    uint16_t getTileSize() const { return m_tileSize; }
    const MapPosInfo& getPosInfo() const { return m_posInfo; }
    const AwareRange& getViewport() const { return m_currentViewport; }
    const AwareRange& getViewportForDirection(uint8_t direction) const { return m_viewportPerDirection.at(direction); }
    const std::vector<FloorData>& getFloors() const { return m_floors; }
    const std::vector<TilePtr>& getForegroundTiles() const { return m_foregroundTiles; }
    void clearForegroundTiles() { m_foregroundTiles.clear(); }
    uint8_t getCachedFirstVisibleFloor() const { return m_cachedFirstVisibleFloor; }
    uint8_t getCachedLastVisibleFloor() const { return m_cachedLastVisibleFloor; }
    uint8_t getFloorMin() const { return m_floorMin; }
    uint8_t getFloorMax() const { return m_floorMax; }
    uint8_t getLockedFirstVisibleFloor() const { return m_lockedFirstVisibleFloor; }
    uint32_t getFloorFadeState() const { return m_floorFadeState; }
    Crv::FloorViewMode getFloorViewMode() const { return m_floorViewMode; }
    Crv::AntialiasingMode getAntiAliasingMode() const { return m_antialiasingMode; }
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    bool isFollowingCreature() const { return m_followingCreature && m_follow; }
    const Position& getMousePosition() const { return m_mousePosition; }
    const TilePtr& getHighlightTile() const { return m_highlightTile; }
    LightView* getLightView() const { return m_lightView.get(); }
    bool isLargeView() const { return m_largeView; }
    bool isSmallView() const { return m_smallView; }
    bool isVisibleTilesDirty() const { return m_visibleTilesDirty; }
    bool isViewportEdgeDrawn() const { return m_viewportEdgeDrawn; }
    void setCrosshairTexture(const TexturePtr& texture) { m_crosshairTexture = texture; }
    const TexturePtr& getCrosshairTexture() const { return m_crosshairTexture; }
    // Forgets the visible dimension so that the next one is applied even
    // when it is the same.
    void resetVisibleDimension() { m_visibleDimension = Size(0, 0); }
    // The map shader and its cross-fade as the main thread last published
    // them; the logic thread reads this copy, never the drawn state.
    struct ShaderState
    {
        PainterShaderProgramPtr shader;
        PainterShaderProgramPtr nextShader;
        float fadeIn = 0.0f;
        float fadeOut = 0.0f;
        bool switchDone = true;
        Position originPosition;
    };
    ShaderState getShaderState() const;
    PainterShaderProgramPtr getShader() const { return getShaderState().shader; }
    PainterShaderProgramPtr getNextShader() const { return getShaderState().nextShader; }
    float getShaderFadeIn() const { return getShaderState().fadeIn; }
    float getShaderFadeOut() const { return getShaderState().fadeOut; }
    bool isShaderSwitchDone() const { return getShaderState().switchDone; }
    Position getShaderOriginPosition() const { return getShaderState().originPosition; }
    // Main thread: the map pool's callbacks around drawing its frame buffer.
    // The geometry is the one captured when the map pass was queued.
    struct ShaderGeometry
    {
        Position camera;
        Rect srcRect;
        Rect rectDimension;
        Size drawDimension;
        Point virtualCenterOffset;
        uint16_t tileSize = 0;
        // The map pool's scale when the pass was queued; the logic thread changes it during the pass.
        float poolScale = 1.0f;
    };
    void beforeMapDraw(const ShaderGeometry& geometry);
    static void afterMapDraw();
    // The opacity the map is drawn with at this point of the cross-fade.
    float updateShaderFade();
    bool isShiftSelect() const { return m_shiftSelect; }

    uint16_t m_floorFading = 500;
    float m_minimumAmbientLight = 0.0f;
    float m_shadowFloorIntensity = 0.0f;
    bool m_limitVisibleDimension = true;
    bool m_drawHealthBars = true;
    bool m_drawManaBar = true;
    bool m_drawNames = true;
    bool m_drawHarmony = true;
    bool m_drawViewportEdge = false;
    bool m_drawHighlightTarget = false;
    bool m_cursorAnimations = true;

private:
    // The squares a frame of this draw area may draw, on every side.
    static AwareRange viewportFor(const Size& drawDimension);
    // The light map's size for the draw area and the map's aware range.
    Size lightMapSize() const;
    // The geometry of the dimension in the smoothing mode, taking the mode
    // only when the geometry is taken.
    bool updateGeometry(const Size& visibleDimension, Crv::AntialiasingMode mode);
    // Which floors to collect and how their fades run after a camera change.
    void updateFloorFades(uint8_t firstFloor, uint8_t previousFirstFloor, uint8_t fromFloor);
    // The tiles of diagonals [start, end) into one set of floor lists.
    void collectTiles(std::vector<FloorData>& floors, int start, int end, uint8_t firstFloor, bool coveredCulling);
    void collectTile(std::vector<FloorData>& floors, const Position& position, uint8_t z, uint8_t firstFloor,
                     bool coveredCulling);
    // The collection spread over the thread pool; false when a part failed.
    bool collectTilesInParallel(int diagonals, uint8_t firstFloor, bool coveredCulling);
    void drawFloorTiles(uint8_t z, uint32_t flags);
    void drawCrosshair();
    void dropHighlightTile();
    void applyShader(const PainterShaderProgramPtr& shader, float fadeIn, float fadeOut);
    void publishShaderState();
    void setShaderUniforms(PainterShaderProgram& shader, const ShaderGeometry& geometry) const;

    uint8_t m_lockedFirstVisibleFloor = kNoLockedFloor;
    uint8_t m_cachedFirstVisibleFloor = 0;
    uint8_t m_cachedLastVisibleFloor = 0;
    uint8_t m_floorMin = 0;
    uint8_t m_floorMax = 0;
    uint16_t m_tileSize = 0;
    float m_shaderFadeIn = 0.0f;
    float m_shaderFadeOut = 0.0f;
    Rect m_rectDimension;
    Size m_drawDimension{-1, -1};
    Size m_visibleDimension{-1, -1};
    Point m_virtualCenterOffset;
    Point m_moveOffset;
    Position m_customCameraPosition;
    Position m_lastCameraPosition;
    Position m_mousePosition;
    Position m_shaderOriginPosition;
    std::array<AwareRange, 9> m_viewportPerDirection{};
    AwareRange m_currentViewport;
    bool m_visibleTilesDirty = true;
    bool m_posInfoDirty = true;
    bool m_resetCoveredCache = true;
    bool m_shaderSwitchDone = true;
    bool m_follow = true;
    bool m_drawLights = true;
    bool m_fadeInFinished = false;
    bool m_viewportEdgeDrawn = false;
    bool m_shiftSelect = false;
    bool m_largeView = false;
    bool m_smallView = false;
    uint32_t m_floorFadeState = 0;
    Crv::AntialiasingMode m_antialiasingMode = Crv::AntialiasingDisabled;
    std::vector<FloorData> m_floors;
    std::vector<std::vector<FloorData>> m_threadFloors;
    std::vector<TilePtr> m_foregroundTiles;
    PainterShaderProgramPtr m_shader;
    PainterShaderProgramPtr m_nextShader;
    // The shader last asked for, on the logic thread: the one the view is on
    // or will be on once the switches posted to the main thread have run.
    PainterShaderProgramPtr m_requestedShader;
    std::shared_ptr<LightView> m_lightView;
    CreaturePtr m_followingCreature;
    MapPosInfo m_posInfo;
    Crv::FloorViewMode m_floorViewMode = Crv::FloorViewNormal;
    Timer m_shaderFadeTimer;
    mutable std::mutex m_shaderStateMutex;
    ShaderState m_publishedShaderState;
    TilePtr m_highlightTile;
    TexturePtr m_crosshairTexture;
    DrawPool* m_mapPool = nullptr;
    std::vector<std::future<void>> m_tasks;
};

using MapViewPtr = std::shared_ptr<MapView>;
