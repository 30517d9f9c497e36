// Markup patches of loaded thing types, and the thing-type dump compared
// with golden documents.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/test_support.h"
#include "game/assets/datdump.h"
#include "game/assets/thing_type_manager.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "script/lua_test_support.h"

using fixtures::ByteWriter;
using fixtures::LegacyFormat;

namespace {

// The text of whatever the action throws.
std::string errorText(const std::function<void()>& action)
{
    // A call that throws nothing is recorded as a failure and yields an empty text, so the
    // caller's own comparison fails too and its loop can go on.
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// Items 100 (a full-ground floor) and 101 (a lit, displaced torch), the
// outfit 1 in two groups, no effect, missile 1.
std::string smallDat(const LegacyFormat& format)
{
    fixtures::LegacyGroup one;
    one.sprites = {1};
    const std::string group = fixtures::encodeLegacyGroup(one, format);
    fixtures::LegacyGroup outfit;
    // Two layers in four directions need 2 x 4 = 8 sprites, hence the ids 2 to 9.
    outfit.layers = 2;
    outfit.patternX = 4;
    outfit.sprites = {2, 3, 4, 5, 6, 7, 8, 9};
    // Attribute codes depend on the format version, so they are looked up instead of being written
    // as numbers. The lookup can come back empty, so ask only for attributes that the format has.
    const auto code = [&](ThingAttr attr) { return uint32_t(*fixtures::legacyAttrCode(attr, format.version)); };
    ByteWriter file;
    // Item ids start at 100, so a last id of 101 means two items. The entries below must follow in
    // the order of these numbers.
    file.raw(fixtures::encodeDatHeader(0x5A5A0A0A, 101, 1, 0, 1));
    // The byte 255 closes an entry's attribute list, and the sprite group follows it.
    file.u8(code(ThingAttrGround)).u16(150).u8(code(ThingAttrFullGround)).u8(255).raw(group);
    file.u8(code(ThingAttrHasLight)).u16(7).u16(206).u8(code(ThingAttrHasDisplacement)).u16(8).u16(8);
    file.u8(code(ThingAttrPickupable)).u8(255).raw(group);
    file.u8(255);
    // Formats with frame groups carry two more bytes ahead of the outfit's group; without them
    // everything after would be read at the wrong offset.
    if (format.frameGroups)
        file.u8(1).u8(0);
    file.raw(fixtures::encodeLegacyGroup(outfit, format));
    file.u8(255).raw(group);
    return file.bytes();
}

class ThingMarkupTest : public testsupport::PhysFsDirTest
{
protected:
    ThingMarkupTest() : PhysFsDirTest("thing-markup") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        g_gameConfig.setLastSupportedVersion(1098);
    }

    void TearDown() override
    {
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        PhysFsDirTest::TearDown();
    }

    void write(const std::string& name, const std::string& text)
    {
        testsupport::writeFileMakingParents(m_dir / name, text);
    }
};

// Loads the small data file in format 860 before each test, so patches are applied to freshly read
// types and cannot carry over.
class ThingMarkupLoaded : public ThingMarkupTest
{
protected:
    void SetUp() override
    {
        ThingMarkupTest::SetUp();
        m_lua.start();
        g_things.terminate();
        g_things.init();
        // The version is set before the load because it decides how the file's bytes are read; it
        // has to match the format passed to smallDat.
        g_game.setClientVersion(860);
        write("things.dat", smallDat(LegacyFormat::forVersion(860)));
        ASSERT_TRUE(g_things.loadDat("/things"));
    }

    void TearDown() override
    {
        g_things.terminate();
        g_things.init();
        m_lua.stop();
        ThingMarkupTest::TearDown();
    }

