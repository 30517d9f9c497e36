// Queueing into a draw pool: merging by state, state hashes, the once-only
// setters, transforms, coordinate buffers and their cache. The light,
// creature-information and foreground-map pools make no GL objects; the
// foreground pool has a frame buffer of its own and needs the display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/gl_test_support.h"
#include "graphics/painter.h"
#include "graphics/texture.h"

namespace {

using pooltest::addFilled;
using pooltest::corners;
using pooltest::filled;
using pooltest::queuedCounts;
using pooltest::textured;

using pooltest::kColorA;
using pooltest::kColorB;

// The light pool compares a new request with the object queued last, so two requests of one colour
// and state in a row share a buffer.
TEST(DrawPoolTest, RequestsOfOneStateShareOneObjectAndBuffer)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    addFilled(*pool, corners(20, 0, 29, 9), kColorA);
    // Each rectangle is two triangles, so one object holds 2 x 6 = 12 vertices.
    EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{12}));
    EXPECT_EQ(pool->getObjects(DrawOrder::First)[0].state.color.rgba(), kColorA.rgba());
}

// The same three requests, coloured A, B, A, go to each pool type. The light pool joins neighbours
// only and keeps three objects; the other two find the first A object again and append to it.
TEST(DrawPoolTest, GroupingPoolsJoinARequestToTheObjectOfItsStateAnywhereInTheFrame)
{
    struct Case
    {
        DrawPoolType type;
        std::vector<size_t> counts;
        std::vector<uint32_t> colors;
    };
    // Joining across B moves the third rectangle ahead of B in the queue. The light pool keeps the
    // order of the calls instead, so its counts stay at 6, 6, 6.
    const std::vector<Case> cases = {
        {DrawPoolType::Light, {6, 6, 6}, {kColorA.rgba(), kColorB.rgba(), kColorA.rgba()}},
        {DrawPoolType::CreatureInformation, {12, 6}, {kColorA.rgba(), kColorB.rgba()}},
        {DrawPoolType::ForegroundMap, {12, 6}, {kColorA.rgba(), kColorB.rgba()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        const auto pool = DrawPool::create(c.type);
        addFilled(*pool, corners(0, 0, 9, 9), kColorA);
        addFilled(*pool, corners(10, 0, 19, 9), kColorB);
        addFilled(*pool, corners(20, 0, 29, 9), kColorA);
        EXPECT_EQ(queuedCounts(*pool), c.counts);
        // The counts 12 and 6 alone would also fit a wrong merge of A with B; the colours show
        // which state each object carries.
        std::vector<uint32_t> colors;
        for (const auto& object : pool->getObjects(DrawOrder::First))
            colors.push_back(object.state.color.rgba());
        EXPECT_EQ(colors, c.colors);
    }
}

// The search for a matching state spans the draw orders. The last request is made in the fifth
// order but lands in the first, beside the geometry of its state, and so leaves the order that was
// set for it.
TEST(DrawPoolTest, GroupedGeometryJoinsItsStatesObjectInAnEarlierDrawOrder)
{
    const auto pool = DrawPool::create(DrawPoolType::CreatureInformation);
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    pool->setDrawOrder(DrawOrder::Fifth);
    addFilled(*pool, corners(10, 0, 19, 9), kColorB);
    addFilled(*pool, corners(20, 0, 29, 9), kColorA);
    EXPECT_EQ(queuedCounts(*pool, DrawOrder::First), (std::vector<size_t>{12}));
    EXPECT_EQ(queuedCounts(*pool, DrawOrder::Fifth), (std::vector<size_t>{6}));

    // A new frame forgets the groups: the same state makes a new object.
    pool->release();
    // release() followed by resetState() is how these tests pass from one frame to the next.
    pool->resetState();
    // resetState() keeps the draw order, so without this line the request would go to the fifth
    // order.
    pool->setDrawOrder(DrawOrder::First);
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    // Six vertices in one object: nothing of the 12 queued before the release is left or added to.
    EXPECT_EQ(queuedCounts(*pool, DrawOrder::First), (std::vector<size_t>{6}));
}

TEST(DrawPoolTest, GeometryGoesToTheCurrentDrawOrderAndActionsToTheFirst)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    pool->setDrawOrder(DrawOrder::Fourth);
    addFilled(*pool, corners(0, 0, 9, 9));
    int ran = 0;
    // The fourth order is current here, yet the action is expected in the first.
    pool->addAction([&ran] { ++ran; });
    EXPECT_EQ(queuedCounts(*pool, DrawOrder::Fourth), (std::vector<size_t>{6}));
    ASSERT_EQ(pool->getObjects(DrawOrder::First).size(), 1u);
    const auto& action = pool->getObjects(DrawOrder::First)[0];
    // An action object is told from geometry by its missing coordinate buffer and a state hash of
    // 0.
    EXPECT_EQ(action.coords, nullptr);
    EXPECT_EQ(action.state.hash, 0u);
    // Nothing is drawn in this test, so the action is called by hand to show that the queued one
    // is the one given.
    action.action();
    EXPECT_EQ(ran, 1);
    // The draw order outlives the frame: drawing code sets it back itself.
    pool->resetState();
    EXPECT_EQ(pool->getDrawOrder(), DrawOrder::Fourth);
}

// Each change of a state field away from its default starts a new object;
// setting the default value again is the state of the first request.
TEST(DrawPoolTest, EveryStateFieldAwayFromItsDefaultSplitsObjects)
{
    struct Case
    {
        std::string name;
        // The change moves one field away from its default; its partner below must restore that
        // field exactly, or the hash comparison at the end fails.
        std::function<void(DrawPool&)> change;
        std::function<void(DrawPool&)> back;
    };
    const std::vector<Case> cases = {
        {"opacity", [](DrawPool& p) { p.setOpacity(0.5f); }, [](DrawPool& p) { p.setOpacity(1.0f); }},
        {"composition", [](DrawPool& p) { p.setCompositionMode(CompositionMode::Multiply); },
         [](DrawPool& p) { p.resetCompositionMode(); }},
        {"blend", [](DrawPool& p) { p.setBlendEquation(BlendEquation::Max); },
         [](DrawPool& p) { p.setBlendEquation(BlendEquation::Add); }},
        {"clip", [](DrawPool& p) { p.setClipRect(corners(0, 0, 99, 99)); }, [](DrawPool& p) { p.setClipRect(Rect()); }},
        {"translate", [](DrawPool& p) { p.translate(5, 0); }, [](DrawPool& p) { p.translate(-5, 0); }},
        {"rotate",
         [](DrawPool& p) {
             // The matrix is saved first because turning back by -0.5 could leave rounding errors
             // and with them another hash. The translation case can simply be undone, as 5 and -5
             // cancel exactly in floats.
             p.pushTransformMatrix();
             p.rotate(0.5f);
         },
         [](DrawPool& p) { p.popTransformMatrix(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pool = DrawPool::create(DrawPoolType::Light);
        addFilled(*pool, corners(0, 0, 9, 9));
        // The hash of the untouched state, against which the changed and the restored state are
        // both measured.
        const uint64_t plain = pool->currentState().hash;
        c.change(*pool);
        addFilled(*pool, corners(0, 0, 9, 9));
        EXPECT_NE(pool->currentState().hash, plain);
        c.back(*pool);
        addFilled(*pool, corners(0, 0, 9, 9));
        EXPECT_EQ(pool->currentState().hash, plain);
        // The third request has the hash of the first but still gets its own object, since the
        // light pool looks only at the object before it. A grouping pool would give 12 and 6.
        EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{6, 6, 6}));
    }
}

// These values would collide under a careless hash: the clips differ only in size, and both
// opacities become 0 when cut to an integer.
TEST(DrawPoolTest, ClipsThatShareACornerAndDifferentOpacitiesAreDifferentStates)
{
    const auto pool = DrawPool::create(DrawPoolType::CreatureInformation);
    for (const Rect& clip : {corners(0, 0, 9, 9), corners(0, 0, 19, 19), corners(0, 0, 9, 9)}) {
        pool->setClipRect(clip);
        addFilled(*pool, corners(0, 0, 4, 4));
    }
    // Grouped by state: the third joins the first.
    ASSERT_EQ(queuedCounts(*pool), (std::vector<size_t>{12, 6}));
    // The larger clip has an object to itself, so the 12 vertices before it belong to the two
    // equal small clips.
    EXPECT_EQ(pool->getObjects(DrawOrder::First)[1].state.clipRect, corners(0, 0, 19, 19));

    const auto light = DrawPool::create(DrawPoolType::Light);
    for (float opacity : {0.5f, 0.25f, 0.25f}) {
        light->setOpacity(opacity);
        addFilled(*light, corners(0, 0, 4, 4));
    }
    // 0.5 stands alone with 6 vertices; the two requests at 0.25 follow each other and share 12.
    EXPECT_EQ(queuedCounts(*light), (std::vector<size_t>{6, 12}));
}

// One setter per case: the value it sets once, a second value and a reader
// of the state field.
struct OnceOnlyCase
{
    std::string name;
    // The int is an index into the case's three values, not the value itself; the bool asks for
    // the once-only form.
    std::function<void(DrawPool&, int, bool)> set;
    // Turns the field back into its index, so that one test body can compare fields of different
    // types.
    std::function<int(const DrawPool::PoolState&)> read;
};

// The lambdas capture the value arrays by copy because the cases outlive this function's locals.
std::vector<OnceOnlyCase> onceOnlyCases()
{
    // Index 0 must hold the field's default in each of the four arrays: the tests read a 0 as
    // "back to the default".
    const std::array<float, 3> opacities = {1.0f, 0.5f, 0.25f};
    const std::array<Rect, 3> clips = {Rect(), corners(0, 0, 9, 9), corners(5, 5, 50, 50)};
    const std::array<CompositionMode, 3> modes = {CompositionMode::Normal, CompositionMode::Multiply,
                                                  CompositionMode::Light};
    const std::array<BlendEquation, 3> equations = {BlendEquation::Add, BlendEquation::Min, BlendEquation::Max};
    return {
        {"opacity", [=](DrawPool& p, int v, bool once) { p.setOpacity(opacities[size_t(v)], once); },
         [=](const DrawPool::PoolState& s) {
             // A value that is not in the list gives 3, the array's size, which matches none of
             // the expected indices.
             return int(std::find(opacities.begin(), opacities.end(), s.opacity) - opacities.begin());
         }},
        {"clip", [=](DrawPool& p, int v, bool once) { p.setClipRect(clips[size_t(v)], once); },
         [=](const DrawPool::PoolState& s) {
             return int(std::find(clips.begin(), clips.end(), s.clipRect) - clips.begin());
         }},
        {"composition", [=](DrawPool& p, int v, bool once) { p.setCompositionMode(modes[size_t(v)], once); },
         [=](const DrawPool::PoolState& s) {
             return int(std::find(modes.begin(), modes.end(), s.compositionMode) - modes.begin());
         }},
        {"blend", [=](DrawPool& p, int v, bool once) { p.setBlendEquation(equations[size_t(v)], once); },
         [=](const DrawPool::PoolState& s) {
             return int(std::find(equations.begin(), equations.end(), s.blendEquation) - equations.begin());
         }},
    };
}

// The state field of the last object queued: each request is queued in its
// own colour so that it makes its own object.
int lastQueued(const DrawPool& pool, const OnceOnlyCase& c)
{
    // Looks in the first draw order only, and needs at least one object there.
    return c.read(pool.getObjects(DrawOrder::First).back().state);
}

// Setting a once-only value saves the one before it, and the next request puts that back, whether
// or not it ends up in the queue. One pool runs through three rounds per setter, so each round
// also relies on the one before having cleaned up.
TEST(DrawPoolTest, AOnceOnlyValueAppliesToTheNextRequestOnly)
{
    // The texture has no image; it only serves to make a request that is dropped for its empty
    // source rect.
    const auto texture = std::make_shared<Texture>();
    for (const auto& c : onceOnlyCases()) {
        SCOPED_TRACE(c.name);
        const auto pool = DrawPool::create(DrawPoolType::Light);
        // Value 1 reaches the A request; the B request right after it must read 0 again.
        c.set(*pool, 1, true);
        addFilled(*pool, corners(0, 0, 9, 9), kColorA);
        addFilled(*pool, corners(0, 0, 9, 9), kColorB);
        ASSERT_EQ(pool->getObjects(DrawOrder::First).size(), 2u);
        EXPECT_EQ(c.read(pool->getObjects(DrawOrder::First)[0].state), 1);
        EXPECT_EQ(lastQueued(*pool, c), 0);

        // A second once-only value before the request: the first saved value
        // (the default) comes back after it.
        c.set(*pool, 1, true);
        // Setting 2 must not save the pending 1 as the value to return to. The A request then sees
        // 2 and the B request 0; a second save would make that last reading 1.
        c.set(*pool, 2, true);
        addFilled(*pool, corners(0, 0, 9, 9), kColorA);
        EXPECT_EQ(lastQueued(*pool, c), 2);
        addFilled(*pool, corners(0, 0, 9, 9), kColorB);
        EXPECT_EQ(lastQueued(*pool, c), 0);

        // A request that is dropped (a texture without a source rect) ends it too.
        c.set(*pool, 1, true);
        // If the dropped request left the value in place, it would leak into whatever is drawn
        // next.
        pool->add(Color::white, texture, textured(corners(0, 0, 9, 9), Rect()));
        EXPECT_EQ(c.read(pool->currentState()), 0);
        // The last object queued is a B one in the default state, so colour A gives this request
        // an object of its own to read.
        addFilled(*pool, corners(0, 0, 9, 9), kColorA);
        EXPECT_EQ(lastQueued(*pool, c), 0);
    }
}

// The value to return to is the one in force before the once-only call, not the field's default:
// plain 1, once 2, then 1 again where a reset to the default would read 0.
TEST(DrawPoolTest, AOnceOnlyValueFallsBackToThePlainValueSetBeforeIt)
{
    for (const auto& c : onceOnlyCases()) {
        SCOPED_TRACE(c.name);
        const auto pool = DrawPool::create(DrawPoolType::Light);
        c.set(*pool, 1, false);
        c.set(*pool, 2, true);
        addFilled(*pool, corners(0, 0, 9, 9), kColorA);
        EXPECT_EQ(lastQueued(*pool, c), 2);
        addFilled(*pool, corners(0, 0, 9, 9), kColorB);
        EXPECT_EQ(lastQueued(*pool, c), 1);
    }
}

// scale() sets the whole matrix to a pure scaling instead of multiplying it in, and does so only
// when the factor differs from the one in force. Callers therefore scale first and translate or
// rotate afterwards.
TEST(DrawPoolTest, ScaleReplacesTheTransformOncePerFactorAndFrame)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    // A frame begins at factor 1.0, so this call finds nothing to change.
    pool->scale(1.0f);
    EXPECT_EQ(pool->currentState().transformMatrix, Matrix3());

    pool->translate(7, 9);
    pool->rotate(0.3f);
    pool->scale(2.0f);
    // Nothing of the translation by (7, 9) or the rotation survives: the diagonal is 2, 2, 1 and
    // all else is 0.
    const Matrix3 doubled({2, 0, 0, 0, 2, 0, 0, 0, 1});
    EXPECT_EQ(pool->currentState().transformMatrix, doubled);

    // The same factor again changes nothing, whatever came in between.
    pool->translate(3, 0);
    // The doubled matrix with a translation on top. Had the repeated factor been applied again,
    // the translation would be lost.
    const Matrix3 moved = pool->currentState().transformMatrix;
    pool->scale(2.0f);
    EXPECT_EQ(pool->currentState().transformMatrix, moved);

    // A new frame starts at factor 1.0 with the identity.
    pool->resetState();
    EXPECT_EQ(pool->currentState().transformMatrix, Matrix3());
    // The factor is reset along with the matrix; if the pool still remembered 2.0, this call would
    // be skipped and the identity would stay.
    pool->scale(2.0f);
    EXPECT_EQ(pool->currentState().transformMatrix, doubled);
}

// Each operation moves what the ones before it produced.
TEST(DrawPoolTest, TranslateAndRotateApplyInTheOrderOfTheCalls)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    pool->translate(3, 4);
    // (1, 1) moves to (1 + 3, 1 + 4) = (4, 5), exact in floats, so no tolerance is needed.
    EXPECT_EQ(pooltest::transformed(pool->currentState().transformMatrix, 1, 1), (std::array<float, 2>{4, 5}));
    pool->rotate(float(std::numbers::pi / 2));
    // (1, 0) is moved to (4, 4), then turned a quarter to (-4, 4).
    const auto p = pooltest::transformed(pool->currentState().transformMatrix, 1, 0);
    // A quarter turn in float is not exact, hence the tolerance. Turning before translating would
    // have given (3, 5) instead.
    EXPECT_NEAR(p[0], -4.0f, 1e-5f);
    EXPECT_NEAR(p[1], 4.0f, 1e-5f);
}

