// One frame of a map view's pools over a busy generated map (a full 15 x 11
// view: grounds everywhere, stacks of elevated items, effects and lamps, at
// night, with 50 creatures walking among them, each with its name and health
// bar). BM_MapViewPools builds the map, creature-information, light and
// foreground-map pools by the view's passes, the logic thread's part of a
// frame; the goal is under a millisecond. BM_MapViewFrameDrawn builds them and
// draws them to the window, as a frame of a moving view does. The reference,
// BM_ReplayRequestsToGl, records every draw request of the four pools once
// and replays them straight to GL through the painter's programs, without
// the pools: the same vertices, textures, colours and blending, the light
// map included.

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "asset_fixtures/legacy_writer.h"
#include "core/resources/resource_manager.h"
#include "core/settings/config_manager.h"
#include "game/assets/sprite_manager.h"
#include "game/assets/thing_draw_target.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/thing_type_builder.h"
#include "game/world/creature.h"
#include "game/world/effect.h"
#include "game/world/item.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

// After the project's headers: GLEW must come before any other OpenGL header.
#include <GL/glew.h>

#include "gl_bench_main.h"
#include "map_view_frame.h"
#include "raw_gl_draw.h"

namespace {

constexpr Position kCentre{1000, 1000, 7};
constexpr int kReach = 12;
enum : uint16_t { kGround = 1, kElevated, kCommon, kLamp };
constexpr uint16_t kEffectId = 1;
constexpr uint16_t kWalkerLook = 1;
constexpr int kWalkers = 50;
constexpr int kWalkersPerRow = 15;
const Size kViewSize(480, 352);

std::vector<uint8_t> solid(uint8_t value)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 32 * 32; ++i)
        pixels.insert(pixels.end(), {value, uint8_t(255 - value), value, 255});
    return pixels;
}

// Creatures spread over the view, each one step into a walk east.
void placeWalkers()
{
    const ThingTypePtr look = testsupport::TypeBuilder(ThingCategoryCreature, kWalkerLook).type();
    look->setPatterns(4, 1, 1);
    look->setLayers(1);
    look->setAnimationPhasesCount(1);
    look->setSprites({4, 4, 4, 4});
    look->resizeTextureSlots(1);
    for (int i = 0; i < kWalkers; ++i) {
        auto creature = std::make_shared<Creature>();
        creature->setId(0x40000000u + uint32_t(i));
        creature->setName("Walker " + std::to_string(i));
        creature->setHealthPercent(uint8_t(50 + i));
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(kWalkerLook);
        creature->setOutfit(outfit, false);
        creature->setSpeed(220);
        const Position from(kCentre.x - 7 + i % kWalkersPerRow, kCentre.y - 5 + (i / kWalkersPerRow) * 3, 7);
        g_map.addThing(creature, from);
        g_map.removeThing(creature);
        creature->setStepOnReappearance(true);
        g_map.addThing(creature, Position(from.x + 1, from.y, from.z));
    }
}

void addType(testsupport::TypeBuilder builder, uint32_t sprite)
{
    const ThingTypePtr& type = builder.type();
    type->setPatterns(1, 1, 1);
    type->setLayers(1);
    type->setAnimationPhasesCount(1);
    type->setSprites({sprite});
    type->resizeTextureSlots(1);
}

template<typename T>
void place(uint16_t id, const Position& position)
{
    auto thing = std::make_shared<T>();
    thing->setId(id);
    g_map.addThing(thing, position);
}

// Counts the sprites the map pass draws.
class SpriteCounter final : public ThingDrawTarget
{
public:
    float getScaleFactor() const override { return 1.0f; }
    bool shaderNeedFramebuffer() const override { return false; }
    bool isForegroundInterface() const override { return false; }
    void addTexturedRect(const Rect&, const std::shared_ptr<Texture>&, const Rect&, const Color&) override
    {
        ++sprites;
    }
    void resetOnlyOnceParameters() override {}
    void bindFrameBuffer(const Size&, const Color&) override {}
    void releaseFrameBuffer(const Rect&) override {}
    void resetShader() override {}

    size_t sprites = 0;
};

