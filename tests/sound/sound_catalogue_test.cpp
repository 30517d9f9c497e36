// The game's sound catalogue, loaded from sounds files and an index that the
// tests write into a temporary directory mounted at the root of the virtual
// file system.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"
#include "sound/sound_world.h"

namespace sounds = corvanth::protobuf::sounds;

namespace {

// A world with settable versions and no player.
class VersionWorld : public SoundWorld
{
public:
    uint16_t getClientVersion() const override { return clientVersion; }
    uint16_t getProtocolVersion() const override { return protocolVersion; }

    // Both versions may be changed after the world is registered: the catalogue is given a pointer
    // to it, so the next call that asks for a version sees the new value. A test that sets neither
    // runs with version 0.
    uint16_t clientVersion = 0;
    uint16_t protocolVersion = 0;
};

// Appends without looking for an entry of the same id, so a caller can also build a file that
// repeats one.
void addAudioFile(sounds::Sounds& file, uint32_t id, const std::string& name)
{
    auto* sound = file.add_sound();
    sound->set_id(id);
    sound->set_filename(name);
}

// The returned entry belongs to the file and must not be deleted or used after it. Callers use it
// to fill in the sound choice, which is left unset here.
sounds::NumericSoundEffect* addEffect(sounds::Sounds& file, uint32_t id, sounds::ENumericSoundType type)
{
    auto* effect = file.add_numeric_sound_effect();
    effect->set_id(id);
    effect->set_numeric_sound_type(type);
    return effect;
}

// The distance is written even when it is 0, which the catalogue reads as the default reach rather
// than as no reach at all.
sounds::AmbienceObjectStream* addItemAmbience(sounds::Sounds& file, uint32_t id, uint32_t distance,
                                              std::vector<uint32_t> types)
{
    auto* ambience = file.add_ambience_object_stream();
    ambience->set_id(id);
    ambience->set_max_sound_distance(distance);
    // Repeats are kept and the order is the caller's, so the removal of duplicates is left to the
    // catalogue under test.
    for (const uint32_t type : types)
        ambience->add_counted_appearance_types(type);
    return ambience;
}

// The usual course of a test is to build a message, store it with putSounds, name it in
// catalog-sound.json with put, and then call loadAssets. Tests that don't care about the index
// pass one file straight to loadFromProtobuf.
class SoundCatalogueTest : public testsupport::PhysFsDirTest
{
protected:
    SoundCatalogueTest() : PhysFsDirTest("sound-catalogue") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        setSoundWorld(&m_world);
    }

    void TearDown() override
    {
        // The world is a member of this fixture and dies with it, so it is unregistered here;
        // otherwise the global pointer would dangle once the test object is gone.
        setSoundWorld(nullptr);
        PhysFsDirTest::TearDown();
    }

    // The name is relative to the assets directory, which the catalogue sees as "/assets/". Tests
    // with a loop put the same name again each round and count on the new bytes replacing the old
    // ones.
    void put(const std::string& name, const std::string& bytes)
    {
        testsupport::writeFileMakingParents(m_dir / "assets" / name, bytes);
    }
    void putSounds(const std::string& name, const sounds::Sounds& file) { put(name, file.SerializeAsString()); }
    bool loadAssets() { return m_sounds.loadClientFiles("/assets/"); }

    VersionWorld m_world;
    // The tests use this manager of their own, not the global one. GoogleTest builds a new fixture
    // for each test, so the tables start empty in each, but they do carry over between the rounds
    // of a loop inside one test.
    SoundManager m_sounds;
};

