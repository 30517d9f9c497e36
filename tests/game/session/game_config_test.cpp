// The game configuration read from setup files in a temporary directory, the
// font names of "config.ini" over them, and the five fonts resolved from
// names and from TrueType descriptors of Debian's DejaVu Sans.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "core/settings/config_manager.h"
#include "core/test_support.h"
#include "game/session/game_config.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/font_test_support.h"

namespace {

using testsupport::LogWatch;

// Debian's fonts-dejavu-core.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNoFontsIni = "[font]\nwidget =\nstatic-text =\nanimated-text =\ncreature-text =\nitem-count =\n";

// Runs each test between two loads of empty font names, because g_configs and g_fonts are global
// and would carry one test's state into the next. The configuration itself is left uninitialised,
// so a test first writes its files and then calls init(), or sets font values directly and calls
// loadFonts().
class GameConfigTest : public fonttest::FontDirTest
{
protected:
    void SetUp() override
    {
        // The base goes first because useConfigIni() writes its file through it.
        FontDirTest::SetUp();
        g_fonts.init();
        // Without this, font names still held by g_configs would win over the setup file a test
        // writes.
        useConfigIni(kNoFontsIni);
    }

    // Undoes SetUp() from the inside out. The configuration lets go of its fonts before g_fonts is
    // terminated, and the base comes last because the step before still writes a file.
    void TearDown() override
    {
        useConfigIni(kNoFontsIni);
        m_config.terminate();
        g_fonts.terminate();
        FontDirTest::TearDown();
    }

    // Puts the text on disk and loads it into the global g_configs. Call it before init(), which
    // combines these names with those of the setup file.
    void useConfigIni(const std::string& text)
    {
        writeFile("config.ini", text);
        g_configs.loadPublicConfig("config.ini");
    }

    // The path is the one init() reads and names in its error line as '/data/setup.cvml'. A test
    // that never calls this runs without a setup file.
    void writeSetup(const std::string& text) { writeFile("data/setup.cvml", text); }

