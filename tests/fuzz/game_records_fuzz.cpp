// The records scripts hand back to the game: the bytes build a Lua table
// (keys from the records' key lists or small integers; values numbers,
// strings, booleans or nested tables) that is cast to every record with a
// reverse conversion. Each cast of a table succeeds and leaves the stack as
// it was; a cast from below another value reads the same; pushing the record
// and casting that table again gives the same record (the invalid position
// alone pushes nil, whose cast fails and changes nothing). Integer members
// hold the low bits of the number stated under their key (0 for a missing
// key, a boolean or a table), a text member the string or the number's text,
// and the NPC list appends one entry per table among the values, after what
// the list held. The first byte switches the outfit's features.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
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
constexpr Crv::GameFeature kOutfitFeatures[] = {44, 12, 123, 118};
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
using Model = std::map<std::string, Stated>;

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
                (*model)[modelKey] = *value;
            else if (model)
                model->erase(modelKey);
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

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The integer a member of that many bits holds for what the key states;
// nothing when the model cannot say (a text, or a number past 64 bits).
std::optional<uint64_t> expectedInteger(const Model& model, const char* key, int bits)
{
    const auto it = model.find(key);
    if (it == model.end() || it->second.kind == Stated::Boolean || it->second.kind == Stated::Table)
        return 0;
    if (it->second.kind == Stated::Text)
        return std::nullopt;
    const double number = it->second.number;
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return std::nullopt;
    const uint64_t mask = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    return uint64_t(int64_t(number)) & mask;
}

// The text a text member holds for what the key states: a number reads as
// the interpreter writes it.
std::string expectedText(const Model& model, const char* key)
{
    const auto it = model.find(key);
    if (it == model.end())
        return {};
    if (it->second.kind == Stated::Text)
        return it->second.text;
    if (it->second.kind != Stated::Number)
        return {};
    char text[64];
    std::snprintf(text, sizeof(text), "%.14g", it->second.number);
    return text;
}

void checkInteger(const Model& model, const char* key, uint64_t held, int bits)
{
    const auto expected = expectedInteger(model, key, bits);
    fuzz::check(!expected || *expected == held, std::string(key) + " holds other than the low bits of its number");
}

bool sameLight(const Light& a, const Light& b)
{
    return a.color == b.color && a.intensity == b.intensity;
}

bool sameMarketData(const MarketData& a, const MarketData& b)
{
    return a.category == b.category && a.name == b.name && a.requiredLevel == b.requiredLevel &&
           a.restrictVocation == b.restrictVocation && a.showAs == b.showAs && a.tradeAs == b.tradeAs;
}

bool sameNpc(const NPCData& a, const NPCData& b)
{
    return a.name == b.name && a.location == b.location && a.salePrice == b.salePrice && a.buyPrice == b.buyPrice &&
           a.currencyObjectTypeId == b.currencyObjectTypeId &&
           a.currencyQuestFlagDisplayName == b.currencyQuestFlagDisplayName;
}

bool sameNpcList(const std::vector<NPCData>& a, const std::vector<NPCData>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!sameNpc(a[i], b[i]))
            return false;
    }
    return true;
}

