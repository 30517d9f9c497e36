// Attached effects drawn through the real draw pools on a display, on the
// test's clock: their phases and loops, the bounce, pulse and fade motions,
// movements, offsets and draw orders at pool scales 1 and 2, the light pass
// that reads what the map pass drew, images, and where owners draw them
// among their own sprites, read from the queued objects and from the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "game/assets/sprite_manager.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/map_test_support.h"
#include "game/session/game_config.h"
#include "game/world/attached_effect.h"
#include "game/world/attached_effect_manager.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/png_codec.h"
#include "script/lua_test_support.h"

namespace {

using drawpooltest::Rgb;
using pooltest::Quad;
using pooltest::quads;
using testsupport::TypeBuilder;

// Drives attached effects through the real draw pools and checks what they queue. The fixture
// writes a sprite file of three solid colours, registers small types over it and puts a manual
// clock under the engine. A typical test sets the clock, creates an effect so that its timers
// start there, moves the clock on, builds one pool and compares the queued rectangles. Light
// passes are read through a recording view, and the last test reads pixels from a screen. Owners
// let go of spent effects through the dispatcher, so tests that wait for a detach poll it after
// each frame.
constexpr Size kScreen(128, 96);
// The three phases share the red sprite, so tests tell them apart by getLastPhase() and not by
// what is drawn.
constexpr uint16_t kFlash = 1;     // an effect of three phases
constexpr uint16_t kRedMark = 2;   // an effect of one red phase
constexpr uint16_t kSpinner = 3;   // a creature type that always animates, four phases
constexpr uint16_t kGreyLook = 10; // a creature look of one grey phase
constexpr uint16_t kGreyItem = 11;
const Rgb kGrey{90, 90, 90};
const Rgb kRed{255, 0, 0};

// A light view that keeps what it was given.
class RecordingLightView : public LightView
{
public:
    // Appends to both lists in one call, so index i of one belongs to index i of the other and the
    // order of the calls is kept. The brightness is dropped.
    void addLightSource(const Point& point, const Light& light, float /*brightness*/) override
    {
        points.push_back(point);
        intensities.push_back(light.intensity);
    }
    std::vector<Point> points;
    std::vector<int> intensities;
};

// Holds the engine state the tests share: types, sprites, configuration and clock live in globals,
// so TearDown has to put back what SetUp changed or the next test would start from it.
class AttachedEffectDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    // The sprites are loaded before the types that refer to them, and the clock is set before any
    // object exists, so no timer starts from the source's initial zero.
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        testsupport::registerCreatureClasses();
        g_lua.registerClass<Item, Thing>();
        g_lua.registerClass<AttachedEffect>();
        // At this time the spinner stands in phase 0: 1'000'000 / 250 is 4000 phases, which is a
        // whole number of its four-phase cycles.
        setClock(1'000'000);
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        // Types refer to sprites by numbers counted from one: 1 is grey, 2 is red, 3 is blue.
        const std::vector<std::vector<uint8_t>> sprites = {fixtures::solidSprite({90, 90, 90, 255}),
                                                           fixtures::solidSprite({255, 0, 0, 255}),
                                                           fixtures::solidSprite({0, 0, 255, 255})};
        testsupport::writeFile(m_dir.path() / "effects.spr",
                               fixtures::encodeSpr(sprites, fixtures::LegacyFormat::forVersion(860), 1));
        // A failed assertion here leaves SetUp at once; the test body is then skipped, but
        // TearDown still runs.
        ASSERT_TRUE(g_sprites.loadSpr("/effects"));
        g_things.init();
        g_map.init();
        // One pattern and one layer make one sprite per phase, so the list has as many entries as
        // the phase count before it.
        addType(ThingCategoryEffect, kFlash, 3, {2, 2, 2});
        addType(ThingCategoryEffect, kRedMark, 1, {2});
        addType(ThingCategoryCreature, kSpinner, 4, {1, 1, 1, 1}).attr(ThingAttrAnimateAlways);
        addType(ThingCategoryCreature, kGreyLook, 1, {1});
        addType(ThingCategoryItem, kGreyItem, 1, {1});
        // Sets the flash's pace: 100 ms a phase puts it in phase 1 at 150 ms and in its last phase
        // at 200 ms.
        g_gameConfig.setEffectTicksPerFrame(100);
    }

    // Takes things down roughly from the newest to the oldest, with the base fixture last because
    // the others were set up on top of it.
    void TearDown() override
    {
        // Runs what the last frames posted, such as a detach, while the types and the map those
        // events may touch still exist.
        g_dispatcher.poll();
        g_attachedEffects.clear();
        g_map.terminate();
        g_things.terminate();
        // The configuration is a global; a fresh one drops the 100 ms effect pace.
        g_gameConfig = GameConfig{};
        g_sprites.unload();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    // Registers a type of one pattern and one layer. The caller passes one sprite number per
    // phase, and the returned builder lets it add attributes, as the spinner does.
    static TypeBuilder addType(ThingCategory category, uint16_t id, uint8_t phases, std::vector<uint32_t> sprites)
    {
        TypeBuilder builder(category, id);
        const ThingTypePtr& type = builder.type();
        type->setPatterns(1, 1, 1);
        type->setLayers(1);
        type->setAnimationPhasesCount(phases);
        type->setSprites(std::move(sprites));
        // One texture slot per phase, to match the phase count set above.
        type->resizeTextureSlots(phases);
        return builder;
    }

    // The source counts microseconds, so 1'000'000 ms goes in as 1'000'000'000. The update then
    // makes g_clock take the new time over; setting the source alone is not enough.
    void setClock(int64_t millis)
    {
        m_time.set(millis * 1000);
        g_clock.update();
    }

    // The queued quads of one build of a pool at a scale.
    static std::vector<Quad> drawIn(DrawPoolType type, float scale, const std::function<void()>& draw)
    {
        DrawPool* pool = g_drawPool.get(type);
        // Frames alike are queued again all the same.
        pool->repaint();
        g_drawPool.preDraw(
            type,
            [&] {
                // The scale is set inside the build and put back to 1 at its end, so a scaled case
                // does not leak into the next build of the same pool.
                pool->setScaleFactor(scale);
                draw();
                pool->setScaleFactor(1.0f);
            },
            nullptr, Rect(0, 0, 96, 96), Rect(0, 0, 96, 96));
        // A build that queued nothing hands over no frame.
        if (!pool->isReady())
            return {};
        // Takes the finished frame out of the pool and reduces it to the rectangles that were
        // queued.
        return quads(pooltest::takeFrame(*pool));
    }

    // Draws at the origin of the map pool, so a rectangle's left and top show the effect's shift
    // directly. The flag names the side being drawn, not a property of the effect: an effect that
    // belongs to the other side queues nothing.
    static std::vector<Quad> drawEffect(AttachedEffect& effect, float scale = 1.0f, bool onTop = false)
    {
        return drawIn(DrawPoolType::Map, scale, [&] { effect.draw(Point(0, 0), onTop, nullptr, true); });
    }

    // One phase means that no animation gets in the way of the geometry checks. Each call makes a
    // new effect whose timers start at the current clock.
    static AttachedEffectPtr mark() { return AttachedEffect::create(kRedMark, ThingCategoryEffect); }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    // Declared before the scope that refers to it: members are destroyed in reverse order, so the
    // scope ends while its source still exists.
    stdext::ManualTimeSource m_time{0};
    stdext::ScopedTimeSource m_scope{m_time};

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

// Samples getBounce() once a millisecond and compares the whole curve, so that an error at the
// turning points shows as well as one in the slope.
TEST_F(AttachedEffectDrawDisplayTest, TheBounceIsATriangleWaveRepeatingEveryTwoHeights)
{
    AttachedEffect::Bounce bounce;
    bounce.minHeight = 0;
    bounce.height = 10;
    bounce.speed = 100;
    struct Case
    {
        float scale;
        uint8_t minHeight;
        std::vector<int> wave;
    };
    // At speed 100 the wave moves one pixel a millisecond. With height 10 it peaks at 10 ms and is
    // back at 20 ms; the minimum shifts the curve up. Scale 2 doubles the height and not the pace,
    // so the peak of 20 comes at 20 ms.
    const std::vector<Case> cases = {
        {1.0f, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1}},
        {1.0f, 5, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 6}},
        {2.0f, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " minimum " << int(c.minHeight));
        bounce.minHeight = c.minHeight;
        // The clock goes back before the timer restarts, so that the samples of each case count
        // from zero.
        setClock(2'000'000);
        bounce.timer.restart();
        std::vector<int> wave;
        // Twenty-two samples pass the peak and the return at scale 1 and take the first step of
        // the next cycle.
        for (int ms = 0; ms < int(c.wave.size()); ++ms) {
            setClock(2'000'000 + ms);
            wave.push_back(AttachedEffect::getBounce(bounce, c.scale));
        }
        EXPECT_EQ(wave, c.wave);
    }
    // A speed of 1000 takes ten milliseconds a step.
    bounce.minHeight = 0;
    bounce.speed = 1000;
    setClock(2'000'000);
    bounce.timer.restart();
    // 50 ms at ten milliseconds a step gives five pixels.
    setClock(2'000'000 + 50);
    EXPECT_EQ(AttachedEffect::getBounce(bounce, 1.0f), 5);
}