    GameConfig m_config;
};

// Each value the setup file can set, read from a configuration.
struct Value
{
    // Becomes the part before " = " in the lines of valuesOf(), so expected lines must repeat it
    // exactly.
    const char* name;
    std::function<std::string(const GameConfig&)> read;
};

// Taking an int makes flags print as 0 or 1 and small integer types as numbers. The diagonal
// speeds call std::to_string directly instead, since an int parameter would cut 2.5 down to 2.
std::string text(int value)
{
    return std::to_string(value);
}

// The order is part of the contract: kDefaults and the other expected lists follow it line by
// line, and tests address the fonts by position, creature font at 27 through item count font at
// 31. A new entry placed before the fonts shifts those positions, and one placed after them breaks
// the comparison that runs from 27 to the end.
const Value kValues[] = {
    {"sprite size", [](const GameConfig& c) { return text(c.getSpriteSize()); }},
    {"draw typing", [](const GameConfig& c) { return text(c.isDrawingTyping()); }},
    {"typing icon", [](const GameConfig& c) { return c.getTypingIcon(); }},
    {"viewport",
     [](const GameConfig& c) { return text(c.getMapViewPort().width()) + "x" + text(c.getMapViewPort().height()); }},
    {"max z", [](const GameConfig& c) { return text(c.getMapMaxZ()); }},
    {"sea floor", [](const GameConfig& c) { return text(c.getMapSeaFloor()); }},
    {"underground floor", [](const GameConfig& c) { return text(c.getMapUndergroundFloor()); }},
    {"aware underground range", [](const GameConfig& c) { return text(c.getMapAwareUndergroundFloorRange()); }},
    {"extended view", [](const GameConfig& c) { return text(c.isExtendedViewUI()); }},
    {"max elevation", [](const GameConfig& c) { return text(c.getTileMaxElevation()); }},
    {"max things", [](const GameConfig& c) { return text(c.getTileMaxThings()); }},
    {"transparent range", [](const GameConfig& c) { return text(c.getTransparentFloorViewRange()); }},
    {"information by widget", [](const GameConfig& c) { return text(c.isDrawingInformationByWidget()); }},
    {"new walking formula", [](const GameConfig& c) { return text(c.isForcingNewWalkingFormula()); }},
    {"adjust to crop", [](const GameConfig& c) { return text(c.isAdjustCreatureInformationBasedCropSize()); }},
    {"crop size for widgets", [](const GameConfig& c) { return text(c.isUseCropSizeForUIDraw()); }},
    {"shield blink", [](const GameConfig& c) { return text(c.getShieldBlinkTicks()); }},
    {"volatile square", [](const GameConfig& c) { return text(c.getVolatileSquareDuration()); }},
    {"creature diagonal", [](const GameConfig& c) { return std::to_string(c.getCreatureDiagonalWalkSpeed()); }},
    {"player diagonal", [](const GameConfig& c) { return std::to_string(c.getPlayerDiagonalWalkSpeed()); }},
    {"invisible ticks", [](const GameConfig& c) { return text(c.getInvisibleTicksPerFrame()); }},
    {"item ticks", [](const GameConfig& c) { return text(c.getItemTicksPerFrame()); }},
    {"effect ticks", [](const GameConfig& c) { return text(c.getEffectTicksPerFrame()); }},
    {"missile ticks", [](const GameConfig& c) { return text(c.getMissileTicksPerFrame()); }},
    {"animated text duration", [](const GameConfig& c) { return text(c.getAnimatedTextDuration()); }},
    {"static per character", [](const GameConfig& c) { return text(c.getStaticDurationPerCharacter()); }},
    {"min static duration", [](const GameConfig& c) { return text(c.getMinStaticTextDuration()); }},
    {"creature font", [](const GameConfig& c) { return c.getCreatureNameFontValue(); }},
    {"animated font", [](const GameConfig& c) { return c.getAnimatedTextFontValue(); }},
    {"static font", [](const GameConfig& c) { return c.getStaticTextFontValue(); }},
    {"widget font", [](const GameConfig& c) { return c.getWidgetTextFontValue(); }},
    {"item count font", [](const GameConfig& c) { return c.getItemCountFontValue(); }},
};

// Turns a configuration into labelled lines such as "max z = 15", so a failed comparison of two
// lists shows which setting differs and not just a bare number.
std::vector<std::string> valuesOf(const GameConfig& config)
{
    std::vector<std::string> values;
    for (const Value& value : kValues)
        values.push_back(std::string(value.name) + " = " + value.read(config));
    return values;
}

// One line for each entry of kValues, in the same order. It serves both as the result without a
// setup file and as the result of the bundled one, so a changed default has to be changed here and
// in that file together.
const std::vector<std::string> kDefaults = {
    "sprite size = 32",
    "draw typing = 0",
    "typing icon = /images/game/console/typing",
    "viewport = 8x6",
    "max z = 15",
    "sea floor = 7",
    "underground floor = 8",
    "aware underground range = 2",
    "extended view = 0",
    "max elevation = 24",
    "max things = 10",
    "transparent range = 2",
    "information by widget = 0",
    "new walking formula = 1",
    "adjust to crop = 0",
    "crop size for widgets = 1",
    "shield blink = 500",
    "volatile square = 1000",
    "creature diagonal = 3.000000",
    "player diagonal = 3.000000",
    "invisible ticks = 500",
    "item ticks = 500",
    "effect ticks = 75",
    "missile ticks = 75",
    "animated text duration = 1000",
    "static per character = 60",
    "min static duration = 3000",
    "creature font = sans-11px-rounded",
    "animated font = sans-11px-rounded",
    "static font = sans-11px-rounded",
    "widget font = sans-11px-smooth",
    "item count font = sans-8px-rounded",
};

// The missing file is reported once and does not stop init(): the defaults stay in place and the
// names from config.ini are still applied on top of them.
TEST_F(GameConfigTest, WithoutASetupFileTheDefaultsHoldAndConfigIniFontsWin)
{
    // One key carries a name and one is empty. The widget font changes, while the item count font
    // keeps its default "sans-8px-rounded".
    useConfigIni("[font]\nwidget = big-widget\nitem-count =\n");
    // Made before init() so that the line logged during the call is counted.
    const LogWatch log;
    m_config.init();
    EXPECT_EQ(log.count("Failed to read config cvml '/data/setup.cvml': "), 1);
    std::vector<std::string> expected = kDefaults;
    // Position 30 in kValues is the widget font.
    expected[30] = "widget font = big-widget";
    EXPECT_EQ(valuesOf(m_config), expected);
    // Checked on its own because kValues has no entry for it.
    EXPECT_EQ(m_config.getLastSupportedVersion(), 740);
}

// Each value in the setup text differs from its default, so a key that was not read would show up
// as the default in the comparison.
TEST_F(GameConfigTest, EveryKeyIsReadAndALaterOneOverridesAnEarlierOne)
{
    useConfigIni("[font]\nwidget = ini-widget\n");
    // The "tile" node appears twice: max-things is 12 in the first and 13 in the second, and 13 is
    // expected, while max-elevation 20 from the first node survives. The key diagonal-walk-speed
    // appears under both "creature" and "player" with different values, which shows that the
    // enclosing node decides which setting it changes.
    writeSetup("game\n"
               "  sprite-size: 16\n  draw-typing: true\n  typing-icon: /icons/typing\n"
               "  colour: blue\n" // unknown keys and nodes are ignored
               "  weather\n    rain: true\n"
               "  map\n    viewport: 10 7\n    max-z: 14\n    sea-floor: 6\n    underground-floor: 7\n"
               "    aware-underground-floor-range: 3\n    extended-view-ui: true\n"
               "  tile\n    max-elevation: 20\n    max-things: 12\n    transparent-floor-view-range: 4\n"
               "  creature\n    draw-information-by-widget-beta: true\n    force-new-walking-formula: false\n"
               "    adjust-creature-information-based-crop-size: true\n    use-crop-size-for-ui-draw: false\n"
               "    shield-blink-ticks: 250\n    volatile-square-duration: 900\n    diagonal-walk-speed: 2.5\n"
               "  player\n    diagonal-walk-speed: 1.5\n"
               "  render\n    invisible-ticks-per-frame: 400\n    item-ticks-per-frame: 300\n"
               "    effect-ticks-per-frame: 50\n    missile-ticks-per-frame: 60\n"
               "    animated-text-duration: 800\n    static-duration-per-character: 70\n"
               "    min-static-text-duration: 2000\n"
               "  tile\n    max-things: 13\n"
               "font\n  creature-text: c-font\n  animated-text: a-font\n  static-text: s-font\n"
               "  widget: w-font\n  item-count: i-font\n"
               "sounds\n  volume: 3\n");
    const LogWatch log;
    m_config.init();
    // Unknown keys and nodes, here "colour", "weather" and "sounds", must not count as a failure
    // to read the file.
    EXPECT_EQ(log.count("Failed to read"), 0);
    // The widget font is "ini-widget" although the setup file says "w-font", because config.ini
    // wins. The other four fonts come from the setup file.
    EXPECT_EQ(valuesOf(m_config), (std::vector<std::string>{"sprite size = 16",
                                                            "draw typing = 1",
                                                            "typing icon = /icons/typing",
                                                            "viewport = 10x7",
                                                            "max z = 14",
                                                            "sea floor = 6",
                                                            "underground floor = 7",
                                                            "aware underground range = 3",
                                                            "extended view = 1",
                                                            "max elevation = 20",
                                                            "max things = 13",
                                                            "transparent range = 4",
                                                            "information by widget = 1",
                                                            "new walking formula = 0",
                                                            "adjust to crop = 1",
                                                            "crop size for widgets = 0",
                                                            "shield blink = 250",
                                                            "volatile square = 900",
                                                            "creature diagonal = 2.500000",
                                                            "player diagonal = 1.500000",
                                                            "invisible ticks = 400",
                                                            "item ticks = 300",
                                                            "effect ticks = 50",
                                                            "missile ticks = 60",
                                                            "animated text duration = 800",
                                                            "static per character = 70",
                                                            "min static duration = 2000",
                                                            "creature font = c-font",
                                                            "animated font = a-font",
                                                            "static font = s-font",
                                                            "widget font = ini-widget",
                                                            "item count font = i-font"}));
}

// The client's bundled setup file states every default, and nothing in it
// is refused.
// Each font key of "config.ini" wins over the setup file's value for that
// font alone; the other four keep what the setup file says.
TEST_F(GameConfigTest, EachConfigIniFontWinsOverTheSetupFile)
{
    const struct
    {
        const char* iniKey;
        // Position of the font in kValues. The fonts start at 27, which is why 27 is subtracted
        // below to index the five-line list.
        size_t valueIndex;
    } cases[] = {
        {"creature-text", 27}, {"animated-text", 28}, {"static-text", 29}, {"widget", 30}, {"item-count", 31},
    };
    // Written once; each round of the loop reads it again through a new configuration.
    writeSetup("font\n  creature-text: c-font\n  animated-text: a-font\n  static-text: s-font\n"
               "  widget: w-font\n  item-count: i-font\n");
    // The five font lines in the order of kValues, as they stand when config.ini names no font.
    const std::vector<std::string> fromSetup = {"creature font = c-font", "animated font = a-font",
                                                "static font = s-font", "widget font = w-font",
                                                "item count font = i-font"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iniKey);
        // The empty keys come first and the named key after them, so the later entry has to win.
        // For "widget" the text holds "widget =" and further down "widget = ini-font". Repeating
        // the empty keys also clears the name that the round before gave to another font.
        useConfigIni(std::string(kNoFontsIni) + "[font]\n" + c.iniKey + " = ini-font\n");
        // A new object each round, so no font value is carried over from the previous one.
        GameConfig config;
        config.init();
        const std::vector<std::string> values = valuesOf(config);
        std::vector<std::string> expected = fromSetup;
        // For "widget" the index is 30 - 27 = 3, and the fourth line becomes "widget font =
        // ini-font".
        expected[c.valueIndex - 27] = std::string(kValues[c.valueIndex].name) + " = ini-font";
        // Comparing all five lines, not only the changed one, shows that the key leaves the other
        // fonts alone.
        EXPECT_EQ(std::vector<std::string>(values.begin() + 27, values.end()), expected);
    }
}

