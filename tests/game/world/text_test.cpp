// Speech bubbles and floating texts on a settable clock: display times,
// the line limit, headers and colours by mode, joining bubbles at a square,
// merging and stacking numbers, and the removal of both from the map.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/resources/resource_manager.h"
#include "core/test_support.h"
#include "game/map_test_support.h"
#include "game/world/animated_text.h"
#include "game/world/static_text.h"
#include "graphics/graphics.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/glyph_grid_font.h"
#include "graphics/texture_manager.h"

namespace {

// Runs speech bubbles and floating numbers through the global map on a clock that moves only when
// told. A text handed to the map is in place after the next advance(0), and advance() also runs
// the removals that have become due. A bubble's line starts its time when it is added, a floating
// number when it appears on the map. The later fixture adds a real font, so that placement can be
// computed from measured text. Switches and scales on g_app are global and are put back after each
// test.
const Position kSquare(100, 100, 7);

class TextTest : public ::testing::Test, protected testsupport::FreshWorld
{
protected:
    void SetUp() override
    {
        startFreshWorld();
        // The map is set up inside the fresh world and, in TearDown, ended before it.
        g_map.init();
        // No frame is ever measured here, which would count as slow.
        g_app.optimize(false);
    }

    void TearDown() override
    {
        // A jump of 1000 seconds makes pending removals due while the map still exists, so none is
        // left to fire in a later test.
        advance(1'000'000);
        g_map.terminate();
        g_app.optimize(true);
        g_app.setDrawTexts(true);
        stopFreshWorld();
    }

    // Moves the clock and runs what became due on both dispatchers.
    void advance(int64_t millis)
    {
        // Steps add up, so advance(2999) and then advance(1) arrive at 3000. The clock is set
        // before the polls, or events due at the new time would wait for another call.
        m_now += millis;
        setClock(m_now);
        g_dispatcher.poll();
        g_textDispatcher.poll();
    }

    static StaticTextPtr bubble(const std::string& name, Crv::MessageMode mode, const std::string& text)
    {
        // The bubble needs a shared owner before its first message, since adding a line schedules
        // its removal through that owner.
        auto bubble = std::make_shared<StaticText>();
        EXPECT_TRUE(bubble->addMessage(name, mode, text));
        return bubble;
    }

    // Different colours keep two numbers apart; with the default red, young ones on the same
    // square merge.
    static AnimatedTextPtr number(const std::string& text, const Color& color = Color::red)
    {
        auto floating = std::make_shared<AnimatedText>();
        floating->setText(text);
        floating->setColor(color);
        return floating;
    }