    static ThingType& item(uint16_t id) { return *g_things.getThingType(id, ThingCategoryItem); }

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

TEST_F(ThingMarkupLoaded, PatchesOpacityImageAndFullGround)
{
    write("patch.cvml", "items\n"
                        "  100\n"
                        "    opacity: 0.5\n"
                        "    full-ground: false\n"
                        "    unknown: 3\n"
                        "  101\n"
                        "    image: \"torch \\\"lit\\\".png\"\n"
                        "    full-ground: true\n");
    // The load succeeds although one key is unknown, and the name is completed with the .cvml
    // ending.
    ASSERT_TRUE(g_things.loadCvml("/patch"));
    EXPECT_FLOAT_EQ(item(100).getOpacity(), 0.5f);
    // Only the full-ground flag goes; being ground is a separate attribute and stays.
    EXPECT_FALSE(item(100).isFullGround());
    EXPECT_TRUE(item(100).isGround());
    EXPECT_EQ(item(101).getCustomImage(), "torch \"lit\".png");
    EXPECT_TRUE(item(101).isFullGround());
    EXPECT_TRUE(item(101).hasLight());
}

TEST_F(ThingMarkupLoaded, RefusesWhatNamesNoLoadedType)
{
    // The rejections in order: a wrong category word, an id that is no number, an id above 65535,
    // an id below the first item, and an unknown id after a good entry.
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"item\n  100\n    opacity: 0.5\n", "not a valid thing category"},
        {"items\n  10a\n    opacity: 0.5\n", "failed to cast value"},
        {"items\n  70000\n    opacity: 0.5\n", "failed to cast value"},
        {"items\n  50\n    opacity: 0.5\n", "thing not found"},
        {"items\n  101\n    opacity: 0.25\n  900\n    opacity: 0.5\n", "thing not found"},
    };
    for (const auto& c : cases) {
        const testsupport::LogWatch log;
        write("bad.cvml", c.text);
        EXPECT_FALSE(g_things.loadCvml("/bad.cvml")) << c.text;
        EXPECT_EQ(log.count("Failed to read dat cvml '/bad.cvml': "), 1) << c.text;
        EXPECT_EQ(log.count(c.error), 1) << c.text;
    }
    // The entry before the failure keeps its patch; item 50 is untouched.
    EXPECT_FLOAT_EQ(item(101).getOpacity(), 0.25f);
    EXPECT_FLOAT_EQ(item(100).getOpacity(), 1.0f);
    const testsupport::LogWatch log;
    EXPECT_FALSE(g_things.loadCvml("/missing"));
    EXPECT_EQ(log.count("Failed to read dat cvml '/missing.cvml'"), 1);
}

TEST(DatDumpRequest, ReadsTheDumpOptions)
{
    std::vector<std::string> args{"corvanth", "--log=x"};
    EXPECT_FALSE(datdump::parseRequest(args));
    EXPECT_EQ(args.size(), 2u);

    args = {"corvanth", "--dump-dat-to-json=1098"};
    auto request = datdump::parseRequest(args);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->datPath, "data/things/1098/Aldmoor.dat");
    EXPECT_EQ(request->version, 1098);
    EXPECT_EQ(request->outputPath, "");
    EXPECT_FALSE(request->compact);
    // The parser takes its own option out of the list and leaves the program name.
    EXPECT_EQ(args, std::vector<std::string>{"corvanth"});

    // A value may follow an equals sign or stand as the next argument, and the later of two output
    // options wins.
    args = {"corvanth",           "--dump-dat-to-json", "860",   "--dump-dat-output=a.json",
            "--dump-dat-compact", "--dump-dat-output",  "b.json"};
    request = datdump::parseRequest(args);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->version, 860);
    EXPECT_EQ(request->outputPath, "b.json");
    EXPECT_TRUE(request->compact);

    const std::string missing = "--dump-dat-to-json requires an argument (e.g. --dump-dat-to-json=version)";
    const struct
    {
        std::vector<std::string> args;
        std::string error;
    } failures[] = {
        {{"corvanth", "--dump-dat-to-json"}, missing},
        {{"corvanth", "--dump-dat-to-jsonX860"}, missing},
        {{"corvanth", "--user=me", "--dump-dat-to-json=860"}, "unknown datdump argument: --user=me"},
        {{"corvanth", "--dump-dat-to-json=860", "--dump-dat-output"}, "unknown datdump argument: --dump-dat-output"},
        {{"corvanth", "--dump-dat-to-json=860", "--dump-dat-compact=1"},
         "unknown datdump argument: --dump-dat-compact=1"},
        {{"corvanth", "--dump-dat-to-json=abc"}, "stoi"},
        {{"corvanth", "--dump-dat-to-json=99999999999"}, "stoi"},
    };
    // Each case is copied because parseRequest takes a list it can change. The text "stoi" is what
    // the standard library's conversion throws, for letters as well as for a number beyond the
    // range of int.
    for (auto f : failures)
        EXPECT_EQ(errorText([&] { datdump::parseRequest(f.args); }), f.error) << f.args.back();

    // An empty value is accepted and gives the same output path as leaving the option out.
    args = {"corvanth", "--dump-dat-to-json=860", "--dump-dat-output="};
    EXPECT_EQ(datdump::parseRequest(args)->outputPath, "");
}

