// Outfits: the 133-colour palette against an HSV oracle of the test's own,
// the clothes setters and reset, and the script form of an outfit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "game/session/game.h"
#include "game/session/game_value_casts.h"
#include "game/world/outfit.h"
#include "script/lua_test_support.h"

namespace {

// Checks outfit colours against values computed here on their own, then the outfit's setters and
// its journey through a Lua table. The expected colour of an index goes from paletteOracle through
// hsvOracle to packedByte, while bytesOf brings the Color under test into the same three integers,
// so the two compare and print alike. A short table corrects the few indexes where single and
// double precision differ by one. The script tests push an outfit to Lua and cast it back, with
// the outfit features switched on for their duration.
struct Rgb
{
    int r;
    int g;
    int b;
    bool operator==(const Rgb&) const = default;
};

// Lets the test library print both colours as numbers when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Rgb& rgb)
{
    return out << '(' << rgb.r << ", " << rgb.g << ", " << rgb.b << ')';
}

// A channel in 0..1 through the palette's byte rule: truncated to a byte,
// stored as that byte over 255, packed again by truncation.
int packedByte(double channel)
{
    // Truncates and does not round: 0.75 gives 191.25 and so 191, 0.5 gives 127.5 and so 127.
    const int byte = int(float(channel) * 255.0f);
    // Repeats the round trip of a stored colour in single precision, so that a loss from rounding
    // there is part of the expected value too.
    const float stored = float(byte) / 255.0f;
    return int(stored * 255.0f);
}

// The textbook HSV to RGB conversion, in double precision.
Rgb hsvOracle(double hue, double saturation, double value)
{
    const double scaled = hue * 6.0;
    // The remainder brings a hue of 1.0 back to sector 0. That happens in the last column of each
    // row: index 94 has column 18, hue 18 / 18, and comes out as pure red.
    const int sector = int(std::floor(scaled)) % 6;
    const double fraction = scaled - std::floor(scaled);
    // The lowest channel is p, while q falls and t rises across a sector. In each sector one
    // channel holds the full value, one the lowest, and one moves between them.
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * fraction);
    const double t = value * (1.0 - saturation * (1.0 - fraction));
    double r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = value, g = t, b = p;
            break;
        case 1:
            r = q, g = value, b = p;
            break;
        case 2:
            r = p, g = value, b = t;
            break;
        case 3:
            r = p, g = q, b = value;
            break;
        case 4:
            r = t, g = p, b = value;
            break;
        // Sector 5, the way from magenta back to red.
        default:
            r = value, g = p, b = q;
            break;
    }
    return {packedByte(r), packedByte(g), packedByte(b)};
}

// The palette is seven rows of 19: a grey, then 18 hues sharing the row's saturation and value.
// Index 77 is row 4, column 1: hue 1/18 lies a third of the way into sector 0, so green is 1/3 of
// 255 and the colour is (255, 85, 0).
Rgb paletteOracle(int index)
{
    // One entry per row, read together with the saturations below. Row 1 has value 0.75 and
    // saturation 0.25, so index 20 gets red 0.75, green 0.625 and blue 0.5625, which truncate to
    // (191, 159, 143).
    constexpr double kValues[] = {1.0, 0.75, 0.75, 0.75, 1.0, 0.75, 0.5};
    constexpr double kSaturations[] = {0.25, 0.25, 0.5, 0.667, 1.0, 1.0, 1.0};
    const int row = index / 19;
    const int column = index % 19;
    if (column == 0) {
        // The greys darken by a seventh per row and do not reach black: row 1 gives 6/7 of 255, or
        // 218, and the last row 1/7, or 36.
        const int grey = packedByte(1.0 - double(row) / 7.0);
        return {grey, grey, grey};
    }
    return hsvOracle(double(column) / 18.0, kSaturations[row], kValues[row]);
}

// Widens the channels to int, so a failure shows numbers and the oracle's differences can be
// negative.
Rgb bytesOf(const Color& color)
{
    return {color.r(), color.g(), color.b()};
}

} // namespace

// Where the moving channel is exactly a third or two thirds of 255, the
// palette's single-precision steps land just below the whole byte that the
// double-precision oracle reaches, so the byte is one less.
const struct
{
    int index;
    Rgb bytes;
} kSinglePrecisionThirds[] = {
    {80, {169, 255, 0}}, {81, {84, 255, 0}},  {86, {0, 169, 255}}, {89, {84, 0, 255}},
    {92, {255, 0, 169}}, {118, {84, 127, 0}}, {124, {0, 84, 127}}, {130, {127, 0, 84}},
};

