// The character encyclopedia's information message: one page of a
// character's sheet, named by its type after a status byte. Each page is read
// whole into its records and handed to the session's entry for it (the store
// summary goes to the scripts directly); a page cut short hands nothing on.

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/protocol/encyclopedia/encyclopedia_messages.h"
#include "game/protocol/encyclopedia/encyclopedia_pages.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/feature_windows/inspection.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/server_news.h"
#include "script/lua_interface.h"

namespace {

using worldreading::feature;
using PageReader = void (*)(const InputMessagePtr& msg);

// The general statistics' seven skills, each [level, base level, percent].
constexpr int kGeneralSkillCount = 7;
// Dividing by the scale drops the fraction: 4567 on the wire becomes 45.
constexpr uint16_t kSkillPercentScale = 100;
constexpr uint16_t kLevelPercentScale = 100;
// The combat page's additional skills; without feature 109 the second and
// fourth of the last four are not sent.
constexpr std::array<uint8_t, 6> kAdditionalSkills = {7, 8, 9, 10, 11, 12};
// These two ids must also stand in kAdditionalSkills. The ids never come from the wire, so the
// table and these exceptions alone decide which value belongs to which skill.
constexpr uint8_t kAdditionalSkillsFullOnlyA = 10;
constexpr uint8_t kAdditionalSkillsFullOnlyB = 12;
// The combat page's forge skills; the last only after client version 1331.
constexpr std::array<uint8_t, 4> kForgeSkills = {13, 14, 15, 16};
constexpr uint8_t kForgeSkillAfter1331 = 16;
constexpr uint16_t kLastVersionWithThreeForgeSkills = 1331;
constexpr int kCombatValueCount = 5;
// The store summary's product ids are sent less this base.
constexpr uint16_t kStoreProductIdBase = 1000;

// Calls the entry reader count times and gathers the results in wire order. The list grows as
// entries arrive instead of reserving room for the count, so a large count in a short message does
// not allocate ahead of its data. Callers can read the count within the call itself, because it is
// evaluated before the first entry is read. A count of 0 gives an empty list.
template<typename T>
std::vector<T> readList(InputMessage& msg, size_t count, T (*readEntry)(InputMessage&))
{
    std::vector<T> list;
    for (; count > 0; --count)
        list.push_back(readEntry(msg));
    return list;
}

// The key is read in a statement of its own, which fixes that the byte comes before the value.
std::tuple<uint8_t, uint16_t> readByteValue(InputMessage& msg)
{
    const uint8_t key = msg.getU8();
    return {key, msg.getU16()};
}

std::tuple<uint16_t, uint16_t> readValuePair(InputMessage& msg)
{
    const uint16_t first = msg.getU16();
    return {first, msg.getU16()};
}

// ---- page 0: base information, read past -----------------------------------

void readBaseInformation(const InputMessagePtr& msg)
{
    msg->getString();
    msg->getString();
    msg->getU16();
    // Called only to step over the outfit; the result is thrown away.
    gameprotocol::getOutfit(msg, false);
    msg->getU8();
    if (feature(Crv::kFeatureTournamentLogin))
        msg->getU8();
    msg->getString();
}

// ---- page 1: general statistics --------------------------------------------

void readExperience(InputMessage& msg, EncyclopediaCharacterGeneralStats& stats)
{
    stats.xperiencee = msg.getU64();
    stats.level = msg.getU16();
    // With the feature the percentage comes as hundredths in two bytes, so 9950 gives 99. Without
    // it, it is a single byte taken as it stands. The two forms differ in width, so the feature
    // also decides where the next field starts.
    stats.levelPercent =
        feature(Crv::kFeatureLevelPercentU16) ? uint16_t(msg.getU16() / kLevelPercentScale) : msg.getU8();
    stats.baseExpGain = msg.getU16();
    // Present only with this feature, and not kept.
    if (feature(Crv::kFeatureTournamentLogin))
        msg.getU32();
    stats.lowLevelExpBonus = msg.getU16();
    stats.XpBoostPercent = msg.getU16();
    stats.staminaExpBonus = msg.getU16();
    stats.XpBoostBonusRemainingTime = msg.getU16();
    stats.canBuyXpBoost = msg.getU8();
}

// A fixed run of 49 bytes with no optional parts. It continues where readExperience stopped, so
// the two must be called in that order.
void readVitals(InputMessage& msg, EncyclopediaCharacterGeneralStats& stats)
{
    stats.health = msg.getU32();
    stats.maxHealth = msg.getU32();
    stats.mana = msg.getU32();
    stats.maxMana = msg.getU32();
    stats.soul = msg.getU8();
    stats.staminaMinutes = msg.getU16();
    stats.regenerationCondition = msg.getU16();
    stats.offlineTrainingTime = msg.getU16();
    stats.speed = msg.getU16();
    stats.baseSpeed = msg.getU16();
    stats.capacity = msg.getU32();
    stats.baseCapacity = msg.getU32();
    stats.freeCapacity = msg.getU32();
    // Two bytes between the capacities and the magic level that are not kept.
    msg.getU8();
    msg.getU8();
    stats.magicLevel = msg.getU16();
    stats.baseMagicLevel = msg.getU16();
    stats.loyaltyMagicLevel = msg.getU16();
    // Kept in the scale it was sent in, unlike the skill percentages, which readGeneralSkill
    // divides by 100.
    stats.magicLevelPercent = msg.getU16();
}

// One skill: its id (not kept), level, base level, the loyalty level (not
// kept) and its percentage scaled by 100.
std::vector<uint16_t> readGeneralSkill(InputMessage& msg)
{
    // Since the id is dropped, a skill is known from here on only by its position in the list.
    msg.getU8();
    const uint16_t level = msg.getU16();
    const uint16_t base = msg.getU16();
    msg.getU16();
    const uint16_t percent = msg.getU16() / kSkillPercentScale;
    return {level, base, percent};
}

// The parts are read in wire order, each starting where the one before it ended. The skills have
// no count of their own: exactly seven entries of nine bytes are expected. The list after them
// does start with a count byte.
void readGeneralStats(const InputMessagePtr& msg)
{
    EncyclopediaCharacterGeneralStats stats;
    readExperience(*msg, stats);
    readVitals(*msg, stats);
    servernews::SkillValues skills = readList(*msg, kGeneralSkillCount, &readGeneralSkill);
    const auto values = readList(*msg, msg->getU8(), &readByteValue);
    servernews::processEncyclopediaCharacterGeneralStats(stats, skills, values);
}

// ---- page 2: combat statistics ---------------------------------------------

// A special skill: its value and a u16 not kept, as [id, value].
std::vector<uint16_t> readSpecialSkill(InputMessage& msg, uint8_t id)
{
    // The first u16 is kept and the second dropped, so each skill costs four bytes. The id comes
    // from the caller's table, not from the message.
    const uint16_t value = msg.getU16();
    msg.getU16();
    return {id, value};
}

// The wire holds only values, so the ids are supplied by walking the table in order. With the full
// feature, six skills are read, 24 bytes; without it ids 10 and 12 are passed over without reading
// anything, leaving 7, 8, 9 and 11, 16 bytes. Without the additional skills feature nothing is
// read and the list is empty.
servernews::SkillValues readAdditionalSkills(InputMessage& msg)
{
    servernews::SkillValues skills;
    if (!feature(Crv::kFeatureAdditionalSkills))
        return skills;
    const bool full = feature(Crv::kFeatureAdditionalSkillsFull);
    for (const uint8_t id : kAdditionalSkills) {
        if (!full && (id == kAdditionalSkillsFullOnlyA || id == kAdditionalSkillsFullOnlyB))
            continue;
        skills.push_back(readSpecialSkill(msg, id));
    }
    return skills;
}

// Works like readAdditionalSkills, with the client version in place of the second feature.
servernews::SkillValues readForgeSkills(InputMessage& msg)
{
    servernews::SkillValues skills;
    if (!feature(Crv::kFeatureForgeSkills))
        return skills;
    // The comparison is strict: version 1331 reads ids 13 to 15, and 1332 reads 16 too.
    const bool withLast = worldreading::clientVersion() > kLastVersionWithThreeForgeSkills;
    for (const uint8_t id : kForgeSkills) {
        if (id == kForgeSkillAfter1331 && !withLast)
            continue;
        skills.push_back(readSpecialSkill(msg, id));
    }
    return skills;
}

// The weapon and defence values; armour comes before defence on the wire.
void readCombatRecord(InputMessage& msg, EncyclopediaCharacterCombatStats& stats)
{
    stats.haveBlessings = msg.getU8();
    // Not kept; the weapon values start after it.
    msg.getU8();
    stats.weaponMaxHitChance = msg.getU16();
    stats.weaponElement = msg.getU8();
    stats.weaponElementDamage = msg.getU8();
    stats.weaponElementType = msg.getU8();
    stats.armor = msg.getU16();
    stats.defense = msg.getU16();
}

// The order of the statements is the order on the wire. The arguments of the final call are in
// another order, so that call is no guide to the layout. Both skill lists may be empty, depending
// on the features, and then the skipped bytes come first.
void readCombatStats(const InputMessagePtr& msg)
{
    // Three u16 values are skipped before the five that are kept, and one more after them.
    constexpr int kUnusedBeforeValues = 3 * 2;
    constexpr int kUnusedAfterValues = 2;
    const servernews::SkillValues additional = readAdditionalSkills(*msg);
    const servernews::SkillValues forge = readForgeSkills(*msg);
    worldreading::skipField(*msg, kUnusedBeforeValues);
    std::vector<uint16_t> values;
    for (int i = 0; i < kCombatValueCount; ++i)
        values.push_back(msg->getU16());
    worldreading::skipField(*msg, kUnusedAfterValues);
    EncyclopediaCharacterCombatStats stats;
    readCombatRecord(*msg, stats);
    // Must be read before the two counted lists, as their count bytes follow it.
    const double decimal = msg->getDouble();
    const auto byteValues = readList(*msg, msg->getU8(), &readByteValue);
    const auto pairs = readList(*msg, msg->getU8(), &readValuePair);
    servernews::processEncyclopediaCharacterCombatStats(stats, decimal, additional, forge, values, byteValues, pairs);
}

// ---- pages 3 and 4: recent deaths and kills --------------------------------

RecentDeathEntry readDeath(InputMessage& msg)
{
    RecentDeathEntry entry;
    entry.timestamp = msg.getU32();
    entry.cause = msg.getString();
    return entry;
}

RecentPvPKillEntry readKill(InputMessage& msg)
{
    RecentPvPKillEntry entry;
    entry.timestamp = msg.getU32();
    entry.description = msg.getString();
    entry.status = msg.getU8();
    return entry;
}

// Both pages start with the page index and page count, which the client does
// not keep.
constexpr int kRecentListHeadBytes = 2 * 2;

// The count of entries is separate from the page index and page count that are skipped, and covers
// only the deaths in this message.
void readRecentDeaths(const InputMessagePtr& msg)
{
    worldreading::skipField(*msg, kRecentListHeadBytes);
    const EncyclopediaCharacterRecentDeaths deaths = readList(*msg, msg->getU16(), &readDeath);
    servernews::processEncyclopediaCharacterRecentDeaths(deaths);
}

// The same head and count as the deaths page, but each entry ends with a status byte.
void readRecentPvpKills(const InputMessagePtr& msg)
{
    worldreading::skipField(*msg, kRecentListHeadBytes);
    const EncyclopediaCharacterRecentPvPKills kills = readList(*msg, msg->getU16(), &readKill);
    servernews::processEncyclopediaCharacterRecentPvpKills(kills);
}

// ---- page 6: item summary --------------------------------------------------

// An entry carries a tier only for an item with a classification; an item
// without a type has none, and its amount follows all the same.
ItemSummary readItemSummary(InputMessage& msg)
{
    ItemSummary entry;
    entry.itemId = msg.getU16();
    // The id has to be read first, because it decides whether the entry is 6 bytes long or 7.
    if (worldreading::isClassifiedItem(entry.itemId))
        entry.tier = msg.getU8();
    entry.amount = msg.getU32();
    return entry;
}

// The five lists come one after another, each with its own u16 count, so an empty one still takes
// two bytes. The order in the braces is the wire order; changing it would file items under the
// wrong place.
void readItemSummaryPage(const InputMessagePtr& msg)
{
    EncyclopediaCharacterItemSummary summary;
    for (auto* list : {&summary.inventory, &summary.store, &summary.stash, &summary.depot, &summary.inbox})
        *list = readList(*msg, msg->getU16(), &readItemSummary);
    servernews::processEncyclopediaCharacterItemSummary(summary);
}

// ---- page 7: outfits, mounts and familiars ---------------------------------

CharacterInfoOutfits readOwnedOutfit(InputMessage& msg)
{
    CharacterInfoOutfits entry;
    entry.lookType = msg.getU16();
    entry.name = msg.getString();
    entry.addons = msg.getU8();
    entry.type = msg.getU8();
    entry.isCurrent = msg.getU32();
    return entry;
}

// The layout is the outfit's without the addons byte.
CharacterInfoMounts readOwnedMount(InputMessage& msg)
{
    CharacterInfoMounts entry;
    entry.mountId = msg.getU16();
    entry.name = msg.getString();
    entry.type = msg.getU8();
    entry.isCurrent = msg.getU32();
    return entry;
}

// Field for field the same layout as a mount, kept apart because it fills a different record.
CharacterInfoFamiliar readOwnedFamiliar(InputMessage& msg)
{
    CharacterInfoFamiliar entry;
    entry.lookType = msg.getU16();
    entry.name = msg.getString();
    entry.type = msg.getU8();
    entry.isCurrent = msg.getU32();
    return entry;
}

void readColours(InputMessage& msg, uint8_t& head, uint8_t& body, uint8_t& legs, uint8_t& feet)
{
    head = msg.getU8();
    body = msg.getU8();
    legs = msg.getU8();
    feet = msg.getU8();
}

// The current colours follow a list only when it is not empty.
void readAppearances(const InputMessagePtr& msg)
{
    // The struct gathers both sets of colours. When a list is empty its four colours are not on
    // the wire and keep their defaults.
    OutfitColorStruct colours;
    const auto outfits = readList(*msg, msg->getU16(), &readOwnedOutfit);
    if (!outfits.empty())
        readColours(*msg, colours.lookHead, colours.lookBody, colours.lookLegs, colours.lookFeet);
    const auto mounts = readList(*msg, msg->getU16(), &readOwnedMount);
    if (!mounts.empty())
        readColours(*msg, colours.lookMountHead, colours.lookMountBody, colours.lookMountLegs, colours.lookMountFeet);
    // No colours follow the familiars, even when there are some.
    const auto familiars = readList(*msg, msg->getU16(), &readOwnedFamiliar);
    servernews::processEncyclopediaCharacterAppearances(colours, outfits, mounts, familiars);
}

// ---- page 8: store summary -------------------------------------------------

std::tuple<std::string, uint8_t> readNamedByte(InputMessage& msg)
{
    std::string name = msg.getString();
    return {std::move(name), msg.getU8()};
}

// A product id is one byte on the wire and is raised by the base, so 5 becomes 1005 and the range
// is 1000 to 1255.
uint16_t readStoreProductId(InputMessage& msg)
{
    return uint16_t(msg.getU8() + kStoreProductIdBase);
}

std::tuple<uint16_t, std::string, uint8_t> readStoreEntry(InputMessage& msg)
{
    const uint16_t id = msg.getU16();
    std::string name = msg.getString();
    return {id, std::move(name), msg.getU8()};
}

// Fixed fields and counted lists alternate, so each value is first read into a local in wire order
// and only then passed on. The scripts receive them by position, which makes the order of the
// arguments part of the contract with them.
void readStoreSummary(const InputMessagePtr& msg)
{
    const uint32_t first = msg->getU32();
    const uint32_t second = msg->getU32();
    const auto namedBytes = readList(*msg, msg->getU8(), &readNamedByte);
    const uint8_t third = msg->getU8();
    const uint8_t fourth = msg->getU8();
    // The short circuit matters: without the feature the byte is not on the wire, so it is not
    // read and the flag is false.
    const bool flag = feature(Crv::kFeatureVaelsignTasks) && msg->getU8() != 0;
    const uint8_t fifth = msg->getU8();
    const bool secondFlag = msg->getU8() != 0;
    const uint8_t sixth = msg->getU8();
    const std::vector<uint16_t> productIds = readList(*msg, msg->getU8(), &readStoreProductId);
    // A list of single bytes that is not kept: the count is read, then that many bytes are
    // skipped. A count of 3 moves past four bytes in all.
    worldreading::skipField(*msg, msg->getU8());
    const auto entries = readList(*msg, msg->getU16(), &readStoreEntry);
    g_lua.callGlobalField("g_game", "onParseEncyclopediaStoreSummary", first, second, namedBytes, third, fourth, flag,
                          fifth, secondFlag, sixth, productIds, entries);
}

// ---- pages 9 to 11 ---------------------------------------------------------

void readInspection(const InputMessagePtr& msg)
{
    // The count is read here because the shared inspection reader takes it as an argument instead
    // of reading it itself.
    const uint8_t itemCount = msg->getU8();
    const EncyclopediaCharacterInspection inspection =
        inspection::readEncyclopediaCharacterInspectionData(msg, itemCount, 0);
    servernews::processEncyclopediaCharacterInspection(inspection);
}

std::tuple<uint32_t, std::string> readBadge(InputMessage& msg)
{
    const uint32_t id = msg.getU32();
    return {id, msg.getString()};
}

// Three bytes and a text come before the badge list; the list may be empty and the page is still
// handed on.
void readBadges(const InputMessagePtr& msg)
{
    const uint8_t first = msg->getU8();
    const uint8_t second = msg->getU8();
    const uint8_t third = msg->getU8();
    const std::string text = msg->getString();
    const auto badges = readList(*msg, msg->getU8(), &readBadge);
    servernews::processEncyclopediaCharacterGeneralStatsBadge(first, second, third, text, badges);
}

// Reads past the titles without keeping them or telling the session. Each title is two texts and
// two bytes, so the page has no fixed size and must be walked entry by entry.
void readTitles(const InputMessagePtr& msg)
{
    constexpr int kTitleTailBytes = 2;
    msg->getU8();
    for (uint8_t count = msg->getU8(); count > 0; --count) {
        msg->getString();
        msg->getString();
        worldreading::skipField(*msg, kTitleTailBytes);
    }
}

// ---- pages 13 to 15 --------------------------------------------------------

void readOffence(const InputMessagePtr& msg)
{
    servernews::processEncyclopediaCharacterOffenceStats(encyclopedia::readOffenceStats(*msg));
}

void readDefence(const InputMessagePtr& msg)
{
    servernews::processEncyclopediaCharacterDefenceStats(encyclopedia::readDefenceStats(*msg));
}

void readMisc(const InputMessagePtr& msg)
{
    servernews::processEncyclopediaCharacterMiscStats(encyclopedia::readMiscStats(*msg));
}

// By page type; the types without a reader carry nothing after the head.
constexpr std::array<PageReader, encyclopedia::page::kLast + 1> kPageReaders = {
    &readBaseInformation,
    &readGeneralStats,
    &readCombatStats,
    &readRecentDeaths,
    &readRecentPvpKills,
    nullptr,
    &readItemSummaryPage,
    &readAppearances,
    &readStoreSummary,
    &readInspection,
    &readBadges,
    &readTitles,
    nullptr,
    &readOffence,
    &readDefence,
    &readMisc,
};

} // namespace

// Reads the two head bytes and passes the rest to the reader the type selects. The readers get the
// message placed just after the status byte and do not see either value.
void gameprotocol::parseEncyclopediaCharacterInfo(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t type = msg->getU8();
    const uint8_t status = msg->getU8();
    // Any non-zero status ends the handling here, before the type is checked; no page is read and
    // no event is raised.
    if (status != 0)
        return;
    // A page this client does not know has a layout it cannot step over:
    // the rest of the message is passed over rather than read as opcodes.
    if (type > encyclopedia::page::kLast) {
        worldreading::skipRest(*msg);
        return;
    }
    // The check above keeps the index inside the table, which has one place for each type from 0
    // to kLast. Types 5 and 12 hold a null pointer and are finished without reading more.
    if (const PageReader read = kPageReaders[type])
        read(msg);
}