// One file with an effect of each kind of sound choice, ambiences and music.
sounds::Sounds firstFile()
{
    sounds::Sounds file;
    addAudioFile(file, 3, "old/three.ogg");
    addAudioFile(file, 4, "old/four.ogg");
    auto* effect = addEffect(file, 7, sounds::NUMERIC_SOUND_TYPE_SPELL_HEALING);
    // Effect 7 has both a single sound and a random list, so a test can tell which is preferred:
    // the single sound is 10, the list holds 11 and 12. It has a pitch range but no volume range,
    // and the latter must load as 0 to 0.
    effect->mutable_simple_sound_effect()->set_sound_id(10);
    effect->mutable_random_sound_effect()->add_random_sound_id(11);
    effect->mutable_random_sound_effect()->add_random_sound_id(12);
    effect->mutable_random_pitch()->set_min_value(0.5f);
    effect->mutable_random_pitch()->set_max_value(1.5f);
    addEffect(file, 7, sounds::NUMERIC_SOUND_TYPE_UI); // a repeat: the first stays
    addEffect(file, 8, sounds::NUMERIC_SOUND_TYPE_EVENT)->mutable_simple_sound_effect()->set_sound_id(10);
    // Effect 9 names no sound of either kind, which is the case where the list of possible sounds
    // comes out empty.
    addEffect(file, 9, sounds::NUMERIC_SOUND_TYPE_PARTY);
    auto* location = file.add_ambience_stream();
    location->set_id(1);
    location->set_looping_sound_id(4);
    auto* delayed = location->add_delayed_effects();
    delayed->set_numeric_sound_effect_id(8);
    delayed->set_delay_seconds(30);
    // A distance of 0 stands for the default, so this ambience ends up with a reach of 8.
    auto* items = addItemAmbience(file, 20, 0, {100, 101});
    auto* loop = items->add_sound_effects();
    loop->set_looping_sound_id(4);
    loop->set_count(3);
    auto* music = file.add_music_template();
    music->set_id(2);
    music->set_sound_id(3);
    music->set_music_type(sounds::MUSIC_TYPE_MUSIC_TITLE);
    return file;
}

// Shares audio id 3 with the first file under another name, and has no id in common with it
// otherwise. After both are loaded, a merged table can therefore be told from a replaced one:
// effect 7 would survive a merge, effect 50 shows that this file was read.
sounds::Sounds secondFile()
{
    sounds::Sounds file;
    addAudioFile(file, 3, "new/three.ogg");
    addEffect(file, 50, sounds::NUMERIC_SOUND_TYPE_CHAT_MESSAGE);
    addItemAmbience(file, 30, 5, {200});
    return file;
}

TEST_F(SoundCatalogueTest, LoadsOnlyTheSoundsEntriesOfAnIndexArray)
{
    putSounds("first.dat", firstFile());
    putSounds("second.dat", secondFile());
    // Four of the five entries must be passed over: their type is another string, a number, an
    // array or absent. The array entry also has a number as its file, which does no harm because
    // the type is judged first. Had second.dat been loaded through one of the others, effect 7
    // would be gone and effect 50 known.
    put("catalog-sound.json",
        R"([{"type": "sounds", "file": "first.dat"}, {"type": "appearances", "file": "second.dat"},
            {"type": 3, "file": "second.dat"}, {"type": ["sounds"], "file": 5}, {"file": "second.dat"}])");

    ASSERT_TRUE(loadAssets());

    EXPECT_EQ(m_sounds.getAudioFileNameById(3), "old/three.ogg");
    const ClientSoundEffect* effect = m_sounds.getClientSoundEffect(7);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->clientId, 7u);
    EXPECT_EQ(effect->type, NUMERIC_SOUND_TYPE_SPELL_HEALING) << "the first entry of id 7 wins";
    EXPECT_EQ(effect->randomPitch.min, 0.5f);
    EXPECT_EQ(effect->randomPitch.max, 1.5f);
    EXPECT_EQ(effect->randomVolume.min, 0.0f);
    EXPECT_EQ(effect->randomVolume.max, 0.0f);
    EXPECT_EQ(effect->soundId, 10u);
    // An id that is not in the table yields the unknown type, so this also proves that second.dat
    // was not read.
    EXPECT_EQ(m_sounds.getSoundEffectType(50), NUMERIC_SOUND_TYPE_UNKNOWN) << "the other entry is ignored";

    const auto& locations = m_sounds.getClientLocationAmbients();
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations.at(1).loopingSoundId, 4u);
    ASSERT_EQ(locations.at(1).delayedEffects.size(), 1u);
    EXPECT_EQ(locations.at(1).delayedEffects[0].numericSoundEffectId, 8u);
    EXPECT_EQ(locations.at(1).delayedEffects[0].delaySeconds, 30u);
    const ClientItemAmbient& items = m_sounds.getClientItemAmbients().at(20);
    EXPECT_EQ(items.maxSoundDistance, 8u) << "a reach of 0 is the default reach";
    EXPECT_EQ(items.countedTypes, (std::vector<uint32_t>{100, 101}));
    ASSERT_EQ(items.soundEffects.size(), 1u);
    EXPECT_EQ(items.soundEffects[0].loopingSoundId, 4u);
    EXPECT_EQ(items.soundEffects[0].count, 3u);
    // The catalogue also keeps the reverse direction, from an item type to the ambiences that
    // count it. Type 101 is the second type of ambience 20, so the index must cover more than the
    // first type of each list.
    ASSERT_NE(m_sounds.getItemAmbienceIds(101), nullptr);
    EXPECT_EQ(*m_sounds.getItemAmbienceIds(101), std::vector<uint32_t>{20});
    EXPECT_EQ(m_sounds.getClientMusic().at(2).soundId, 3u);
    EXPECT_EQ(m_sounds.getClientMusic().at(2).musicType, 3u);
    EXPECT_TRUE(m_sounds.isItemAmbienceRebuildRequested()) << "a load rescans the items around the player";
}