TEST(DrawPoolTest, RotatingAboutAPointLeavesThatPointInPlace)
{
    struct Case
    {
        float x, y, angle;
    };
    // The points and angles cover negative coordinates and both directions of turning.
    for (const Case& c : {Case{10, 20, float(std::numbers::pi / 2)}, Case{-35, 7, 1.1f}, Case{300, 200, -2.5f}}) {
        const auto pool = DrawPool::create(DrawPoolType::Light);
        pool->rotate(c.x, c.y, c.angle);
        const Matrix3& m = pool->currentState().transformMatrix;
        const auto fixed = pooltest::transformed(m, c.x, c.y);
        EXPECT_NEAR(fixed[0], c.x, 1e-3f);
        EXPECT_NEAR(fixed[1], c.y, 1e-3f);
        // A point beside it turns about it.
        const auto moved = pooltest::transformed(m, c.x + 1, c.y);
        // With a quarter turn about (10, 20), the neighbour (11, 20) goes to (10 + cos, 20 + sin)
        // = (10, 21).
        EXPECT_NEAR(moved[0], c.x + std::cos(c.angle), 1e-3f);
        EXPECT_NEAR(moved[1], c.y + std::sin(c.angle), 1e-3f);
    }
}

// Pushes nest: the first pop returns to the rotated matrix, the second to the one that was only
// translated.
TEST(DrawPoolTest, PoppingTheTransformRestoresThePushedOne)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    pool->translate(1, 2);
    const Matrix3 outer = pool->currentState().transformMatrix;
    pool->pushTransformMatrix();
    pool->rotate(1.0f);
    pool->pushTransformMatrix();
    pool->translate(9, 9);
    pool->popTransformMatrix();
    pool->popTransformMatrix();
    EXPECT_EQ(pool->currentState().transformMatrix, outer);
    // Equal matrices must also hash alike, because requests are matched by the hash of their
    // state.
    EXPECT_EQ(pool->currentState().transformMatrix.hash(), outer.hash());
}