TEST(OutfitPaletteTest, EveryIndexMatchesTheHsvOracle)
{
    for (int index = 0; index < Outfit::kPaletteSize; ++index) {
        const Color color = Outfit::getColor(index);
        Rgb expected = paletteOracle(index);
        for (const auto& [third, bytes] : kSinglePrecisionThirds) {
            if (third == index) {
                // Guards the exception table itself: an entry must differ from the oracle by one
                // in a single channel. Index 80 is two thirds of the way down, 170 in the oracle
                // and 169 in the palette. An entry that was no longer needed would give 0 and
                // fail.
                EXPECT_EQ(
                    std::abs(expected.r - bytes.r) + std::abs(expected.g - bytes.g) + std::abs(expected.b - bytes.b), 1)
                    << "index " << index;
                expected = bytes;
            }
        }
        EXPECT_EQ(bytesOf(color), expected) << "index " << index;
        EXPECT_EQ(color.a(), 255) << "index " << index;
        // The stored channel is the byte over 255, not the raw channel.
        EXPECT_EQ(color.rF(), float(color.r()) / 255.0f) << "index " << index;
    }
}

TEST(OutfitPaletteTest, NamedColoursAndBoundaries)
{
    // Literal values that do not depend on the oracle, so an error shared by oracle and palette
    // would still show. The last valid index is 132, and those outside the range give white. Among
    // them -19 is a multiple of 19, which a test of the column alone would take for a grey.
    const struct
    {
        int index;
        Rgb expected;
    } cases[] = {
        {0, {255, 255, 255}},   {1, {255, 212, 191}},   {3, {255, 255, 191}},  {9, {191, 255, 255}},
        {15, {255, 191, 255}},  {19, {218, 218, 218}},  {20, {191, 159, 143}}, {38, {182, 182, 182}},
        {57, {145, 145, 145}},  {77, {255, 85, 0}},     {85, {0, 255, 255}},   {94, {255, 0, 0}},
        {96, {191, 63, 0}},     {113, {191, 0, 0}},     {114, {36, 36, 36}},   {132, {127, 0, 0}},
        {133, {255, 255, 255}}, {255, {255, 255, 255}}, {-1, {255, 255, 255}}, {-19, {255, 255, 255}},
    };
    for (const auto& [index, expected] : cases) {
        EXPECT_EQ(bytesOf(Outfit::getColor(index)), expected) << "index " << index;
        EXPECT_EQ(Outfit::getColor(index).a(), 255) << "index " << index;
    }
}

TEST(OutfitTest, ClothesResolveTheirColoursAndResetKeepsTheLook)
{
    Outfit outfit;
    EXPECT_EQ(outfit.getCategory(), ThingInvalidCategory);
    EXPECT_EQ(outfit.getHeadColor(), Color::white);
    outfit.setHead(5);
    // Setting the same index twice must leave the colour resolved for it.
    outfit.setHead(5);
    EXPECT_EQ(outfit.getHeadColor(), Outfit::getColor(5));
    outfit.setHead(0);
    // Index 0 is the white at the start of the palette, the same colour a new outfit has.
    EXPECT_EQ(outfit.getHeadColor(), Color::white);

    outfit.setId(128);
    outfit.setHead(94);
    outfit.setBody(20);
    outfit.setLegs(77);
    outfit.setFeet(132);
    EXPECT_EQ(bytesOf(outfit.getLegsColor()), (Rgb{255, 85, 0}));
    EXPECT_EQ(bytesOf(outfit.getFeetColor()), (Rgb{127, 0, 0}));
    // Everything from here to the addons gets a non-zero value, so that what the reset clears can
    // be told from what it keeps.
    outfit.setMount(10);
    outfit.setFamiliar(2);
    outfit.setWing(3);
    outfit.setAura(4);
    outfit.setEffect(5);
    outfit.setAddons(3);
    outfit.setTemp(true);
    outfit.resetClothes();
    EXPECT_EQ(outfit.getHead() + outfit.getBody() + outfit.getLegs() + outfit.getFeet(), 0);
    for (const Color& color :
         {outfit.getHeadColor(), outfit.getBodyColor(), outfit.getLegsColor(), outfit.getFeetColor()})
        EXPECT_EQ(color, Color::white);
    EXPECT_EQ(outfit.getMount() + outfit.getFamiliar() + outfit.getWing() + outfit.getAura() + outfit.getEffect(), 0);
    // The reset gives the shader a named default and does not leave it blank.
    EXPECT_EQ(outfit.getShader(), "Outfit - Default");
    // The look's id, the addons and the temporary flag are not clothes, so the reset leaves them
    // alone.
    EXPECT_EQ(outfit.getId(), 128);
    EXPECT_EQ(outfit.getAddons(), 3);
    EXPECT_TRUE(outfit.isTemp());
}

namespace {

// With every feature that adds outfit keys on: addons, mount, familiar and
// the wings, effects, auras and shader.
class OutfitScriptFormTest : public ::testing::Test
{
protected:
    // One list serves both SetUp and TearDown, so what is switched on is also switched off.
    static constexpr Crv::GameFeature kOutfitFeatures[] = {44, 12, 123, 118};

