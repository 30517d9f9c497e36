#include "game/session/game_value_casts.h"

#include "game/session/game.h"
#include "script/lua_interface.h"
#include "script/lua_table_fields.h"
#include "script/lua_value_casts.h"

namespace {

// Reads a record from the table at index; the result is stored only when
// the conversion succeeds.
template<typename T, typename FromTable>
bool castRecord(int index, T& out, FromTable fromTable)
{
    if (!g_lua.isTable(index))
        return false;
    luavalue::TableFields fields(luavalue::absoluteIndex(index));
    const T value = fromTable(fields);
    if (fields.failed())
        return false;
    out = value;
    return true;
}

} // namespace

int push_luavalue(const Position& position)
{
    if (!position.isValid()) {
        g_lua.pushNil();
        return 1;
    }
    luavalue::newFieldTable(3);
    luavalue::setIntegerField("x", position.x);
    luavalue::setIntegerField("y", position.y);
    luavalue::setIntegerField("z", position.z);
    return 1;
}

bool luavalue_cast(int index, Position& out)
{
    return castRecord(index, out, [](luavalue::TableFields& field) {
        return Position(int32_t(field("x")), int32_t(field("y")), uint8_t(field("z")));
    });
}

int push_luavalue(const Light& light)
{
    luavalue::newFieldTable(2);
    luavalue::setIntegerField("color", light.color);
    luavalue::setIntegerField("intensity", light.intensity);
    return 1;
}

bool luavalue_cast(int index, Light& out)
{
    return castRecord(index, out, [](luavalue::TableFields& field) {
        return Light{uint8_t(field("intensity")), uint8_t(field("color"))};
    });
}

namespace {

void setStringField(const char* key, const std::string& value)
{
    g_lua.pushString(value);
    g_lua.setField(key);
}

void setBooleanField(const char* key, bool value)
{
    g_lua.pushBoolean(value);
    g_lua.setField(key);
}

// The addon bits of an outfit reach scripts with this feature.
constexpr Crv::GameFeature kFeaturePlayerAddons = 44;

void pushRaceOutfit(const RaceOutfit& outfit)
{
    luavalue::newFieldTable(7);
    luavalue::setIntegerField("type", outfit.lookType);
    luavalue::setIntegerField("auxType", outfit.auxType);
    if (g_game.getFeature(kFeaturePlayerAddons))
        luavalue::setIntegerField("addons", outfit.addons);
    luavalue::setIntegerField("head", outfit.head);
    luavalue::setIntegerField("body", outfit.body);
    luavalue::setIntegerField("legs", outfit.legs);
    luavalue::setIntegerField("feet", outfit.feet);
}

} // namespace

int push_luavalue(const MarketData& data)
{
    luavalue::newFieldTable(6);
    luavalue::setIntegerField("category", data.category);
    setStringField("name", data.name);
    luavalue::setIntegerField("requiredLevel", data.requiredLevel);
    luavalue::setIntegerField("restrictVocation", data.restrictVocation);
    luavalue::setIntegerField("showAs", data.showAs);
    luavalue::setIntegerField("tradeAs", data.tradeAs);
    return 1;
}

int push_luavalue(const NPCData& data)
{
    luavalue::newFieldTable(6);
    setStringField("name", data.name);
    setStringField("location", data.location);
    luavalue::setIntegerField("salePrice", data.salePrice);
    luavalue::setIntegerField("buyPrice", data.buyPrice);
    luavalue::setIntegerField("currencyObjectTypeId", data.currencyObjectTypeId);
    setStringField("currencyQuestFlagDisplayName", data.currencyQuestFlagDisplayName);
    return 1;
}

int push_luavalue(const RaceType& race)
{
    luavalue::newFieldTable(6);
    luavalue::setIntegerField("raceId", race.raceId);
    setStringField("name", race.name);
    pushRaceOutfit(race.outfit);
    g_lua.setField("outfit");
    luavalue::setIntegerField("category", race.category);
    setBooleanField("hasCategory", race.hasCategory);
    setBooleanField("boss", race.boss);
    return 1;
}

int push_luavalue(const Outfit& outfit)
{
    luavalue::newFieldTable(13);
    luavalue::setIntegerField("type", outfit.getId());
    luavalue::setIntegerField("auxType", outfit.getAuxId());
    luavalue::setIntegerField("head", outfit.getHead());
    luavalue::setIntegerField("body", outfit.getBody());
    luavalue::setIntegerField("legs", outfit.getLegs());
    luavalue::setIntegerField("feet", outfit.getFeet());
    luavalue::setIntegerField("addons", outfit.getAddons());
    luavalue::setIntegerField("mount", outfit.getMount());
    luavalue::setIntegerField("familiar", outfit.getFamiliar());
    luavalue::setIntegerField("wings", outfit.getWing());
    luavalue::setIntegerField("effects", outfit.getEffect());
    luavalue::setIntegerField("auras", outfit.getAura());
    setStringField("shaders", outfit.getShader());
    return 1;
}

bool luavalue_cast(int index, Outfit& out)
{
    return castRecord(index, out, [](luavalue::TableFields& field) {
        Outfit outfit;
        outfit.setId(uint16_t(field("type")));
        outfit.setAuxId(uint16_t(field("auxType")));
        outfit.setHead(uint8_t(field("head")));
        outfit.setBody(uint8_t(field("body")));
        outfit.setLegs(uint8_t(field("legs")));
        outfit.setFeet(uint8_t(field("feet")));
        outfit.setAddons(uint8_t(field("addons")));
        outfit.setMount(uint16_t(field("mount")));
        outfit.setFamiliar(uint16_t(field("familiar")));
        outfit.setWing(uint16_t(field("wings")));
        outfit.setEffect(uint16_t(field("effects")));
        outfit.setAura(uint16_t(field("auras")));
        outfit.setShader(field.text("shaders"));
        return outfit;
    });
}