// Creates each effect at a fixed time, lets the clock run and reads the phase without drawing, so
// only the elapsed time and the speed decide it.
TEST_F(AttachedEffectDrawDisplayTest, PhasesFollowTheTypesClockAndTheEffectsSpeed)
{
    struct Case
    {
        uint16_t id;
        ThingCategory category;
        float speed;
        int64_t afterMillis;
        int phase;
    };
    // The spinner takes 250 ms a phase on the global clock (at 1'000'000 it
    // is in phase 0); the flash 100 ms a phase of its own clock.
    const std::vector<Case> cases = {
        {kSpinner, ThingCategoryCreature, 1.0f, 0, 0},   {kSpinner, ThingCategoryCreature, 1.0f, 260, 1},
        {kSpinner, ThingCategoryCreature, 2.0f, 260, 2}, {kSpinner, ThingCategoryCreature, 0.0f, 260, 0},
        {kFlash, ThingCategoryEffect, 1.0f, 150, 1},     {kFlash, ThingCategoryEffect, 0.5f, 150, 0},
        {kFlash, ThingCategoryEffect, 0.0f, 150, 0},     {kGreyItem, ThingCategoryItem, 1.0f, 500, 0},
    };
    // The speed divides the time a phase takes. The spinner at speed 2 needs 125 ms a phase, so
    // 260 ms is phase 2; the flash at 0.5 needs 200 ms, so 150 ms is still phase 0. Speed 0 holds
    // the first phase, and an item of one phase stays in it however long it waits.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " speed " << c.speed << " after " << c.afterMillis);
        setClock(1'000'000);
        // Created only after the clock is back at its start, since the flash counts from its own
        // beginning and not from the global time.
        const auto effect = AttachedEffect::create(c.id, c.category);
        effect->setSpeed(c.speed);
        setClock(1'000'000 + c.afterMillis);
        EXPECT_EQ(effect->getCurrentAnimationPhase(), c.phase);
    }
}