struct Scene
{
    Scene()
    {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("corvanth-map-view-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "config.ini") << "[graphics]\nmapAtlasSize=512\n";
        std::ofstream(dir / "busy.spr", std::ios::binary) << fixtures::encodeSpr(
            {solid(60), solid(120), solid(180), solid(240)}, fixtures::LegacyFormat::forVersion(860), 1);
        g_resources.init(nullptr);
        if (!g_resources.addSearchPath(dir.string()))
            std::abort();
        g_configs.loadPublicConfig("config.ini");
        if (!g_sprites.loadSpr("/busy"))
            std::abort();
        std::filesystem::remove_all(dir);
        g_drawPool.init();
        // The window's viewport is the view's size, as a client showing only
        // the map would have it.
        g_graphics.resize(kViewSize);

        g_things.init();
        addType(testsupport::TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround), 1);
        addType(testsupport::TypeBuilder(ThingCategoryItem, kElevated).attr(ThingAttrOnBottom).elevation(6), 2);
        addType(testsupport::TypeBuilder(ThingCategoryItem, kCommon), 3);
        addType(testsupport::TypeBuilder(ThingCategoryItem, kLamp).light(4), 4);
        addType(testsupport::TypeBuilder(ThingCategoryEffect, kEffectId), 4);
        g_map.init();
        g_map.setCentralPosition(kCentre);
        for (int y = -kReach; y <= kReach; ++y) {
            for (int x = -kReach; x <= kReach; ++x) {
                const Position square(kCentre.x + x, kCentre.y + y, 7);
                place<Item>(kGround, square);
                place<Item>(kElevated, square);
                place<Item>(kElevated, square);
                place<Item>(kCommon, square);
                if ((x + y) % 3 == 0)
                    place<Effect>(kEffectId, square);
                if ((x * 7 + y) % 5 == 0)
                    place<Item>(kLamp, square);
            }
        }

        placeWalkers();

        view = std::make_shared<MapView>();
        view->setCameraPosition(kCentre);
        view->updateRect(Rect(Point(0, 0), kViewSize));
        view->updateLight();
        view->preLoad();

        setThingDrawTarget(&counter);
        g_drawPool.preDraw(DrawPoolType::Map, [this] { view->drawFloor(); });
        setThingDrawTarget(nullptr);
    }

    MapViewPtr view;
    SpriteCounter counter;
};

Scene& scene()
{
    static Scene s_scene;
    return s_scene;
}

void BM_MapViewPools(benchmark::State& state)
{
    Scene& s = scene();
    MapView& view = *s.view;
    LightView& light = *view.getLightView();
    for (auto _ : state)
        preDrawMapViewFrame(view);
    state.counters["sprites"] = double(s.counter.sprites);
    state.counters["lights"] = double(light.getSources().size());
    state.counters["creatures"] = double(kWalkers);
}
BENCHMARK(BM_MapViewPools)->Unit(benchmark::kMicrosecond);

// The frame a moving view shows: the map pool is asked to repaint, as a step
// of a walker asks it, so that every pool hands its frame over; then the
// pools are built and drawn to the window and the driver finishes.
void drawnFrame(MapView& view)
{
    g_drawPool.repaint(DrawPoolType::Map);
    preDrawMapViewFrame(view);
    g_drawPool.draw();
    glFinish();
}

void BM_MapViewFrameDrawn(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        drawnFrame(*s.view);
}
BENCHMARK(BM_MapViewFrameDrawn)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One draw request as a pool hands it to the main thread: the vertices of
// the requests of one state in the order they were queued, with the
// texture, colour, opacity and blending of that state.
struct RecordedDraw
{
    CoordsBuffer coords;
    uint32_t textureId = 0;
    Matrix3 textureMatrix;
    Matrix3 transform;
    Color color;
    float opacity = 1.0f;
    CompositionMode composition = CompositionMode::Normal;
};

// The draws of one frame, and the light map texture they sample.
struct RecordedFrame
{
    std::vector<RecordedDraw> draws;
    TexturePtr lightMap;
};

constexpr std::array kPoolsInDrawOrder = {DrawPoolType::Map, DrawPoolType::Light, DrawPoolType::CreatureInformation,
                                          DrawPoolType::ForegroundMap};

// The states the replay draws as they are: normal blending, no clip, no
// shader, no transform.
bool plainState(const DrawPool::PoolState& state)
{
    return state.compositionMode == CompositionMode::Normal && state.blendEquation == BlendEquation::Add &&
           !state.clipRect.isValid() && !state.shaderProgram && !state.action &&
           state.transformMatrix.hash() == DEFAULT_MATRIX3.hash();
}

Matrix3 textureMatrixOf(uint16_t id)
{
    const Matrix3* matrix = g_textures.getMatrixById(id);
    return matrix ? *matrix : DEFAULT_MATRIX3;
}

std::optional<RecordedDraw> recordObject(const DrawPool::DrawObject& object)
{
    const DrawPool::PoolState& state = object.state;
    if (!plainState(state))
        return std::nullopt;
    RecordedDraw draw;
    draw.coords = *object.coords;
    draw.textureId = state.texture ? state.texture->getId() : state.textureId;
    draw.textureMatrix = textureMatrixOf(state.texture ? state.texture->getMatrixId() : state.textureMatrixId);
    draw.color = state.color;
    draw.opacity = state.opacity;
    return draw;
}

