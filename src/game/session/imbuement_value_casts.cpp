// The script forms of the imbuement records, of the sound catalogue's
// effects and of the sound engine's debug snapshot. Keys in member order, by
// the conventions of game_value_casts.h.

#include <string>

#include "game/map/position.h"
#include "game/session/game_value_casts.h"
#include "game/session/record_table_keys.h"
#include "game/world/item.h"
#include "script/lua_interface.h"
#include "script/lua_table_fields.h"
#include "script/lua_value_casts.h"

namespace {

using recordtable::setField;

// The engine's squares take the map's position rule: none is nil.
Position mapPosition(const SoundDebugMapPosition& position)
{
    return {position.x, position.y, position.z};
}

// A pitch or volume range as the table {min, max}.
void setRangeField(const char* key, const ClientSoundRange& range)
{
    luavalue::newFieldTable(2);
    setField("min", range.min);
    setField("max", range.max);
    g_lua.setField(key);
}

constexpr int kImbuementKeys = 11;
constexpr int kImbuementSourceKeys = 2;
constexpr int kImbuementSlotKeys = 5;
constexpr int kTrackerItemKeys = 4;
constexpr int kSoundEffectKeys = 6;
constexpr int kChannelKeys = 6;
constexpr int kSourceKeys = 10;
constexpr int kItemKeys = 7;
constexpr int kEventKeys = 11;
constexpr int kSnapshotKeys = 9;

} // namespace

int push_luavalue(const Imbuement& imbuement)
{
    luavalue::newFieldTable(kImbuementKeys);
    setField("id", imbuement.id);
    setField("name", imbuement.name);
    setField("description", imbuement.description);
    setField("group", imbuement.group);
    setField("imageId", imbuement.imageId);
    setField("duration", imbuement.duration);
    setField("premiumOnly", imbuement.premiumOnly);
    g_lua.checkStack(2, "a Lua array");
    g_lua.createTable(int(imbuement.sources.size()), 0);
    int index = 1;
    for (const auto& [item, description] : imbuement.sources) {
        luavalue::newFieldTable(kImbuementSourceKeys);
        setField("item", item);
        setField("description", description);
        g_lua.rawSeti(index++, -2);
    }
    g_lua.setField("sources");
    setField("cost", imbuement.cost);
    setField("successRate", imbuement.successRate);
    setField("protectionCost", imbuement.protectionCost);
    return 1;
}

int push_luavalue(const ImbuementSlot& slot)
{
    luavalue::newFieldTable(kImbuementSlotKeys);
    setField("id", slot.id);
    setField("name", slot.name);
    setField("iconId", slot.iconId);
    setField("duration", slot.duration);
    setField("state", slot.state);
    return 1;
}

int push_luavalue(const ImbuementTrackerItem& item)
{
    luavalue::newFieldTable(kTrackerItemKeys);
    setField("slot", item.slot);
    setField("totalSlots", item.totalSlots);
    setField("item", item.item);
    // Each occupied slot at its index plus 1; the empty ones are holes.
    g_lua.checkStack(2, "a Lua array");
    g_lua.createTable(0, int(item.slots.size()));
    for (const auto& [index, slot] : item.slots) {
        push_luavalue(slot);
        g_lua.rawSeti(int(index) + 1, -2);
    }
    g_lua.setField("slots");
    return 1;
}

int push_luavalue(const ClientSoundEffect& effect)
{
    luavalue::newFieldTable(kSoundEffectKeys);
    setField("clientId", effect.clientId);
    setField("type", uint32_t(effect.type));
    setRangeField("randomPitch", effect.randomPitch);
    setRangeField("randomVolume", effect.randomVolume);
    setField("soundId", effect.soundId);
    setField("randomSoundId", effect.randomSoundId);
    return 1;
}

int push_luavalue(const SoundDebugChannelState& channel)
{
    luavalue::newFieldTable(kChannelKeys);
    setField("id", channel.id);
    setField("name", channel.name);
    setField("gain", channel.gain);
    setField("enabled", channel.enabled);
    setField("activeSources", channel.activeSources);
    setField("activity", channel.activity);
    return 1;
}

int push_luavalue(const SoundDebugSourceState& source)
{
    luavalue::newFieldTable(kSourceKeys);
    setField("name", source.name);
    setField("channelName", source.channelName);
    setField("kind", source.kind);
    setField("channelId", source.channelId);
    setField("gain", source.gain);
    setField("position", source.position);
    setField("relative", source.relative);
    setField("looping", source.looping);
    setField("streaming", source.streaming);
    setField("combined", source.combined);
    return 1;
}

int push_luavalue(const SoundDebugItemState& item)
{
    luavalue::newFieldTable(kItemKeys);
    setField("itemId", item.itemId);
    setField("effectId", item.effectId);
    setField("audioFileId", item.audioFileId);
    setField("itemCount", item.itemCount);
    setField("distance", item.distance);
    setField("position", mapPosition(item.position));
    setField("fileName", item.fileName);
    return 1;
}

int push_luavalue(const SoundDebugEventState& event)
{
    luavalue::newFieldTable(kEventKeys);
    setField("soundEffectId", event.soundEffectId);
    setField("audioFileId", event.audioFileId);
    setField("soundSource", event.soundSource);
    setField("channelId", event.channelId);
    setField("gain", event.gain);
    setField("distance", event.distance);
    setField("timestamp", event.timestamp);
    setField("ageMs", event.ageMs);
    setField("secondary", event.secondary);
    setField("position", mapPosition(event.position));
    setField("fileName", event.fileName);
    return 1;
}

int push_luavalue(const SoundDebugSnapshot& snapshot)
{
    luavalue::newFieldTable(kSnapshotKeys);
    setField("audioEnabled", snapshot.audioEnabled);
    setField("debugMode", snapshot.debugMode);
    setField("masterVolume", snapshot.masterVolume);
    setField("masterActivity", snapshot.masterActivity);
    setField("totalSources", snapshot.totalSources);
    setField("channels", snapshot.channels);
    setField("sources", snapshot.sources);
    setField("items", snapshot.items);
    setField("events", snapshot.events);
    return 1;
}
