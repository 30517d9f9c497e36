// The bestiary, charm and boss catalogue messages, with the bosses'
// cooldowns. Each parser reads its fields in wire order into a fresh record
// and hands it to the session (or, for the tracker, raises the event itself)
// only once the whole message has been read, so a message cut short raises
// nothing. Race ids keep the width the server sends them in.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "game/protocol/encyclopedia/encyclopedia_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/bestiary_records.h"
#include "game/session/game_features.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "game/session/server_news.h"
#include "script/lua_interface.h"

namespace {

// From this client version the bestiary lists carry the spirit mastery values.
constexpr uint16_t kFirstVersionWithSpiritMastery = 1340;
// From this client version the charm window carries tiers and slots, and a
// race page ends with its location.
constexpr uint16_t kFirstVersionWithCharmTiers = 1410;
// From this client version the bestiary tracker names its type, and a boss
// catalogue entry says whether the boss is tracked.
constexpr uint16_t kFirstVersionWithTrackerType = 1320;

// The unlock stages of a race page from which its blocks are on the wire.
constexpr uint8_t kStatisticsStage = 2;
constexpr uint8_t kElementsStage = 3;
constexpr uint8_t kTailStage = 4;

// A charm whose unlocked byte holds this value is owned.
constexpr uint8_t kCharmUnlocked = 1;

// The boss catalogue's data message: eighteen u16 values.
constexpr int kWarlordexDataValues = 18;

// The bound is inclusive: with 1340 as the argument, client 1340 passes and 1339 does not.
bool versionFrom(uint16_t version)
{
    return gameFeatures().getClientVersion() >= version;
}

// An item id of 0 marks an entry that ends after its first four bytes. Its name and amount are not
// on the wire and keep the record's defaults, so reading them anyway would eat into the next
// entry.
LootItem readLootItem(const InputMessagePtr& msg)
{
    LootItem item;
    item.itemId = msg->getU16();
    item.diffculty = msg->getU8();
    item.specialEvent = msg->getU8();
    if (item.itemId != 0) {
        item.name = msg->getString();
        item.amount = msg->getU8();
    }
    return item;
}

// Reads one charm in either of two layouts, chosen once by the caller for the whole window. With
// tiers, the entry is three bytes, and six more follow only for an owned charm. Without tiers, it
// carries its texts and price, and a separate byte tells whether a race is assigned.
CharmData readCharm(const InputMessagePtr& msg, bool tiers)
{
    CharmData charm;
    charm.id = msg->getU8();
    if (tiers) {
        charm.tier = msg->getU8();
        // Only the value 1 counts as owned. Any other value, even a non-zero one, means that no
        // race id and cost follow.
        charm.unlocked = msg->getU8() == kCharmUnlocked;
        if (charm.unlocked) {
            charm.asignedStatus = true;
            charm.raceId = msg->getU16();
            charm.removeRuneCost = msg->getU32();
        }
        return charm;
    }
    charm.name = msg->getString();
    charm.description = msg->getString();
    // This byte is not kept, but it must be read so that the price after it starts at the right
    // place.
    msg->getU8();
    charm.unlockPrice = msg->getU16();
    charm.unlocked = msg->getU8() == kCharmUnlocked;
    // This layout sends no tier, so one is derived: 1 for an owned charm, 0 for any other.
    charm.tier = charm.unlocked ? 1 : 0;
    const bool assigned = msg->getU8() != 0;
    // The assigned byte is sent for every charm in this layout, but the race and the removal cost
    // are read only when the charm is owned as well.
    if (charm.unlocked && assigned) {
        charm.asignedStatus = true;
        charm.raceId = msg->getU16();
        charm.removeRuneCost = msg->getU32();
    }
    return charm;
}

// One boss slot: its unlock flag and boss id, then its contents when it is
// unlocked and holds a boss.
void readBossSlot(const InputMessagePtr& msg, bool& unlocked, uint32_t& bossId, std::optional<WarlordexSlot>& contents)
{
    unlocked = msg->getU8() != 0;
    bossId = msg->getU32();
    // The boss id has already been stored for the caller by now, so a locked slot still reports
    // which boss it names. Only the contents stay empty.
    if (!unlocked || bossId == 0)
        return;
    WarlordexSlot slot;
    slot.bossRace = msg->getU8();
    slot.killCount = msg->getU32();
    slot.lootBonus = msg->getU16();
    slot.killBonus = msg->getU8();
    slot.bossRaceRepeat = msg->getU8();
    slot.removePrice = msg->getU32();
    slot.inactive = msg->getU8();
    contents = slot;
}

} // namespace