// Both values are kept as whole hundredths from 0 to 255, which bounds them to 0.0 up to 2.55.
TEST_F(AttachedEffectDrawDisplayTest, SpeedAndOpacityKeepTheirHundredthsWithinAByte)
{
    struct Case
    {
        float set;
        float read;
    };
    // 1.5 is kept as 150 and reads back unchanged; 3.0 would be 300 and stops at 255, read as
    // 2.55; a negative value stops at 0.
    for (const Case& c : {Case{1.5f, 1.5f}, Case{2.55f, 2.55f}, Case{3.0f, 2.55f}, Case{-1.0f, 0.0f}}) {
        AttachedEffect effect;
        effect.setSpeed(c.set);
        effect.setOpacity(c.set);
        EXPECT_FLOAT_EQ(effect.getSpeed(), c.read) << c.set;
        EXPECT_FLOAT_EQ(effect.getOpacity(), c.read) << c.set;
    }
    AttachedEffect effect;
    // A number past the known directions is held at NorthWest and not stored as it came, since the
    // direction selects an entry of the per-direction settings.
    effect.setDirection(Crv::Direction(9));
    EXPECT_EQ(effect.getDirection(), Crv::NorthWest);
    // The invalid direction has no entry of its own, so both setters must ignore it; the loop
    // below checks that no real direction took the flag instead.
    effect.setOnTopByDir(Crv::InvalidDirection, true);
    effect.setDirOffset(Crv::InvalidDirection, 1, 1, true);
    for (uint8_t direction = 0; direction < AttachedEffect::kDirections; ++direction)
        EXPECT_FALSE(effect.getDirSettings(Crv::Direction(direction)).onTop);
}