// Ties the bundled file to the defaults in code: a value in it that differs from its default fails
// here.
TEST_F(GameConfigTest, TheBundledSetupFileStatesTheDefaults)
{
    // The contents are copied into the test's directory, so init() reads them by its usual path.
    writeSetup(testsupport::readFile(CORVANTH_BUNDLED_SETUP));
    const LogWatch log;
    m_config.init();
    // "Setup key" opens the warning for a refused value, so a count of 0 means that each value in
    // the file fitted its member.
    EXPECT_EQ(log.count("Setup key"), 0);
    EXPECT_EQ(log.count("Failed to read"), 0);
    EXPECT_EQ(valuesOf(m_config), kDefaults);
}

// A value that does not fit its member, or a sprite size of 0, is refused
// with a warning naming the key; the value before it stays.
TEST_F(GameConfigTest, IntegerKeysMustFitTheirMembers)
{
    // The rows sit on both sides of the limits. For max-things 255 is accepted while 300 and -1
    // are refused; for shield-blink-ticks 65535 is accepted and 65536 refused. The sprite size is
    // also refused at 0, which would fit its type.
    const struct
    {
        const char* setup;
        const char* key;
        const char* value; // as kValues reads it afterwards
        bool warned;
    } cases[] = {
        {"game\n  tile\n    max-things: 300\n", "max-things", "max things = 10", true},
        {"game\n  tile\n    max-things: 255\n", "max-things", "max things = 255", false},
        {"game\n  tile\n    max-things: -1\n", "max-things", "max things = 10", true},
        {"game\n  sprite-size: 0\n", "sprite-size", "sprite size = 32", true},
        {"game\n  sprite-size: 256\n", "sprite-size", "sprite size = 32", true},
        {"game\n  creature\n    shield-blink-ticks: 65536\n", "shield-blink-ticks", "shield blink = 500", true},
        {"game\n  creature\n    shield-blink-ticks: 65535\n", "shield-blink-ticks", "shield blink = 65535", false},
        {"game\n  map\n    underground-floor: 999\n", "underground-floor", "underground floor = 8", true},
    };
    for (const auto& c : cases) {
        writeSetup(c.setup);
        // A new configuration for each row. With a shared one, the 255 accepted in the second row
        // would still be there in the third, which expects the default 10 after refusing -1.
        GameConfig config;
        const LogWatch log;
        config.init();
        const auto values = valuesOf(config);
        // Only the line of the key under test is looked for; the rest of the list is not compared.
        EXPECT_NE(std::find(values.begin(), values.end(), c.value), values.end()) << c.setup;
        // A refused value gives exactly one warning and an accepted one gives none. The quoted key
        // in the search text makes sure the warning is about this key.
        EXPECT_EQ(log.count("Setup key '" + std::string(c.key) + "'"), c.warned ? 1 : 0) << c.setup;
        // Refusing a value is not a failure to read: the warning replaces the error line rather
        // than adding to it.
        EXPECT_EQ(log.count("Failed to read"), 0) << c.setup;
    }
}

