// The three asset schemas as the runtime sees them: their registered
// descriptors, files that protoc encoded from text, and the wire-level edges
// that the loaders rely on (defaults, closed enumerations, packed lists,
// truncation).

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/assets/protobuf/appearances.pb.h"
#include "game/assets/protobuf/staticdata.pb.h"
#include "sound/protobuf/sounds.pb.h"

namespace appearances = corvanth::protobuf::appearances;
namespace sounds = corvanth::protobuf::sounds;
namespace staticdata = corvanth::protobuf::staticdata;

namespace {

// Checks the generated protobuf classes against the schemas and the wire format, using binary
// fixture files and messages assembled byte by byte. The bytes and wrapped helpers build nested
// messages from the inside out, and parse sends either kind of input through a stream into a
// message. The tests then look at values, at field presence and at what lands among the unknown
// fields. Because the schemas are proto2, an absent field still reads a default, so presence is
// checked apart from the value.
std::string fixture(const std::string& name)
{
    return testsupport::readFile(std::string(CORVANTH_GAME_FIXTURES) + "/" + name);
}

// Parses as the loaders do: the whole content through a stream.
template<typename Message>
bool parse(const std::string& bytes, Message& message)
{
    std::istringstream in(bytes);
    // ParseFromIstream clears the message first and consumes the stream to its end, so a test may
    // reuse one message object without values leaking from the previous input.
    return message.ParseFromIstream(&in);
}

std::string bytes(std::initializer_list<int> values)
{
    // Built with push_back instead of from a literal, so zero bytes stay in the content and values
    // such as 0xFF need no cast at the call.
    std::string out;
    for (int value : values)
        out.push_back(char(value));
    return out;
}

// A length-delimited field around the given content.
std::string wrapped(int tag, const std::string& content)
{
    // Tag and length take one byte each, so the field number must be below 16 and the content at
    // most 127 bytes; anything larger would need a longer varint. A tag is the field number times
    // 8 plus the wire type: 0x0A is field 1 and 0x12 is field 2, both of length-delimited type 2.
    return bytes({tag, int(content.size())}) + content;
}

// Turns the linked-in descriptor back into its own message and measures it. The size serves as a
// coarse fingerprint: adding a field or changing the length of a name alters it even when the
// message and enum counts stay the same.
size_t serializedDescriptorSize(const google::protobuf::FileDescriptor* file)
{
    google::protobuf::FileDescriptorProto proto;
    file->CopyTo(&proto);
    return proto.SerializeAsString().size();
}

} // namespace