// The wire carries no race number. Each race is numbered by its place in the list, starting at 0,
// so the order of the entries must be kept.
void gameprotocol::parseBestiaryRaces(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    std::vector<EncyclopediaBestiaryRace> races(msg->getU16());
    uint16_t position = 0;
    for (auto& race : races) {
        race.race = position++;
        race.bestClass = msg->getString();
        race.count = msg->getU16();
        race.unlockedCount = msg->getU16();
    }
    servernews::processParseBestiaryRaces(races);
}

// Entries vary in length. From version 1340 a monster at level 0 takes 2 + 1 + 2 = 5 bytes and one
// at a higher level takes 6, so the level has to be read before the rest can be placed.
void gameprotocol::parseBestiaryOverview(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const bool spiritMastery = versionFrom(kFirstVersionWithSpiritMastery);
    const std::string title = msg->getString();
    std::vector<BestiaryOverviewMonsters> monsters(msg->getU16());
    for (auto& monster : monsters) {
        monster.id = msg->getU16();
        monster.currentLevel = msg->getU8();
        if (monster.currentLevel != 0)
            monster.occurrence = msg->getU8();
        if (spiritMastery)
            monster.creatureSpiritMasteryBonus = msg->getU16();
    }
    // The closing value exists only from version 1340; older clients hand on 0 in its place.
    const uint16_t value = spiritMastery ? msg->getU16() : 0;
    servernews::processParseBestiaryOverview(title, monsters, value);
}

// The blocks add up with the unlock stage: a page at stage 1 stops after the loot, stage 2 adds
// the statistics, and stage 3 adds the elements on top of those. Fields of a block that was not
// sent keep the record's defaults.
void gameprotocol::parseBestiaryMonsterData(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    BestiaryMonsterData page;
    page.id = msg->getU16();
    page.className = msg->getString();
    page.currentLevel = msg->getU8();
    if (versionFrom(kFirstVersionWithSpiritMastery)) {
        page.SpiritMasteryBonus = msg->getU16();
        page.SpiritMasteryPoints = msg->getU16();
    }
    page.killCounter = msg->getU32();
    page.thirdDifficulty = msg->getU16();
    page.secondUnlock = msg->getU16();
    page.lastProgressKillCount = msg->getU16();
    page.difficulty = msg->getU8();
    page.ocorrence = msg->getU8();
    page.loot.resize(msg->getU8());
    for (auto& item : page.loot)
        item = readLootItem(msg);

    if (page.currentLevel >= kStatisticsStage) {
        page.charmValue = msg->getU16();
        page.attackMode = msg->getU8();
        // Not kept; it only separates the attack mode from the health on the wire.
        msg->getU8();
        page.maxHealth = msg->getU32();
        page.experience = msg->getU32();
        page.speed = msg->getU16();
        page.armor = msg->getU16();
        page.mitigation = msg->getDouble();
    }
    if (page.currentLevel >= kElementsStage) {
        const uint8_t elements = msg->getU8();
        for (uint8_t i = 0; i < elements; ++i) {
            const uint8_t element = msg->getU8();
            // Values are stored under the element's own id rather than its position, so if an id
            // came twice the later value would stand.
            page.combat[element] = msg->getU16();
        }
        // The number itself is dropped; it only decides whether the location text is read.
        if (msg->getU16() != 0)
            page.location = msg->getString();
    }
    // Nothing in this tail is kept, but its length depends on the first byte: six bytes in all
    // when it is non-zero, two when it is zero. Both branches must consume their exact share, or
    // the bytes after it would be misread.
    if (page.currentLevel >= kTailStage && !versionFrom(kFirstVersionWithCharmTiers)) {
        if (msg->getU8() != 0) {
            msg->getU8();
            msg->getU32();
        } else {
            msg->getU8();
        }
    }
    servernews::processUpdateBestiaryMonsterData(page);
}