// A file that does not parse, or a value that does not convert, gives one
// error line; what was read before the failure stays.
TEST_F(GameConfigTest, AMalformedFileGivesOneErrorLine)
{
    // The rows separate two kinds of failure. In the first the text does not parse, and max-things
    // stays 10 although its 20 stands above the bad lines, so nothing is applied. In the second
    // the text parses and "high" fails after 20 was applied, so 20 stays. In the third "wide"
    // fails first and the later max-things is never reached.
    const struct
    {
        const char* setup;
        const char* maxThings;
    } cases[] = {
        {"game\n  tile\n    max-things: 20\n      : : :\n\tbad", "max things = 10"},
        {"game\n  tile\n    max-things: 20\n    max-elevation: high\n", "max things = 20"},
        {"game\n  map\n    viewport: wide\n  tile\n    max-things: 20\n", "max things = 10"},
    };
    for (const auto& c : cases) {
        writeSetup(c.setup);
        // Starts each row from the defaults, so a max-things of 10 really means that the file's 20
        // was not applied.
        GameConfig config;
        const LogWatch log;
        config.init();
        // Both kinds of failure end in the same error line, and reading stops there instead of
        // reporting further errors.
        EXPECT_EQ(log.count("Failed to read config cvml '/data/setup.cvml': "), 1) << c.setup;
        const auto values = valuesOf(config);
        EXPECT_NE(std::find(values.begin(), values.end(), c.maxThings), values.end()) << c.setup;
    }
}