TEST_F(ThingMarkupTest, DumpsTheDataFileAsTheGoldenDocuments)
{
    write("data/things/1098/Aldmoor.dat", smallDat(LegacyFormat::forVersion(1098)));
    // Both layouts are dumped from the same file to the same output path, so the second run must
    // replace the first result.
    for (bool compact : {false, true}) {
        datdump::Request request;
        request.datPath = "data/things/1098/Aldmoor.dat";
        request.version = 1098;
        request.compact = compact;
        request.outputPath = (m_dir / "out.json").string();
        ASSERT_TRUE(datdump::run(request));
        const std::string golden = testsupport::readFile(std::string(CORVANTH_GAME_FIXTURES_SOURCE) +
                                                         (compact ? "/datdump_compact.json" : "/datdump.json"));
        EXPECT_EQ(testsupport::readFile(m_dir / "out.json"), golden) << compact;
    }
    EXPECT_EQ(g_game.getClientVersion(), 1098);
    EXPECT_TRUE(g_game.getFeature(71));
    // A dump leaves the registry stopped, so it is started again for the tests that follow.
    g_things.init();
}

TEST_F(ThingMarkupTest, StopsWhatADumpStartedWhenItFails)
{
    // The one request is repaired step by step, so each run gets past the earlier check and stops
    // at the next.
    datdump::Request request;
    EXPECT_EQ(errorText([&] { datdump::run(request); }),
              "--dump-dat-to-json requires a DAT file path (e.g. --dump-dat-to-json=data/Aldmoor.dat)");
    request.datPath = "data/things/860/Aldmoor.dat";
    // Cut down to 16 bits this would be 1000, so the range has to be checked before the value is
    // narrowed.
    request.version = 66536;
    EXPECT_EQ(errorText([&] { datdump::run(request); }), "client version 66536 is outside 0..65535");
    request.version = 700;
    EXPECT_EQ(errorText([&] { datdump::run(request); }), "Client version 700 not supported");
    request.version = 860;
    EXPECT_EQ(errorText([&] { datdump::run(request); }), "unable to load DAT file: data/things/860/Aldmoor.dat");
    write("data/things/860/Aldmoor.dat", smallDat(LegacyFormat::forVersion(860)));
    // The parent folders are never created, so opening the output fails after the data file has
    // loaded.
    request.outputPath = (m_dir / "no" / "such" / "dir.json").string();
    EXPECT_EQ(errorText([&] { datdump::run(request); }), "unable to open output file: " + request.outputPath);
    // Every failure stopped the engine and the registry it had started.
    EXPECT_TRUE(g_things.getThingTypes(ThingCategoryItem).empty());
    g_things.init();
}
