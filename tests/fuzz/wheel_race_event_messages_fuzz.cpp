// The skill wheel, hunting-task race, boss cooldown, client event and weapon
// proficiency messages of the game protocol. The first byte picks a client
// and a protocol version (apart, so that a gate on the wrong one shows); the
// second's two lowest bits switch features 130 and 134; the third picks the
// message; the rest is its body. The session holds a small race bank, loaded
// from a static data file, and two items with market data. Whatever the body
// holds, reading never passes its end, and each input is decoded a second
// time from its bytes alone: a message read raises exactly the events of
// that decoding (every table flattened with its keys in order; the races'
// outfits left out) and reads exactly its bytes; one that fails fails only
// because the body is shorter than its fields, and raises nothing. The
// message alone, read through the dispatcher, is read to its end or leaves
// one "packet.log" entry naming where reading stopped, with the same events.

#include <physfs.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_cursor.h"
#include "core/app/application.h"
#include "core/stdext/exception.h"
#include "fuzz_check.h"
#include "game/assets/protobuf/staticdata.pb.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/thing_type_builder.h"
#include "game/world/local_player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"
#include "script_values.h"

namespace {

// The two numbers gate different layouts: `client` decides how 0x75 is read, `protocol` decides
// the extra bytes of the wheel message.
struct Versions
{
    uint16_t client;
    uint16_t protocol;
};

// The pairs sit on both sides of the decoder's gates: client 1520 and 1521, protocol 1499 and
// 1500, 1509 and 1510. Moving a gate means moving its pair.
constexpr Versions kVersions[] = {{1412, 1412}, {1520, 1499}, {1412, 1500}, {1521, 1509}, {1600, 1510}, {1520, 1520}};
// An opcode added here also needs its own case in decode(), whose default branch reads it as a
// proficiency message.
constexpr uint8_t kMessages[] = {0x5F, 0xBA, 0xBD, 0x75, 0x5C, 0xC4};
constexpr size_t kHeaderBytes = 3;
constexpr uint16_t kMarketItem = 7;
constexpr uint8_t kMarketItemCategory = 3;
// Has the same market category as kMarketItem but an empty name; decodeProficiency() expects 32
// for it, not 3.
constexpr uint16_t kUnnamedMarketItem = 8;

struct BankRace
{
    uint32_t raceId;
    const char* name;
    // Empty means the field is left unset in the static data, which is not the same as category 0:
    // a race without one is not listed by itself and earns no points.
    std::optional<uint32_t> category;
    bool boss;
};

// Monsters, then bosses, as the static data lists them.
const BankRace kBank[] = {
    {1, "Rat", 3, false},      {2, "Titan", 4294967295u, false},
    {3, "Mimic", {}, false},   {5, "", 0, false},
    {70000, "Wide", 1, false}, {0, "Zero", 1, false},
    {300, "Orc", 300, false},  {4, "Boss", 1, true},
};

// One event as the scripts got it: its name, then its values flattened in
// order; a table as its key count, then each key and its value, keys in
// order (numbers first); record keys among the texts.
using Event = fuzz::values::SplitEvent;

// Filled by the script hooks while a message is read. notingPlayer() empties it, so it has to be
// called before each read whose events are compared.
std::vector<Event> s_events;

// Serialises kBank and loads it back through the virtual file system, so the game and the decoder
// work from the same races.
void loadBank()
{
    corvanth::protobuf::staticdata::Staticdata data;
    for (const auto& race : kBank) {
        auto* creature = race.boss ? data.add_bosses() : data.add_monsters();
        creature->set_raceid(race.raceId);
        creature->set_name(race.name);
        if (race.category)
            creature->set_category(*race.category);
    }
    std::filesystem::create_directories("races");
    // Both streams are temporaries, closed at the end of their statements, so the files are
    // complete before the folder is mounted.
    std::ofstream("races/catalog-content.json") << R"([{"type": "staticdata", "file": "static.dat"}])";
    std::ofstream("races/static.dat", std::ios::binary) << data.SerializeAsString();
    const std::string folder = std::filesystem::absolute("races").string();
    // PHYSFS_init fails when the library is already running, so it is called only if PHYSFS_isInit
    // says it is not.
    fuzz::check(PHYSFS_isInit() != 0 || PHYSFS_init(nullptr) != 0, "the file system did not start");
    fuzz::check(PHYSFS_mount(folder.c_str(), "/races", 0) != 0, "the race folder did not mount");
    fuzz::check(g_things.loadStaticData("/races/"), "the race bank did not load");
    g_things.clearCatalogContent();
    PHYSFS_unmount(folder.c_str());
}

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    // The race bank and the two item types below go into g_things, so it is initialised first.
    g_things.init();
    loadBank();
    MarketData market;
    market.name = "sword";
    market.category = kMarketItemCategory;
    testsupport::TypeBuilder(ThingCategoryItem, kMarketItem).type()->setMarketData(market);
    // Only the name changes between the two items; the category stays set, so a differing result
    // can come only from the name.
    market.name.clear();
    testsupport::TypeBuilder(ThingCategoryItem, kUnnamedMarketItem).type()->setMarketData(market);
    fuzz::values::bindSplitNotes(s_events);
    // Keys of different types are ordered by type name, since Lua raises an error when a number is
    // compared with a string. The count is taken after 'outfit' is dropped, which is why
    // addEntry() writes five keys.
    fuzz::values::recordOnEvents("function flatten(v)"
                                 " local kind = type(v)"
                                 " if kind == 'number' then noteNumber(v)"
                                 " elseif kind == 'string' then noteText(v)"
                                 " elseif kind == 'boolean' then noteNumber(v and 1 or 0)"
                                 " elseif kind == 'table' then"
                                 "  local keys = {}"
                                 "  for k in pairs(v) do if k ~= 'outfit' then keys[#keys + 1] = k end end"
                                 "  table.sort(keys, function(a, b)"
                                 "   if type(a) ~= type(b) then return type(a) < type(b) end"
                                 "   return a < b end)"
                                 "  noteNumber(#keys)"
                                 "  for _, k in ipairs(keys) do flatten(k) flatten(v[k]) end"
                                 " else noteNumber(-1) end"
                                 " end ");
}