bool sameOutfit(const Outfit& a, const Outfit& b)
{
    return a.getId() == b.getId() && a.getAuxId() == b.getAuxId() && a.getAddons() == b.getAddons() &&
           a.getHead() == b.getHead() && a.getBody() == b.getBody() && a.getLegs() == b.getLegs() &&
           a.getFeet() == b.getFeet() && a.getMount() == b.getMount() && a.getFamiliar() == b.getFamiliar() &&
           a.getWing() == b.getWing() && a.getEffect() == b.getEffect() && a.getAura() == b.getAura() &&
           a.getShader() == b.getShader() && a.getHeadColor() == b.getHeadColor() &&
           a.getBodyColor() == b.getBodyColor() && a.getLegsColor() == b.getLegsColor() &&
           a.getFeetColor() == b.getFeetColor();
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

// The first cast of the fuzzed table, checked from below another value and
// through a push and a second cast.
template<typename T, typename Same>
T checkRecord(const char* record, const T& start, Same same)
{
    T first = start;
    fuzz::check(castTop(first), std::string(record) + ": a table did not convert");
    T below = start;
    g_lua.pushBoolean(true);
    fuzz::check(castTop(below, -2), std::string(record) + ": a table below another value did not convert");
    g_lua.pop();
    fuzz::check(same(first, below), std::string(record) + ": the cast from below read otherwise");

    const int top = g_lua.getTop();
    fuzz::check(push_luavalue(first) == 1 && g_lua.getTop() == top + 1, std::string(record) + ": pushed not one value");
    // A list's cast appends, so its own table is read into an empty one.
    T second = luavalue::Sequence<T> ? T{} : start;
    const bool converted = castTop(second);
    g_lua.pop();
    if constexpr (std::is_same_v<T, Position>) {
        if (!first.isValid()) {
            fuzz::check(!converted && second == start, "the invalid position converted back");
            return first;
        }
    }
    fuzz::check(converted, std::string(record) + ": its own table did not convert");
    fuzz::check(same(first, second), std::string(record) + ": its own table read back otherwise");
    return first;
}

void checkCounters(const Model& model)
{
    const auto points = checkRecord("unjustified points", UnjustifiedPoints{}, std::equal_to<>());
    checkInteger(model, "killsDay", points.killsDay, 8);
    checkInteger(model, "killsDayRemaining", points.killsDayRemaining, 8);
    checkInteger(model, "killsWeek", points.killsWeek, 8);
    checkInteger(model, "killsWeekRemaining", points.killsWeekRemaining, 8);
    checkInteger(model, "killsMonth", points.killsMonth, 8);
    checkInteger(model, "killsMonthRemaining", points.killsMonthRemaining, 8);
    checkInteger(model, "skullTime", points.skullTime, 8);

    const auto gem = checkRecord("gem", GemData{}, std::equal_to<>());
    checkInteger(model, "gemID", gem.gemID, 16);
    checkInteger(model, "locked", gem.locked, 8);
    checkInteger(model, "gemDomain", gem.gemDomain, 8);
    checkInteger(model, "gemType", gem.gemType, 8);
    checkInteger(model, "lesserBonus", gem.lesserBonus, 8);
    checkInteger(model, "regularBonus", gem.regularBonus, 8);
    checkInteger(model, "supremeBonus", gem.supremeBonus, 8);
}

void checkCatalogueRecords(const Model& model)
{
    const auto position = checkRecord("position", Position(1, 2, 3), std::equal_to<>());
    checkInteger(model, "z", position.z, 8);
    const auto light = checkRecord("light", Light{}, sameLight);
    checkInteger(model, "color", light.color, 8);

    const auto market = checkRecord("market data", MarketData{}, sameMarketData);
    fuzz::check(market.name == expectedText(model, "name"), "a market name is not the text of its value");
    checkInteger(model, "showAs", market.showAs, 16);

    const auto npc = checkRecord("npc", NPCData{}, sameNpc);
    checkInteger(model, "salePrice", npc.salePrice, 32);
    fuzz::check(npc.location == expectedText(model, "location"), "an NPC location is not the text of its value");

    NPCData kept;
    kept.name = "kept";
    const auto list = checkRecord("npc list", std::vector<NPCData>{kept}, sameNpcList);
    size_t tables = 0;
    for (const auto& [key, stated] : model)
        tables += stated.kind == Stated::Table ? 1 : 0;
    fuzz::check(list.size() == 1 + tables, "the NPC list did not append one entry per table");
    fuzz::check(list.front().name == "kept", "the NPC list lost what it held");
}

void checkOutfit(const Model& model)
{
    Outfit start;
    start.setMount(7);
    start.setAddons(3);
    start.setShader("kept");
    const auto outfit = checkRecord("outfit", start, sameOutfit);
    checkInteger(model, "type", outfit.getId(), 16);
    fuzz::check(outfit.getHeadColor() == Outfit::getColor(outfit.getHead()), "a head colour does not match its index");
    fuzz::check(outfit.getFeetColor() == Outfit::getColor(outfit.getFeet()), "a feet colour does not match its index");
    if (!g_game.getFeature(12))
        fuzz::check(outfit.getMount() == 7, "a mount changed with its feature off");
    if (!g_game.getFeature(44))
        fuzz::check(outfit.getAddons() == 3, "the addons changed with their feature off");
    if (!g_game.getFeature(118))
        fuzz::check(outfit.getShader() == "kept", "the shader changed with its feature off");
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
    const uint8_t features = builder.byte();
    for (size_t i = 0; i < std::size(kOutfitFeatures); ++i)
        g_game.setFeature(kOutfitFeatures[i], (features >> i) & 1);

    const int top = g_lua.getTop();
    Model model;
    builder.pushTable(0, &model);
    checkCatalogueRecords(model);
    checkCounters(model);
    checkOutfit(model);
    g_lua.pop();
    fuzz::check(g_lua.getTop() == top, "the checks left values on the stack");
    g_lua.collectGarbage();
    return 0;
}