// Two rules meet here. Audio names gather over the files, with a later name replacing an earlier
// one of the same id: 3 is renamed and 4 stays. The effects, ambiences and music start afresh with
// each file, so the second file, which has no location ambience or music, leaves those tables
// empty.
TEST_F(SoundCatalogueTest, ASecondFileReplacesTheTablesAndAddsItsAudioNames)
{
    putSounds("first.dat", firstFile());
    putSounds("second.dat", secondFile());
    put("catalog-sound.json", R"([{"type": "sounds", "file": "first.dat"}, {"type": "sounds", "file": "second.dat"}])");

    ASSERT_TRUE(loadAssets());

    EXPECT_EQ(m_sounds.getAudioFileNameById(3), "new/three.ogg");
    EXPECT_EQ(m_sounds.getAudioFileNameById(4), "old/four.ogg");
    EXPECT_EQ(m_sounds.getClientSoundEffect(7), nullptr);
    EXPECT_EQ(m_sounds.getSoundEffectType(50), NUMERIC_SOUND_TYPE_CHAT_MESSAGE);
    EXPECT_TRUE(m_sounds.getClientLocationAmbients().empty());
    EXPECT_TRUE(m_sounds.getClientMusic().empty());
    EXPECT_EQ(m_sounds.getClientItemAmbients().count(20), 0u);
    // The index by item type has to be rebuilt together with the ambiences; a leftover entry for
    // type 100 would point to ambience 20, which no longer exists.
    EXPECT_EQ(m_sounds.getItemAmbienceIds(100), nullptr);
    ASSERT_NE(m_sounds.getItemAmbienceIds(200), nullptr);
}

TEST_F(SoundCatalogueTest, AnIndexObjectLoadsItsEntriesInKeyOrder)
{
    putSounds("first.dat", firstFile());
    putSounds("second.dat", secondFile());
    // Written out of order: "a" comes first, so the file of "b" is the last one loaded.
    put("catalog-sound.json",
        R"({"b": {"type": "sounds", "file": "second.dat"}, "a": {"type": "sounds", "file": "first.dat"}})");

    ASSERT_TRUE(loadAssets());

    // Loaded in the written order, first.dat would come last: the name of 3 would be the old one
    // and effect 50 would be unknown.
    EXPECT_EQ(m_sounds.getAudioFileNameById(3), "new/three.ogg");
    EXPECT_EQ(m_sounds.getSoundEffectType(50), NUMERIC_SOUND_TYPE_CHAT_MESSAGE);
}