    void SetUp() override
    {
        m_engine.start();
        for (const Crv::GameFeature feature : kOutfitFeatures)
            g_game.enableFeature(feature);
    }
    void TearDown() override
    {
        // The game object is global: a feature left on would add outfit keys in tests that run
        // later.
        for (const Crv::GameFeature feature : kOutfitFeatures)
            g_game.disableFeature(feature);
        m_engine.stop();
    }

    testsupport::LuaEngineSession m_engine;
};

} // namespace

TEST_F(OutfitScriptFormTest, AnOutfitTravelsAsATableBothWays)
{
    Outfit outfit;
    // The numbers differ from one another, so two fields swapped on the way to or from Lua would
    // be noticed.
    outfit.setId(130);
    outfit.setAuxId(7);
    outfit.setHead(94);
    outfit.setBody(20);
    outfit.setLegs(3);
    outfit.setFeet(114);
    outfit.setAddons(2);
    outfit.setMount(11);
    outfit.setFamiliar(12);
    outfit.setWing(13);
    outfit.setEffect(14);
    outfit.setAura(15);
    outfit.setShader("Outfit - Rainbow");
    push_luavalue(outfit);
    // Takes the pushed table off the stack and gives it a name that the snippets below can use.
    g_lua.setGlobal("outfit");
    testsupport::runLua("keys = 0 for _ in pairs(outfit) do keys = keys + 1 end");
    // Thirteen is the number of keys read in the next check, so a key added to the table without
    // being tested there fails here.
    EXPECT_EQ(testsupport::evalInt("keys"), 13);
    EXPECT_EQ(testsupport::evalString("outfit.type .. ',' .. outfit.auxType .. ',' .. outfit.head .. ',' .. "
                                      "outfit.body .. ',' .. outfit.legs .. ',' .. outfit.feet .. ',' .. "
                                      "outfit.addons .. ',' .. outfit.mount .. ',' .. outfit.familiar .. ',' .. "
                                      "outfit.wings .. ',' .. outfit.effects .. ',' .. outfit.auras .. ',' .. "
                                      "outfit.shaders"),
              "130,7,94,20,3,114,2,11,12,13,14,15,Outfit - Rainbow");

    // Puts the table back on top of the stack, where index -1 finds it. The cast leaves it there,
    // hence the pop.
    g_lua.getGlobal("outfit");
    Outfit back;
    ASSERT_TRUE(luavalue_cast(-1, back));
    g_lua.pop();
    EXPECT_EQ(back.getId(), 130);
    EXPECT_EQ(back.getAuxId(), 7);
    // Packs three values below 100 into one number, two digits each: 11, 12 and 13 give 111213.
    EXPECT_EQ(back.getMount() * 10000 + back.getFamiliar() * 100 + back.getWing(), 111213);
    EXPECT_EQ(back.getEffect() * 100 + back.getAura(), 1415);
    EXPECT_EQ(back.getAddons(), 2);
    EXPECT_EQ(back.getShader(), "Outfit - Rainbow");
    // The indexes from the table bring their resolved colours.
    EXPECT_EQ(bytesOf(back.getHeadColor()), (Rgb{255, 0, 0}));
    EXPECT_EQ(bytesOf(back.getBodyColor()), (Rgb{191, 159, 143}));
    EXPECT_EQ(bytesOf(back.getLegsColor()), (Rgb{255, 255, 191}));
    EXPECT_EQ(bytesOf(back.getFeetColor()), (Rgb{36, 36, 36}));
    testsupport::runLua("outfit = nil keys = nil");
}

TEST_F(OutfitScriptFormTest, MissingKeysReadZeroAndNonTablesFail)
{
    // Leaves the evaluated table on top of the stack for the cast to read.
    g_lua.evaluateExpression("{type = 3, legs = 9}");
    Outfit sparse;
    ASSERT_TRUE(luavalue_cast(-1, sparse));
    g_lua.pop();
    EXPECT_EQ(sparse.getId(), 3);
    // Index 9 is row 0 with hue 9 / 18, which starts sector 3: red is at its lowest, 0.75 or 191,
    // and the other two are full.
    EXPECT_EQ(bytesOf(sparse.getLegsColor()), (Rgb{191, 255, 255}));
    // The head key is absent and reads as 0, which is white.
    EXPECT_EQ(sparse.getHeadColor(), Color::white);
    EXPECT_EQ(sparse.getShader(), "");

    Outfit untouched;
    untouched.setId(99);
    // Text, nil and a plain number are each refused, and the id checked after the loop shows that
    // a failed cast does not overwrite it.
    for (const char* value : {"'text'", "nil", "12"}) {
        g_lua.evaluateExpression(value);
        EXPECT_FALSE(luavalue_cast(-1, untouched)) << value;
        g_lua.pop();
    }
    EXPECT_EQ(untouched.getId(), 99);
}
