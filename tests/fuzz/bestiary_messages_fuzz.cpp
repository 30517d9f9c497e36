// The bestiary, charm and boss catalogue messages of the game protocol. The
// first byte picks the client version, the second the message; the rest is
// its body. Each input is decoded a second time from its bytes alone, into
// the values its event must carry: a message either fails cut short, raising
// nothing, or reads exactly the bytes of that decoding and raises exactly its
// event (tables compared key by key, in sorted key order). The same message
// is then read through the dispatcher: cut short, it leaves a single
// "packet.log" entry naming its opcode and raises nothing; read whole, it
// raises its event again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_cursor.h"
#include "core/app/application.h"
#include "core/stdext/exception.h"
#include "fuzz_check.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"
#include "script_values.h"

namespace {

// The values as the scripts get them (script_values.h).
using namespace fuzz::values;

// Holds the game's message handlers against a second decoder, in which the order of the reads is
// itself the expected wire layout. The two header bytes select an entry of the tables below,
// decodeIndependently turns the body into events, a cut-short flag and a byte count, and the
// handler's outcome is compared with these, called directly and then through the dispatcher. What
// the game raises collects in s_events, so that list has to be emptied between inputs. The
// versions include both sides of 1320, 1340 and 1410, where the layouts change.
constexpr uint16_t kVersions[] = {860, 1319, 1320, 1339, 1340, 1409, 1410, 1412};
// Each opcode here needs its layout in decodeBody; 0x62 has no case of its own there and is
// handled by the default, so a new entry without a case would be decoded as 0x62.
constexpr uint8_t kOpcodes[] = {0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xB9, 0x73, 0x61, 0x62};
constexpr size_t kHeaderBytes = 2;

Events s_events;

// Reads little-endian fields from the body; a field past its end marks the
// body cut short and reads 0.
class Reader : public fuzz::FieldReader
{
public:
    using FieldReader::FieldReader;