// Draws through the owner at a steady 50 ms a frame and lists the phase of each frame that queued
// something, until the owner has let the effect go.
TEST_F(AttachedEffectDrawDisplayTest, LoopsPlayTheirCyclesAndTheOwnerThenDetachesTheEffect)
{
    struct Case
    {
        int8_t loops;
        std::vector<int> drawnPhases;
    };
    // Frames every 50 ms; the flash's clock starts again as it reaches its
    // last phase, so later cycles are a frame shorter than the first.
    const std::vector<Case> cases = {
        {0, {0}},
        {1, {0, 0, 1, 1, 2}},
        {2, {0, 0, 1, 1, 2, 0, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.loops));
        setClock(1'000'000);
        const auto owner = testsupport::makeThing<Item>(kGreyItem);
        const auto effect = AttachedEffect::create(kFlash, ThingCategoryEffect);
        effect->setLoop(c.loops);
        owner->attachEffect(effect);
        std::vector<int> drawnPhases;
        // Ends as soon as the effect is detached. The limit of 30 frames, 1.5 seconds, keeps an
        // effect that is never detached from looping forever; the check after the loop then fails.
        for (int frame = 0; frame < 30 && owner->hasAttachedEffects(); ++frame) {
            setClock(1'000'000 + 50 * frame);
            const std::vector<Quad> drawn = drawIn(
                DrawPoolType::Map, 1.0f, [&] { owner->drawAttachedEffect(Point(0, 0), Point(0, 0), nullptr, false); });
            // The frame that finds the effect spent queues nothing, so it must not add a phase to
            // the list.
            if (!drawn.empty())
                drawnPhases.push_back(effect->getLastPhase());
            // The owner drops the effect through an event, so hasAttachedEffects() changes only
            // after this poll.
            g_dispatcher.poll();
        }
        EXPECT_EQ(drawnPhases, c.drawnPhases);
        EXPECT_FALSE(owner->hasAttachedEffects());
    }
    // A negative count plays on.
    const auto owner = testsupport::makeThing<Item>(kGreyItem);
    // A new effect has a negative count, so no setLoop() call is needed for endless play.
    owner->attachEffect(AttachedEffect::create(kFlash, ThingCategoryEffect));
    for (int frame = 0; frame < 30; ++frame) {
        setClock(1'100'000 + 50 * frame);
        drawIn(DrawPoolType::Map, 1.0f, [&] { owner->drawAttachedEffect(Point(0, 0), Point(0, 0), nullptr, false); });
        g_dispatcher.poll();
    }
    EXPECT_TRUE(owner->hasAttachedEffects());
}

// Counts whole frames until the detach, for an effect under its owner and for one over it; both
// must take equally long.
TEST_F(AttachedEffectDrawDisplayTest, ASpentEffectOnEitherSideIsDetachedTheFrameAfterItsLastCycle)
{
    // The owner draws both sides every frame; the detach is queued from the
    // side the effect shows on, under the owner or over it.
    for (const bool onTop : {false, true}) {
        SCOPED_TRACE(onTop);
        setClock(1'000'000);
        const auto owner = testsupport::makeThing<Item>(kGreyItem);
        const auto effect = AttachedEffect::create(kFlash, ThingCategoryEffect);
        effect->setLoop(1);
        effect->setOnTop(onTop);
        owner->attachEffect(effect);
        int frames = 0;
        // The count goes up after the poll, so the frame whose event removes the effect is
        // included: frames 0 to 4 draw, frame 5 queues the detach, and the total is 6.
        for (; frames < 30 && owner->hasAttachedEffects(); ++frames) {
            setClock(1'000'000 + 50 * frames);
            drawIn(DrawPoolType::Map, 1.0f, [&] {
                for (const bool side : {false, true})
                    owner->drawAttachedEffect(Point(0, 0), Point(0, 0), nullptr, side);
            });
            g_dispatcher.poll();
        }
        // Five frames of its one cycle, then the frame that finds it spent.
        EXPECT_EQ(frames, 6);
        EXPECT_FALSE(owner->hasAttachedEffects());
    }
}