    // Compares pointers, so another bubble with the same name and text does not count.
    static bool onMap(const StaticTextPtr& text)
    {
        const auto& texts = g_map.getStaticTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    static bool onMap(const AnimatedTextPtr& text)
    {
        const auto& texts = g_map.getAnimatedTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    int64_t m_now = 1'000'000;
};

} // namespace

TEST_F(TextTest, ALineShowsForItsLengthAndLongerWhenYelled)
{
    // The times fit 60 ms a byte with a floor of 3000: 10 bytes would be 600 and get 3000, 100
    // bytes get 6000. Both yells and the low bark double the result. At a slow frame rate a byte
    // counts 30 ms, so 101 bytes show for 3030. The speaker's name is not counted.
    const struct
    {
        Crv::MessageMode mode;
        size_t bytes;
        bool slow;
        int64_t shown;
    } cases[] = {{Crv::MessageSay, 10, false, 3000},         {Crv::MessageSay, 100, false, 6000},
                 {Crv::MessageYell, 10, false, 6000},        {Crv::MessageYell, 100, false, 12000},
                 {Crv::MessageMonsterYell, 10, false, 6000}, {Crv::MessageBarkLow, 10, false, 6000},
                 {Crv::MessageBarkLoud, 10, false, 3000},    {Crv::MessageSay, 101, true, 3030}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.bytes);
        // Set before the bubble is made, because the time of a line is fixed when it is added.
        g_app.optimize(c.slow);
        const StaticTextPtr text = bubble("Ann", c.mode, std::string(c.bytes, 'a'));
        g_map.addStaticText(text, kSquare);
        advance(0);
        ASSERT_TRUE(onMap(text));
        // Stops one millisecond short to pin the exact end. As the bubble is gone by the end of
        // the case, the next one on the same square has nothing to join.
        advance(c.shown - 1);
        EXPECT_EQ(text->getMessageCount(), 1u);
        advance(1);
        EXPECT_EQ(text->getMessageCount(), 0u);
        EXPECT_FALSE(onMap(text)) << "the last line takes the bubble off the map";
    }
}

TEST_F(TextTest, ABubbleKeepsItsElevenNewestLines)
{
    const StaticTextPtr text = bubble("Ann", Crv::MessageSay, "line 1");
    for (int line = 2; line <= 12; ++line)
        EXPECT_TRUE(text->addMessage("Ann", Crv::MessageSay, "line " + std::to_string(line)));
    EXPECT_EQ(text->getMessageCount(), 11u);
    EXPECT_EQ(text->getFirstMessage(), "line 2");
    // The lines still leave one by one, each at its own time.
    advance(3000);
    // The lines were added at the same moment and are equally old, yet one pass takes away just
    // one of them.
    EXPECT_EQ(text->getMessageCount(), 10u);
    // No time passes here. Ten more passes are enough for the ten lines left, because each is
    // already due.
    for (int poll = 0; poll < 10; ++poll)
        advance(0);
    EXPECT_EQ(text->getMessageCount(), 0u);
}

TEST_F(TextTest, AnotherSpeakerOrModeOpensAnotherBubble)
{
    const StaticTextPtr first = bubble("Ann", Crv::MessageSay, "hi");
    // A refused message returns false and leaves the bubble as it was. The name and the mode both
    // have to match.
    EXPECT_FALSE(first->addMessage("Bob", Crv::MessageSay, "no"));
    EXPECT_FALSE(first->addMessage("Ann", Crv::MessageYell, "no"));
    EXPECT_EQ(first->getMessageCount(), 1u);

    g_map.addStaticText(first, kSquare);
    // Of the four bubbles made here, only this one shares speaker, mode and square with the first.
    // Each of the others differs in exactly one of these.
    const StaticTextPtr joining = bubble("Ann", Crv::MessageSay, "again");
    const StaticTextPtr other = bubble("Bob", Crv::MessageSay, "hello");
    const StaticTextPtr yelled = bubble("Ann", Crv::MessageYell, "HEY");
    const StaticTextPtr elsewhere = bubble("Ann", Crv::MessageSay, "there");
    g_map.addStaticText(joining, kSquare);
    g_map.addStaticText(other, kSquare);
    g_map.addStaticText(yelled, kSquare);
    g_map.addStaticText(elsewhere, Position(101, 100, 7));
    // Joining happens as the map places the bubbles, so nothing can be checked before this pass.
    advance(0);
    EXPECT_FALSE(onMap(joining)) << "its line joined the first bubble";
    EXPECT_EQ(first->getMessageCount(), 2u);
    EXPECT_TRUE(onMap(other));
    EXPECT_TRUE(onMap(yelled));
    EXPECT_TRUE(onMap(elsewhere));
    EXPECT_EQ(elsewhere->getPosition(), Position(101, 100, 7));
}

TEST_F(TextTest, TheModeChoosesHeaderAndColour)
{
    const Color speech(239, 239, 0);
    const Color monster(254, 101, 0);
    const Color npc(95, 247, 247);
    // Say, whisper, yell and the two NPC modes put a header over the lines. Spells, monster speech
    // and barks show the bare lines although a name was given.
    const struct
    {
        Crv::MessageMode mode;
        std::string text;
        Color color;
    } cases[] = {
        {Crv::MessageSay, "Ann says:\nhi\nho", speech},   {Crv::MessageWhisper, "Ann whispers:\nhi\nho", speech},
        {Crv::MessageYell, "Ann yells:\nhi\nho", speech}, {Crv::MessageSpell, "hi\nho", monster},
        {Crv::MessageMonsterSay, "hi\nho", monster},      {Crv::MessageMonsterYell, "hi\nho", monster},
        {Crv::MessageBarkLow, "hi\nho", monster},         {Crv::MessageBarkLoud, "hi\nho", monster},
        {Crv::MessageNpcFrom, "Ann says:\nhi\nho", npc},  {Crv::MessageNpcFromStartBlock, "Ann says:\nhi\nho", npc},
    };
    for (const auto& c : cases) {
        const StaticTextPtr text = bubble("Ann", c.mode, "hi");
        // The second line shows that the header appears once per bubble, not once per line.
        text->addMessage("Ann", c.mode, "ho");
        EXPECT_EQ(text->getText(), c.text) << int(c.mode);
        EXPECT_EQ(text->getColor(), c.color) << int(c.mode);
    }

    testsupport::LogWatch log;
    auto unknown = std::make_shared<StaticText>();
    // The colour is chosen beforehand: a mode that is not known leaves it alone, adds no header
    // and still accepts the line, with one log entry.
    unknown->setColor(Color::blue);
    EXPECT_TRUE(unknown->addMessage("Ann", Crv::MessageNone, "plain"));
    EXPECT_EQ(unknown->getText(), "plain");
    EXPECT_EQ(unknown->getColor(), Color::blue);
    EXPECT_EQ(log.count("Unknown speak type: 0"), 1);
}

TEST_F(TextTest, ABubbleWithoutOwnerCannotScheduleItsLines)
{
    // An object on the stack has no shared owner, so asking it for a pointer to itself throws. A
    // bubble needs one as soon as a line is added, a floating text only when it appears.
    StaticText unowned;
    EXPECT_THROW(unowned.addMessage("Ann", Crv::MessageSay, "hi"), std::bad_weak_ptr);
    AnimatedText floating;
    EXPECT_THROW(floating.onAppear(), std::bad_weak_ptr);
}

TEST_F(TextTest, YoungNumbersOfOneColourMergeOthersStackBelow)
{
    // The last three rows: a number wider than an int is no number to merge.
    const struct
    {
        std::string first, second;
        Color secondColor;
        int64_t after;
        bool merged;
        std::string shown;
        int offsetY;
    } cases[] = {
        {"10", "10", Color::red, 100, true, "20", 0},
        {"10", "-3", Color::red, 400, true, "7", 0},
        {"10", "10", Color::red, 401, false, "10", 0},
        {"10", "10", Color::green, 100, false, "10", 7},
        {"10", "10", Color::green, 300, false, "10", 0},
        {"ten", "10", Color::red, 100, false, "ten", 7},
        {"10", "ten", Color::red, 0, false, "10", 12},
        {"2147483647", "1", Color::red, 0, true, "2147483648", 0},
        {"3221225472", "5", Color::red, 0, false, "3221225472", 12},
        {"5", "2147483648", Color::red, 0, false, "5", 12},
        {"-2147483649", "1", Color::red, 0, false, "-2147483649", 12},
    };
    int column = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " + " + c.second + " after " + std::to_string(c.after));
        // Every case gets a square of its own, as the texts of earlier cases may still be on the
        // map and would merge or stack with these.
        const Position square(110 + column++, 100, 7);
        const AnimatedTextPtr older = number(c.first);
        g_map.addAnimatedText(older, square);
        // Places the older text at age 0; only then does the next call give it exactly the age of
        // the case.
        advance(0);
        advance(c.after);
        const AnimatedTextPtr newer = number(c.second, c.secondColor);
        g_map.addAnimatedText(newer, square);
        advance(0);
        EXPECT_EQ(older->getText(), c.shown);
        // A merged number never gets onto the map itself; its value lives on in the older text.
        EXPECT_EQ(onMap(newer), !c.merged);
        EXPECT_EQ(newer->getOffset().y, c.offsetY);
    }
}