TEST(DrawPoolTest, EachMethodTypeAddsItsGeometry)
{
    using Type = DrawPool::DrawMethodType;
    struct Case
    {
        DrawPool::DrawMethod method;
        // The expected counts: with texture coordinates there is one per vertex, without them
        // none.
        size_t vertices;
        size_t texCoords;
    };
    // A rectangle is 6 vertices, a triangle 3, and an outline four edges of 6, which makes 24. The
    // last case casts 9 to the method type and expects it to add nothing.
    const std::vector<Case> cases = {
        {filled(corners(0, 0, 9, 9)), 6, 0},
        {textured(corners(0, 0, 9, 9), corners(0, 0, 4, 4)), 6, 6},
        {pooltest::triangle(Point(0, 0), Point(10, 0), Point(0, 10)), 3, 0},
        // 20 x 10 tiled with 10 x 10: two tiles.
        {textured(corners(0, 0, 19, 9), corners(0, 0, 9, 9), Type::RepeatedRect), 12, 12},
        {pooltest::outline(corners(0, 0, 9, 9), 2), 24, 0},
        {textured(corners(0, 0, 9, 9), corners(0, 0, 4, 4), Type::UpsideDownRect), 6, 6},
        {textured(corners(0, 0, 9, 9), corners(0, 0, 4, 4), Type(9)), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.method.type));
        CoordsBuffer buffer;
        // addCoords() needs no pool, so the geometry can be checked without any queueing or state.
        DrawPool::addCoords(buffer, c.method);
        EXPECT_EQ(buffer.getVertexCount(), c.vertices);
        EXPECT_EQ(buffer.getTextureCoordCount(), c.texCoords);
    }
    // Upside down: the destination's rows swap, the source's do not.
    CoordsBuffer plain;
    CoordsBuffer flipped;
    DrawPool::addCoords(plain, textured(corners(0, 0, 9, 9), corners(0, 0, 4, 4)));
    DrawPool::addCoords(flipped, textured(corners(0, 0, 9, 9), corners(0, 0, 4, 4), Type::UpsideDownRect));
    // Comparing the first vertex is enough: the flip moves it to another row while its texture
    // coordinate stays the same.
    EXPECT_NE(pooltest::firstPoint(plain.getVertexArray()), pooltest::firstPoint(flipped.getVertexArray()));
    EXPECT_EQ(pooltest::firstPoint(plain.getTextureCoordArray()), pooltest::firstPoint(flipped.getTextureCoordArray()));
}