// The light pool's one request, the light map multiplied over the view: its
// finished texels in a texture of their own, a texel a square, drawn from
// the view's source rect onto its rect.
RecordedDraw lightMapDraw(const LightView& light, const MapPosInfo& info, TexturePtr& texture)
{
    std::vector<uint8_t> texels = light.getFinishedPixels();
    texture = std::make_shared<Texture>(std::make_shared<Image>(light.getMapSize(), 4, texels.data()));
    texture->setSmooth(true);
    texture->create();
    const float tile = float(light.getTileSize());
    RecordedDraw draw;
    draw.coords.getVertexArray().addQuad(float(info.rect.left()), float(info.rect.top()),
                                         float(info.rect.left() + info.rect.width()),
                                         float(info.rect.top() + info.rect.height()));
    draw.coords.getTextureCoordArray().addQuad(float(info.srcRect.left()) / tile, float(info.srcRect.top()) / tile,
                                               float(info.srcRect.left() + info.srcRect.width()) / tile,
                                               float(info.srcRect.top() + info.srcRect.height()) / tile);
    draw.textureId = texture->getId();
    draw.textureMatrix = textureMatrixOf(texture->getMatrixId());
    draw.color = Color::white;
    draw.composition = CompositionMode::Multiply;
    return draw;
}

// Where the map pool's frame buffer shows its part: the view's source rect
// of the buffer onto the view's rect on the screen.
Matrix3 frameBufferPlacement(const MapPosInfo& info)
{
    const float sx = float(info.rect.width()) / float(info.srcRect.width());
    const float sy = float(info.rect.height()) / float(info.srcRect.height());
    const float tx = float(info.rect.x()) - float(info.srcRect.x()) * sx;
    const float ty = float(info.rect.y()) - float(info.srcRect.y()) * sy;
    return Matrix3({sx, 0, tx, 0, sy, ty, 0, 0, 1}).transposed();
}

// Every request of the four pools in one frame, as the manager draws them.
// The map pool's own frame buffer is the pools' machinery, not a request:
// its placement is left out, and the replay draws the map's requests
// straight to the window where the buffer would have shown them. The light
// pool's action is the light map's draw. None when a request is one the
// replay does not draw.
std::optional<RecordedFrame> recordFrame(MapView& view)
{
    drawnFrame(view);
    const MapPosInfo& info = view.getPosInfo();
    RecordedFrame frame;
    for (const DrawPoolType type : kPoolsInDrawOrder) {
        DrawPool& pool = *g_drawPool.get(type);
        for (const DrawPool::DrawObject& object : pool.getDrawingObjects()) {
            if (object.action && type == DrawPoolType::Light)
                frame.draws.push_back(lightMapDraw(*view.getLightView(), info, frame.lightMap));
            else if (object.action && !pool.hasFrameBuffer())
                return std::nullopt;
            if (object.action || !object.coords)
                continue;
            std::optional<RecordedDraw> draw = recordObject(object);
            if (!draw)
                return std::nullopt;
            if (pool.hasFrameBuffer())
                draw->transform = frameBufferPlacement(info);
            frame.draws.push_back(std::move(*draw));
        }
    }
    return frame;
}

// The painter's blend functions of the two compositions the frame uses.
void blendFor(CompositionMode composition)
{
    if (composition == CompositionMode::Multiply)
        glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
}

void replay(const std::vector<RecordedDraw>& draws, const Size& window)
{
    PainterShaderProgram& textured = *g_painter->getTexturedProgram();
    PainterShaderProgram& solid = *g_painter->getSolidColorProgram();
    for (const RecordedDraw& draw : draws) {
        const bool isTextured = draw.coords.getTextureCoordCount() > 0;
        PainterShaderProgram& program = isTextured ? textured : solid;
        rawgl::useProgram(program, window, draw.textureMatrix, draw.transform);
        rawgl::setColor(program, draw.color, draw.opacity);
        blendFor(draw.composition);
        if (isTextured) {
            glBindTexture(GL_TEXTURE_2D, draw.textureId);
            rawgl::drawTextured(draw.coords);
        } else {
            rawgl::drawSolid(draw.coords);
        }
    }
    rawgl::handBack();
}

// Reference: every draw request of the four pools, recorded once from a
// drawn frame, replayed straight to GL through the painter's programs, one
// glDrawArrays per run of requests of one state; the driver finishes.
void BM_ReplayRequestsToGl(benchmark::State& state)
{
    Scene& s = scene();
    const std::optional<RecordedFrame> frame = recordFrame(*s.view);
    if (!frame) {
        state.SkipWithError("a request was one the replay does not draw");
        return;
    }
    const Size window = g_graphics.getViewportSize();
    for (auto _ : state) {
        replay(frame->draws, window);
        glFinish();
    }
    size_t vertices = 0;
    for (const RecordedDraw& draw : frame->draws)
        vertices += draw.coords.getVertexCount();
    state.counters["draws"] = double(frame->draws.size());
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_ReplayRequestsToGl)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runGlBenchmarks("map_view_bench", argc, argv);
}
