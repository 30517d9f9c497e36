// The records scripts hand back to the game: the bytes build a Lua table
// (keys from the records' key lists or small integers; values numbers,
// strings, booleans or nested tables) that is cast to every record with a
// reverse conversion. One table per record lists its members: the key, the
// member's width (or text) and the game feature that gates it. A member whose
// feature is on holds the low bits of the number its key states (the number
// reduced modulo 2^64, 0 for NaN, infinities, a missing key, a boolean or a
// table; a numeric text counts as its number) or the text of its value; one
// whose feature is off keeps what the record held. Each cast leaves the stack
// as it was, reads the same from below another value, and reads back the
// record's own pushed table (the invalid position alone pushes nil, whose cast
// fails). The NPC list appends, in traversal order, one entry per nested
// table, each as that table's own cast reads it. The first byte switches the
// outfit's features and may give the table an index handler that answers
// missing keys with one more value or raises; a cast that fails then keeps
// the whole record.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/app/application.h"
#include "core/stdext/thread.h"
#include "fuzz_check.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
#include "script/lua_interface.h"

namespace {

constexpr const char* kKeys[] = {
    "x",
    "y",
    "z",
    "color",
    "intensity",
    "category",
    "name",
    "requiredLevel",
    "restrictVocation",
    "showAs",
    "tradeAs",
    "location",
    "salePrice",
    "buyPrice",
    "currencyObjectTypeId",
    "currencyQuestFlagDisplayName",
    "type",
    "auxType",
    "addons",
    "head",
    "body",
    "legs",
    "feet",
    "mount",
    "familiar",
    "wings",
    "effects",
    "auras",
    "shaders",
    "killsDay",
    "killsDayRemaining",
    "killsWeek",
    "killsWeekRemaining",
    "killsMonth",
    "killsMonthRemaining",
    "skullTime",
    "gemID",
    "locked",
    "gemDomain",
    "gemType",
    "lesserBonus",
    "regularBonus",
    "supremeBonus",
};
constexpr size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);
constexpr Crv::GameFeature kAddons = 44;
constexpr Crv::GameFeature kMount = 12;
constexpr Crv::GameFeature kFamiliar = 123;
constexpr Crv::GameFeature kAttachments = 118;
constexpr Crv::GameFeature kOutfitFeatures[] = {kAddons, kMount, kFamiliar, kAttachments};
// The bits of the first byte above the features choose the index handler.
constexpr int kHandlerShift = 4;
constexpr uint8_t kIntegerKeyBit = 0x80;
constexpr int kMaxDepth = 2;
constexpr size_t kMaxEntries = 12;
constexpr size_t kMaxTextLength = 12;

// What the builder stored under one key of the outer table.
struct Stated
{
    enum Kind { Number, Text, Boolean, Table } kind = Number;
    double number = 0;
    std::string text;
};

// What the outer table states: its own keys, and what an index handler
// answers for the others.
struct Model
{
    enum Handler { None, Answers, Raises } handler = None;
    std::map<std::string, Stated> keys;
    std::optional<Stated> answer;

    const Stated* find(const char* key) const
    {
        const auto it = keys.find(key);
        if (it != keys.end())
            return &it->second;
        return handler == Answers && answer ? &*answer : nullptr;
    }
};

class TableBuilder
{
public:
    TableBuilder(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }

    // Pushes the table the next bytes describe; the outer one is modelled.
    void pushTable(int depth, Model* model)
    {
        g_lua.createTable(0, 0);
        const size_t entries = byte() % kMaxEntries;
        for (size_t i = 0; i < entries && m_at < m_size; ++i) {
            const uint8_t keyByte = byte();
            std::string modelKey;
            if (keyByte & kIntegerKeyBit) {
                const int key = int(keyByte & 0x0F) - 2;
                g_lua.pushInteger(key);
                modelKey = "#" + std::to_string(key);
            } else {
                modelKey = kKeys[keyByte % kKeyCount];
                g_lua.pushString(modelKey);
            }
            const std::optional<Stated> value = pushValue(depth);
            g_lua.rawSet(-3);
            if (model && value)
                model->keys[modelKey] = *value;
            else if (model)
                model->keys.erase(modelKey);
        }
    }