// The charm tiers version decides four things here: the first field, the layout of each charm,
// whether the byte after the charms is kept, and the width of the race ids. All four must use the
// same flag. Of the reset cost and the points, the one not sent keeps its default.
void gameprotocol::parseBestiaryCharmsData(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const bool tiers = versionFrom(kFirstVersionWithCharmTiers);
    BestiaryCharmsData window;
    if (tiers)
        window.resetAllCharmsCost = msg->getU64();
    else
        window.points = msg->getU32();
    const uint8_t charms = msg->getU8();
    window.charms.reserve(charms);
    for (uint8_t i = 0; i < charms; ++i)
        window.charms.push_back(readCharm(msg, tiers));
    // Both layouts have a byte here; only the newer one gives it a meaning the window keeps.
    if (tiers)
        window.availableCharmSlots = msg->getU8();
    else
        msg->getU8();
    window.finishedMonsters.resize(msg->getU16());
    // Ten finished races take 40 bytes with tiers and 20 without, so the wrong width would put
    // everything after the first id out of step.
    for (auto& race : window.finishedMonsters)
        race = tiers ? msg->getU32() : msg->getU16();
    servernews::processUpdateBestiaryCharmsData(window);
}

// The race id is read past and no event is raised.
void gameprotocol::parseBestiaryEntryChanged(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    msg->getU16();
}

// Each entry is 13 bytes, read into a tuple whose order is also the order the scripts receive.
// Moving a member therefore changes the script's view as well as the reading. Clients before 1320
// get no type on the wire and pass 0.
void gameprotocol::parseBestiaryTracker(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t type = versionFrom(kFirstVersionWithTrackerType) ? msg->getU8() : 0;
    std::vector<std::tuple<uint16_t, uint32_t, uint16_t, uint16_t, uint16_t, uint8_t>> entries(msg->getU8());
    for (auto& [raceId, first, second, third, fourth, last] : entries) {
        raceId = msg->getU16();
        first = msg->getU32();
        second = msg->getU16();
        third = msg->getU16();
        fourth = msg->getU16();
        last = msg->getU8();
    }
    g_lua.callGlobalField("g_game", "onParseEncyclopediaTracker", type, entries);
}

// An entry is 10 bytes before version 1320 and 11 from then on, when the tracker byte is added.
void gameprotocol::parseWarlordexInfo(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const bool tracked = versionFrom(kFirstVersionWithTrackerType);
    std::vector<WarlordexData> bosses(msg->getU16());
    for (auto& boss : bosses) {
        boss.raceId = msg->getU32();
        boss.category = msg->getU8();
        boss.kills = msg->getU32();
        // Dropped, but present in every version, ahead of the optional tracker byte.
        msg->getU8();
        if (tracked)
            boss.isTrackerActived = msg->getU8();
    }
    servernews::processWarlordexInfo(bosses);
}

// The message is consumed, all 36 bytes of it, and nothing is raised.
void gameprotocol::parseWarlordexData(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    for (int i = 0; i < kWarlordexDataValues; ++i)
        msg->getU16();
}

// The three slots share one layout and follow each other on the wire, so the order of the calls is
// the order of the message. The third call stores its boss id as the boosted boss.
void gameprotocol::parseWarlordexSlots(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    WarlordexSlotsData window;
    window.playerPoints = msg->getU32();
    window.totalPointsNextBonus = msg->getU32();
    window.currentBonus = msg->getU16();
    window.nextBonus = msg->getU16();
    readBossSlot(msg, window.isSlotOneUnlocked, window.bossIdSlotOne, window.slotOneData);
    readBossSlot(msg, window.isSlotTwoUnlocked, window.bossIdSlotTwo, window.slotTwoData);
    readBossSlot(msg, window.isTodaySlotUnlocked, window.boostedBossId, window.todaySlotData);
    window.bossesUnlocked = msg->getU8() != 0;
    // The list and its count are sent only when the flag is set; otherwise the list stays empty.
    if (window.bossesUnlocked) {
        window.bossesUnlockedData.resize(msg->getU16());
        for (auto& boss : window.bossesUnlockedData) {
            boss.bossId = msg->getU32();
            boss.bossRace = msg->getU8();
        }
    }
    servernews::processWarlordexSlots(window);
}

void gameprotocol::parseWarlordexEntryChanged(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    msg->getU32();
}

void gameprotocol::parseWarlordexCooldownTimer(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    constexpr int kEntryBytes = 12;
    const uint16_t count = msg->getU16();
    // The size of the whole list is checked before the vector is made, so a count the message
    // cannot back does not size an allocation. A count of 100 asks for 1200 bytes, four for the id
    // and eight for the time of each entry. Keep kEntryBytes in step with the loop below.
    msg->checkRead(count * kEntryBytes);
    std::vector<BossCooldownData> cooldowns(count);
    for (auto& cooldown : cooldowns) {
        cooldown.bossRaceId = msg->getU32();
        cooldown.cooldownTime = msg->getU64();
    }
    g_lua.callGlobalField("g_game", "onBossCooldown", cooldowns);
}