TEST_F(SoundCatalogueTest, IndexesThatFailAndTheirReport)
{
    struct Case
    {
        const char* index;
        uint16_t clientVersion;
        // What the load returns. It is independent of the warning: a load can fail without one.
        bool loads;
        bool warns;
    };
    // A failed load is reported at client version 1300 and above, but is silent at 1100 and 1299.
    // A null index is a success with nothing to load, while empty or truncated text fails. An
    // entry that is not an object fails the load, and so does one of type "sounds" whose file is a
    // number or absent. Entries of other types are skipped before their file is looked at, so the
    // same number does no harm there.
    const Case cases[] = {
        {"null", 1310, true, false},
        {"", 1310, false, true},
        {"", 1299, false, false},
        {R"([{"type": "sounds", "file": 5}])", 1100, false, false},
        {R"([{"type": "sounds", "file": 5}])", 1300, false, true},
        {R"([{"type": "sounds", "file": 5}])", 1310, false, true},
        {R"([3])", 1310, false, true},
        {R"([{"type": 3, "file": 5}, {"type": null}, {"file": 5}, {}])", 1310, true, false},
        {R"([{"type": "sounds"}])", 1310, false, true},
        {"[{\"type\": ", 1310, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.index) + " at " + std::to_string(test.clientVersion));
        put("catalog-sound.json", test.index);
        m_world.clientVersion = test.clientVersion;
        // Made anew in each round, so the count covers this load alone and the warnings of earlier
        // rounds don't add up.
        testsupport::LogWatch log;
        EXPECT_EQ(loadAssets(), test.loads);
        EXPECT_EQ(log.count("Failed to load '/assets/' (Sounds): "), test.warns ? 1 : 0);
        // The report must stay below the error level, even when the load fails.
        EXPECT_TRUE(log.errors().empty());
    }
}

// An index that isn't there is treated like one that can't be parsed: the load fails, and at this
// version it is reported once with the same text.
TEST_F(SoundCatalogueTest, AMissingIndexFails)
{
    m_world.clientVersion = 1310;
    testsupport::LogWatch log;
    EXPECT_FALSE(loadAssets());
    EXPECT_EQ(log.count("Failed to load '/assets/' (Sounds): "), 1);
}

TEST_F(SoundCatalogueTest, ASoundsFileThatFailsLeavesTheCatalogueAndTheWalkGoesOn)
{
    putSounds("first.dat", firstFile());
    put("broken.dat", std::string("\x0a\x05\x08", 3)); // a Sound that claims five bytes, with one
    // The good file comes first, so the two failures run against a filled catalogue and would show
    // if they cleared it. The missing file comes after the broken one, which proves that the walk
    // continues past a failure.
    put("catalog-sound.json", R"([{"type": "sounds", "file": "first.dat"}, {"type": "sounds", "file": "broken.dat"},
                                 {"type": "sounds", "file": "missing.dat"}])");

    testsupport::LogWatch log;
    // A sounds file that can't be read or parsed doesn't fail the load as a whole, unlike a
    // malformed index entry. It is logged as an error of its own, under the name the index gives.
    ASSERT_TRUE(loadAssets());

    EXPECT_EQ(log.count("Failed to load soundbank 'broken.dat': "), 1);
    EXPECT_EQ(log.count("Failed to load soundbank 'missing.dat': "), 1);
    EXPECT_EQ(log.errors().size(), 2u);
    EXPECT_EQ(m_sounds.getSoundEffectType(7), NUMERIC_SOUND_TYPE_SPELL_HEALING);
    EXPECT_EQ(m_sounds.getClientItemAmbients().size(), 1u);
    EXPECT_EQ(m_sounds.getAudioFileNameById(3), "old/three.ogg");
}