TEST(DrawPoolTest, AGivenCoordinateBufferIsCopiedNotKept)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    const auto texture = std::make_shared<Texture>();
    auto given = std::make_shared<CoordsBuffer>();
    given->addRect(corners(0, 0, 9, 9), corners(0, 0, 9, 9));
    pool->add(Color::white, texture, DrawPool::DrawMethod(), given);
    // The caller goes on filling its buffer after the request; the queued object must still hold
    // the first 6 vertices.
    given->addRect(corners(10, 0, 19, 9), corners(0, 0, 9, 9));
    // A count of 1 shows that the pool kept no reference to the caller's buffer.
    EXPECT_EQ(given.use_count(), 1);
    ASSERT_EQ(queuedCounts(*pool), (std::vector<size_t>{6}));
    EXPECT_EQ(pool->getObjects(DrawOrder::First)[0].coords->getTextureCoordCount(), 6u);

    // An empty buffer with a texture queues nothing.
    pool->add(Color::white, texture, DrawPool::DrawMethod(), std::make_shared<CoordsBuffer>());
    EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{6}));
}

TEST(DrawPoolTest, ATextureWithoutAGlNameIsKeptByPointer)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    const auto texture = std::make_shared<Texture>();
    // A texture with a GL name and this permission can be queued by its id. This one has never
    // been created and its id is 0, so the pointer is all that identifies it.
    texture->allowAtlasCache();
    pool->add(Color::white, texture, textured(corners(0, 0, 9, 9), corners(0, 0, 9, 9)));
    ASSERT_EQ(queuedCounts(*pool), (std::vector<size_t>{6}));
    const auto& state = pool->getObjects(DrawOrder::First)[0].state;
    EXPECT_EQ(state.texture, texture);
    EXPECT_EQ(state.textureId, 0u);
}