TEST_F(TextTest, FloatingTextsLeaveAfterTheirDuration)
{
    const AnimatedTextPtr text = number("5");
    g_map.addAnimatedText(text, kSquare);
    advance(0);
    EXPECT_EQ(text->getPosition(), kSquare);
    advance(999);
    EXPECT_TRUE(onMap(text));
    advance(1);
    EXPECT_FALSE(onMap(text));

    // Switched on before the second text appears, so that its shorter life is the one scheduled.
    g_app.optimize(true);
    const AnimatedTextPtr hurried = number("5");
    g_map.addAnimatedText(hurried, kSquare);
    advance(0);
    advance(500);
    EXPECT_FALSE(onMap(hurried)) << "a slow frame rate halves the life";
}

TEST_F(TextTest, NoTextsAreAddedWhileTextsAreSwitchedOff)
{
    g_app.setDrawTexts(false);
    const AnimatedTextPtr floating = number("1");
    // Making a bubble and adding a line still work with texts off. Only placing it on the map is
    // refused.
    const StaticTextPtr speech = bubble("Ann", Crv::MessageSay, "hi");
    g_map.addAnimatedText(floating, kSquare);
    g_map.addStaticText(speech, kSquare);
    advance(0);
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());
    EXPECT_TRUE(g_map.getStaticTexts().empty());

    // Nothing to place: a script's nil, or an object of another class, arrives empty.
    g_app.setDrawTexts(true);
    // Texts are on again by now, so it is the null pointer that is turned away and not the switch.
    g_map.addAnimatedText(nullptr, kSquare);
    g_map.addStaticText(nullptr, kSquare);
    advance(0);
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());
    EXPECT_TRUE(g_map.getStaticTexts().empty());
}