TEST(AssetSchemas, RegisteredDescriptorsKeepTheirDeclaredShape)
{
    struct Case
    {
        const google::protobuf::FileDescriptor* file;
        const char* name;
        const char* package;
        size_t descriptorSize;
        // Top-level messages only; nested ones are not part of this count, and the same holds for
        // the enums below.
        int messages;
        int enums;
    };
    const Case cases[] = {
        {sounds::Sounds::descriptor()->file(), "sounds.proto", "corvanth.protobuf.sounds", 17'021, 11, 3},
        {staticdata::Staticdata::descriptor()->file(), "staticdata.proto", "corvanth.protobuf.staticdata", 1'025, 8, 0},
        {appearances::Appearances::descriptor()->file(), "appearances.proto", "corvanth.protobuf.appearances", 7'579,
         30, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.file->name(), c.name);
        EXPECT_EQ(c.file->package(), c.package);
        // The tests below depend on proto2: closed enumerations and has_ methods for plain fields
        // come with it.
        EXPECT_EQ(c.file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO2);
        EXPECT_EQ(serializedDescriptorSize(c.file), c.descriptorSize);
        EXPECT_EQ(c.file->message_type_count(), c.messages);
        EXPECT_EQ(c.file->enum_type_count(), c.enums);
        // No schema imports another file, so each descriptor stands on its own.
        EXPECT_EQ(c.file->dependency_count(), 0);
    }
    EXPECT_EQ(sounds::ESoundEffectType_descriptor()->value_count(), 335);
    const auto* flags = appearances::AppearanceFlags::descriptor();
    ASSERT_EQ(flags->reserved_range_count(), 5);
    // Descriptor ranges exclude their end. The first covers only 65, as start 65 and end 66, and
    // the five together reserve 65 to 69.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(flags->reserved_range(i)->start, 65 + i);
        EXPECT_EQ(flags->reserved_range(i)->end, 66 + i);
    }
}

TEST(AppearancesSchema, ReadsAFileThatProtocEncodedFromText)
{
    appearances::Appearances file;
    ASSERT_TRUE(parse(fixture("appearances.bin"), file));
    // The counts are asserted, not just expected, because the elements are indexed below and an
    // index past the end must not be reached.
    ASSERT_EQ(file.object_size(), 2);
    ASSERT_EQ(file.outfit_size(), 1);
    ASSERT_EQ(file.effect_size(), 1);
    ASSERT_EQ(file.missile_size(), 1);
    EXPECT_EQ(file.special_meaning_appearance_ids().gold_coin_id(), 3031u);

    // Indexes start at 0: this is the second object, and the first is the grass that the next test
    // reads.
    const auto& lever = file.object(1);
    EXPECT_EQ(lever.id(), 101u);
    EXPECT_EQ(lever.description(), "a lever");
    const auto& info = lever.frame_group(0).sprite_info();
    EXPECT_EQ(info.pattern_width(), 2u);
    ASSERT_EQ(info.sprite_id_size(), 2);
    EXPECT_EQ(info.sprite_id(1), 3u);
    EXPECT_TRUE(info.animation().synchronized());
    EXPECT_EQ(info.animation().loop_type(), appearances::ANIMATION_LOOP_TYPE_INFINITE);
    EXPECT_EQ(info.animation().sprite_phase(1).duration_max(), 200u);
    EXPECT_TRUE(lever.flags().take());
    EXPECT_EQ(lever.flags().market().category(), appearances::ITEM_CATEGORY_TOOLS);
    // Repeated enumerations and messages are checked by count and by their second element, which
    // shows that entries are appended in file order and not overwritten.
    ASSERT_EQ(lever.flags().market().restrict_to_profession_size(), 2);
    EXPECT_EQ(lever.flags().market().restrict_to_profession(1), appearances::PLAYER_PROFESSION_PROMOTED);
    ASSERT_EQ(lever.flags().npcsaledata_size(), 2);
    EXPECT_EQ(lever.flags().npcsaledata(1).buy_price(), 15u);

    EXPECT_EQ(file.outfit(0).frame_group(1).fixed_frame_group(), appearances::FIXED_FRAME_GROUP_OUTFIT_MOVING);
    EXPECT_EQ(file.missile(0).flags().light().color(), 180u);
}

TEST(AppearancesSchema, AbsentFieldsReadTheirUnsetValues)
{
    appearances::Appearances file;
    // Empty input is a valid message with nothing set, so parsing succeeds and cannot be used to
    // detect an empty file.
    ASSERT_TRUE(parse("", file));
    EXPECT_EQ(file.object_size() + file.outfit_size() + file.effect_size() + file.missile_size(), 0);
    EXPECT_FALSE(file.has_special_meaning_appearance_ids());

    // The grass has no animation and no hook, market or flags of those kinds.
    ASSERT_TRUE(parse(fixture("appearances.bin"), file));
    const auto& grass = file.object(0);
    // Reading a submessage that is absent returns its default instance and does not create it, so
    // chains like this one need no check on the way.
    const auto& animation = grass.frame_group(0).sprite_info().animation();
    EXPECT_FALSE(animation.has_loop_type());
    // The value alone looks like a real setting. Code that must tell an absent loop type from a
    // stored one has to ask has_loop_type.
    EXPECT_EQ(animation.loop_type(), appearances::ANIMATION_LOOP_TYPE_PINGPONG);
    EXPECT_FALSE(grass.flags().has_market());
    EXPECT_EQ(grass.flags().market().category(), appearances::ITEM_CATEGORY_ARMORS);
    EXPECT_EQ(grass.flags().hook().south(), appearances::HOOK_TYPE_SOUTH);
    // An absent east hook reads as south, the enumeration's default, so using the value without
    // has_east would give a wrong direction.
    EXPECT_EQ(grass.flags().hook().east(), appearances::HOOK_TYPE_SOUTH);
    // Holds both when the missile has no flags and when it has flags without take.
    EXPECT_FALSE(file.missile(0).has_flags() && file.missile(0).flags().take());
    EXPECT_FALSE(file.outfit(0).has_flags());
    EXPECT_FALSE(file.outfit(0).flags().has_light());
}

TEST(AppearancesSchema, UnlistedEnumerationValuesStayAbsent)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        // Each case brings its own presence check, because the field under test sits at a
        // different depth every time.
        std::function<bool(const appearances::Appearances&)> present;
    };
    // object { frame_group { sprite_info { animation { loop_type: <v> } } } }
    const auto loopType = [](int value) {
        // Read from the inside: 0x20 is field 4 as a varint, then 0x32, 0x1A, 0x12 and 0x0A wrap
        // it as fields 6, 3, 2 and 1. Every level adds two bytes, so the lengths stay far below
        // the one-byte limit of wrapped.
        return wrapped(0x0A, wrapped(0x12, wrapped(0x1A, wrapped(0x32, bytes({0x20, value})))));
    };
    // object { flags { <field> } }
    const auto flag = [](const std::string& field) { return wrapped(0x0A, wrapped(0x1A, field)); };
    // Field numbers from 16 up need a two-byte tag, which wrapped cannot write, so these are
    // spelled out. The low seven bits come first: 0xA2 0x02 is 0x22 + 2 * 128 = 290, or field 36
    // of type 2, followed by the length 2. In the same way 0xAA 0x01 is field 21 of type 2, and
    // 0x80 0x04 is field 64 as a varint.
    const Case cases[] = {
        {"loop type 2", loopType(2),
         [](const auto& f) { return f.object(0).frame_group(0).sprite_info().animation().has_loop_type(); }},
        {"market category 0", flag(bytes({0xA2, 0x02, 0x02, 0x08, 0x00})),
         [](const auto& f) { return f.object(0).flags().market().has_category(); }},
        {"market category 32", flag(bytes({0xA2, 0x02, 0x02, 0x08, 0x20})),
         [](const auto& f) { return f.object(0).flags().market().has_category(); }},
        {"hook south 0", flag(bytes({0xAA, 0x01, 0x02, 0x08, 0x00})),
         [](const auto& f) { return f.object(0).flags().hook().has_south(); }},
        {"weapon type 9", flag(bytes({0x80, 0x04, 0x09})),
         [](const auto& f) { return f.object(0).flags().has_weapon_type(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        appearances::Appearances file;
        // An unlisted number is no parse error; the file loads and only the field stays unset.
        ASSERT_TRUE(parse(c.bytes, file));
        ASSERT_EQ(file.object_size(), 1);
        EXPECT_FALSE(c.present(file));
    }

    appearances::Appearances file;
    ASSERT_TRUE(parse(loopType(2), file));
    const auto& animation = file.object(0).frame_group(0).sprite_info().animation();
    EXPECT_EQ(animation.loop_type(), appearances::ANIMATION_LOOP_TYPE_PINGPONG);
    // The rejected number is not lost: it moves to the unknown fields, where it can be found or
    // written out again.
    EXPECT_FALSE(animation.GetReflection()->GetUnknownFields(animation).empty());
}

TEST(AppearancesSchema, RepeatedNumbersReadPackedAndUnpackedAlike)
{
    // sprite_info: 1 unpacked, then 2 and 3 packed, then 4 unpacked.
    const std::string info = bytes({0x28, 0x01, 0x2A, 0x02, 0x02, 0x03, 0x28, 0x04});
    appearances::Appearances file;
    // Tag 0x28 is field 5 with a single number and 0x2A is field 5 as a packed block of two bytes.
    // A parser accepts both forms for a repeated number, even mixed in one message.
    ASSERT_TRUE(parse(wrapped(0x0A, wrapped(0x12, wrapped(0x1A, info))), file));
    const auto& ids = file.object(0).frame_group(0).sprite_info().sprite_id();
    // The numbers keep their order on the wire, whichever form each came in.
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{1, 2, 3, 4}));

    // restrict_to_profession packed as 1, 7, 10: 7 is not a profession.
    const std::string market = bytes({0x2A, 0x03, 0x01, 0x07, 0x0A});
    // Market is field 36 again, and its length 5 covers the packed tag, the packed length and
    // three values.
    ASSERT_TRUE(parse(wrapped(0x0A, wrapped(0x1A, bytes({0xA2, 0x02, 0x05}) + market)), file));
    const auto& professions = file.object(0).flags().market().restrict_to_profession();
    // Only the unlisted value drops out of the list; its neighbours stay, so positions after it
    // shift down by one.
    EXPECT_EQ(std::vector<int>(professions.begin(), professions.end()), (std::vector<int>{1, 10}));
}

