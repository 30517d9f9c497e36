// The effect, missile, floating text and map shader messages read through
// the dispatcher: single effects of the older protocols, the effect lists
// of the newer ones with every kind of entry, missiles flying either way,
// the removal of an effect and the shader of the first map view.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "game/map/map_view.h"
#include "game/player_messages_test_support.h"
#include "game/world/animated_text.h"
#include "game/world/effect.h"
#include "game/world/missile.h"
#include "graphics/gl_test_support.h"
#include "graphics/painter_shader_program.h"
#include "graphics/shader_manager.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using F = std::vector<Crv::GameFeature>;

// Feeds effect, missile, text and shader messages to the protocol and reads the outcome from the
// global map. The fixture registers a few small effect and missile types, and use() then selects
// the version and features that decide the byte layout. parseLinedUp() runs the bytes, after which
// effectsAt() and missiles() show what the map holds. Animated texts and shader switches go
// through dispatchers that no loop drives here, so tests poll them by hand before checking. Tests
// that reuse the square clean the map between rounds.
constexpr uint16_t kFirstEffect = 1;
constexpr uint16_t kEffect = 5;
constexpr uint16_t kOtherEffect = 6;
constexpr uint16_t kMissile = 3;
// Above every loaded type of its category.
constexpr uint16_t kInvalidMissile = 9;
// Does not fit in one byte, so it can be sent only where ids are 16 bits wide, and no effect type
// is registered for it.
constexpr uint16_t kInvalidWideEffect = 300;
constexpr Position kSquare{1000, 1000, 7};

class EffectMessagesTest : public ::testing::Test, protected testsupport::PlayerMessageReads
{
protected:
    void SetUp() override
    {
        startWorld();
        // Id 1 is needed too, because wire value 0 stands for it up to version 750.
        for (const uint16_t id : {kFirstEffect, kEffect, kOtherEffect}) {
            const ThingTypePtr type = testsupport::TypeBuilder(ThingCategoryEffect, id).type();
            type->setPatterns(1, 1, 1);
            type->setAnimationPhasesCount(4);
        }
        testsupport::TypeBuilder(ThingCategoryMissile, kMissile).type()->setPatterns(3, 3, 1);
        g_map.setFloatingEffect(true);
        // No frame is ever measured here, which would count as slow; and
        // effects of one size on one square would wait behind each other.
        g_app.optimize(false);
        // The application object outlives the test, so the old setting is kept and put back in
        // TearDown.
        m_forcedOptimization = g_app.isForcedEffectOptimization();
        g_app.forceEffectOptimization(false);
    }

    void TearDown() override
    {
        // Undoes the global settings of SetUp before the world goes down, so that tests running
        // later do not inherit them.
        g_app.forceEffectOptimization(m_forcedOptimization);
        g_app.optimize(true);
        g_map.setFloatingEffect(false);
        stopWorld();
    }

    // The ids in the tile's own order, with repeats kept. A position without a tile gives an empty
    // list, the same as a tile without effects.
    static std::vector<uint16_t> effectsAt(const Position& position)
    {
        std::vector<uint16_t> ids;
        if (const TilePtr& tile = g_map.getTile(position)) {
            for (const EffectPtr& effect : tile->getEffects())
                ids.push_back(uint16_t(effect->getId()));
        }
        return ids;
    }

    bool m_forcedOptimization = false;

    // Refers to the map's live list for the floor of kSquare, so a call after a message sees its
    // result. Missiles on other floors are not included.
    static const std::vector<MissilePtr>& missiles() { return g_map.getFloorMissiles(kSquare.z); }

    // Turns a distance in squares into the pixel offset that missiles report. With a sprite size
    // of 32, squares(-2, 3) is (-64, 96).
    static Point squares(int dx, int dy)
    {
        const int size = g_gameConfig.getSpriteSize();
        return {dx * size, dy * size};
    }
};