// Textured geometry without a texture draws nothing; merged with untextured
// geometry of the same state it would leave a buffer whose vertices and
// texture coordinates no longer pair up.
TEST(DrawPoolTest, TexturedGeometryWithoutATextureIsNotMixedIntoUntexturedBuffers)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    auto withCoords = std::make_shared<CoordsBuffer>();
    withCoords->addRect(corners(0, 0, 9, 9), corners(0, 0, 9, 9));
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    // The once-only opacity is here to show that the refused request below still uses it up.
    pool->setOpacity(0.5f, true);
    EXPECT_NO_THROW(pool->add(kColorA, nullptr, textured(corners(0, 0, 9, 9), corners(0, 0, 4, 4))));
    EXPECT_EQ(pool->getOpacity(), 1.0f);
    pool->add(kColorA, nullptr, DrawPool::DrawMethod(), withCoords);
    // Untextured and of the same state as the first rectangle, so it joins that object even though
    // two refused requests came between.
    pool->add(kColorA, nullptr, pooltest::triangle(Point(0, 0), Point(5, 0), Point(0, 5)));
    for (const auto& object : pool->getObjects(DrawOrder::First)) {
        ASSERT_NE(object.coords, nullptr);
        // The rule for each queued buffer: no texture coordinates at all, or exactly one per
        // vertex.
        const size_t texCoords = object.coords->getTextureCoordCount();
        EXPECT_TRUE(texCoords == 0 || texCoords == object.coords->getVertexCount());
    }
    // 6 vertices of the rectangle and 3 of the triangle; neither textured request left anything.
    EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{9}));

    // An untextured buffer without a texture is geometry like any other.
    auto shapes = std::make_shared<CoordsBuffer>();
    shapes->addRect(corners(0, 0, 3, 3));
    pool->add(kColorA, nullptr, DrawPool::DrawMethod(), shapes);
    // The buffer's rectangle joins the same object: 9 + 6 = 15.
    EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{15}));
}

