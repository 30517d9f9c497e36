// The script forms of the bestiary, charm and boss catalogue records.

#include <optional>
#include <tuple>

#include "game/session/game_value_casts.h"
#include "game/session/record_table_keys.h"
#include "script/lua_interface.h"
#include "script/lua_table_fields.h"
#include "script/lua_value_casts.h"

namespace {

using recordtable::Key;
using recordtable::pushKeyed;
using recordtable::setField;

// A slot's contents go under the key only when the slot has them.
void setOptionalField(const char* key, const std::optional<WarlordexSlot>& slot)
{
    // A missing key reads as nil in Lua, so scripts can tell a slot without contents from one
    // whose numbers are all 0, which still gets a table.
    if (slot)
        setField(key, *slot);
}

// The elements of a race page as an array indexed by element id plus 1:
// element 0 at index 1, and a missing element leaves its index empty.
void setElementsField(const char* key, const std::map<uint8_t, uint16_t>& combat)
{
    // Two places are enough for any number of elements: the new table and one value above it,
    // which is taken off again before the next is pushed.
    g_lua.checkStack(2, "a Lua array");
    // The sizes only reserve room. The entries are counted as keyed ones, not array ones, because
    // the element ids may have gaps.
    g_lua.createTable(0, static_cast<int>(combat.size()));
    for (const auto& [element, value] : combat) {
        push_luavalue(value);
        // The value is on top and the table just below it, hence -2. With elements 0 and 4 the
        // indexes 1 and 5 are filled and 2 to 4 stay nil, so scripts should not rely on the length
        // operator or ipairs here.
        g_lua.rawSeti(int(element) + 1, -2);
    }
    // Stores the finished array in the table below it, so the record's own table must already be
    // on the stack when this function is called.
    g_lua.setField(key);
}

// Each key list pairs the name scripts read with the member that supplies it. A field added to a
// record stays invisible to scripts until it is listed here too.
const auto kBestiaryRaceKeys = std::tuple{
    Key{"race", &EncyclopediaBestiaryRace::race},
    Key{"bestClass", &EncyclopediaBestiaryRace::bestClass},
    Key{"count", &EncyclopediaBestiaryRace::count},
    Key{"unlockedCount", &EncyclopediaBestiaryRace::unlockedCount},
};

const auto kOverviewMonsterKeys = std::tuple{
    Key{"id", &BestiaryOverviewMonsters::id},
    Key{"currentLevel", &BestiaryOverviewMonsters::currentLevel},
    Key{"occurrence", &BestiaryOverviewMonsters::occurrence},
    Key{"creatureSpiritMasteryBonus", &BestiaryOverviewMonsters::creatureSpiritMasteryBonus},
};

// The key "diffculty" has to keep this spelling: a script that reads it would get nil after a
// correction.
const auto kLootItemKeys = std::tuple{
    Key{"itemId", &LootItem::itemId},
    Key{"diffculty", &LootItem::diffculty},
    Key{"specialEvent", &LootItem::specialEvent},
    Key{"name", &LootItem::name},
    Key{"amount", &LootItem::amount},
};

const auto kCharmKeys = std::tuple{
    Key{"id", &CharmData::id},
    Key{"name", &CharmData::name},
    Key{"description", &CharmData::description},
    Key{"unlockPrice", &CharmData::unlockPrice},
    Key{"unlocked", &CharmData::unlocked},
    Key{"asignedStatus", &CharmData::asignedStatus},
    Key{"raceId", &CharmData::raceId},
    Key{"removeRuneCost", &CharmData::removeRuneCost},
    Key{"availableCharmSlots", &CharmData::availableCharmSlots},
    Key{"tier", &CharmData::tier},
};

// The charms are records themselves, so each takes its form from kCharmKeys.
const auto kCharmsDataKeys = std::tuple{
    Key{"points", &BestiaryCharmsData::points},
    Key{"resetAllCharmsCost", &BestiaryCharmsData::resetAllCharmsCost},
    Key{"availableCharmSlots", &BestiaryCharmsData::availableCharmSlots},
    Key{"charms", &BestiaryCharmsData::charms},
    Key{"finishedMonsters", &BestiaryCharmsData::finishedMonsters},
};

// The tracker state goes out as a number, and Lua counts 0 as true, so scripts must compare it
// with 0 or 1 instead of testing it directly.
const auto kWarlordexKeys = std::tuple{
    Key{"raceId", &WarlordexData::raceId},
    Key{"category", &WarlordexData::category},
    Key{"kills", &WarlordexData::kills},
    Key{"isTrackerActived", &WarlordexData::isTrackerActived},
};

// As with the tracker state, inactive is a number, and a bare truth test in a script would succeed
// even for 0.
const auto kWarlordexSlotKeys = std::tuple{
    Key{"bossRace", &WarlordexSlot::bossRace},
    Key{"killCount", &WarlordexSlot::killCount},
    Key{"lootBonus", &WarlordexSlot::lootBonus},
    Key{"killBonus", &WarlordexSlot::killBonus},
    Key{"bossRaceRepeat", &WarlordexSlot::bossRaceRepeat},
    Key{"removePrice", &WarlordexSlot::removePrice},
    Key{"inactive", &WarlordexSlot::inactive},
};

const auto kBossUnlockedKeys = std::tuple{
    Key{"bossId", &BossUnlocked::bossId},
    Key{"bossRace", &BossUnlocked::bossRace},
};

} // namespace