TEST(AppearancesSchema, StringsAreBytes)
{
    appearances::Appearances file;
    ASSERT_TRUE(parse(wrapped(0x0A, wrapped(0x22, bytes({0xFF, 0xC3, 0x00}))), file));
    // The first two bytes are not valid UTF-8 and the third is zero. All three come back, so text
    // needing a certain encoding has to be checked after parsing.
    EXPECT_EQ(file.object(0).name(), bytes({0xFF, 0xC3, 0x00}));
}

TEST(AppearancesSchema, ReservedAndUndeclaredNumbersAreIgnored)
{
    // flags { 65: 1 } and an undeclared field 9 in the root.
    appearances::Appearances file;
    // 0x88 0x04 is 8 + 4 * 128 = 520, field 65 as a varint, and 0x48 is field 9 as a varint.
    ASSERT_TRUE(parse(wrapped(0x0A, wrapped(0x1A, bytes({0x88, 0x04, 0x01}))) + bytes({0x48, 0x05}), file));
    // The flags message counts as present although nothing in it is a declared field.
    EXPECT_TRUE(file.object(0).has_flags());
    EXPECT_FALSE(file.GetReflection()->GetUnknownFields(file).empty());
}

TEST(AppearancesSchema, AStreamCutInsideALengthDelimitedFieldFails)
{
    const std::string whole = fixture("appearances.bin");
    appearances::Appearances file;
    ASSERT_TRUE(parse(whole, file));
    // Every cut inside the first object (a length-delimited field) fails.
    const size_t firstObject = 2 + size_t(uint8_t(whole[1]));
    // Starts at 2 so that the tag and the length survive, and stops before the object's end, where
    // a cut would fall between two fields and parse. Reading the length from one byte requires the
    // first object to stay under 128 bytes.
    for (size_t cut = 2; cut < firstObject; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(parse(whole.substr(0, cut), file));
    }
    // Announces five bytes of content and delivers one.
    EXPECT_FALSE(parse(bytes({0x0A, 0x05, 0x08}), file));
}

