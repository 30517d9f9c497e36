// The script forms of the imbuement records, of the sound catalogue's
// effects and of the sound engine's debug snapshot. Keys in member order, by
// the conventions of game_value_casts.h.

#include <string>
#include <tuple>

#include "game/map/position.h"
#include "game/session/game_value_casts.h"
#include "game/session/record_table_keys.h"
#include "game/world/item.h"
#include "script/lua_interface.h"
#include "script/lua_table_fields.h"
#include "script/lua_value_casts.h"

namespace {

using recordtable::Key;
using recordtable::pushKeyed;
using recordtable::setField;

// The engine's squares take the map's position rule: none is nil.
Position mapPosition(const SoundDebugMapPosition& position)
{
    return {position.x, position.y, position.z};
}

// A pitch or volume range as the table {min, max}.
void setRangeField(const char* key, const ClientSoundRange& range)
{
    // The new table lies above the record's table while min and max go in; the last call then pops
    // it and stores it under the key. A caller must have the record's table on top and finds it
    // there again afterwards.
    luavalue::newFieldTable(2);
    setField("min", range.min);
    setField("max", range.max);
    g_lua.setField(key);
}

// Table sizes for the pushes below that set their fields by hand, each equal to the number of keys
// set: the 11 of an imbuement counts sources as one key, whatever its length. A field added to
// such a push needs its count raised here, while pushKeyed counts the key tuples itself.
constexpr int kImbuementKeys = 11;
constexpr int kImbuementSourceKeys = 2;
constexpr int kTrackerItemKeys = 4;
constexpr int kSoundEffectKeys = 6;
constexpr int kItemKeys = 7;
constexpr int kEventKeys = 11;

// pushKeyed sets the keys in this order and takes the table size from the tuple's length, here 5,
// so a new member needs just one more Key.
const auto kImbuementSlotKeys = std::tuple{
    Key{"id", &ImbuementSlot::id},         Key{"name", &ImbuementSlot::name},
    Key{"iconId", &ImbuementSlot::iconId}, Key{"duration", &ImbuementSlot::duration},
    Key{"state", &ImbuementSlot::state},
};

const auto kChannelKeys = std::tuple{
    Key{"id", &SoundDebugChannelState::id},
    Key{"name", &SoundDebugChannelState::name},
    Key{"gain", &SoundDebugChannelState::gain},
    Key{"enabled", &SoundDebugChannelState::enabled},
    Key{"activeSources", &SoundDebugChannelState::activeSources},
    Key{"activity", &SoundDebugChannelState::activity},
};

const auto kSourceKeys = std::tuple{
    Key{"name", &SoundDebugSourceState::name},           Key{"channelName", &SoundDebugSourceState::channelName},
    Key{"kind", &SoundDebugSourceState::kind},           Key{"channelId", &SoundDebugSourceState::channelId},
    Key{"gain", &SoundDebugSourceState::gain},           Key{"position", &SoundDebugSourceState::position},
    Key{"relative", &SoundDebugSourceState::relative},   Key{"looping", &SoundDebugSourceState::looping},
    Key{"streaming", &SoundDebugSourceState::streaming}, Key{"combined", &SoundDebugSourceState::combined},
};

const auto kSnapshotKeys = std::tuple{
    Key{"audioEnabled", &SoundDebugSnapshot::audioEnabled},
    Key{"debugMode", &SoundDebugSnapshot::debugMode},
    Key{"masterVolume", &SoundDebugSnapshot::masterVolume},
    Key{"masterActivity", &SoundDebugSnapshot::masterActivity},
    Key{"totalSources", &SoundDebugSnapshot::totalSources},
    Key{"channels", &SoundDebugSnapshot::channels},
    Key{"sources", &SoundDebugSnapshot::sources},
    Key{"items", &SoundDebugSnapshot::items},
    Key{"events", &SoundDebugSnapshot::events},
};

} // namespace

// A plain key tuple would not do here: sources holds pairs, and its entries go out as tables keyed
// item and description.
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
    // Lua arrays count from 1, so sources[0] lands at key 1.
    int index = 1;
    for (const auto& [item, description] : imbuement.sources) {
        luavalue::newFieldTable(kImbuementSourceKeys);
        setField("item", item);
        setField("description", description);
        // The entry is on top and the array right below it, hence -2; storing the entry pops it,
        // which leaves the array on top for the next round.
        g_lua.rawSeti(index++, -2);
    }
    // The array has to leave the stack before cost is set, or the remaining fields would land in
    // the array.
    g_lua.setField("sources");
    setField("cost", imbuement.cost);
    setField("successRate", imbuement.successRate);
    setField("protectionCost", imbuement.protectionCost);
    return 1;
}

int push_luavalue(const ImbuementSlot& slot)
{
    return pushKeyed(slot, kImbuementSlotKeys);
}

int push_luavalue(const ImbuementTrackerItem& item)
{
    luavalue::newFieldTable(kTrackerItemKeys);
    setField("slot", item.slot);
    setField("totalSlots", item.totalSlots);
    setField("item", item.item);
    // Each occupied slot at its index plus 1; the empty ones are holes.
    g_lua.checkStack(2, "a Lua array");
    // The size goes to the hash part, the second argument, since the keys can have gaps: occupied
    // slots 0 and 2 give keys 1 and 3. Lua's length operator is unreliable on such a table, so
    // scripts need pairs to walk it.
    g_lua.createTable(0, int(item.slots.size()));
    for (const auto& [index, slot] : item.slots) {
        push_luavalue(slot);
        // Only the key is shifted, not the id inside the slot's table: the slot with index 0 and
        // id 0 is found at key 1 and still reads id 0.
        g_lua.rawSeti(int(index) + 1, -2);
    }
    g_lua.setField("slots");
    return 1;
}

int push_luavalue(const ClientSoundEffect& effect)
{
    luavalue::newFieldTable(kSoundEffectKeys);
    setField("clientId", effect.clientId);
    // The cast sends the type to the scripts as a plain number.
    setField("type", uint32_t(effect.type));
    setRangeField("randomPitch", effect.randomPitch);
    setRangeField("randomVolume", effect.randomVolume);
    setField("soundId", effect.soundId);
    setField("randomSoundId", effect.randomSoundId);
    return 1;
}

int push_luavalue(const SoundDebugChannelState& channel)
{
    return pushKeyed(channel, kChannelKeys);
}

int push_luavalue(const SoundDebugSourceState& source)
{
    return pushKeyed(source, kSourceKeys);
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
    // Storing nil in a Lua table leaves the key absent, so for an event without a map position a
    // walk with pairs meets no position key.
    setField("position", mapPosition(event.position));
    setField("fileName", event.fileName);
    return 1;
}

int push_luavalue(const SoundDebugSnapshot& snapshot)
{
    return pushKeyed(snapshot, kSnapshotKeys);
}