// A repeat of more tiles than a buffer takes (a one-pixel pattern over a
// large widget) loses that request, not the build around it.
TEST(DrawPoolTest, AGeometryTheBufferRefusesDropsOnlyThatRequest)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    const auto texture = std::make_shared<Texture>();
    // Watches the log from here on, so that the dropped request can be shown to leave exactly one
    // message.
    testsupport::LogWatch log;
    pool->setOpacity(0.5f, true);
    // 600 x 600 pixels covered by a 1 x 1 source would take 360,000 tiles. The refusal must not
    // reach the caller as an exception.
    EXPECT_NO_THROW(
        pool->add(Color::white, texture,
                  textured(corners(0, 0, 599, 599), corners(0, 0, 0, 0), DrawPool::DrawMethodType::RepeatedRect)));
    EXPECT_EQ(pool->getOpacity(), 1.0f);
    EXPECT_EQ(log.count("Draw request dropped: too many tiles to repeat a 1x1 source over a 600x600 destination"), 1);
    pool->add(Color::white, texture,
              textured(corners(0, 0, 599, 599), corners(0, 0, 99, 99), DrawPool::DrawMethodType::RepeatedRect));
    // The refused request leaves its object behind with an empty buffer. The second request has
    // opacity 1.0 instead of 0.5 and so gets its own object: 6 x 6 tiles of 6 vertices, 216 in
    // all.
    EXPECT_EQ(pooltest::queuedCounts(*pool), (std::vector<size_t>{0, 36 * 6}));
}