TEST(SoundsSchema, ReadsAFileThatProtocEncodedFromText)
{
    sounds::Sounds file;
    ASSERT_TRUE(parse(fixture("sounds.bin"), file));
    ASSERT_EQ(file.sound_size(), 1);
    EXPECT_EQ(file.sound(0).filename(), "birds.ogg");
    EXPECT_TRUE(file.sound(0).is_stream());
    const auto& effect = file.numeric_sound_effect(0);
    EXPECT_EQ(effect.numeric_sound_type(), sounds::NUMERIC_SOUND_TYPE_UI);
    EXPECT_FLOAT_EQ(effect.random_pitch().max_value(), 1.5f);
    // The effect carries its random variant only, so the simple one has to be reported as absent.
    EXPECT_FALSE(effect.has_simple_sound_effect());
    EXPECT_EQ(effect.random_sound_effect().random_sound_id_size(), 3);
    EXPECT_EQ(file.ambience_stream(0).delayed_effects(0).delay_seconds(), 9u);
    EXPECT_EQ(file.ambience_object_stream(0).counted_appearance_types(1), 101u);
    EXPECT_EQ(file.music_template(0).music_type(), sounds::MUSIC_TYPE_MUSIC_TITLE);
}

TEST(SoundsSchema, WireEdges)
{
    sounds::Sounds file;
    // As with the appearances, empty input parses and leaves each list empty.
    ASSERT_TRUE(parse("", file));
    EXPECT_EQ(file.sound_size() + file.numeric_sound_effect_size() + file.music_template_size(), 0);

    // numeric_sound_effect { numeric_sound_type: 20 } survives a rewrite.
    ASSERT_TRUE(parse(wrapped(0x12, bytes({0x10, 0x14})), file));
    // 0x10 is field 2 as a varint and 0x14 is 20, a number the enumeration does not list.
    EXPECT_FALSE(file.numeric_sound_effect(0).has_numeric_sound_type());
    EXPECT_EQ(file.numeric_sound_effect(0).numeric_sound_type(), sounds::NUMERIC_SOUND_TYPE_UNKNOWN);
    // The unlisted value is written back from the unknown fields, so the bytes come out exactly as
    // they went in.
    EXPECT_EQ(file.SerializeAsString(), wrapped(0x12, bytes({0x10, 0x14})));

    // random_sound_id packed (tag 0x0A) reads as the unpacked list.
    sounds::Sounds packed;
    sounds::Sounds unpacked;
    ASSERT_TRUE(parse(wrapped(0x12, wrapped(0x32, bytes({0x0A, 0x02, 0x07, 0x09}))), packed));
    ASSERT_TRUE(parse(wrapped(0x12, wrapped(0x32, bytes({0x08, 0x07, 0x08, 0x09}))), unpacked));
    // Once parsed, both lists hold 7 and 9 and leave in the form the schema declares, so equal
    // output means equal content whatever the input form was.
    EXPECT_EQ(packed.SerializeAsString(), unpacked.SerializeAsString());

    // An undeclared field 6 in the root is kept.
    ASSERT_TRUE(parse(bytes({0x30, 0x01}), file));
    // 0x30 is 6 * 8, field 6 as a varint.
    EXPECT_FALSE(file.GetReflection()->GetUnknownFields(file).empty());
    EXPECT_FALSE(parse(bytes({0x12, 0x04, 0x10}), file));
}