struct SingleEffectCase
{
    uint16_t version;
    F features;
    // Ready-made bytes, so each row fixes the width of the id itself, to match its version and
    // features.
    std::string idBytes;
    std::vector<uint16_t> shown;
    // Null when the row expects no particular log line; otherwise the text must be logged exactly
    // once.
    const char* logged = nullptr;
};

} // namespace

TEST_F(EffectMessagesTest, OlderProtocolsSendOneEffectPerMessage)
{
    // At 750 the byte 4 shows effect 5, while from 751 on the byte is the id itself. That turns 0
    // from the first effect into an invalid id.
    const SingleEffectCase cases[] = {
        // Up to 750 the wire counts effects from 0.
        {750, {}, Bytes().u8(0).bytes(), {kFirstEffect}},
        {750, {}, Bytes().u8(kEffect - 1).bytes(), {kEffect}},
        {751, {}, Bytes().u8(kEffect).bytes(), {kEffect}},
        {751, {}, Bytes().u8(0).bytes(), {}, "invalid effect id 0"},
        {1202, {}, Bytes().u8(kOtherEffect).bytes(), {kOtherEffect}},
        {1202, {Crv::kFeatureMagicEffectU16}, Bytes().u16(kOtherEffect).bytes(), {kOtherEffect}},
        {1202, {Crv::kFeatureMagicEffectU16}, Bytes().u16(kInvalidWideEffect).bytes(), {}, "invalid effect id 300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << testsupport::hexOf(c.idBytes));
        use(c.version, c.features);
        // The rows share one square, so effects of the row before would otherwise be counted
        // again.
        g_map.clean();
        EXPECT_THAT(parseLinedUp(Bytes().u8(0x83).position(kSquare).raw(c.idBytes).bytes()), testing::IsEmpty());
        EXPECT_EQ(effectsAt(kSquare), c.shown);
        if (c.logged) {
            EXPECT_EQ(loggedCount(c.logged), 1u);
        }
    }
}

// Every kind of entry, with an invalid missile between two good entries:
// the entries after it still count.
TEST_F(EffectMessagesTest, AnEffectListReadsEveryKindAndSkipsInvalidIds)
{
    // Feature 105 widens the ids alone, feature 132 adds the source kinds alone.
    const struct
    {
        F features;
        // Repeats what the feature list implies, so that the builders below write the same layout
        // the parser is told to expect.
        bool wide;
        bool sources;
    } layouts[] = {
        {{}, false, false},
        {{Crv::kFeatureEffectIdsU16}, true, false},
        {{Crv::kFeatureEffectSourceKind}, false, true},
        {{Crv::kFeatureEffectIdsU16, Crv::kFeatureEffectSourceKind}, true, true},
    };
    for (const uint16_t version : {1203, 1281, 1412}) {
        for (const auto& layout : layouts) {
            SCOPED_TRACE(testing::Message() << version << " wide " << layout.wide << " sources " << layout.sources);
            use(version, layout.features);
            g_map.clean();
            const bool wide = layout.wide;
            const bool sources = layout.sources;
            // Writes an id in the width of the current layout. It returns the builder, so calls
            // can be nested and the source kind added behind.
            auto id = [wide](Bytes& out, uint16_t value) -> Bytes& {
                return wide ? out.u16(value) : out.u8(uint8_t(value));
            };
            // Adds the source byte where the layout has one and otherwise leaves the bytes
            // untouched, so one entry list serves all four layouts.
            auto source = [sources](Bytes& out, uint8_t kind) -> Bytes& { return sources ? out.u8(kind) : out; };
            Bytes list;
            list.u8(0x83).position(kSquare);
            source(id(list.u8(3), kEffect), 2);
            // The offset is two signed bytes: -2 goes out as 0xFE and must be read back as two
            // squares to the west. The source byte comes after the offset, not directly after the
            // id.
            source(id(list.u8(4), kMissile).u8(uint8_t(-2)).u8(3), 1);
            // Kinds 6 and 7 differ in length, with one and two single bytes before their 16-bit
            // value. They add no effect or missile, so only their exact consumption is tested.
            list.u8(6).u8(1).u16(700);
            list.u8(7).u8(1).u8(2).u16(701);
            // Kinds 1, 2 and 8 carry one byte each. They do not move the entries after them, since
            // the last effect still lands on the same square.
            list.u8(1).u8(0xAA).u8(2).u8(0xBB).u8(8).u8(200);
            // The id is invalid, yet its offset and source byte must still be read, or the next
            // entry would start in the middle of this one.
            source(id(list.u8(4), kInvalidMissile).u8(1).u8(1), 3);
            source(id(list.u8(5), kMissile).u8(uint8_t(-2)).u8(3), 4);
            // A second invalid entry, this time an effect, again followed by a good one that has
            // to appear.
            source(id(list.u8(3), 0), 0);
            source(id(list.u8(3), kOtherEffect), 3);
            // Kind 0 ends the list. There is no count in front, so the parser depends on this byte
            // to stop.
            list.u8(0);

            EXPECT_THAT(parseLinedUp(list.bytes()), testing::IsEmpty());
            EXPECT_THAT(effectsAt(kSquare), testing::UnorderedElementsAre(kEffect, kOtherEffect));
            EXPECT_EQ(loggedCount("invalid missile id 9"), 1u);
            EXPECT_EQ(loggedCount("invalid effect id 0"), 1u);
            // Stops the test here if a missile is lacking, because the lines below index the list.
            ASSERT_EQ(missiles().size(), 2u);
            const MissilePtr& outward = missiles()[0];
            const MissilePtr& inward = missiles()[1];
            // Kind 4 flies from the square, kind 5 towards it.
            EXPECT_EQ(outward->getPosition(), kSquare);
            EXPECT_EQ(outward->getOffset(), squares(-2, 3));
            // The offset names the far end, so this missile starts at (998, 1003) and flies back
            // by the reverse distance, (2, -3) squares.
            EXPECT_EQ(inward->getPosition(), Position(kSquare.x - 2, kSquare.y + 3, kSquare.z));
            EXPECT_EQ(inward->getOffset(), squares(2, -3));
            // Without the source feature no such byte is on the wire and the kind stays 0.
            EXPECT_EQ(outward->getSourceKind(), sources ? 1 : 0);
            EXPECT_EQ(inward->getSourceKind(), sources ? 4 : 0);
            const TilePtr& tile = g_map.getTile(kSquare);
            ASSERT_TRUE(tile);
            for (const EffectPtr& effect : tile->getEffects())
                EXPECT_EQ(effect->getSourceKind(), !sources ? 0 : effect->getId() == kEffect ? 2 : 3);
        }
    }
}

TEST_F(EffectMessagesTest, AnEmptyListShowsNothing)
{
    use(1412);
    // The list is nothing but its end marker, which must be consumed without placing anything.
    EXPECT_THAT(parseLinedUp(Bytes().u8(0x83).position(kSquare).u8(0).bytes()), testing::IsEmpty());
    EXPECT_TRUE(effectsAt(kSquare).empty());
    EXPECT_TRUE(missiles().empty());
}

TEST_F(EffectMessagesTest, ADistanceMissileFliesFromTheFirstPositionToTheSecond)
{
    // Three squares east and one north, at (1003, 999), so that swapped axes or a wrong sign would
    // give a different offset.
    const Position to(kSquare.x + 3, kSquare.y - 1, kSquare.z);
    const struct
    {
        uint16_t version;
        F features;
        std::string idBytes;
        size_t flying;
    } cases[] = {
        {860, {}, Bytes().u8(kMissile).bytes(), 1},
        {1412, {Crv::kFeatureDistanceEffectU16}, Bytes().u16(kMissile).bytes(), 1},
        {1412, {Crv::kFeatureDistanceEffectU16}, Bytes().u16(kInvalidMissile).bytes(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << testsupport::hexOf(c.idBytes));
        use(c.version, c.features);
        g_map.clean();
        parseLinedUp(Bytes().u8(0x85).position(kSquare).position(to).raw(c.idBytes).bytes());
        ASSERT_EQ(missiles().size(), c.flying);
        // An invalid id leaves no missile to look at, so the row checks the log and skips the
        // indexing below.
        if (c.flying == 0) {
            EXPECT_EQ(loggedCount("invalid missile id 9"), 1u);
            continue;
        }
        EXPECT_EQ(missiles()[0]->getPosition(), kSquare);
        // The offset is the target minus the start: 1003 - 1000 = 3 and 999 - 1000 = -1, in
        // squares.
        EXPECT_EQ(missiles()[0]->getOffset(), squares(3, -1));
    }
}

TEST_F(EffectMessagesTest, AnimatedTextsUpTo1319AndEffectRemovalAbove)
{
    g_app.setDrawTexts(true);
    use(1319);
    const std::string textBytes = Bytes().u8(0x84).position(kSquare).u8(215).string("123").bytes();
    const std::string clearBytes = Bytes().u8(0x84).position(kSquare).u8(0).string("45").bytes();
    // Both texts travel in one run, so the second also shows that the first was read to its end.
    parseLinedUp(textBytes + clearBytes);
    // Texts reach the map through this dispatcher, so the list is complete only after the poll.
    g_textDispatcher.poll();
    const auto& texts = g_map.getAnimatedTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->getText(), "123");
    EXPECT_EQ(texts[0]->getColor(), Color::white);
    EXPECT_EQ(texts[0]->getPosition(), kSquare);
    // Colour 0 comes out as transparent here too, not as the black that its place in the colour
    // cube would suggest.
    EXPECT_EQ(texts[1]->getColor(), Color::alpha);
    g_map.cleanTexts();

    // Past the colour cube every index is fully transparent.
    for (int color = 216; color <= 255; ++color) {
        SCOPED_TRACE(color);
        // The counter is an int because a uint8_t could never pass 255 and the loop would not end.
        // It is narrowed only here, for the wire.
        parseLinedUp(Bytes().u8(0x84).position(kSquare).u8(uint8_t(color)).string("9").bytes());
        g_textDispatcher.poll();
        ASSERT_EQ(g_map.getAnimatedTexts().size(), 1u);
        EXPECT_EQ(g_map.getAnimatedTexts()[0]->getColor(), Color::alpha);
        // Empties the list each round, so that the count of 1 above belongs to the current colour.
        g_map.cleanTexts();
    }

    // Above 1319 the same opcode removes the first effect of an id.
    for (const F& features : {F{}, F{Crv::kFeatureEffectIdsU16}}) {
        use(1320, features);
        g_map.clean();
        // The empty feature set means ids of one byte, the other set ids of two.
        auto id = [&](uint16_t value) {
            return features.empty() ? Bytes().u8(uint8_t(value)).bytes() : Bytes().u16(value).bytes();
        };
        // The effects are added straight to the map, so this part depends on the removal message
        // alone.
        for (const uint16_t effectId : {kEffect, kOtherEffect}) {
            auto effect = std::make_shared<Effect>();
            effect->setId(effectId);
            g_map.addThing(effect, kSquare);
        }
        const Position empty(kSquare.x + 1, kSquare.y, kSquare.z);
        // Three removals in one run: a hit, a square without effects, which must pass quietly, and
        // id 0, which is refused with a log line. Only effect 5 goes and 6 stays.
        parseLinedUp(Bytes().u8(0x84).position(kSquare).raw(id(kEffect)).bytes() +
                     Bytes().u8(0x84).position(empty).raw(id(kEffect)).bytes() +
                     Bytes().u8(0x84).position(kSquare).raw(id(0)).bytes());
        EXPECT_EQ(effectsAt(kSquare), std::vector<uint16_t>{kOtherEffect});
        EXPECT_EQ(loggedCount("[ProtocolGame::parseRemoveMagicEffect] - Invalid effectId type 0"), 1u);
    }
}

TEST_F(EffectMessagesTest, AMapShaderWithoutAMapViewOnlyConsumesItsName)
{
    use(1412);
    // Makes sure that no other test has left a view in the global map, as the message would then
    // have a target.
    ASSERT_TRUE(g_map.getMapViews().empty());
    EXPECT_THAT(parseLinedUp(Bytes().u8(0x37).string("glow").bytes()), testing::IsEmpty());
}

namespace {

// The display gives the shaders their GL programs.
class MapShaderDisplayTest : public EffectMessagesTest
{
protected:
    void SetUp() override
    {
        // The graphics have to be up before the test creates shader programs. Clearing the list
        // removes names left by other tests.
        gltest::bringUpGraphics();
        g_shaders.clear();
        EffectMessagesTest::SetUp();
    }

    void TearDown() override
    {
        EffectMessagesTest::TearDown();
        // Runs after the world is gone but before the graphics go down, since the programs need
        // the GL context to be released.
        g_shaders.clear();
        gltest::takeDownGraphics();
    }
};

} // namespace

TEST_F(MapShaderDisplayTest, TheFirstMapViewTakesTheShaderWithoutFading)
{
    g_shaders.putShader("glow", std::make_shared<PainterShaderProgram>());
    const auto first = std::make_shared<MapView>();
    const auto second = std::make_shared<MapView>();
    // The order of adding counts: the message goes to the first view, and the second is there to
    // show that it is left alone.
    g_map.addMapView(first);
    g_map.addMapView(second);
    use(1412);
    parseLinedUp(Bytes().u8(0x37).string("glow").bytes());
    // The switch is posted to the main dispatcher, so before this poll the view would not have the
    // shader yet.
    g_mainDispatcher.poll();
    EXPECT_EQ(first->getShader(), g_shaders.getShader("glow"));
    EXPECT_EQ(first->getShaderFadeIn(), 0.0f);
    EXPECT_EQ(second->getShader(), nullptr);
    // The map is global and keeps its views after the test, so they are taken out by hand.
    g_map.removeMapView(second);
    g_map.removeMapView(first);
}

// Asking for a shader again takes the view back to it, whatever switches are
// on their way: during a cross-fade away from it, and after a switch posted
// to the main thread that has not run yet.
TEST_F(MapShaderDisplayTest, AShaderAskedForAgainWinsOverSwitchesOnTheirWay)
{
    for (const char* name : {"warm", "cold"})
        g_shaders.putShader(name, std::make_shared<PainterShaderProgram>());
    const PainterShaderProgramPtr cold = g_shaders.getShader("cold");
    struct Case
    {
        const char* name;
        // Decides whether the switch to "warm" has run when "cold" is asked for again or is still
        // waiting in the dispatcher's queue.
        bool pollBetween;
    };
    for (const Case c : {Case{"during the cross-fade", true}, Case{"before the switch has run", false}}) {
        SCOPED_TRACE(c.name);
        // A new view per case, driven directly and not through the map, so nothing of the first
        // case carries over.
        const auto view = std::make_shared<MapView>();
        view->setShader("cold", 0.0f, 0.0f);
        g_mainDispatcher.poll();
        ASSERT_EQ(view->getShaderState().shader, cold);
        // A fade-out far longer than the test, so that the cross-fade is
        // still pending when the view is asked back.
        view->setShader("warm", 0.0f, 1000.0f);
        // With the poll the cross-fade has begun and switchDone must be false, which proves that
        // the case really tests an unfinished switch. Without it nothing of "warm" has happened
        // yet.
        if (c.pollBetween) {
            g_mainDispatcher.poll();
            ASSERT_FALSE(view->getShaderState().switchDone);
        }
        view->setShader("cold", 0.0f, 0.0f);
        // Runs what is still queued. In the second case that includes the old switch to "warm",
        // which must not win over the later request.
        g_mainDispatcher.poll();
        const MapView::ShaderState state = view->getShaderState();
        EXPECT_EQ(state.shader, cold);
        // The right shader alone is not enough: a next shader left over would still take the view
        // away once the fade ended.
        EXPECT_EQ(state.nextShader, nullptr);
        EXPECT_TRUE(state.switchDone);
    }
}