TEST(DrawPoolTest, SpentBuffersReturnClearedToTheCacheAndAreReused)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    CoordsBufferPtr buffer = pool->getCoordsBuffer();
    // The bare address is kept for comparison only; the shared pointer is about to be given up.
    CoordsBuffer* const address = buffer.get();
    buffer->addRect(corners(0, 0, 9, 9));
    // Dropping the last reference is what sends a buffer back to its pool; there is no call for
    // returning it.
    buffer.reset();
    EXPECT_EQ(pool->getCachedCoordsBuffers(), 1u);
    buffer = pool->getCoordsBuffer();
    EXPECT_EQ(buffer.get(), address);
    EXPECT_EQ(buffer->getVertexCount(), 0u);
    // A buffer handed out leaves the cache, so it cannot be given to a second user meanwhile.
    EXPECT_EQ(pool->getCachedCoordsBuffers(), 0u);
    buffer.reset();

    // A frame's buffers come back when the frame after it is released.
    pool->resetState();
    // Two colours make two objects and take two buffers: the cached one and a new one.
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    addFilled(*pool, corners(0, 0, 9, 9), kColorB);
    pool->release();
    pool->resetState();
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    // The first frame's two buffers are still held after its release, so this request had to make
    // a third.
    EXPECT_EQ(pool->getCachedCoordsBuffers(), 0u);
    pool->release();
    // The second release lets go of the first frame, whose two buffers return; the third still
    // belongs to the frame just released.
    EXPECT_EQ(pool->getCachedCoordsBuffers(), 2u);
}

