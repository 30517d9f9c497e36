// The script forms of the bestiary, charm and boss catalogue records.

#include <optional>

#include "game/session/game_value_casts.h"
#include "game/session/record_table_keys.h"
#include "script/lua_interface.h"
#include "script/lua_table_fields.h"
#include "script/lua_value_casts.h"

namespace {

using recordtable::setField;

// A slot's contents go under the key only when the slot has them.
void setOptionalField(const char* key, const std::optional<WarlordexSlot>& slot)
{
    if (slot)
        setField(key, *slot);
}

// The elements of a race page as an array indexed by element id plus 1:
// element 0 at index 1, and a missing element leaves its index empty.
void setElementsField(const char* key, const std::map<uint8_t, uint16_t>& combat)
{
    g_lua.checkStack(2, "a Lua array");
    g_lua.createTable(0, static_cast<int>(combat.size()));
    for (const auto& [element, value] : combat) {
        push_luavalue(value);
        g_lua.rawSeti(int(element) + 1, -2);
    }
    g_lua.setField(key);
}

} // namespace

int push_luavalue(const EncyclopediaBestiaryRace& race)
{
    luavalue::newFieldTable(4);
    setField("race", race.race);
    setField("bestClass", race.bestClass);
    setField("count", race.count);
    setField("unlockedCount", race.unlockedCount);
    return 1;
}

int push_luavalue(const BestiaryOverviewMonsters& monster)
{
    luavalue::newFieldTable(4);
    setField("id", monster.id);
    setField("currentLevel", monster.currentLevel);
    setField("occurrence", monster.occurrence);
    setField("creatureSpiritMasteryBonus", monster.creatureSpiritMasteryBonus);
    return 1;
}

int push_luavalue(const LootItem& item)
{
    luavalue::newFieldTable(5);
    setField("itemId", item.itemId);
    setField("diffculty", item.diffculty);
    setField("specialEvent", item.specialEvent);
    setField("name", item.name);
    setField("amount", item.amount);
    return 1;
}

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
    return 1;
}

int push_luavalue(const CharmData& charm)
{
    luavalue::newFieldTable(10);
    setField("id", charm.id);
    setField("name", charm.name);
    setField("description", charm.description);
    setField("unlockPrice", charm.unlockPrice);
    setField("unlocked", charm.unlocked);
    setField("asignedStatus", charm.asignedStatus);
    setField("raceId", charm.raceId);
    setField("removeRuneCost", charm.removeRuneCost);
    setField("availableCharmSlots", charm.availableCharmSlots);
    setField("tier", charm.tier);
    return 1;
}

int push_luavalue(const BestiaryCharmsData& data)
{
    luavalue::newFieldTable(5);
    setField("points", data.points);
    setField("resetAllCharmsCost", data.resetAllCharmsCost);
    setField("availableCharmSlots", data.availableCharmSlots);
    setField("charms", data.charms);
    setField("finishedMonsters", data.finishedMonsters);
    return 1;
}

int push_luavalue(const WarlordexData& boss)
{
    luavalue::newFieldTable(4);
    setField("raceId", boss.raceId);
    setField("category", boss.category);
    setField("kills", boss.kills);
    setField("isTrackerActived", boss.isTrackerActived);
    return 1;
}

int push_luavalue(const WarlordexSlot& slot)
{
    luavalue::newFieldTable(7);
    setField("bossRace", slot.bossRace);
    setField("killCount", slot.killCount);
    setField("lootBonus", slot.lootBonus);
    setField("killBonus", slot.killBonus);
    setField("bossRaceRepeat", slot.bossRaceRepeat);
    setField("removePrice", slot.removePrice);
    setField("inactive", slot.inactive);
    return 1;
}

int push_luavalue(const BossUnlocked& boss)
{
    luavalue::newFieldTable(2);
    setField("bossId", boss.bossId);
    setField("bossRace", boss.bossRace);
    return 1;
}

int push_luavalue(const WarlordexSlotsData& data)
{
    luavalue::newFieldTable(15);
    setField("playerPoints", data.playerPoints);
    setField("totalPointsNextBonus", data.totalPointsNextBonus);
    setField("currentBonus", data.currentBonus);
    setField("nextBonus", data.nextBonus);
    setField("isSlotOneUnlocked", data.isSlotOneUnlocked);
    setField("bossIdSlotOne", data.bossIdSlotOne);
    setOptionalField("slotOneData", data.slotOneData);
    setField("isSlotTwoUnlocked", data.isSlotTwoUnlocked);
    setField("bossIdSlotTwo", data.bossIdSlotTwo);
    setOptionalField("slotTwoData", data.slotTwoData);
    setField("isTodaySlotUnlocked", data.isTodaySlotUnlocked);
    setField("boostedBossId", data.boostedBossId);
    setOptionalField("todaySlotData", data.todaySlotData);
    setField("bossesUnlocked", data.bossesUnlocked);
    setField("bossesUnlockedData", data.bossesUnlockedData);
    return 1;
}