// Here no owner removes the spent effect, so its count has to stay at 0 and keep it out of both
// passes, until a script or caller sets a new one.
TEST_F(AttachedEffectDrawDisplayTest, ASubEffectStopsForGoodOnceItsLoopsAreUsedUp)
{
    struct Case
    {
        int8_t loops;
        int framesDrawn;
    };
    // Sub-effects are never detached: a spent count alone keeps them off,
    // in the map pass and in the light pass alike.
    for (const Case& c : {Case{0, 1}, Case{1, 5}, Case{2, 9}}) {
        SCOPED_TRACE(int(c.loops));
        setClock(1'000'000);
        const auto parent = mark();
        const auto child = AttachedEffect::create(kFlash, ThingCategoryEffect);
        child->setLoop(c.loops);
        child->setLight({3, 100});
        parent->attachEffect(child);
        RecordingLightView light;
        drawIn(DrawPoolType::Light, 1.0f, [&] { parent->drawLight(Point(0, 0), &light); });
        // The parent has no light, so the single source is the child's. Even a count of 0 is lit
        // here, because the map pass has not played the effect yet.
        EXPECT_EQ(light.points.size(), 1u) << "lit until its loops are spent";
        int framesDrawn = 0;
        for (int frame = 0; frame < 40; ++frame) {
            setClock(1'000'000 + 50 * frame);
            // The parent adds one rectangle in each frame; a second one means that the child was
            // drawn too.
            if (drawEffect(*parent).size() == 2)
                ++framesDrawn;
        }
        // The counts match the phase lists of an effect on an owner: one cycle is five frames, and
        // the second adds four.
        EXPECT_EQ(framesDrawn, c.framesDrawn);
        EXPECT_EQ(child->getLoop(), 0);
        // Emptied so that the check below sees only what the second light pass adds.
        light.points.clear();
        drawIn(DrawPoolType::Light, 1.0f, [&] { parent->drawLight(Point(0, 0), &light); });
        EXPECT_TRUE(light.points.empty());
        // A new count plays again.
        child->setLoop(1);
        EXPECT_EQ(drawEffect(*parent).size(), 2u);
    }
}