// A fresh local player whose screenshots are noted as events.
std::shared_ptr<LocalPlayer> notingPlayer()
{
    auto player = std::make_shared<LocalPlayer>();
    g_lua.pushObject(player);
    g_lua.setGlobal("player");
    g_lua.runBuffer("player.onTakeScreenshot = function(_, kind) noteEvent('onTakeScreenshot') noteNumber(kind) end",
                    "fuzz player");
    // Cleared last, so the events compared later come from the read alone and not from an earlier
    // message or from setting up the player.
    s_events.clear();
    return player;
}

// ---- the oracle's decoding -----------------------------------------------------

using fuzz::CutShort;
using Fields = fuzz::StrictFields;

// An event's flattened values, written in the order the scripts see them.
class Flat
{
public:
    explicit Flat(const char* name) : m_event{name, {}, {}} {}

    // Numbers and texts go into separate lists, so only the order within each list is compared,
    // not how the two interleave.
    Flat& num(double value)
    {
        m_event.numbers.push_back(value);
        return *this;
    }
    Flat& text(const std::string& value)
    {
        m_event.texts.push_back(value);
        return *this;
    }
    // An array of n elements; `element(i)` writes element i (0-based) after
    // its key.
    template<typename Element>
    Flat& array(size_t n, const Element& element)
    {
        // The count comes first and keys start at 1, as in a Lua array: {9, 8} becomes 2, 1, 9, 2,
        // 8. An empty array is a single 0.
        num(double(n));
        for (size_t i = 0; i < n; ++i) {
            num(double(i + 1));
            element(i);
        }
        return *this;
    }
    Flat& numbers(const std::vector<double>& values)
    {
        return array(values.size(), [&](size_t i) { num(values[i]); });
    }
    // A record's numbers under their keys, which must come in sorted order.
    Flat& record(const std::vector<std::pair<const char*, double>>& fields)
    {
        num(double(fields.size()));
        // Nothing sorts the keys here. The script side does sort them, so a pair given out of
        // order makes the events differ.
        for (const auto& [key, value] : fields)
            text(key).num(value);
        return *this;
    }

    // Returns a copy, so it can be called on a temporary Flat at the end of a chain.
    Event event() const { return m_event; }

private:
    Event m_event;
};

using Upgrades = std::map<uint8_t, uint8_t>;