int push_luavalue(const EncyclopediaBestiaryRace& race)
{
    return pushKeyed(race, kBestiaryRaceKeys);
}

int push_luavalue(const BestiaryOverviewMonsters& monster)
{
    return pushKeyed(monster, kOverviewMonsterKeys);
}

int push_luavalue(const LootItem& item)
{
    return pushKeyed(item, kLootItemKeys);
}

// Written out by hand instead of through a key list because the keys depend on the unlock stage:
// below stage 2 the table has 12 keys, at stage 2 it has 19, and from stage 3 all 21.
int push_luavalue(const BestiaryMonsterData& data)
{
    // Twelve keys always, seven statistics, then the elements and location.
    luavalue::newFieldTable(21);
    setField("id", data.id);
    setField("class", data.className);
    setField("currentLevel", data.currentLevel);
    setField("SpiritMasteryPoints", data.SpiritMasteryPoints);
    setField("SpiritMasteryBonus", data.SpiritMasteryBonus);
    setField("killCounter", data.killCounter);
    setField("thirdDifficulty", data.thirdDifficulty);
    setField("secondUnlock", data.secondUnlock);
    setField("lastProgressKillCount", data.lastProgressKillCount);
    setField("difficulty", data.difficulty);
    setField("ocorrence", data.ocorrence);
    setField("loot", data.loot);
    // Fields of a stage not yet reached are left out, not sent as 0, so scripts must expect nil
    // for them. Both tests use "at least", so stage 3 passes this one as well.
    if (data.currentLevel >= BestiaryMonsterData::kStatisticsLevel) {
        setField("charmValue", data.charmValue);
        setField("attackMode", data.attackMode);
        setField("maxHealth", data.maxHealth);
        setField("experience", data.experience);
        setField("speed", data.speed);
        setField("armor", data.armor);
        setField("mitigation", data.mitigation);
    }
    if (data.currentLevel >= BestiaryMonsterData::kElementsLevel) {
        setElementsField("combat", data.combat);
        setField("location", data.location);
    }
    // One value, the filled table, is left on the stack for the caller.
    return 1;
}

int push_luavalue(const CharmData& charm)
{
    return pushKeyed(charm, kCharmKeys);
}

int push_luavalue(const BestiaryCharmsData& data)
{
    return pushKeyed(data, kCharmsDataKeys);
}

int push_luavalue(const WarlordexData& boss)
{
    return pushKeyed(boss, kWarlordexKeys);
}

int push_luavalue(const WarlordexSlot& slot)
{
    return pushKeyed(slot, kWarlordexSlotKeys);
}

int push_luavalue(const BossUnlocked& boss)
{
    return pushKeyed(boss, kBossUnlockedKeys);
}

int push_luavalue(const WarlordexSlotsData& data)
{
    // Twelve keys are always set and three depend on the slots' contents, so the table ends with
    // 12 to 15 keys. A new field should raise this number as well.
    luavalue::newFieldTable(15);
    setField("playerPoints", data.playerPoints);
    setField("totalPointsNextBonus", data.totalPointsNextBonus);
    setField("currentBonus", data.currentBonus);
    setField("nextBonus", data.nextBonus);
    setField("isSlotOneUnlocked", data.isSlotOneUnlocked);
    setField("bossIdSlotOne", data.bossIdSlotOne);
    // Only the presence of the contents decides here; the unlocked flag is not consulted, and
    // scripts get it separately.
    setOptionalField("slotOneData", data.slotOneData);
    setField("isSlotTwoUnlocked", data.isSlotTwoUnlocked);
    setField("bossIdSlotTwo", data.bossIdSlotTwo);
    setOptionalField("slotTwoData", data.slotTwoData);
    setField("isTodaySlotUnlocked", data.isTodaySlotUnlocked);
    setField("boostedBossId", data.boostedBossId);
    setOptionalField("todaySlotData", data.todaySlotData);
    setField("bossesUnlocked", data.bossesUnlocked);
    // The list is set even when bossesUnlocked is false, so scripts have to look at the flag
    // themselves.
    setField("bossesUnlockedData", data.bossesUnlockedData);
    return 1;
}