// Adds a real TrueType file to the test's directory, for the tests that import fonts through
// descriptors.
class GameConfigFontTest : public GameConfigTest
{
protected:
    void SetUp() override
    {
        // Must come first: it prepares the directory the font is written to, and g_fonts.
        GameConfigTest::SetUp();
        const std::string bytes = testsupport::readFile(kDejaVuSans);
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so a machine without the
        // package reports this message and not a row of font mismatches.
        ASSERT_FALSE(bytes.empty()) << kDejaVuSans << " is missing (package fonts-dejavu-core)";
        // Descriptors name this file as "/fonts/DejaVuSans.ttf".
        writeFile("fonts/DejaVuSans.ttf", bytes);
    }
};

// Calls loadFonts() without init(), so the five values come from the setters alone. A descriptor
// reads file|size|stroke width|stroke colour, with the last two optional, and the imported font is
// named after those parts.
TEST_F(GameConfigFontTest, DescriptorsImportTrueTypeFonts)
{
    m_config.setCreatureNameFontValue("/fonts/DejaVuSans.ttf|14");
    m_config.setAnimatedTextFontValue("/fonts/DejaVuSans.ttf|14|2|black");
    m_config.setStaticTextFontValue("/fonts/DejaVuSans.ttf|0");
    m_config.setWidgetTextFontValue("/fonts/DejaVuSans.ttf|12|x|no-colour");
    // Not a descriptor but the name that the import for the creature font produces. It can be
    // found only because that import is done before this name is looked up.
    m_config.setItemCountFontValue("DejaVuSans_14");
    const LogWatch log;
    m_config.loadFonts();
    EXPECT_EQ(m_config.getCreatureNameFontName(), "DejaVuSans_14");
    // After an import the value holds the font's name instead of the descriptor.
    EXPECT_EQ(m_config.getCreatureNameFontValue(), "DejaVuSans_14");
    EXPECT_EQ(m_config.getAnimatedTextFontName(), "DejaVuSans_14_s2_000000ff");
    // Size 0 is refused and the descriptor stays, then fails as a name.
    EXPECT_EQ(m_config.getStaticTextFontValue(), "/fonts/DejaVuSans.ttf|0");
    EXPECT_EQ(log.count("Font '/fonts/DejaVuSans.ttf|0' not found"), 1);
    // A name that is not found falls back to the default font.
    EXPECT_EQ(m_config.getStaticTextFont(), g_fonts.getDefaultFont());
    // A stroke width that is no number is 0, a colour that is none black.
    EXPECT_EQ(m_config.getWidgetTextFontName(), "DejaVuSans_12");
    // Loading also makes the widget font the default widget font of g_fonts, beyond storing it in
    // the configuration.
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), m_config.getWidgetTextFont());
    // A plain name is looked up as it stands.
    EXPECT_EQ(m_config.getItemCountFontValue(), "DejaVuSans_14");
    // Both getters give the same font object, so the name led to the font already imported.
    EXPECT_EQ(m_config.getItemCountFont(), m_config.getCreatureNameFont());
}