// Each case changes one thing on a still, red effect and compares the full rectangle, so that a
// shift and a wrong size are both caught.
TEST_F(AttachedEffectDrawDisplayTest, OffsetsMovementsAndTheBounceMoveTheDrawnPointAtThePoolScale)
{
    struct Case
    {
        const char* name;
        std::function<void(AttachedEffect&)> setUp;
        int64_t afterMillis;
        float scale;
        Quad drawn;
    };
    // One square to the east, which is 32 pixels at scale 1 and 64 at scale 2.
    const Position from(100, 100, 7);
    const Position to(101, 100, 7);
    // An offset is subtracted and scaled: (4, 6) at scale 2 puts the corner at (-8, -12). A
    // movement of 1000 ms is 16 pixels along after 500 ms and then holds its end. The bounce lifts
    // up and to the left; at 7 ms that is 7 pixels at both scales, since the scale raises the peak
    // and not the pace.
    const std::vector<Case> cases = {
        {"plain", [](AttachedEffect&) {}, 0, 1.0f, {0, 0, 32, 32}},
        {"plain at 2", [](AttachedEffect&) {}, 0, 2.0f, {0, 0, 64, 64}},
        {"offset", [](AttachedEffect& e) { e.setOffset(4, 6); }, 0, 1.0f, {-4, -6, 28, 26}},
        {"offset at 2", [](AttachedEffect& e) { e.setOffset(4, 6); }, 0, 2.0f, {-8, -12, 56, 52}},
        {"half way", [&](AttachedEffect& e) { e.setDuration(1000), e.move(from, to); }, 500, 1.0f, {16, 0, 48, 32}},
        {"half way at 2",
         [&](AttachedEffect& e) { e.setDuration(1000), e.move(from, to); },
         500,
         2.0f,
         {32, 0, 96, 64}},
        {"arrived", [&](AttachedEffect& e) { e.setDuration(1000), e.move(from, to); }, 1000, 1.0f, {32, 0, 64, 32}},
        {"stays", [&](AttachedEffect& e) { e.setDuration(1000), e.move(from, to); }, 5000, 1.0f, {32, 0, 64, 32}},
        {"bouncing", [](AttachedEffect& e) { e.setBounce(0, 10, 100); }, 7, 1.0f, {-7, -7, 25, 25}},
        {"bouncing at 2", [](AttachedEffect& e) { e.setBounce(0, 10, 100); }, 7, 2.0f, {-7, -7, 57, 57}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setClock(1'000'000);
        const auto effect = mark();
        // Applied at the start time, so that movement and bounce count their milliseconds from
        // there.
        c.setUp(*effect);
        setClock(1'000'000 + c.afterMillis);
        EXPECT_EQ(drawEffect(*effect, c.scale), (std::vector<Quad>{c.drawn}));
    }
}

// Builds the pool by hand, because the test needs the pool's scale and opacity right after the
// effect drew, while the build is still open, and the opacity kept with each queued object.
TEST_F(AttachedEffectDrawDisplayTest, PulseScalesAndFadeDimsOnlyWhileTheEffectDraws)
{
    DrawPool* pool = g_drawPool.get(DrawPoolType::Map);
    struct Case
    {
        bool pulse;
        bool fade;
        float scale;
        int64_t afterMillis;
        int width;
        float opacity;
    };
    // Both waves run from 50 to 100 hundredths and back, one step a
    // millisecond; the pulse grows with the pool's scale, the fade does not.
    const std::vector<Case> cases = {
        {true, false, 1.0f, 0, 48, 1.0f},   {true, false, 1.0f, 50, 64, 1.0f}, {false, true, 1.0f, 0, 32, 0.5f},
        {false, true, 1.0f, 25, 32, 0.75f}, {false, true, 2.0f, 0, 64, 0.5f},  {false, true, 2.0f, 25, 64, 0.75f},
        {true, false, 2.0f, 50, 112, 1.0f}, {true, true, 1.0f, 25, 56, 0.75f}, {true, true, 2.0f, 25, 104, 0.75f},
    };
    // The pulse adds its hundredths to the pool's scale. At scale 1 and 0 ms the factor is 1 +
    // 0.5, so 32 pixels become 48. At scale 2 the minimum doubles to 100, and 25 ms make it 125: 2
    // + 1.25 gives 104 pixels. The fade after 25 ms is 0.75 at either scale.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pulse ? "pulse " : "") << (c.fade ? "fade " : "") << "at " << c.scale
                                        << " after " << c.afterMillis);
        setClock(1'000'000);
        const auto effect = mark();
        if (c.pulse)
            effect->setPulse(50, 50, 100);
        if (c.fade)
            effect->setFade(50, 50, 100);
        setClock(1'000'000 + c.afterMillis);
        float scaleAfter = 0.0f;
        float opacityAfter = 0.0f;
        pool->repaint();
        g_drawPool.preDraw(
            DrawPoolType::Map,
            [&] {
                pool->setScaleFactor(c.scale);
                effect->draw(Point(0, 0), false, nullptr, true);
                // Read before the build resets the scale itself; otherwise an effect that left its
                // pulse or fade on the pool would go unnoticed.
                scaleAfter = pool->getScaleFactor();
                opacityAfter = pool->getOpacity();
                pool->setScaleFactor(1.0f);
            },
            nullptr, Rect(0, 0, 96, 96), Rect(0, 0, 96, 96));
        const auto& frame = pooltest::takeFrame(*pool);
        const std::vector<Quad> drawn = quads(frame);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].right - drawn[0].left, c.width);
        for (const auto& object : frame) {
            // Objects without coordinates draw no rectangle, so their opacity says nothing about
            // the effect.
            if (object.coords) {
                EXPECT_FLOAT_EQ(object.state.opacity, c.opacity);
            }
        }
        EXPECT_FLOAT_EQ(scaleAfter, c.scale);
        EXPECT_FLOAT_EQ(opacityAfter, 1.0f);
    }
}