    // Pushes one value; nothing is stated for nil.
    std::optional<Stated> pushValue(int depth)
    {
        switch (byte() % 7) {
            case 0:
                return pushNumber(double(raw<int32_t>()));
            case 1:
                return pushNumber(double(byte()));
            case 2:
                return pushNumber(double(raw<int64_t>()));
            case 3:
                return pushNumber(raw<double>());
            case 4: {
                std::string text;
                for (size_t length = byte() % kMaxTextLength; length > 0; --length)
                    text.push_back(char(byte()));
                g_lua.pushString(text);
                return Stated{Stated::Text, 0, text};
            }
            case 5:
                g_lua.pushBoolean(byte() & 1);
                return Stated{Stated::Boolean, 0, {}};
            default:
                if (depth >= kMaxDepth) {
                    g_lua.pushNil();
                    return std::nullopt;
                }
                pushTable(depth + 1, nullptr);
                return Stated{Stated::Table, 0, {}};
        }
    }

private:
    template<typename T>
    T raw()
    {
        uint8_t bytes[sizeof(T)] = {};
        for (uint8_t& b : bytes)
            b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    Stated pushNumber(double number)
    {
        g_lua.pushNumber(number);
        return {Stated::Number, number, {}};
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Gives the table on the top the index handler the model names; an answering
// one answers with the next value the bytes describe.
void setIndexHandler(TableBuilder& builder, Model& model)
{
    if (model.handler == Model::None)
        return;
    g_lua.createTable(0, 1);
    g_lua.pushString("__index");
    if (model.handler == Model::Answers) {
        g_lua.loadBuffer("local answer = ... return function() return answer end", "answering index handler");
        model.answer = builder.pushValue(1);
        g_lua.safeCall(1, 1);
    } else {
        g_lua.loadBuffer("return function() error('no such key') end", "raising index handler");
        g_lua.safeCall(0, 1);
    }
    g_lua.rawSet(-3);
    g_lua.setMetatable(-2);
}

// The low 64 bits of a number's integral part in two's complement, worked
// out from its binary form: below 2^63 the integer itself, above it the
// 53-bit mantissa shifted into place (gone once the shift passes 64).
uint64_t lowBitsOf(double number)
{
    if (!std::isfinite(number))
        return 0;
    const double magnitude = std::fabs(std::trunc(number));
    uint64_t bits = 0;
    if (magnitude < 0x1p63) {
        bits = uint64_t(magnitude);
    } else {
        int exponent = 0;
        const double fraction = std::frexp(magnitude, &exponent);
        const uint64_t mantissa = uint64_t(std::ldexp(fraction, 53));
        const int shift = exponent - 53;
        bits = shift >= 64 ? 0 : mantissa << shift;
    }
    return number < 0 ? uint64_t(0) - bits : bits;
}

// The number the interpreter reads from a text: a C number, or a hexadecimal
// integer, with nothing but spaces after it; up to the first NUL byte.
std::optional<double> numberOfText(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    double number = std::strtod(start, &end);
    if (end == start)
        return std::nullopt;
    if (*end == 'x' || *end == 'X')
        number = double(std::strtoul(start, &end, 16));
    while (*end == ' ' || (*end >= '\t' && *end <= '\r'))
        ++end;
    if (*end != '\0')
        return std::nullopt;
    return number;
}

uint64_t integerOf(const Stated* stated)
{
    if (!stated)
        return 0;
    if (stated->kind == Stated::Number)
        return lowBitsOf(stated->number);
    if (stated->kind == Stated::Text) {
        const auto number = numberOfText(stated->text);
        return number ? lowBitsOf(*number) : 0;
    }
    return 0;
}

// A number reads as the interpreter writes it.
std::string textOf(const Stated* stated)
{
    if (!stated)
        return {};
    if (stated->kind == Stated::Text)
        return stated->text;
    if (stated->kind != Stated::Number)
        return {};
    char text[64];
    std::snprintf(text, sizeof(text), "%.14g", stated->number);
    return text;
}

// A member as the checks compare it: an integer's bits, zero-extended, or a
// text.
using Held = std::variant<uint64_t, std::string>;
constexpr int kText = 0;

template<typename T>
Held bitsOf(T value)
{
    return uint64_t(std::make_unsigned_t<T>(value));
}

template<typename Record>
struct Field
{
    const char* key;
    Held (*read)(const Record&);
    int bits; // kText for a text member
    std::optional<Crv::GameFeature> feature = std::nullopt;
};

Held expectedHeld(const Model& model, const char* key, int bits)
{
    const Stated* stated = model.find(key);
    if (bits == kText)
        return textOf(stated);
    const uint64_t mask = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    return integerOf(stated) & mask;
}

const Field<Position> kPositionFields[] = {
    {"x", [](const Position& p) { return bitsOf(p.x); }, 32},
    {"y", [](const Position& p) { return bitsOf(p.y); }, 32},
    {"z", [](const Position& p) { return bitsOf(p.z); }, 8},
};
const Field<Light> kLightFields[] = {
    {"color", [](const Light& l) { return bitsOf(l.color); }, 8},
    {"intensity", [](const Light& l) { return bitsOf(l.intensity); }, 8},
};
const Field<MarketData> kMarketDataFields[] = {
    {"category", [](const MarketData& m) { return bitsOf(m.category); }, 8},
    {"name", [](const MarketData& m) { return Held(m.name); }, kText},
    {"requiredLevel", [](const MarketData& m) { return bitsOf(m.requiredLevel); }, 16},
    {"restrictVocation", [](const MarketData& m) { return bitsOf(m.restrictVocation); }, 16},
    {"showAs", [](const MarketData& m) { return bitsOf(m.showAs); }, 16},
    {"tradeAs", [](const MarketData& m) { return bitsOf(m.tradeAs); }, 16},
};
const Field<NPCData> kNpcFields[] = {
    {"name", [](const NPCData& n) { return Held(n.name); }, kText},
    {"location", [](const NPCData& n) { return Held(n.location); }, kText},
    {"salePrice", [](const NPCData& n) { return bitsOf(n.salePrice); }, 32},
    {"buyPrice", [](const NPCData& n) { return bitsOf(n.buyPrice); }, 32},
    {"currencyObjectTypeId", [](const NPCData& n) { return bitsOf(n.currencyObjectTypeId); }, 32},
    {"currencyQuestFlagDisplayName", [](const NPCData& n) { return Held(n.currencyQuestFlagDisplayName); }, kText},
};
const Field<UnjustifiedPoints> kUnjustifiedPointsFields[] = {
    {"killsDay", [](const UnjustifiedPoints& p) { return bitsOf(p.killsDay); }, 8},
    {"killsDayRemaining", [](const UnjustifiedPoints& p) { return bitsOf(p.killsDayRemaining); }, 8},
    {"killsWeek", [](const UnjustifiedPoints& p) { return bitsOf(p.killsWeek); }, 8},
    {"killsWeekRemaining", [](const UnjustifiedPoints& p) { return bitsOf(p.killsWeekRemaining); }, 8},
    {"killsMonth", [](const UnjustifiedPoints& p) { return bitsOf(p.killsMonth); }, 8},
    {"killsMonthRemaining", [](const UnjustifiedPoints& p) { return bitsOf(p.killsMonthRemaining); }, 8},
    {"skullTime", [](const UnjustifiedPoints& p) { return bitsOf(p.skullTime); }, 8},
};
const Field<GemData> kGemFields[] = {
    {"gemID", [](const GemData& g) { return bitsOf(g.gemID); }, 16},
    {"locked", [](const GemData& g) { return bitsOf(g.locked); }, 8},
    {"gemDomain", [](const GemData& g) { return bitsOf(g.gemDomain); }, 8},
    {"gemType", [](const GemData& g) { return bitsOf(g.gemType); }, 8},
    {"lesserBonus", [](const GemData& g) { return bitsOf(g.lesserBonus); }, 8},
    {"regularBonus", [](const GemData& g) { return bitsOf(g.regularBonus); }, 8},
    {"supremeBonus", [](const GemData& g) { return bitsOf(g.supremeBonus); }, 8},
};
const Field<Outfit> kOutfitFields[] = {
    {"type", [](const Outfit& o) { return bitsOf(o.getId()); }, 16},
    {"auxType", [](const Outfit& o) { return bitsOf(o.getAuxId()); }, 16},
    {"addons", [](const Outfit& o) { return bitsOf(o.getAddons()); }, 8, kAddons},
    {"head", [](const Outfit& o) { return bitsOf(o.getHead()); }, 8},
    {"body", [](const Outfit& o) { return bitsOf(o.getBody()); }, 8},
    {"legs", [](const Outfit& o) { return bitsOf(o.getLegs()); }, 8},
    {"feet", [](const Outfit& o) { return bitsOf(o.getFeet()); }, 8},
    {"mount", [](const Outfit& o) { return bitsOf(o.getMount()); }, 16, kMount},
    {"familiar", [](const Outfit& o) { return bitsOf(o.getFamiliar()); }, 16, kFamiliar},
    {"wings", [](const Outfit& o) { return bitsOf(o.getWing()); }, 16, kAttachments},
    {"effects", [](const Outfit& o) { return bitsOf(o.getEffect()); }, 16, kAttachments},
    {"auras", [](const Outfit& o) { return bitsOf(o.getAura()); }, 16, kAttachments},
    {"shaders", [](const Outfit& o) { return Held(o.getShader()); }, kText, kAttachments},
};

template<typename Record>
bool sameFields(std::span<const Field<Record>> fields, const Record& a, const Record& b)
{
    for (const auto& field : fields) {
        if (field.read(a) != field.read(b))
            return false;
    }
    return true;
}

// Every member of a converted record holds what its key states, or, with
// its feature off, what the record held; a record that did not convert keeps
// every member.
template<typename Record>
void checkFields(const std::string& record, std::span<const Field<Record>> fields, const Model& model,
                 const Record& read, const Record& start, bool converted)
{
    for (const auto& field : fields) {
        const bool kept = !converted || (field.feature && !g_game.getFeature(*field.feature));
        const Held expected = kept ? field.read(start) : expectedHeld(model, field.key, field.bits);
        fuzz::check(field.read(read) == expected,
                    record + "." + field.key + (kept ? " did not keep its value" : " is not what its key states"));
    }
}

// Casts the table on the top; the stack must stay as it was.
template<typename T>
bool castTop(T& out, int index = -1)
{
    const int top = g_lua.getTop();
    const bool converted = luavalue_cast(index, out);
    fuzz::check(g_lua.getTop() == top, "a cast changed the stack");
    return converted;
}

// The cast from below another value, and the push and second cast, read what
// the first cast read.
template<typename T, typename Same>
void checkReadsAgain(const std::string& record, const T& first, const T& start, Same same)
{
    T below = start;
    g_lua.pushBoolean(true);
    fuzz::check(castTop(below, -2), record + ": a table below another value did not convert");
    g_lua.pop();
    fuzz::check(same(first, below), record + ": the cast from below read otherwise");

    const int top = g_lua.getTop();
    fuzz::check(push_luavalue(first) == 1 && g_lua.getTop() == top + 1, record + ": pushed not one value");
    // A list's cast appends, so its own table is read into an empty one.
    T second = luavalue::Sequence<T> ? T{} : start;
    const bool converted = castTop(second);
    g_lua.pop();
    if constexpr (std::is_same_v<T, Position>) {
        if (!first.isValid()) {
            fuzz::check(!converted && second == start, "the invalid position converted back");
            return;
        }
    }
    fuzz::check(converted, record + ": its own table did not convert");
    fuzz::check(same(first, second), record + ": its own table read back otherwise");
}

// Casts the fuzzed table to the record and checks it against its field table;
// only a raising index handler may fail the cast.
template<typename Record>
Record checkRecord(const std::string& record, std::type_identity_t<std::span<const Field<Record>>> fields,
                   const Model& model, const Record& start)
{
    Record first = start;
    const bool converted = castTop(first);
    fuzz::check(converted || model.handler == Model::Raises, record + ": a table did not convert");
    checkFields(record, fields, model, first, start, converted);
    if (converted)
        checkReadsAgain(record, first, start,
                        [&](const Record& a, const Record& b) { return sameFields(fields, a, b); });
    return first;
}

void checkNpcList(const Model& model)
{
    NPCData kept;
    kept.name = "kept";
    kept.salePrice = 5;
    std::vector<NPCData> list{kept};
    // The list reads the table's own values, whatever its index handler does.
    fuzz::check(castTop(list), "npc list: a table did not convert");
    const std::span<const Field<NPCData>> fields(kNpcFields);
    fuzz::check(!list.empty() && sameFields(fields, list.front(), kept), "the NPC list lost what it held");

    size_t appended = 0;
    const int table = g_lua.getTop();
    g_lua.pushNil();
    while (g_lua.next(table)) {
        if (g_lua.isTable(-1)) {
            NPCData entry;
            fuzz::check(castTop(entry), "a nested table did not convert to an NPC");
            ++appended;
            fuzz::check(appended < list.size() && sameFields(fields, list[appended], entry),
                        "an NPC list entry is not its table's own cast, in traversal order");
        }
        g_lua.pop();
    }
    fuzz::check(list.size() == 1 + appended, "the NPC list appended other than its nested tables");
    size_t tables = 0;
    for (const auto& [key, stated] : model.keys)
        tables += stated.kind == Stated::Table ? 1 : 0;
    fuzz::check(appended == tables, "the traversal did not reach every nested table");

    checkReadsAgain("npc list", list, std::vector<NPCData>{kept}, [&](const auto& a, const auto& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!sameFields(fields, a[i], b[i]))
                return false;
        }
        return true;
    });
}

void checkCatalogueRecords(const Model& model)
{
    checkRecord("position", kPositionFields, model, Position(1, 2, 3));
    checkRecord("light", kLightFields, model, Light{9, 8});

    MarketData market;
    market.name = "kept";
    market.category = 1;
    market.requiredLevel = 2;
    market.restrictVocation = 3;
    market.showAs = 4;
    market.tradeAs = 5;
    checkRecord("market data", kMarketDataFields, model, market);

    NPCData npc;
    npc.name = "kept";
    npc.location = "here";
    npc.salePrice = 1;
    npc.buyPrice = 2;
    npc.currencyObjectTypeId = 3;
    npc.currencyQuestFlagDisplayName = "gold";
    checkRecord("npc", kNpcFields, model, npc);
    checkNpcList(model);
}

void checkCounters(const Model& model)
{
    checkRecord("unjustified points", kUnjustifiedPointsFields, model, UnjustifiedPoints{1, 2, 3, 4, 5, 6, 7});
    checkRecord("gem", kGemFields, model, GemData{1, 2, 3, 4, 5, 6, 7});
}

void checkOutfit(const Model& model)
{
    Outfit start;
    start.setId(1);
    start.setAuxId(2);
    start.setAddons(3);
    start.setHead(4);
    start.setBody(5);
    start.setLegs(6);
    start.setFeet(7);
    start.setMount(8);
    start.setFamiliar(9);
    start.setWing(10);
    start.setEffect(11);
    start.setAura(12);
    start.setShader("kept");
    const Outfit outfit = checkRecord("outfit", kOutfitFields, model, start);
    fuzz::check(outfit.getHeadColor() == Outfit::getColor(outfit.getHead()) &&
                    outfit.getBodyColor() == Outfit::getColor(outfit.getBody()) &&
                    outfit.getLegsColor() == Outfit::getColor(outfit.getLegs()) &&
                    outfit.getFeetColor() == Outfit::getColor(outfit.getFeet()),
                "an outfit colour is not the palette colour of its index");
}

void startLua()
{
    static bool s_started = false;
    if (s_started)
        return;
    s_started = true;
    g_luaThreadId = stdext::getThreadId();
    g_lua.init();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    startLua();
    TableBuilder builder(data, size);
    const uint8_t settings = builder.byte();
    for (size_t i = 0; i < std::size(kOutfitFeatures); ++i)
        g_game.setFeature(kOutfitFeatures[i], (settings >> i) & 1);

    const int top = g_lua.getTop();
    Model model;
    model.handler = Model::Handler(((settings >> kHandlerShift) & 3) % 3);
    builder.pushTable(0, &model);
    setIndexHandler(builder, model);
    checkCatalogueRecords(model);
    checkCounters(model);
    checkOutfit(model);
    g_lua.pop();
    fuzz::check(g_lua.getTop() == top, "the checks left values on the stack");
    g_lua.collectGarbage();
    return 0;
}