TEST_F(GameConfigFontTest, RefusedDescriptorsStayAsWritten)
{
    // The size is missing, not a number, negative, or a number followed by other text. The last
    // one is refused as a whole and not read as 14.
    for (const std::string descriptor : {"/fonts/DejaVuSans.ttf|", "/fonts/DejaVuSans.ttf|ten",
                                         "/fonts/DejaVuSans.ttf|-3", "/fonts/DejaVuSans.ttf|14abc"}) {
        GameConfig config;
        config.setCreatureNameFontValue(descriptor);
        config.loadFonts();
        EXPECT_EQ(config.getCreatureNameFontValue(), descriptor);
        // The getter reports the font in use, which is the fallback, while the value above still
        // holds the text as written. The conditional covers a g_fonts without a default font.
        EXPECT_EQ(config.getCreatureNameFontName(),
                  g_fonts.getDefaultFont() ? g_fonts.getDefaultFont()->getName() : "");
        // The fixture terminates only m_config, so this local one is ended by hand while g_fonts
        // is still running.
        config.terminate();
    }
    // This is the name "14abc" would have produced had its leading digits been accepted.
    EXPECT_FALSE(g_fonts.fontExists("DejaVuSans_14")) << "nothing imported";
}

// What a descriptor gives, and the debug line for each refused part of it
// (the logger keeps no debug lines, so the line is read where it is made).
TEST(FontDescriptor, RefusedPartsAreNamedWithTheDescriptor)
{
    // A bad size leaves no descriptor at all, whereas a bad stroke colour is reported but keeps
    // the file, size and width with the default colour. A stroke width that is no number becomes 0
    // without a report, as in the row "/f.ttf|12|x".
    const struct
    {
        const char* value;
        const char* problem; // followed by the value; none when empty
        // Empty when the text is refused as a whole.
        std::optional<FontDescriptor> descriptor;
    } cases[] = {
        {"/f.ttf|ten", "Invalid TTF size in font descriptor: ", std::nullopt},
        {"/f.ttf|", "Invalid TTF size in font descriptor: ", std::nullopt},
        {"/f.ttf|0", "TTF size must be > 0 in font descriptor: ", std::nullopt},
        {"/f.ttf|-3|1|red", "TTF size must be > 0 in font descriptor: ", std::nullopt},
        {"/f.ttf|12|2|no-colour", "Invalid stroke color in font descriptor: ", FontDescriptor{"/f.ttf", 12, 2}},
        {"/f.ttf|12|2|", "Invalid stroke color in font descriptor: ", FontDescriptor{"/f.ttf", 12, 2}},
        {"/f.ttf|12|2|red", "", FontDescriptor{"/f.ttf", 12, 2, Color::red}},
        {"/f.ttf|12|x", "", FontDescriptor{"/f.ttf", 12, 0}},
        {"/f.ttf|9", "", FontDescriptor{"/f.ttf", 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::optional<FontDescriptorRead> read = readFontDescriptor(c.value);
        // Two optionals are nested here: the outer one tells whether the text has the form of a
        // descriptor, the inner one whether its parts could be used. A refused size still fills
        // the outer one, since it carries the problem text.
        ASSERT_TRUE(read.has_value());
        // The reported line is the problem followed by the whole value, for example "Invalid TTF
        // size in font descriptor: /f.ttf|ten". An empty problem in the table expects an empty
        // string, without the value.
        EXPECT_EQ(read->problem, *c.problem ? std::string(c.problem) + c.value : "");
        // Fatal on a mismatch, because the checks below dereference both descriptors.
        ASSERT_EQ(read->descriptor.has_value(), c.descriptor.has_value());
        if (c.descriptor) {
            EXPECT_EQ(read->descriptor->file, c.descriptor->file);
            EXPECT_EQ(read->descriptor->size, c.descriptor->size);
            EXPECT_EQ(read->descriptor->strokeWidth, c.descriptor->strokeWidth);
            EXPECT_EQ(read->descriptor->strokeColor, c.descriptor->strokeColor);
        }
    }
    // A plain font name is not a descriptor, so even the outer optional is empty.
    EXPECT_FALSE(readFontDescriptor("sans-11px-rounded").has_value());
}

// A stroke colour that is none outlines the imported font in black.
TEST_F(GameConfigFontTest, AStrokeColourThatIsNoneOutlinesInBlack)
{
    // The width of 2 matters: with a width of 0, as in the widget case above, the name carries no
    // stroke part and the colour would not show.
    m_config.setCreatureNameFontValue("/fonts/DejaVuSans.ttf|12|2|no-colour");
    m_config.loadFonts();
    EXPECT_EQ(m_config.getCreatureNameFontName(), "DejaVuSans_12_s2_000000ff");
}

// The setter only stores the text; the font behind it exists between loadFonts() and terminate().
TEST_F(GameConfigFontTest, FontsAreTheDefaultBeforeLoadingAndAfterTerminate)
{
    m_config.setStaticTextFontValue("/fonts/DejaVuSans.ttf|16");
    // Before loading, the name getter gives an empty string and not the name of the default font.
    EXPECT_EQ(m_config.getStaticTextFontName(), "");
    m_config.loadFonts();
    // Fatal, because the next line dereferences the font.
    ASSERT_NE(m_config.getStaticTextFont(), nullptr);
    EXPECT_EQ(m_config.getStaticTextFont()->getName(), "DejaVuSans_16");
    m_config.terminate();
    EXPECT_EQ(m_config.getStaticTextFontName(), "");
    // The two getters differ once the font is released: the name is empty, but the font getter
    // still hands out the default, so callers need not check whether fonts are loaded.
    EXPECT_EQ(m_config.getStaticTextFont(), g_fonts.getDefaultFont());
}

} // namespace