TEST(DrawPoolTest, ADisabledPoolFreesSpentBuffersInsteadOfCachingThem)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    CoordsBufferPtr kept = pool->getCoordsBuffer();
    CoordsBufferPtr freed = pool->getCoordsBuffer();
    // Given up while the pool is enabled, so this buffer goes into the cache.
    kept.reset();
    pool->setEnable(false);
    // The leak checker sees it if it is neither cached nor deleted.
    freed.reset();
    // The count stays at 1: the second buffer was not cached, and disabling the pool did not empty
    // the cache.
    EXPECT_EQ(pool->getCachedCoordsBuffers(), 1u);
    pool->setEnable(true);
}

class DrawPoolDisplayTest : public gltest::GraphicsFixture
{
protected:
    void TearDown() override
    {
        // Tasks posted to the main thread are run now, so that none is left waiting for the next
        // test.
        g_mainDispatcher.poll();
        g_painter->resetState();
        GraphicsFixture::TearDown();
    }
};

// The user-interface pool draws into its own frame buffer: a request that
// repeats the one before it would draw the same pixels again.
TEST_F(DrawPoolDisplayTest, AFrameBufferPoolDropsOnlyExactRepeatsOfTheRequestBefore)
{
    const auto pool = DrawPool::create(DrawPoolType::Foreground);
    pool->resetState();
    // The content hash sums up what was queued; the steps below check that a dropped repeat leaves
    // it alone.
    const uint64_t empty = pool->getContentHash();
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    const uint64_t once = pool->getContentHash();
    EXPECT_NE(once, empty);
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{6}));
    // A repeat changes neither the vertices nor the hash, so the frame still counts as the same
    // content.
    EXPECT_EQ(pool->getContentHash(), once);

    // With a coordinate buffer the method says nothing of the geometry.
    auto buffer = std::make_shared<CoordsBuffer>();
    buffer->addRect(corners(0, 0, 9, 9));
    // The method equals that of the last request, but the geometry comes from the buffer, so the
    // pool must not take this for a repeat. It joins the object of its state: 6 + 6 = 12.
    pool->add(kColorA, nullptr, filled(corners(0, 0, 9, 9)), buffer);
    EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{12}));

    // The same corner with another size is another draw.
    addFilled(*pool, corners(0, 0, 19, 19), kColorA);
    EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{18}));
    // So is the first one again, now that another came between.
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    // Only the request directly before is compared, so a rectangle drawn earlier in the frame is
    // queued again.
    EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{24}));
}

TEST_F(DrawPoolDisplayTest, OutlinesAndTrianglesRepeatOnlyWithTheSamePlaceAndWidth)
{
    const auto pool = DrawPool::create(DrawPoolType::Foreground);
    pool->resetState();
    const auto outline = [&](const Rect& dest, uint16_t width) {
        pool->add(kColorA, nullptr, pooltest::outline(dest, width));
    };
    outline(corners(0, 0, 9, 9), 1);
    outline(corners(30, 0, 39, 9), 1);
    outline(corners(30, 0, 39, 9), 1);
    outline(corners(30, 0, 39, 9), 2);
    // Four outlines are asked for and the third repeats the second: 3 x 24 = 72 vertices in one
    // object.
    EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{72}));

    // Another colour starts a second object. The exact repeat is dropped and the triangle with one
    // moved corner is kept, which gives 2 x 3 = 6 vertices.
    pool->add(kColorB, nullptr, pooltest::triangle(Point(0, 0), Point(10, 0), Point(0, 10)));
    pool->add(kColorB, nullptr, pooltest::triangle(Point(0, 0), Point(10, 0), Point(0, 10)));
    pool->add(kColorB, nullptr, pooltest::triangle(Point(1, 0), Point(10, 0), Point(0, 10)));
    EXPECT_EQ(queuedCounts(*pool), (std::vector<size_t>{72, 6}));
}

} // namespace