// Follows one effect through the choices that decide whether and where it is queued: the side, the
// draw order, the interface flag and the transform flag.
TEST_F(AttachedEffectDrawDisplayTest, SidesPoolsAndDrawOrdersChooseWhereAnEffectGoes)
{
    DrawPool* map = g_drawPool.get(DrawPoolType::Map);
    const auto effect = mark();
    EXPECT_TRUE(drawEffect(*effect, 1.0f, true).empty()) << "drawn under its owner, not on top";
    // Setting the flag for North alone is enough to move the effect, as that is the direction it
    // faces unless told otherwise.
    effect->setOnTopByDir(Crv::North, true);
    EXPECT_EQ(drawEffect(*effect, 1.0f, true).size(), 1u);

    // The map pool files it in its draw order and gets its own order back.
    effect->setDrawOrder(DrawOrder::Fifth);
    size_t inFifth = 0;
    DrawOrder orderAfter = DrawOrder::Second;
    map->repaint();
    g_drawPool.preDraw(
        DrawPoolType::Map,
        [&] {
            // An order other than the pool's usual one, so that putting back the caller's order
            // can be told from resetting it to the first.
            map->setDrawOrder(DrawOrder::Second);
            effect->draw(Point(0, 0), true, nullptr, true);
            // Counted while the build is open, as the pool still holds its objects sorted by order
            // at that point.
            inFifth = map->getObjects(DrawOrder::Fifth).size();
            orderAfter = map->getDrawOrder();
            map->setDrawOrder(DrawOrder::First);
        },
        nullptr, Rect(0, 0, 96, 96), Rect(0, 0, 96, 96));
    pooltest::takeFrame(*map);
    EXPECT_EQ(inFifth, 1u);
    EXPECT_EQ(orderAfter, DrawOrder::Second);

    // Interface drawing only when allowed.
    auto inInterface = [&] {
        return drawIn(DrawPoolType::Foreground, 1.0f, [&] { effect->draw(Point(0, 0), true, nullptr, true); });
    };
    EXPECT_EQ(inInterface().size(), 1u);
    // The flag concerns the interface pool alone; the map pool goes on drawing the effect.
    effect->setCanDrawOnUI(false);
    EXPECT_TRUE(inInterface().empty());
    EXPECT_EQ(drawEffect(*effect, 1.0f, true).size(), 1u);

    // Transforming effects draw nothing, their sub-effects neither.
    const auto parent = mark();
    const auto child = mark();
    // The shift keeps the child's rectangle apart from the parent's.
    child->setOffset(1, 1);
    parent->attachEffect(child);
    EXPECT_EQ(drawEffect(*parent).size(), 2u);
    parent->setTransform(true);
    EXPECT_TRUE(drawEffect(*parent).empty());
}

// Runs light passes only, with no map pass between them, so a change in loop or phase could come
// from nowhere but the light pass.
TEST_F(AttachedEffectDrawDisplayTest, TheLightPassAddsLightsAndReadsThePhaseTheMapPassDrew)
{
    const auto owner = testsupport::makeThing<Item>(kGreyItem);
    const auto effect = AttachedEffect::create(kFlash, ThingCategoryEffect);
    effect->setLoop(1);
    effect->setLight({5, 100});
    const auto child = mark();
    child->setLight({3, 100});
    effect->attachEffect(child);
    owner->attachEffect(effect);
    RecordingLightView light;
    // Far beyond a cycle, yet the light pass neither advances nor ends it.
    for (int frame = 0; frame < 10; ++frame) {
        setClock(1'000'000 + 100 * frame);
        drawIn(DrawPoolType::Light, 1.0f, [&] { owner->drawAttachedLightEffect(Point(10, 20), &light); });
    }
    EXPECT_EQ(effect->getLoop(), 1);
    EXPECT_EQ(effect->getLastPhase(), 0);
    // Ten passes with two lights each. The parent's light comes before its sub-effect's, so the
    // intensities begin with 5 and 3. The assertion stops the test before the lists are indexed.
    ASSERT_EQ(light.points.size(), 20u);
    EXPECT_EQ(light.points[0], Point(10, 20));
    EXPECT_EQ(light.intensities[0], 5);
    EXPECT_EQ(light.intensities[1], 3);
    // Without a light view the call must return quietly and leave the earlier record as it was.
    owner->drawAttachedLightEffect(Point(0, 0), nullptr);
    EXPECT_EQ(light.points.size(), 20u);
}

// Two passes may draw the same effect, so only one of them may advance it; otherwise phases and
// loops would depend on how often the interface is built.
TEST_F(AttachedEffectDrawDisplayTest, OnlyTheMapPassMovesTheAnimationOn)
{
    const auto effect = AttachedEffect::create(kFlash, ThingCategoryEffect);
    effect->setLoop(1);
    EXPECT_EQ(drawEffect(*effect).size(), 1u);
    // The interface, built on a worker, draws the phase the map pass drew.
    for (int64_t after : {150, 250, 450}) {
        setClock(1'000'000 + after);
        EXPECT_EQ(
            drawIn(DrawPoolType::Foreground, 1.0f, [&] { effect->draw(Point(0, 0), false, nullptr, true); }).size(),
            1u);
        EXPECT_EQ(effect->getLastPhase(), 0) << after;
        EXPECT_EQ(effect->getLoop(), 1) << after;
    }
    // The map pass catches up in one step. 450 ms is four phases on, but the result is the last
    // phase, 2, and not 4 modulo 3, which would be 1.
    EXPECT_EQ(drawEffect(*effect).size(), 1u);
    EXPECT_EQ(effect->getLastPhase(), 2) << "the map pass goes on to the last phase";
}