TEST_F(SoundCatalogueTest, RandomSoundIdsPreferTheRandomListThenTheSingleSound)
{
    putSounds("first.dat", firstFile());
    ASSERT_TRUE(m_sounds.loadFromProtobuf("/assets/", "first.dat"));

    // Effect 7 answers with its list and leaves out the single sound 10. Effect 8 has no list and
    // falls back to its one sound; effect 9 has neither and gives the same empty result as the
    // unknown id 99.
    EXPECT_EQ(m_sounds.getRandomSoundIds(7), (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(m_sounds.getRandomSoundIds(8), std::vector<uint32_t>{10});
    EXPECT_TRUE(m_sounds.getRandomSoundIds(9).empty());
    EXPECT_TRUE(m_sounds.getRandomSoundIds(99).empty());
    EXPECT_EQ(m_sounds.getAudioFileNameById(99), "");
    EXPECT_EQ(m_sounds.getAudioFileNameById(-1), "");
}

TEST_F(SoundCatalogueTest, ATypeNumberIsStoredAsTheFileGivesIt)
{
    // The schema's parser sets a number its enumeration does not name aside;
    // the catalogue still keeps the number the file gives.
    struct Case
    {
        const char* what;
        std::string bytes;
        // The number expected for effect 1 in each case; the next field is the one for the music
        // template of id 2.
        uint32_t effectType;
        uint32_t musicType;
    };
    // Named and unnamed numbers must come through alike, for example 42 and 99. When a number is
    // given twice the last one counts, so the fourth case yields 43 and 100, and an absent number
    // reads as 0.
    const Case cases[] = {
        {"unnamed numbers", std::string("\x12\x04\x08\x01\x10\x2a\x2a\x04\x08\x02\x18\x63", 12), 42, 99},
        {"two-byte numbers", std::string("\x12\x05\x08\x01\x10\xac\x02\x2a\x05\x08\x02\x18\xad\x02", 14), 300, 301},
        {"named numbers", std::string("\x12\x04\x08\x01\x10\x02\x2a\x04\x08\x02\x18\x03", 12), 2, 3},
        {"the last of two unnamed numbers",
         std::string("\x12\x06\x08\x01\x10\x2a\x10\x2b\x2a\x06\x08\x02\x18\x63\x18\x64", 16), 43, 100},
        {"no numbers", std::string("\x12\x02\x08\x01\x2a\x02\x08\x02", 8), 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        put("odd.dat", test.bytes);
        // The rounds share one manager and reuse the same ids. This works because a file replaces
        // the tables; if they were merged, the first entry of id 1 would win and each later round
        // would still see 42.
        ASSERT_TRUE(m_sounds.loadFromProtobuf("/assets/", "odd.dat"));
        ASSERT_NE(m_sounds.getClientSoundEffect(1), nullptr);
        EXPECT_EQ(uint32_t(m_sounds.getSoundEffectType(1)), test.effectType);
        // Checked before at(), which would throw for an absent id instead of failing with a clear
        // message.
        ASSERT_TRUE(m_sounds.getClientMusic().contains(2));
        EXPECT_EQ(m_sounds.getClientMusic().at(2).musicType, test.musicType);
    }
}

TEST_F(SoundCatalogueTest, TheScanDistanceIsTheLargestReachAndAtLeastEight)
{
    struct Case
    {
        std::vector<uint32_t> distances;
        uint32_t scan;
    };
    // A reach of 0 counts as 8, and the result never falls below 8. So {5, 12} gives 12, {3} is
    // raised to 8, and {9, 0} compares 9 with 8 and gives 9. The case after 12 expects 8 again,
    // which shows that the distance is worked out afresh for each load and not just raised.
    const Case cases[] = {{{5, 12}, 12}, {{}, 8}, {{3}, 8}, {{0}, 8}, {{9, 0}, 9}};
    EXPECT_EQ(m_sounds.getItemAmbienceScanDistance(), 8u);
    for (const Case& test : cases) {
        sounds::Sounds file;
        uint32_t id = 1;
        // The ids count up from 1 so that no ambience is dropped as a repeat of another.
        for (const uint32_t distance : test.distances)
            addItemAmbience(file, id++, distance, {100});
        putSounds("items.dat", file);
        ASSERT_TRUE(m_sounds.loadFromProtobuf("/assets/", "items.dat"));
        EXPECT_EQ(m_sounds.getItemAmbienceScanDistance(), test.scan) << test.distances.size() << " ambiences";
    }
}

TEST_F(SoundCatalogueTest, RepeatedAmbienceIdsAndTypesAreIndexedOnce)
{
    sounds::Sounds file;
    // Type 100 is listed twice within one ambience, yet ambience 1 may appear only once in the
    // index of that type.
    addItemAmbience(file, 1, 4, {100, 100, 101});
    addItemAmbience(file, 1, 20, {100, 102}); // a repeat: neither its reach nor its types count
    addItemAmbience(file, 2, 6, {100});
    putSounds("items.dat", file);
    ASSERT_TRUE(m_sounds.loadFromProtobuf("/assets/", "items.dat"));

    EXPECT_EQ(*m_sounds.getItemAmbienceIds(100), (std::vector<uint32_t>{1, 2}));
    // Type 102 occurs only in the dropped repeat. Its reach of 20 is ignored too: the largest
    // reach left is 6, so the scan distance stays at the minimum of 8.
    EXPECT_EQ(m_sounds.getItemAmbienceIds(102), nullptr);
    EXPECT_EQ(m_sounds.getClientItemAmbients().at(1).maxSoundDistance, 4u);
    EXPECT_EQ(m_sounds.getItemAmbienceScanDistance(), 8u);
}

// Version 0 leaves the path as it is; another version puts "/sounds/<version>/" in front. The
// version changes between calls on the same manager, so a prefix kept from an earlier call would
// give a wrong path, also on the way back to 0.
TEST_F(SoundCatalogueTest, SoundPathsFollowTheProtocolVersion)
{
    EXPECT_EQ(m_sounds.buildProtocolSoundPath("ambience/wind.ogg"), "ambience/wind.ogg");
    m_world.protocolVersion = 1412;
    EXPECT_EQ(m_sounds.buildProtocolSoundPath("ambience/wind.ogg"), "/sounds/1412/ambience/wind.ogg");
    m_world.protocolVersion = 1300;
    EXPECT_EQ(m_sounds.buildProtocolSoundPath("ambience/wind.ogg"), "/sounds/1300/ambience/wind.ogg");
    m_world.protocolVersion = 0;
    EXPECT_EQ(m_sounds.buildProtocolSoundPath("ambience/wind.ogg"), "ambience/wind.ogg");
}

TEST_F(SoundCatalogueTest, TheEngineStopDropsTheItemAmbiencesAndKeepsTheRest)
{
    sounds::Sounds file = firstFile();
    // Its reach of 12 lifts the scan distance above the default. With the first file alone it
    // would be 8 before and after the stop, and a distance that was not reset would go unnoticed.
    addItemAmbience(file, 21, 12, {102});
    putSounds("first.dat", file);
    ASSERT_TRUE(m_sounds.loadFromProtobuf("/assets/", "first.dat"));
    ASSERT_EQ(m_sounds.getItemAmbienceScanDistance(), 12u);
    m_world.protocolVersion = 1412;
    // Asked for once before the stop, so that a prefix has already been formed when terminate
    // runs.
    EXPECT_EQ(m_sounds.buildProtocolSoundPath("a.ogg"), "/sounds/1412/a.ogg");

    m_sounds.terminate();

    EXPECT_TRUE(m_sounds.getClientItemAmbients().empty());
    EXPECT_EQ(m_sounds.getItemAmbienceIds(100), nullptr);
    EXPECT_EQ(m_sounds.getItemAmbienceScanDistance(), 8u) << "the reach of the dropped ambiences goes with them";
    EXPECT_EQ(m_sounds.getAudioFileNameById(3), "old/three.ogg");
    EXPECT_EQ(m_sounds.getSoundEffectType(7), NUMERIC_SOUND_TYPE_SPELL_HEALING);
    EXPECT_EQ(m_sounds.buildProtocolSoundPath("a.ogg"), "/sounds/1412/a.ogg") << "the prefix is formed again";
}

TEST(SoundWorld, IsEmptyUntilTheGameRegistersOne)
{
    // With no world registered, soundWorld() still returns an object that can be called. It
    // answers with no player, no position, no map and version 0, so callers need no null check.
    setSoundWorld(nullptr);
    EXPECT_FALSE(soundWorld().hasLocalPlayer());
    EXPECT_FALSE(soundWorld().getLocalPlayerPosition().has_value());
    EXPECT_FALSE(soundWorld().isMapPosition({100, 100, 7}));
    EXPECT_EQ(soundWorld().getProtocolVersion(), 0);
    // The hash is (x * 8192 + y) * 16 + z, so {1, 2, 3} gives 8194 * 16 + 3 = 131107.
    EXPECT_EQ(SoundPosition::Hasher()({1, 2, 3}), size_t((8192 + 2) * 16 + 3));
}

} // namespace