TEST_F(TextTest, RemovalIsByIdentityAndCleaningDropsEverything)
{
    // Three colours, since equal ones added together would merge into a single "3" and leave
    // nothing to remove one by one.
    const AnimatedTextPtr a = number("1", Color::red);
    const AnimatedTextPtr b = number("1", Color::green);
    const AnimatedTextPtr c = number("1", Color::blue);
    for (const auto& text : {a, b, c})
        g_map.addAnimatedText(text, kSquare);
    const StaticTextPtr speech = bubble("Ann", Crv::MessageSay, "hi");
    g_map.addStaticText(speech, kSquare);
    advance(0);
    EXPECT_TRUE(g_map.removeAnimatedText(b));
    // The second removal finds nothing and says so with false. The texts around it keep their
    // order.
    EXPECT_FALSE(g_map.removeAnimatedText(b));
    EXPECT_EQ(g_map.getAnimatedTexts(), (std::vector<AnimatedTextPtr>{a, c}));
    g_map.cleanTexts();
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());
    EXPECT_FALSE(g_map.removeStaticText(speech));
    // Their pending removals find nothing to do.
    advance(10'000);
    // The timers set for the cleaned texts have run by now. They must cope with a text that has
    // already left the map.
    EXPECT_TRUE(g_map.getStaticTexts().empty());
}

namespace {

// The glyph-grid font (glyphs 2 to 6 pixels wide, 8 high) as the default
// font, so texts have a measured size; no graphics device is needed.
class TextPlacementTest : public TextTest
{
protected:
    // Set by hand because no graphics device is there to report its own limit.
    static constexpr int kTextureSizeLimit = 16384;

    void SetUp() override
    {
        TextTest::SetUp();
        // The file system library may be initialised only once per process, and an earlier test
        // may have left it running.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        // An ASSERT, because without this folder the font cannot be found and the checks that
        // follow would measure nothing.
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string()));
        g_graphics.setMaxTextureSize(kTextureSizeLimit);
        g_fonts.init();
        ASSERT_TRUE(g_fonts.importFont(fonttest::writeGridFont(m_dir.path())));
        ASSERT_NE(g_fonts.getDefaultFont(), nullptr);
    }

    void TearDown() override
    {
        g_app.setStaticTextScale(1.0f);
        g_app.setAnimatedTextScale(1.0f);
        g_game.disableFeature(Crv::kFeatureAnimatedTextDrift);
        // Taken down against the order of SetUp: fonts first, then the cached textures, the
        // resources after them, and the base fixture last.
        g_fonts.terminate();
        g_textures.clearCache();
        g_graphics.setMaxTextureSize(-1);
        g_resources.terminate();
        TextTest::TearDown();
    }

    // The right and bottom edges belong to the rectangle, so corners(0, 0, 799, 599) is 800 by
    // 600. That is where the + 1 in the expected positions comes from.
    static Rect corners(int left, int top, int right, int bottom)
    {
        Rect rect;
        rect.setCoords(left, top, right, bottom);
        return rect;
    }

    const Rect m_visible = corners(0, 0, 799, 599);
    testsupport::TempDir m_dir{"corvanth-map-texts"};
};

} // namespace