TEST(StaticDataSchema, ReadsAFileThatProtocEncodedFromText)
{
    staticdata::Staticdata file;
    ASSERT_TRUE(parse(fixture("staticdata.bin"), file));
    ASSERT_EQ(file.monsters_size(), 1);
    ASSERT_EQ(file.bosses_size(), 1);
    const auto& rat = file.monsters(0);
    EXPECT_EQ(rat.raceid(), 5u);
    // A signed field: -1 has to survive as a negative number and not turn into a large unsigned
    // one.
    EXPECT_EQ(rat.outfit().lookitem(), -1);
    EXPECT_EQ(rat.outfit().colors().feet(), 4);
    // The colours are present but incomplete, so presence must be asked for each colour and not
    // just for the group.
    EXPECT_FALSE(rat.outfit().colors().has_body());
    EXPECT_EQ(file.bosses(0).name(), "rat king");
    EXPECT_FALSE(file.bosses(0).has_outfit());
    // The boss has no outfit at all, yet its look type can be read and gives 0.
    EXPECT_EQ(file.bosses(0).outfit().looktype(), 0);
    const auto& house = file.houses(0);
    EXPECT_EQ(house.sqms(), 40u);
    EXPECT_TRUE(house.isguildhall());
    EXPECT_FALSE(house.isshop());
    EXPECT_EQ(house.position().z(), 7u);
    EXPECT_EQ(file.quests(0).name(), "cellar");
}

TEST(StaticDataSchema, WireEdges)
{
    staticdata::Staticdata file;
    ASSERT_TRUE(parse("", file));
    EXPECT_EQ(file.monsters_size() + file.achievements_size() + file.houses_size() + file.quests_size(), 0);

    // monsters { outfit { lookitem: -1 } }: ten bytes after the tag.
    const std::string outfit = bytes({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    // A negative int32 is widened to 64 bits before encoding: nine bytes with seven set bits each
    // make 63, and the final 0x01 carries the last. With its tag the outfit is 11 bytes long.
    ASSERT_TRUE(parse(wrapped(0x0A, wrapped(0x1A, outfit)), file));
    EXPECT_EQ(file.monsters(0).outfit().lookitem(), -1);
    // Rewriting uses the same ten-byte form, so negative numbers keep their bytes.
    EXPECT_EQ(file.SerializeAsString(), wrapped(0x0A, wrapped(0x1A, outfit)));

    // houses { 11: 1 } is kept as an undeclared field.
    ASSERT_TRUE(parse(wrapped(0x1A, bytes({0x58, 0x01})), file));
    // 0x58 is 11 * 8, field 11 as a varint, inside a house at root field 3.
    EXPECT_FALSE(file.houses(0).GetReflection()->GetUnknownFields(file.houses(0)).empty());
    EXPECT_FALSE(parse(bytes({0x1A, 0x03, 0x08}), file));
}