// The offsets serve as labels: they put the lower effect's left edge at 1 and the upper one's at
// 2, with the item itself at 0.
TEST_F(AttachedEffectDrawDisplayTest, AnItemDrawsItsEffectsUnderAndOverItself)
{
    const auto item = testsupport::makeThing<Item>(kGreyItem);
    const auto under = mark();
    under->setOffset(-1, 0);
    const auto over = mark();
    over->setOnTop(true);
    over->setOffset(-2, 0);
    // Attached in the opposite order to the one expected, so the result can only come from the
    // side each effect is on.
    item->attachEffect(over);
    item->attachEffect(under);
    // In the interface pool, where no draw order sorts them.
    const std::vector<Quad> drawn =
        drawIn(DrawPoolType::Foreground, 1.0f, [&] { item->draw(Point(0, 0), true, nullptr); });
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].left, 1);
    EXPECT_EQ(drawn[1].left, 0);
    EXPECT_EQ(drawn[2].left, 2);
}

// An image effect has no thing type behind it: its size comes from the picture until setSize()
// replaces it, and the pool scale applies on top.
TEST_F(AttachedEffectDrawDisplayTest, AnImageEffectDrawsItsPictureAtItsSize)
{
    // Eight by four pixels of four bytes each, all opaque white.
    std::vector<uint8_t> pixels(8 * 4 * 4, 255);
    {
        // The inner block closes the stream, so the file is completely written before it is
        // loaded.
        std::ofstream file(m_dir.path() / "picture.png", std::ios::binary);
        save_png(file, 8, 4, 4, pixels.data());
    }
    ASSERT_NE(g_attachedEffects.registerByImage(7, "picture", "/picture", false), nullptr);
    const AttachedEffectPtr effect = g_attachedEffects.getById(7);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(effect->getTexture(), nullptr);
    EXPECT_EQ(effect->getCurrentAnimationPhase(), 0);
    EXPECT_EQ(drawEffect(*effect), (std::vector<Quad>{{0, 0, 8, 4}}));
    EXPECT_EQ(drawEffect(*effect, 2.0f), (std::vector<Quad>{{0, 0, 16, 8}}));
    effect->setSize(Size(16, 16));
    EXPECT_EQ(drawEffect(*effect), (std::vector<Quad>{{0, 0, 16, 16}}));
}

TEST_F(AttachedEffectDrawDisplayTest, ACreatureShowsItsEffectsOnScreenAtPoolScales)
{
    struct Case
    {
        float scale;
        bool hidden;
        int greyX;
        int redX;
    };
    // The effect is drawn 16 pixels (times the scale) right of the creature.
    const std::vector<Case> cases = {{1.0f, false, 40, 70}, {2.0f, false, 40, 110}, {1.0f, true, -1, 70}};
    // The creature's corner is at (32, 32). At scale 1 it covers columns 32 to 63 and the effect
    // 48 to 79, so 40 is grey and 70 red. At scale 2 they cover 32 to 95 and 64 to 127, so the red
    // is looked for at 110. With the owner hidden nothing covers column 40.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.hidden ? " hidden" : ""));
        auto creature = std::make_shared<Creature>();
        creature->setId(0x10000001);
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(kGreyLook);
        creature->setOutfit(outfit, false);
        // Full health, because a creature at zero may be left out of drawing, depending on the
        // client version.
        creature->setHealthPercent(100);
        const auto effect = mark();
        effect->setOnTop(true);
        effect->setOffset(-16, 0);
        effect->setHideOwner(c.hidden);
        creature->attachEffect(effect);
        DrawPool* pool = g_drawPool.get(DrawPoolType::Foreground);
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
            pool->setScaleFactor(c.scale);
            creature->draw(Point(32, 32), true, nullptr);
            pool->setScaleFactor(1.0f);
        });
        m_screen->draw();
        EXPECT_EQ(m_screen->at(c.redX, 40), kRed);
        if (c.greyX >= 0)
            EXPECT_EQ(m_screen->at(c.greyX, 40), kGrey);
        else
            EXPECT_NE(m_screen->at(40, 40), kGrey) << "the hidden creature is left out";
        g_dispatcher.poll();
    }
}