TEST_F(TextPlacementTest, ABubbleSitsAboveItsPointInsideTheVisibleArea)
{
    const StaticTextPtr text = bubble("Ann", Crv::MessageMonsterSay, "abcdefghijklmnopqrstuvwxyz");
    const Size size = text->getCachedText().getTextSize();
    // At x = 5 the left edge is 5 - w / 2 + 20, which is negative only for a text wider than about
    // 50 pixels. A narrower one would never touch the left border.
    ASSERT_GT(size.width(), 60);
    const int w = size.width();
    const int h = size.height();
    // The text is centred 20 pixels right of the point and ends 5 below it, then is pushed inside
    // the area. With a width of 100, x = 400 gives 400 - 50 + 20 = 370. At scale 2 the shifts
    // become 10 and 2, and the last row expects no push, so the text may start outside.
    const struct
    {
        Point dest;
        float scale;
        Point topLeft;
    } cases[] = {
        {{400, 300}, 1.0f, {400 - w / 2 + 20, 300 - h + 5}},
        {{5, 300}, 1.0f, {0, 300 - h + 5}},
        {{790, 300}, 1.0f, {799 - w + 1, 300 - h + 5}},
        {{400, 700}, 1.0f, {400 - w / 2 + 20, 599 - h + 1}},
        {{400, 2}, 1.0f, {400 - w / 2 + 20, 0}},
        {{5, 2}, 2.0f, {5 - w / 2 + 10, 2 - h + 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dest.x << "," << c.dest.y << " at " << c.scale);
        g_app.setStaticTextScale(c.scale);
        const Rect rect = text->getTextRect(c.dest, m_visible);
        EXPECT_EQ(rect.topLeft(), c.topLeft);
        EXPECT_EQ(rect.size(), size);
    }
    g_app.setStaticTextScale(1.0f);
    EXPECT_EQ(text->getTextRect({5, 2}, Rect()).topLeft(), Point(5 - w / 2 + 20, 2 - h + 5))
        << "an empty visible area holds nothing back";
}

TEST_F(TextPlacementTest, AFloatingTextRisesDriftsAndFades)
{
    const AnimatedTextPtr text = number("10", Color::red);
    g_map.addAnimatedText(text, kSquare);
    advance(0);
    const int w = text->getCachedText().getTextSize().width();
    ASSERT_GT(w, 0);
    // The text is centred 24 pixels right of x = 100. The whole sum is cut to an integer at the
    // end, so an odd width must be computed in floats as well.
    const int left = int(24.0f - float(w) * 0.5f + 100.0f);
    // It starts 8 pixels below y = 200 and rises 48 a second: 208 at first, 184 after 500 ms, and
    // 208 - 43.2 = 164.8, cut to 164, after 900. Drift has moved it 4 pixels left by 500 ms. At
    // scale 2 the shifts are halved to 12 and 4 and the sum is then divided by 2.
    const struct
    {
        int64_t age;
        bool drift;
        float scale;
        Point topLeft;
        float alpha;
    } cases[] = {
        {0, false, 1.0f, {left, 208}, 1.0f},
        {500, false, 1.0f, {left, 184}, 1.0f},
        {500, true, 1.0f, {left - 4, 184}, 1.0f},
        {900, false, 1.0f, {left, 164}, 0.6f},
        {0, false, 2.0f, {int(12.0f - float(w) * 0.5f + 100.0f) / 2, 204 / 2}, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.age << (c.drift ? " drifting" : "") << " at " << c.scale);
        // Sets the clock without polling, so the text is not removed, and m_now stays at the time
        // it appeared. The last case can therefore go back to age 0.
        setClock(m_now + c.age);
        g_game.setFeature(Crv::kFeatureAnimatedTextDrift, c.drift);
        g_app.setAnimatedTextScale(c.scale);
        const auto placement = text->getTextPlacement({100, 200}, m_visible);
        ASSERT_TRUE(placement.has_value());
        EXPECT_EQ(placement->first.topLeft(), c.topLeft);
        EXPECT_NEAR(placement->second.aF(), c.alpha, 1e-5);
        // The mask leaves alpha out: fading may change only the opacity, never the red itself.
        EXPECT_EQ(placement->second.rgba() & 0xffffff, Color::red.rgba() & 0xffffff);
    }
    g_app.setAnimatedTextScale(1.0f);
    // From x = 790 the middle of the text lies at 814, past the right edge at 799. Unlike a
    // bubble, it is not pushed back inside.
    EXPECT_FALSE(text->getTextPlacement({790, 200}, m_visible)) << "a text partly outside is not drawn";
    // Scales from scripts: one that is not a positive number counts as 1
    // (0 would divide by zero), one far outside the band is held to it.
    const std::vector<std::pair<float, float>> scales = {{0.0f, 1.0f},
                                                         {-2.0f, 1.0f},
                                                         {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                                                         {std::numeric_limits<float>::infinity(), 1.0f},
                                                         {1e-9f, 0.05f},
                                                         {1e9f, 20.0f},
                                                         {2.5f, 2.5f}};
    // Both scales go through the same pairs. Infinity falls back to 1 like NaN and is not held to
    // 20, while the finite 1e9 is.
    for (const auto& [scale, kept] : scales) {
        g_app.setAnimatedTextScale(scale);
        g_app.setStaticTextScale(scale);
        EXPECT_EQ(g_app.getAnimatedTextScale(), kept) << scale;
        EXPECT_EQ(g_app.getStaticTextScale(), kept) << scale;
    }
    g_app.setAnimatedTextScale(1.0f);
    g_app.setStaticTextScale(1.0f);
}