// A position sent twice keeps its last value, and the map yields positions in ascending order, as
// the script's sorted keys do. The pairs (4, 1), (4, 2) leave one entry, flattened as 1, 4, 2.
Upgrades readUpgrades(Fields& in)
{
    Upgrades upgrades;
    const uint8_t count = in.u8();
    for (uint8_t i = 0; i < count; ++i) {
        // Read in its own statement because an assignment evaluates its right side first:
        // `upgrades[in.u8()] = in.u8()` would take the value before the position.
        const uint8_t position = in.u8();
        upgrades[position] = in.u8();
    }
    return upgrades;
}

void flattenUpgrades(Flat& out, const Upgrades& upgrades)
{
    out.num(double(upgrades.size()));
    for (const auto& [position, value] : upgrades)
        out.num(position).num(value);
}

std::vector<double> readU16s(Fields& in, size_t count)
{
    std::vector<double> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(in.u16());
    return values;
}

void decodeWheel(Fields& in, std::vector<Event>& out, const Versions& versions)
{
    const uint32_t playerId = in.u32();
    const uint8_t canView = in.u8();
    Flat event("onSkillWheel");
    event.num(playerId).num(canView);
    // The event keeps its full argument list: four zero numbers, six empty tables (each flattened
    // to a 0) and the closing 0. Only five bytes are read, and what follows them is not part of
    // the message.
    if (canView == 0) {
        event.num(0).num(0).num(0).num(0);
        for (int list = 0; list < 6; ++list)
            event.num(0);
        out.push_back(event.num(0).event());
        return;
    }
    for (const size_t width : {1, 1, 2, 2})
        event.num(double(in.number(width)));
    event.numbers(readU16s(in, 36));
    std::vector<double> scrolls;
    for (uint16_t count = in.u16(), i = 0; i < count; ++i) {
        scrolls.push_back(in.u16());
        // From 1500 on an entry takes three bytes instead of two. The third is skipped only if
        // something is left; a body that ends here fails at the next required field instead.
        if (versions.protocol >= 1500 && in.remain())
            in.u8();
    }
    event.numbers(scrolls);
    if (g_game.getFeature(130) && in.remain())
        in.u8();
    // Read past but absent from the event. Unlike the byte above it is required, so a body ending
    // here counts as cut short.
    if (g_game.getFeature(134))
        in.u16();
    // The count byte is an argument, so it is read before the values it counts.
    event.numbers(readU16s(in, in.u8()));
    std::vector<std::vector<std::pair<const char*, double>>> gems(in.u16());
    for (auto& gem : gems) {
        const uint16_t id = in.u16();
        const uint8_t locked = in.u8();
        const uint8_t domain = in.u8();
        const uint8_t type = in.u8();
        const uint8_t lesser = in.u8();
        // The type decides the gem's length: type 0 takes six bytes, type 1 seven, type 2 and
        // above eight. A bonus that is not sent is reported as 0.
        const uint8_t regular = type >= 1 ? in.u8() : 0;
        const uint8_t supreme = type >= 2 ? in.u8() : 0;
        // Listed in key order, not in the order read: capital letters sort by their codes, so
        // gemDomain comes before gemID and gemID before gemType.
        gem = {{"gemDomain", domain},    {"gemID", id},      {"gemType", type},
               {"lesserBonus", lesser},  {"locked", locked}, {"regularBonus", regular},
               {"supremeBonus", supreme}};
    }
    event.array(gems.size(), [&](size_t i) { event.record(gems[i]); });
    const Upgrades basic = readUpgrades(in);
    const Upgrades supreme = readUpgrades(in);
    flattenUpgrades(event, basic);
    flattenUpgrades(event, supreme);
    if (versions.protocol >= 1510 && in.remain())
        in.u8();
    // The rest belongs to the message, so a wheel that can be viewed has the whole body as its
    // size.
    in.skipRest();
    out.push_back(event.num(0).event());
}

// Searches bosses and races without a category too, so a finished id can get a name even when the
// race is not listed by itself. Returns null for an id the bank lacks.
const BankRace* findRace(uint32_t id)
{
    for (const auto& race : kBank)
        if (race.raceId == id)
            return &race;
    return nullptr;
}