    // A precision byte, then a u32 less 2^31 - 1, wrapped to a signed 32-bit
    // number.
    double decimal()
    {
        const auto precision = int(take(1));
        // The subtraction wraps in unsigned arithmetic and the cast then restores the sign: a
        // stored 0 becomes -2147483647, and 0x80000063 becomes 100, which with a precision of 2
        // reads as 1.0.
        const auto raw = int32_t(uint32_t(take(4) - 0x7FFFFFFFu));
        return double(raw) / std::pow(10.0, precision);
    }
};

// What the handler must produce for one body. The size counts the bytes the fields take, which may
// be fewer than the body holds, and it is compared only when the body is not cut short.
struct Expected
{
    Events events;
    bool cutShort = false;
    size_t size = 0;
};

Value raceClasses(Reader& r)
{
    const double count = r.u16();
    std::vector<Value> classes;
    // The count comes from the input, so the loop also stops once a field ran past the end: a body
    // of only a count of 65535 makes one pass, not 65535.
    for (int i = 0; i < count && !r.isShort(); ++i) {
        std::string name = r.str();
        const double races = r.u16();
        // The race number is the position in the list, from 0, and takes no bytes. Earlier fields
        // go into locals first, which leaves a single read in this expression and keeps the wire
        // order plain.
        classes.push_back(record({{"race", num(i)},
                                  {"bestClass", text(std::move(name))},
                                  {"count", num(races)},
                                  {"unlockedCount", num(r.u16())}}));
    }
    return list(classes);
}

Events overview(Reader& r, uint16_t version)
{
    std::string title = r.str();
    const double count = r.u16();
    std::vector<Value> races;
    for (int i = 0; i < count && !r.isShort(); ++i) {
        const double id = r.u16();
        const double progress = r.u8();
        // The occurrence byte is there only for a race with progress; reading it regardless would
        // shift all later fields by one byte.
        const double occurrence = progress != 0 ? r.u8() : 0;
        const double bonus = version >= 1340 ? r.u16() : 0;
        races.push_back(record({{"id", num(id)},
                                {"currentLevel", num(progress)},
                                {"occurrence", num(occurrence)},
                                {"creatureSpiritMasteryBonus", num(bonus)}}));
    }
    // From 1340 on, one more u16 follows the whole list, apart from the one in each race; older
    // versions report 0 without reading.
    const double value = version >= 1340 ? r.u16() : 0;
    return {event("onParseBestiaryOverview", {text(std::move(title)), list(races), num(value)})};
}

// The stage byte decides how much follows, and the sections add up: 2 brings the combat figures, 3
// also the elements and the location, 4 also a tail before version 1410. Keys of a section that is
// not sent stay out of the record, so a page at stage 1 has no "combat" key at all.
Value racePage(Reader& r, uint16_t version)
{
    std::map<std::string, Value> page;
    page["id"] = num(r.u16());
    page["class"] = text(r.str());
    const uint64_t stage = r.take(1);
    page["currentLevel"] = num(double(stage));
    const double bonus = version >= 1340 ? r.u16() : 0;
    const double points = version >= 1340 ? r.u16() : 0;
    page["SpiritMasteryBonus"] = num(bonus);
    page["SpiritMasteryPoints"] = num(points);
    page["killCounter"] = num(r.u32());
    // The order of the keys is the order of the fields on the wire, so sorting them would swap
    // values.
    for (const char* key : {"thirdDifficulty", "secondUnlock", "lastProgressKillCount"})
        page[key] = num(r.u16());
    page["difficulty"] = num(r.u8());
    page["ocorrence"] = num(r.u8());
    const double lootCount = r.u8();
    std::vector<Value> loot;
    for (int i = 0; i < lootCount && !r.isShort(); ++i) {
        const double item = r.u16();
        const double difficulty = r.u8();
        const double special = r.u8();
        // Item 0 carries neither name nor amount, so such an entry is 4 bytes long.
        std::string name = item != 0 ? r.str() : std::string();
        const double amount = item != 0 ? r.u8() : 0;
        loot.push_back(record({{"itemId", num(item)},
                               {"diffculty", num(difficulty)},
                               {"specialEvent", num(special)},
                               {"name", text(std::move(name))},
                               {"amount", num(amount)}}));
    }
    page["loot"] = list(loot);
    if (stage >= 2) {
        page["charmValue"] = num(r.u16());
        page["attackMode"] = num(r.u8());
        // This byte reaches no key of the event, but it must be consumed to keep the fields after
        // it in place.
        r.take(1);
        page["maxHealth"] = num(r.u32());
        page["experience"] = num(r.u32());
        page["speed"] = num(r.u16());
        page["armor"] = num(r.u16());
        page["mitigation"] = num(r.decimal());
    }
    if (stage >= 3) {
        const double elements = r.u8();
        std::map<double, Value> combat;
        for (int i = 0; i < elements && !r.isShort(); ++i) {
            const auto element = int(r.take(1));
            // Keys start at 1, so element 0 is stored under 1. An element sent twice keeps its
            // last value.
            combat[element + 1] = num(r.u16());
        }
        page["combat"] = table(std::move(combat));
        // The u16 is only tested for zero: the string follows when it is anything else.
        page["location"] = text(r.take(2) != 0 ? r.str() : std::string());
    }
    // The tail is 6 bytes when its first byte is set and 2 otherwise. Nothing of it is reported,
    // yet it counts towards the size the handler must have read.
    if (stage >= 4 && version < 1410) {
        if (r.take(1) != 0)
            r.take(1), r.take(4);
        else
            r.take(1);
    }
    return record(page);
}

Value charmWindow(Reader& r, uint16_t version)
{
    const bool tiers = version >= 1410;
    std::map<std::string, Value> window;
    // Just one of these two fields is on the wire: a u64 cost from 1410 on, a u32 of points
    // before. The other is reported as 0.
    window["resetAllCharmsCost"] = num(tiers ? r.u64() : 0);
    window["points"] = num(tiers ? 0 : r.u32());
    const double count = r.u8();
    std::vector<Value> charms;
    for (int i = 0; i < count && !r.isShort(); ++i) {
        // Both layouts start from the same defaults, so a charm has the same keys whichever fields
        // were sent, and a locked one still reports a raceId of 0.
        std::map<std::string, Value> charm = {{"name", text("")},
                                              {"description", text("")},
                                              {"unlockPrice", num(0)},
                                              {"asignedStatus", boolean(false)},
                                              {"raceId", num(0)},
                                              {"removeRuneCost", num(0)},
                                              {"availableCharmSlots", num(0)}};
        charm["id"] = num(r.u8());
        bool unlocked = false;
        if (tiers) {
            charm["tier"] = num(r.u8());
            unlocked = r.take(1) == 1;
            if (unlocked) {
                charm["asignedStatus"] = boolean(true);
                charm["raceId"] = num(r.u16());
                charm["removeRuneCost"] = num(r.u32());
            }
        } else {
            charm["name"] = text(r.str());
            charm["description"] = text(r.str());
            r.take(1);
            charm["unlockPrice"] = num(r.u16());
            unlocked = r.take(1) == 1;
            // The older layout sends no tier, so it is derived: 1 for an unlocked charm, 0 for a
            // locked one.
            charm["tier"] = num(unlocked ? 1 : 0);
            // The byte is read before the unlocked test on purpose: it is sent for locked charms
            // too, and with the operands swapped it would be skipped for them. The race and the
            // cost follow only when both hold.
            if (r.take(1) != 0 && unlocked) {
                charm["asignedStatus"] = boolean(true);
                charm["raceId"] = num(r.u16());
                charm["removeRuneCost"] = num(r.u32());
            }
        }
        charm["unlocked"] = boolean(unlocked);
        charms.push_back(record(charm));
    }
    window["charms"] = list(charms);
    // Before 1410 the byte is still consumed, but 0 is reported whatever it holds.
    window["availableCharmSlots"] = num(tiers ? r.u8() : (r.take(1), 0));
    const double finished = r.u16();
    std::vector<Value> races;
    // The race ids widen from 2 to 4 bytes at 1410.
    for (int i = 0; i < finished && !r.isShort(); ++i)
        races.push_back(num(tiers ? r.u32() : r.u16()));
    window["finishedMonsters"] = list(races);
    return record(window);
}

Events tracker(Reader& r, uint16_t version)
{
    // Versions before 1320 send no type byte, and the event then carries 0.
    const double type = version >= 1320 ? r.u8() : 0;
    const double count = r.u8();
    std::vector<Value> entries;
    for (int i = 0; i < count && !r.isShort(); ++i) {
        const double race = r.u16();
        const double first = r.u32();
        const double second = r.u16();
        const double third = r.u16();
        const double fourth = r.u16();
        // An entry is a plain list without keys, so the position alone tells its six values apart.
        // It takes 13 bytes.
        entries.push_back(list({num(race), num(first), num(second), num(third), num(fourth), num(r.u8())}));
    }
    return {event("onParseEncyclopediaTracker", {num(type), list(entries)})};
}

Value bossCatalogue(Reader& r, uint16_t version)
{
    const double count = r.u16();
    std::vector<Value> bosses;
    for (int i = 0; i < count && !r.isShort(); ++i) {
        const double race = r.u32();
        const double category = r.u8();
        const double kills = r.u32();
        r.take(1);
        // The tracker byte makes an entry 11 bytes long from 1320 on; before that it is 10 bytes
        // and the value is 0.
        const double tracked = version >= 1320 ? r.u8() : 0;
        bosses.push_back(record({{"raceId", num(race)},
                                 {"category", num(category)},
                                 {"kills", num(kills)},
                                 {"isTrackerActived", num(tracked)}}));
    }
    return list(bosses);
}

void bossSlot(Reader& r, std::map<std::string, Value>& window, const char* unlockedKey, const char* bossKey,
              const char* contentsKey)
{
    const bool unlocked = r.take(1) != 0;
    const uint64_t boss = r.take(4);
    window[unlockedKey] = boolean(unlocked);
    window[bossKey] = num(double(boss));
    // The boss id is sent even for a locked slot, so both fields are read before this test. A slot
    // that is locked or has no boss ends after 5 bytes and leaves its contents key out of the
    // window; a filled one takes 19.
    if (!unlocked || boss == 0)
        return;
    std::map<std::string, Value> slot;
    slot["bossRace"] = num(r.u8());
    slot["killCount"] = num(r.u32());
    slot["lootBonus"] = num(r.u16());
    slot["killBonus"] = num(r.u8());
    slot["bossRaceRepeat"] = num(r.u8());
    slot["removePrice"] = num(r.u32());
    slot["inactive"] = num(r.u8());
    window[contentsKey] = record(slot);
}

Value slotWindow(Reader& r)
{
    std::map<std::string, Value> window;
    window["playerPoints"] = num(r.u32());
    window["totalPointsNextBonus"] = num(r.u32());
    window["currentBonus"] = num(r.u16());
    window["nextBonus"] = num(r.u16());
    bossSlot(r, window, "isSlotOneUnlocked", "bossIdSlotOne", "slotOneData");
    bossSlot(r, window, "isSlotTwoUnlocked", "bossIdSlotTwo", "slotTwoData");
    bossSlot(r, window, "isTodaySlotUnlocked", "boostedBossId", "todaySlotData");
    // The count is on the wire only when this byte is set. The list key is written either way,
    // empty when nothing was sent.
    const bool listed = r.take(1) != 0;
    window["bossesUnlocked"] = boolean(listed);
    std::vector<Value> bosses;
    if (listed) {
        const double count = r.u16();
        for (int i = 0; i < count && !r.isShort(); ++i) {
            const double boss = r.u32();
            bosses.push_back(record({{"bossId", num(boss)}, {"bossRace", num(r.u8())}}));
        }
    }
    window["bossesUnlockedData"] = list(bosses);
    return record(window);
}

// Maps an opcode to its layout. 0xD9 and 0x61 raise no event but must still consume 2 and 36
// bytes, or the comparison of sizes would fail.
Events decodeBody(uint8_t opcode, Reader& r, uint16_t version)
{
    switch (opcode) {
        case 0xD5:
            return {event("onParseBestiaryRaces", {raceClasses(r)})};
        case 0xD6:
            return overview(r, version);
        case 0xD7:
            return {event("onUpdateBestiaryMonsterData", {racePage(r, version)})};
        case 0xD8:
            return {event("onUpdateBestiaryCharmsData", {charmWindow(r, version)})};
        case 0xD9:
            r.take(2);
            return {};
        case 0xB9:
            return tracker(r, version);
        case 0x73:
            return {event("onParseSendWarlordex", {bossCatalogue(r, version)})};
        case 0x61:
            for (int i = 0; i < 18; ++i)
                r.take(2);
            return {};
        default:
            return {event("onParseWarlordexSlots", {slotWindow(r)})};
    }
}

Expected decodeIndependently(uint8_t opcode, std::string_view body, uint16_t version)
{
    Reader r(body);
    Expected expected;
    expected.events = decodeBody(opcode, r, version);
    expected.cutShort = r.isShort();
    expected.size = r.read();
    // Events built so far hold zeros in place of the lacking fields, and a message cut short must
    // raise nothing.
    if (expected.cutShort)
        expected.events.clear();
    return expected;
}

// The fuzzer calls the entry point many times in one process, while the scripts and the recorder
// are to be set up a single time.
void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    fuzz::values::recordGameEvents(s_events);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    const uint16_t version = kVersions[data[0] % std::size(kVersions)];
    // The version has to be set before selectVariant is asked, since that chooses the handler from
    // g_game. With 8 versions, a first byte of 10 gives index 2, which is 1320.
    fuzz::restartGameSession(version);
    const uint8_t opcode = kOpcodes[data[1] % std::size(kOpcodes)];
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);

    const auto protocol = std::make_shared<ProtocolGame>();
    // Drops whatever was raised up to here, so the comparison sees the handler's events alone.
    s_events.clear();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(std::string(body));
    const Expected expected = decodeIndependently(opcode, body, version);

    std::optional<std::string> error;
    try {
        const auto* variant = gameopcodes::selectVariant(opcode, g_game);
        fuzz::check(variant && variant->handler, "a bestiary message has no handler");
        variant->handler(*protocol, msg);
    } catch (const stdext::exception& e) {
        error = e.what();
    }
    fuzz::check(msg->getReadSize() <= int(body.size()), "read past the message");
    if (error) {
        fuzz::check(expected.cutShort, "a message failed that its bytes hold whole");
        // The text is compared exactly, so rewording the exception of InputMessage means changing
        // it here as well.
        fuzz::check(*error == "InputMessage eof reached", "a message failed for another reason than its end");
        fuzz::check(s_events.empty(), "a failed message reached the scripts");
    } else {
        fuzz::check(!expected.cutShort, "a message cut short was read");
        // Bytes left over after the message are allowed: the handler has to stop where the second
        // decoding stopped, not at the end of the body.
        fuzz::check(size_t(msg->getReadSize()) == expected.size, "a message read other than the bytes of its fields");
        fuzz::check(s_events == expected.events, "a message raised other than the event its bytes hold");
    }

    // A whole message is trimmed to its own size, so that no surplus input follows it into the
    // dispatcher; one cut short is passed as it is.
    fuzz::readOpcodeThroughDispatcher(*protocol, opcode, expected.cutShort ? body : body.substr(0, expected.size),
                                      expected.cutShort, s_events);
    if (!expected.cutShort)
        fuzz::check(s_events == expected.events, "the dispatched message raised other events");
    s_events.clear();
    return 0;
}