void addEntry(Flat& out, uint16_t id, const BankRace* race, bool done)
{
    const bool hasCategory = race && race->category;
    const uint64_t category = hasCategory ? *race->category : 0;
    // Computed in 64 bits so that Titan's category 4294967295 does not wrap to 0 when 1 is added;
    // it is capped at 65535. Rat's 3 gives 40 and Orc's 300 gives 3010, although Orc's reported
    // category is capped at 255.
    const double points = hasCategory ? double(std::min<uint64_t>(10 * (category + 1), 65535)) : 0;
    // A race with an empty name, like one not in the bank, is shown by its number: race 5 is named
    // "5".
    const std::string name = race && race->name[0] != '\0' ? race->name : std::to_string(id);
    out.num(5);
    out.text("category").num(double(std::min<uint64_t>(category, 255)));
    out.text("done").num(done ? 1 : 0);
    out.text("name").text(name);
    out.text("raceId").num(id);
    out.text("vaelsignPoints").num(points);
}

// Lists the eligible bank races first, in bank order, then the finished ids not among them,
// ascending. With 9, 1 and 4 finished the list is 1, 2, 5, 300, 4, 9, where 1, 4 and 9 are done.
void decodeRaces(Fields& in, std::vector<Event>& out)
{
    // Without the feature the message has another layout, two counted lists of 3-byte and 10-byte
    // entries, and raises no event.
    if (!g_game.getFeature(134)) {
        in.skip(size_t(in.u16()) * 3);
        in.skip(size_t(in.u8()) * 10);
        return;
    }
    std::vector<uint16_t> done;
    // Zeros and repeats are dropped, so each finished id appears once in the event.
    for (uint16_t count = in.u16(), i = 0; i < count; ++i)
        if (const uint16_t id = in.u16(); id != 0 && std::find(done.begin(), done.end(), id) == done.end())
            done.push_back(id);
    std::vector<std::pair<uint16_t, const BankRace*>> listed;
    std::vector<bool> doneFlags;
    for (const auto& race : kBank) {
        // The upper bound has to come before the casts below: 70000 cut to 16 bits would be 4464
        // and could match a finished id of that number.
        if (!race.category || race.boss || race.raceId == 0 || race.raceId > 65535)
            continue;
        const auto at = std::find(done.begin(), done.end(), uint16_t(race.raceId));
        // Noted before the erase, which invalidates `at` and moves the end it is compared with.
        doneFlags.push_back(at != done.end());
        if (at != done.end())
            done.erase(at);
        listed.emplace_back(uint16_t(race.raceId), &race);
    }
    std::sort(done.begin(), done.end());
    for (const uint16_t id : done) {
        listed.emplace_back(id, findRace(id));
        doneFlags.push_back(true);
    }
    Flat event("onVaelsignsData");
    event.array(listed.size(), [&](size_t i) { addEntry(event, listed[i].first, listed[i].second, doneFlags[i]); });
    out.push_back(event.event());
}

void decodeCooldowns(Fields& in, std::vector<Event>& out)
{
    std::vector<std::pair<double, double>> entries(in.u16());
    for (auto& [race, time] : entries) {
        race = in.u32();
        // A double holds integers exactly only up to 2^53, so larger times are rounded here.
        time = double(in.u64());
    }
    Flat event("onBossCooldown");
    event.array(entries.size(), [&](size_t i) {
        event.record({{"bossRaceId", entries[i].first}, {"cooldownTime", entries[i].second}});
    });
    out.push_back(event.event());
}

void decodeTypedEvent(Fields& in, std::vector<Event>& out, uint8_t type)
{
    Flat event("onClientEvent");
    event.num(type);
    switch (type) {
        case 1: {
            const uint8_t kind = in.u8();
            // Kinds 0 to 8 reach the player's screenshot hook instead of onClientEvent; kind 9
            // gives onClientEvent with 1, 9.
            if (kind <= 8) {
                out.push_back(Flat("onTakeScreenshot").num(kind).event());
                return;
            }
            event.num(kind);
            break;
        }
        case 2:
        case 3:
            event.text(in.text());
            break;
        case 4:
        case 11:
        case 12:
            event.num(in.u16());
            break;
        case 5:
            // In such a chain the left call's argument is evaluated before the right one's
            // (guaranteed since C++17), so the fields are read in the order written.
            event.num(in.u8()).num(in.u16());
            break;
        case 6:
        case 7:
            event.num(in.u16()).num(in.u8());
            break;
        case 8:
            event.text(in.text()).num(in.u8());
            break;
        case 9:
            event.num(in.u16()).text(in.text()).num(in.u8());
            break;
        case 10:
            event.num(in.u16()).text(in.text());
            break;
        case 13:
            event.num(in.u32());
            break;
        default:
            // An unknown type is not an error: it takes the rest of the body and raises nothing,
            // so the message still counts as whole.
            in.skipRest();
            return;
    }
    out.push_back(event.event());
}

void decodeClientEvent(Fields& in, std::vector<Event>& out, const Versions& versions)
{
    // Up to client 1520 the body is a single kind byte, and every value is passed on, without the
    // limit of 8 that typed events have.
    if (versions.client <= 1520) {
        out.push_back(Flat("onTakeScreenshot").num(in.u8()).event());
        return;
    }
    decodeTypedEvent(in, out, in.u8());
}

void decodeProficiency(uint8_t message, Fields& in, std::vector<Event>& out)
{
    const uint16_t itemId = in.u16();
    const uint32_t experience = in.u32();
    if (message == 0x5C) {
        const bool flag = in.u8() != 0;
        out.push_back(Flat("onWeaponProficiencyExperience").num(itemId).num(experience).num(flag ? 1 : 0).event());
        return;
    }
    std::vector<std::pair<uint8_t, uint8_t>> pairs(in.u8());
    for (auto& [first, second] : pairs) {
        first = in.u8();
        second = in.u8();
    }
    Flat event("onWeaponProficiency");
    event.num(itemId).num(experience);
    event.array(pairs.size(), [&](size_t i) { event.numbers({double(pairs[i].first), double(pairs[i].second)}); });
    // The last argument is the item's market category, 3 for item 7 alone; any other id, item 8
    // included, gives 32.
    out.push_back(event.num(itemId == kMarketItem ? kMarketItemCategory : 32).event());
}

using Decoded = fuzz::Decoded<Event>;

// Besides the bytes it depends on the features set in g_game, so they must be set before the call.
Decoded decode(uint8_t message, std::string_view body, const Versions& versions)
{
    Fields in(body);
    Decoded out;
    std::vector<Event> events;
    try {
        switch (message) {
            case 0x5F:
                decodeWheel(in, events, versions);
                break;
            case 0xBA:
                decodeRaces(in, events);
                break;
            case 0xBD:
                decodeCooldowns(in, events);
                break;
            case 0x75:
                decodeClientEvent(in, events, versions);
                break;
            default:
                decodeProficiency(message, in, events);
                break;
        }
    } catch (const CutShort&) {
        // Events gathered before the cut are dropped with the local list; the result stays
        // incomplete and empty.
        return out;
    }
    out.complete = true;
    out.size = in.read();
    out.events = std::move(events);
    return out;
}

void checkThroughDispatcher(uint8_t message, std::string_view body, const Decoded& expected)
{
    std::string bytes(1, char(message));
    // A whole message is trimmed to its own length, or the dispatcher would take the bytes after
    // it for further opcodes. One cut short is passed as it is.
    bytes += expected.complete ? body.substr(0, expected.size) : body;
    const auto player = notingPlayer();
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(bytes);
    const fuzz::DispatchedMessage read = fuzz::readThroughDispatcher(*protocol, msg, bytes);
    fuzz::checkDecodedOutcome(expected, s_events, read.entries == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    const Versions versions = kVersions[data[0] % std::size(kVersions)];
    fuzz::restartGameSession(versions.client);
    g_game.setProtocolVersion(versions.protocol);
    // Set after the restart and before decode(), so the decoder and the game read the body under
    // the same features.
    g_game.setFeature(Crv::kFeatureHarmony, data[1] & 1);
    g_game.setFeature(Crv::kFeatureVaelsignTasks, data[1] & 2);
    // The game counts as started, so that no opcode starts it.
    g_game.enableFeature(Crv::kFeatureLoginPending);
    const uint8_t message = kMessages[data[2] % std::size(kMessages)];
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    const Decoded expected = decode(message, body, versions);

    const auto player = notingPlayer();
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    auto msg = std::make_shared<InputMessage>();
    // The buffer holds the body without its opcode and with any bytes after the message, so the
    // read position must equal the decoded size exactly.
    msg->setBuffer(body);
    const std::optional<std::string> error = fuzz::readWithRow(message, *protocol, msg, body.size());
    // The position is compared only for a message that was read; after an error only the outcome
    // and the events count.
    if (!error)
        fuzz::check(expected.complete && size_t(msg->getReadSize()) == expected.size,
                    "a message read other than the bytes of its fields");
    fuzz::checkDecodedOutcome(expected, s_events, error.has_value());

    // Runs with a new player and protocol, and only after the first comparison, because it empties
    // s_events.
    checkThroughDispatcher(message, body, expected);
    return 0;
}
