// The character encyclopedia's information message of the game protocol. The
// first byte picks a client version; the second's bits switch the features
// 76, 109, 126, 131, 92, 118, 130 and 134 that shape its pages; the rest is
// the message after its opcode. Whatever it holds, reading never passes its
// end and fails, if it does, only at its end; and each input is decoded a
// second time from its bytes alone into the values of its page: a message
// read raises exactly the event of that decoding, each record in its script
// form, and reads exactly its bytes; one that fails fails only because it is
// shorter than its page, and raises nothing. The message alone, read through
// the dispatcher, is read to its end or leaves one "packet.log" entry naming
// where reading stopped, with the same outcome. (An inspection page with
// equipment holds items whose layout is the item reader's; only the general
// promises are checked for it, and the item reader may refuse an item.)

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/app/application.h"
#include "core/stdext/exception.h"
#include "event_text_oracle.h"
#include "fuzz_check.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
#include "game/thing_type_builder.h"
#include "game/world/local_player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"

namespace {

// Neighbouring values stand on both sides of the version tests in the decoders: 1331 and 1332 for
// the fourth forge skill, 1509 and 1510 for the longer offence page, 1520 and 1521 for its last
// block.
constexpr uint16_t kVersions[] = {1098, 1331, 1332, 1412, 1509, 1510, 1520, 1521};
// Each of these changes what at least one decoder below reads. The second one counts only together
// with the first, since decodeCombat asks for it inside that branch.
constexpr Crv::GameFeature kFeatures[] = {Crv::kFeatureAdditionalSkills, Crv::kFeatureAdditionalSkillsFull,
                                          Crv::kFeatureForgeSkills,      Crv::kFeatureLevelPercentU16,
                                          Crv::kFeatureTournamentLogin,  Crv::kFeatureWingsAurasEffects,
                                          Crv::kFeatureHarmony,          Crv::kFeatureVaelsignTasks};
constexpr size_t kHeaderBytes = 2;
// It selects the handler for the direct read and is the first byte of the message given to the
// dispatcher.
constexpr uint8_t kOpcode = 0xDA;
// The item table: a plain and a classified item, the ids between them
// without a type. One creature type.
constexpr uint16_t kPlainItem = 100;
// In the item summary an entry with this id carries a tier byte; decodeItemSummary relies on it
// being the only classified type in the table.
constexpr uint16_t kClassifiedItem = 106;
constexpr uint16_t kCreatureLook = 5;
constexpr uint16_t kEmptyLookEffect = 13;
// The item reader refuses an equipped item it cannot make.
constexpr std::string_view kItemReaderError = "ProtocolGame::getItem: unable to create item";

// Both reads of an input note their events here. freshProtocol empties it before each read, and
// checkOutcome compares it with the decoded events.
std::vector<std::string> s_events;

// The scripts and the type table are kept for all inputs of the process; only the game session is
// restarted for each one.
void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a set-up that throws is not run a second time over half-made
    // state.
    done = true;
    fuzz::startProtocolScripts();
    g_things.init();
    testsupport::TypeBuilder(ThingCategoryItem, kPlainItem);
    testsupport::TypeBuilder(ThingCategoryItem, kClassifiedItem).type()->setClassification(1);
    testsupport::TypeBuilder(ThingCategoryCreature, kCreatureLook);
    fuzz::noteGameEvents(s_events);
}

using fuzz::eventText;
using fuzz::Fields;

// What the oracle expects of one message body. The events and the size may be used only when both
// flags are true.
struct Decoded
{
    // False where the oracle leaves the values to the general checks.
    bool decoded = true;
    // True when the body held every byte its page asks for; bytes left over after the page do not
    // matter.
    bool complete = false;
    // Bytes from the type byte to the end of the page. It stays 0 for a body that is cut short.
    size_t size = 0;
    std::vector<std::string> events;
};

bool feature(Crv::GameFeature number)
{
    return g_game.getFeature(number);
}

uint16_t version()
{
    return g_game.getClientVersion();
}

// The count is read by the caller's argument before the first entry, so listOf(in.u8(), ...)
// follows the message's order. A large count on a short body is harmless to the oracle: the first
// missing byte throws out of the loop.
template<typename Read>
auto listOf(size_t count, Read read)
{
    std::vector<decltype(read())> list;
    for (size_t i = 0; i < count; ++i)
        list.push_back(read());
    return list;
}

// The look part of an outfit; looks past the loaded types give 0.
Outfit decodeLook(Fields& in)
{
    Outfit outfit;
    // The bound is the table's size, so an id inside it passes even when no type was built for it.
    const auto known = [](uint16_t id, ThingCategory category) {
        return id < g_things.getThingTypeCount(category) ? id : uint16_t(0);
    };
    // The look byte decides the layout: a look other than 0 is followed by four colour bytes, five
    // bytes in all, while 0 is followed by a two-byte item id, three in all.
    const uint16_t look = in.u8();
    if (look != 0) {
        outfit.setCategory(ThingCategoryCreature);
        outfit.setHead(in.u8());
        outfit.setBody(in.u8());
        outfit.setLegs(in.u8());
        outfit.setFeet(in.u8());
        // The colours are read and kept even if the look is past the table; only the id falls back
        // to 0.
        outfit.setId(known(look, ThingCategoryCreature));
    } else if (const uint16_t item = in.u16(); item != 0) {
        outfit.setCategory(ThingCategoryItem);
        outfit.setAuxId(known(item, ThingCategoryItem));
    } else {
        // Both ids were 0: the outfit becomes an effect with a fixed id, which does not go through
        // the table check.
        outfit.setCategory(ThingCategoryEffect);
        outfit.setAuxId(kEmptyLookEffect);
    }
    return outfit;
}

// This page raises no event, so its values are read only to move the position; the size and the
// cut-short test still depend on every one of them.
void decodeBase(Fields& in, Decoded&)
{
    in.text();
    in.text();
    in.u16();
    decodeLook(in);
    in.u8();
    if (feature(Crv::kFeatureTournamentLogin))
        in.u8();
    in.text();
}

void decodeGeneral(Fields& in, Decoded& out)
{
    EncyclopediaCharacterGeneralStats s;
    s.xperiencee = in.u64();
    s.level = in.u16();
    // The wide form counts in hundredths and is cut to whole percent: 4599 gives 45. Only the
    // chosen side of the condition reads from the message.
    s.levelPercent = feature(Crv::kFeatureLevelPercentU16) ? in.u16() / 100 : in.u8();
    s.baseExpGain = in.u16();
    if (feature(Crv::kFeatureTournamentLogin))
        in.u32();
    s.lowLevelExpBonus = in.u16();
    s.XpBoostPercent = in.u16();
    s.staminaExpBonus = in.u16();
    s.XpBoostBonusRemainingTime = in.u16();
    s.canBuyXpBoost = in.u8();
    s.health = in.u32();
    s.maxHealth = in.u32();
    s.mana = in.u32();
    s.maxMana = in.u32();
    s.soul = in.u8();
    s.staminaMinutes = in.u16();
    s.regenerationCondition = in.u16();
    s.offlineTrainingTime = in.u16();
    s.speed = in.u16();
    s.baseSpeed = in.u16();
    s.capacity = in.u32();
    s.baseCapacity = in.u32();
    s.freeCapacity = in.u32();
    in.skip(2);
    s.magicLevel = in.u16();
    s.baseMagicLevel = in.u16();
    s.loyaltyMagicLevel = in.u16();
    s.magicLevelPercent = in.u16();
    // Seven skills of nine bytes each. The first byte and the third number are dropped, and the
    // last number is divided by 100, so 4599 is kept as 45.
    const auto skills = listOf(7, [&] {
        in.u8();
        const uint16_t a = in.u16();
        const uint16_t b = in.u16();
        in.u16();
        return std::vector<uint16_t>{a, b, uint16_t(in.u16() / 100)};
    });
    const auto values = listOf(in.u8(), [&] {
        const uint8_t key = in.u8();
        return std::tuple<uint8_t, uint16_t>{key, in.u16()};
    });
    // All fields are read before this call. Function arguments have no fixed order of evaluation,
    // so reads placed among them could swap values.
    out.events.push_back(eventText("onParseEncyclopediaCharacterGeneralStats", s, skills, values));
}

void decodeCombat(Fields& in, Decoded& out)
{
    std::vector<std::vector<uint16_t>> first;
    std::vector<std::vector<uint16_t>> second;
    // The message holds no skill ids: the caller supplies them in the page's order, and each skill
    // takes four bytes, of which the last two are dropped.
    const auto skill = [&](uint16_t id) {
        const uint16_t value = in.u16();
        in.u16();
        return std::vector<uint16_t>{id, value};
    };
    if (feature(Crv::kFeatureAdditionalSkills)) {
        // The full set adds ids 10 and 12, so this part is 24 bytes long instead of 16. With the
        // outer feature off, nothing is read and the list stays empty.
        const bool full = feature(Crv::kFeatureAdditionalSkillsFull);
        for (const uint16_t id : full ? std::vector<uint16_t>{7, 8, 9, 10, 11, 12} : std::vector<uint16_t>{7, 8, 9, 11})
            first.push_back(skill(id));
    }
    // Versions after 1331 have a fourth skill here, 16 bytes instead of 12. A wrong choice would
    // shift every field that follows.
    if (feature(Crv::kFeatureForgeSkills)) {
        for (const uint16_t id :
             version() > 1331 ? std::vector<uint16_t>{13, 14, 15, 16} : std::vector<uint16_t>{13, 14, 15})
            second.push_back(skill(id));
    }
    in.skip(6);
    const auto values = listOf(5, [&] { return in.u16(); });
    in.skip(2);
    EncyclopediaCharacterCombatStats s;
    s.haveBlessings = in.u8();
    in.u8();
    s.weaponMaxHitChance = in.u16();
    s.weaponElement = in.u8();
    s.weaponElementDamage = in.u8();
    s.weaponElementType = in.u8();
    s.armor = in.u16();
    s.defense = in.u16();
    const double decimal = in.decimal();
    const auto byteValues = listOf(in.u8(), [&] {
        const uint8_t key = in.u8();
        return std::tuple<uint8_t, uint16_t>{key, in.u16()};
    });
    const auto pairs = listOf(in.u8(), [&] {
        const uint16_t key = in.u16();
        return std::tuple<uint16_t, uint16_t>{key, in.u16()};
    });
    // The event's order is not the message's: the five values come before the byte-keyed list, and
    // the decimal, read after the armor and defense, stands second.
    out.events.push_back(
        eventText("onParseEncyclopediaCharacterCombatStats", s, decimal, first, second, values, byteValues, pairs));
}

void decodeDeaths(Fields& in, Decoded& out)
{
    in.skip(4);
    const EncyclopediaCharacterRecentDeaths deaths = listOf(in.u16(), [&] {
        RecentDeathEntry entry;
        entry.timestamp = in.u32();
        entry.cause = in.text();
        return entry;
    });
    out.events.push_back(eventText("onEncyclopediaCharacterRecentDeaths", deaths));
}

void decodeKills(Fields& in, Decoded& out)
{
    in.skip(4);
    const EncyclopediaCharacterRecentPvPKills kills = listOf(in.u16(), [&] {
        RecentPvPKillEntry entry;
        entry.timestamp = in.u32();
        entry.description = in.text();
        entry.status = in.u8();
        return entry;
    });
    out.events.push_back(eventText("onEncyclopediaCharacterRecentKills", kills));
}

void decodeItemSummary(Fields& in, Decoded& out)
{
    EncyclopediaCharacterItemSummary summary;
    // The pointers stand in the message's order, and each of the five lists has its own two-byte
    // count, even when it is empty.
    for (auto* list : {&summary.inventory, &summary.store, &summary.stash, &summary.depot, &summary.inbox}) {
        *list = listOf(in.u16(), [&] {
            ItemSummary entry;
            entry.itemId = in.u16();
            // The tier stands between the id and the amount, so a classified entry takes seven
            // bytes and another takes six. Ids without a type are read as having no tier.
            if (entry.itemId == kClassifiedItem)
                entry.tier = in.u8();
            entry.amount = in.u32();
            return entry;
        });
    }
    out.events.push_back(eventText("onUpdateEncyclopediaCharacterItemSummary", summary));
}

void decodeAppearances(Fields& in, Decoded& out)
{
    OutfitColorStruct colours;
    const auto outfits = listOf(in.u16(), [&] {
        CharacterInfoOutfits entry;
        entry.lookType = in.u16();
        entry.name = in.text();
        entry.addons = in.u8();
        entry.type = in.u8();
        entry.isCurrent = in.u32();
        return entry;
    });
    // The four colour bytes exist only after a list with entries. With a count of 0 the mount
    // count follows at once, and the colours keep their initial values.
    if (!outfits.empty()) {
        colours.lookHead = in.u8();
        colours.lookBody = in.u8();
        colours.lookLegs = in.u8();
        colours.lookFeet = in.u8();
    }
    const auto mounts = listOf(in.u16(), [&] {
        CharacterInfoMounts entry;
        entry.mountId = in.u16();
        entry.name = in.text();
        entry.type = in.u8();
        entry.isCurrent = in.u32();
        return entry;
    });
    // The same rule holds for the mount colours, independently of the outfits. The familiars after
    // them have no colours at all.
    if (!mounts.empty()) {
        colours.lookMountHead = in.u8();
        colours.lookMountBody = in.u8();
        colours.lookMountLegs = in.u8();
        colours.lookMountFeet = in.u8();
    }
    const auto familiars = listOf(in.u16(), [&] {
        CharacterInfoFamiliar entry;
        entry.lookType = in.u16();
        entry.name = in.text();
        entry.type = in.u8();
        entry.isCurrent = in.u32();
        return entry;
    });
    out.events.push_back(eventText("onParseEncyclopediaCharacterAppearances", colours, outfits, mounts, familiars));
}

void decodeStoreSummary(Fields& in, Decoded& out)
{
    const uint32_t a = in.u32();
    const uint32_t b = in.u32();
    const auto named = listOf(in.u8(), [&] {
        std::string name = in.text();
        return std::tuple<std::string, uint8_t>{name, in.u8()};
    });
    const uint8_t c = in.u8();
    const uint8_t d = in.u8();
    bool e = false;
    // Without the feature there is no byte to read, yet the event still carries this argument, as
    // false.
    if (feature(Crv::kFeatureVaelsignTasks))
        e = in.u8() != 0;
    const uint8_t f = in.u8();
    const bool g = in.u8() != 0;
    const uint8_t h = in.u8();
    // One byte stands for each id, counted from 1000: the byte 5 gives 1005, and the largest, 255,
    // gives 1255.
    const auto ids = listOf(in.u8(), [&] { return uint16_t(1000 + in.u8()); });
    // A counted run of single bytes that the event does not carry: a count of 3 passes over three
    // bytes.
    in.skip(in.u8());
    const auto entries = listOf(in.u16(), [&] {
        const uint16_t id = in.u16();
        std::string name = in.text();
        return std::tuple<uint16_t, std::string, uint8_t>{id, name, in.u8()};
    });
    out.events.push_back(eventText("onParseEncyclopediaStoreSummary", a, b, named, c, d, e, f, g, h, ids, entries));
}

std::vector<InspectionDescription> descriptions(Fields& in)
{
    return listOf(in.u8(), [&] {
        std::string key = in.text();
        // Braces evaluate from left to right, so a read inside them comes after the named one. The
        // helpers below depend on the same rule.
        return InspectionDescription{key, in.text()};
    });
}

void decodeInspection(Fields& in, Decoded& out)
{
    // Equipment would need the item layout, so the oracle stops here. decode() still marks the
    // message complete, with a size that ends at this byte; the checks must therefore look at this
    // flag first.
    if (in.u8() != 0) {
        out.decoded = false;
        return;
    }
    EncyclopediaCharacterInspection record;
    // The message does not hold this value; the expected record has the fixed 3 on this page.
    record.inspectionType = 3;
    record.playerName = in.text();
    record.outfit = decodeLook(in);
    // These four fields follow the look only with the feature on; otherwise the outfit keeps its
    // initial values for them.
    if (feature(Crv::kFeatureWingsAurasEffects)) {
        record.outfit.setWing(in.u16());
        record.outfit.setAura(in.u16());
        record.outfit.setEffect(in.u16());
        record.outfit.setShader(in.text());
    }
    record.playerDescriptions = descriptions(in);
    out.events.push_back(eventText("onParseEncyclopediaCharacterInspection", record));
}

void decodeBadges(Fields& in, Decoded& out)
{
    const uint8_t a = in.u8();
    const uint8_t b = in.u8();
    const uint8_t c = in.u8();
    const std::string text = in.text();
    const auto badges = listOf(in.u8(), [&] {
        const uint32_t id = in.u32();
        return std::tuple<uint32_t, std::string>{id, in.text()};
    });
    out.events.push_back(eventText("onParseEncyclopediaCharacterBadges", a, b, c, text, badges));
}

void decodeTitles(Fields& in, Decoded&)
{
    in.u8();
    // No event is raised for titles; each entry is two texts and two bytes, passed over so that
    // the size comes out right.
    for (uint8_t count = in.u8(); count > 0; --count) {
        in.text();
        in.text();
        in.skip(2);
    }
}

std::vector<EncyclopediaElementValue> elementValues(Fields& in)
{
    return listOf(in.u8(), [&] {
        const uint8_t element = in.u8();
        return EncyclopediaElementValue{element, in.decimal()};
    });
}

std::vector<EncyclopediaSkillBonus> skillBonuses(Fields& in)
{
    return listOf(in.u8(), [&] {
        const uint8_t id = in.u8();
        const double a = in.decimal();
        return EncyclopediaSkillBonus{id, a, in.decimal()};
    });
}

void decodeOffence(Fields& in, Decoded& out)
{
    // This one flag governs three places: the flat part of both critical groups, the length of the
    // perfect shot list and the long block at the end.
    const bool extended = version() >= 1510;
    EncyclopediaCharacterOffenceStats s;
    // Total and equipment, the flat part on newer clients, then imbuement,
    // wheel and concoction; first the chance, then the damage.
    const auto critical = [&](double& total, double& flat, double& equipment, double& imbuement, double& wheel,
                              double& concoction) {
        total = in.decimal();
        equipment = in.decimal();
        // On older clients no bytes stand for the flat part, and the field keeps its initial value
        // in the expected record.
        if (extended)
            flat = in.decimal();
        imbuement = in.decimal();
        wheel = in.decimal();
        concoction = in.decimal();
    };
    // The arguments follow the lambda's parameters, with flat second, although equipment is read
    // before it. All are doubles, so a swap would compile without complaint.
    critical(s.critChanceTotal, s.critChanceFlat, s.critChanceEquipament, s.critChanceImbuement, s.critChanceWheel,
             s.critChanceConcoction);
    critical(s.critDamageTotal, s.critDamageFlat, s.critDamageEquipament, s.critDamageImbuement, s.critDamageWheel,
             s.critDamageConcoction);
    // The order of this list is the order of the fields in the message; moving an entry would
    // assign its value to another field.
    for (double* value :
         {&s.lifeLeechTotal, &s.lifeLeechEquipament, &s.lifeLeechImbuement, &s.lifeLeechWheel, &s.lifeLeechEventBonus,
          &s.manaLeechTotal, &s.manaLeechEquipament, &s.manaLeechImbuement, &s.manaLeechWheel, &s.manaLeechEventBonus,
          &s.onslaught, &s.onslaughtBase, &s.onslaughtBonus, &s.onslaughtEventBonus, &s.cleavePercent})
        *value = in.decimal();
    // The number of values is not in the message: it is 7 from version 1510 on and 5 before, that
    // is 14 or 10 bytes.
    s.perfectShotDamage = listOf(extended ? 7 : 5, [&] { return in.u16(); });
    for (uint16_t* value : {&s.flatDamage, &s.flatDamageBase, &s.flatDamageWheel, &s.weaponAttack,
                            &s.weaponFlatModifier, &s.weaponDamage})
        *value = in.u16();
    s.weaponSkillType = in.u8();
    s.weaponSkillLevel = in.u16();
    s.weaponSkillModifier = in.u16();
    s.weaponElement = in.u8();
    s.weaponElementDamage = in.decimal();
    s.weaponElementType = in.u8();
    s.weaponAccuracy = listOf(in.u8(), [&] {
        const uint8_t range = in.u8();
        return EncyclopediaWeaponAccuracy{range, in.decimal()};
    });
    if (extended) {
        s.damagePowerfulFoes = in.decimal();
        // This list has a two-byte count, unlike the element and skill lists around it, whose
        // counts take one byte.
        s.damageSpecificTargets = listOf(in.u16(), [&] {
            std::string name = in.text();
            return EncyclopediaNamedValue{name, in.decimal()};
        });
        s.damageElements = elementValues(in);
        s.offensiveRuneDamage = in.decimal();
        s.autoAttackDamage = in.decimal();
        s.critDamageElements = elementValues(in);
        s.critDamageOffensiveRunes = in.decimal();
        s.critDamageAutoAttack = in.decimal();
        s.lifeGainHit = in.u16();
        s.manaGainHit = in.u16();
        s.lifeGainKill = in.u16();
        s.manaGainKill = in.u16();
        s.extraDamageSkills = skillBonuses(in);
        s.extraDamageSpells = skillBonuses(in);
        s.extraHealingSpells = skillBonuses(in);
        // It is nested in the longer form, so the last block is read for 1521 but not for 1510 or
        // 1520.
        if (version() >= 1521) {
            s.damageHighHp = in.decimal();
            s.damageLowHp = in.decimal();
            s.armorPenetration = in.decimal();
            s.elementalPierce = elementValues(in);
        }
    }
    out.events.push_back(eventText("onEncyclopediaCharacterOffenceStats", s));
}

void decodeDefence(Fields& in, Decoded& out)
{
    EncyclopediaCharacterDefenceStats s;
    s.dodgeTotal = in.decimal();
    s.dodgeBase = in.decimal();
    s.dodgeBonus = in.decimal();
    // Five bytes that the record does not keep stand between the dodge bonus and the wheel part.
    in.skip(5);
    s.dodgeWheel = in.decimal();
    s.magicShieldCapacity = in.u32();
    s.magicShieldCapacityFlat = in.u16();
    s.magicShieldCapacityPercent = in.decimal();
    s.reflectPhysical = in.u16();
    s.armor = in.u16();
    // With the feature on, two more bytes stand between the armor and the defense. Missing them
    // would put every later field off by two.
    if (feature(Crv::kFeatureHarmony))
        in.skip(2);
    s.defense = in.u16();
    s.defenseEquipment = in.u16();
    s.defenseSkillType = in.u8();
    s.shieldingSkill = in.u16();
    s.defenseWheel = in.u16();
    in.skip(2);
    for (double* value : {&s.mitigation, &s.mitigationBase, &s.mitigationEquipment, &s.mitigationShield,
                          &s.mitigationWheel, &s.mitigationCombatTactics})
        *value = in.decimal();
    // The count covers entries of all kinds, so there can be fewer resistances than it says.
    for (uint8_t count = in.u8(); count > 0; --count) {
        // Only an entry that starts with 4 has an element and a decimal after it; another is that
        // single byte. A count of 2 with first bytes 1 and 4 gives one resistance.
        if (in.u8() == 4) {
            const uint8_t element = in.u8();
            s.resistances.push_back({element, in.decimal()});
        }
    }
    out.events.push_back(eventText("onEncyclopediaCharacterDefenceStats", s));
}

void decodeMisc(Fields& in, Decoded& out)
{
    EncyclopediaCharacterMiscStats s;
    s.momentumTotal = in.decimal();
    s.momentumBase = in.decimal();
    s.momentumBonus = in.decimal();
    s.momentumWheel = in.decimal();
    in.skip(5);
    for (double* value : {&s.dodgeTotal, &s.dodgeBase, &s.dodgeBonus, &s.dodgeWheel, &s.damageReflectionTotal,
                          &s.damageReflectionBase, &s.damageReflectionBonus})
        *value = in.decimal();
    s.haveBlesses = in.u8();
    s.totalBlesses = in.u8();
    // Both lists have entries of eight bytes: the id, two dropped bytes and a four-byte number.
    for (auto* list : {&s.concoctions, &s.activeFoods}) {
        *list = listOf(in.u8(), [&] {
            const uint16_t id = in.u16();
            in.skip(2);
            return EncyclopediaActiveEffect{id, in.u32()};
        });
    }
    // Three lists of one shape, each behind its own one-byte count, in the message's order.
    for (auto* list : {&s.weaponProficiencyAugments, &s.wheelAugments, &s.equippedAugments}) {
        *list = listOf(in.u8(), [&] {
            const uint16_t spell = in.u16();
            const uint8_t type = in.u8();
            return EncyclopediaAugment{spell, type, in.decimal()};
        });
    }
    out.events.push_back(eventText("onEncyclopediaCharacterMiscStats", s));
}

using PageDecoder = void (*)(Fields&, Decoded&);
// The index is the page's type byte, so the order must not change. The empty places, 5 and 12, are
// pages without a body: type and status are their whole message.
constexpr PageDecoder kPages[] = {
    decodeBase,        decodeGeneral,     decodeCombat,       decodeDeaths,     decodeKills,  nullptr,
    decodeItemSummary, decodeAppearances, decodeStoreSummary, decodeInspection, decodeBadges, decodeTitles,
    nullptr,           decodeOffence,     decodeDefence,      decodeMisc};

// Reads the type and the status, then the page by the table. It asks g_game for the version and
// the features, so the session must be set up before the call.
Decoded decode(std::string_view body)
{
    Fields in(body);
    Decoded out;
    try {
        const uint8_t type = in.u8();
        const uint8_t status = in.u8();
        // A type past the table takes all the remaining bytes and raises nothing; testing it first
        // also keeps the lookup below within bounds. With a status other than 0 the message ends
        // after two bytes, whatever the type.
        if (status == 0 && type >= std::size(kPages)) {
            in.skip(body.size() - in.read());
        } else if (status == 0 && kPages[type]) {
            kPages[type](in, out);
        }
        out.complete = true;
    } catch (const fuzz::CutShort&) {
        // A message that is cut short must raise nothing, so no events are expected; the complete
        // flag stays false and the size 0.
        out.events.clear();
        return out;
    }
    out.size = in.read();
    return out;
}

// Serves both reads: failed means an exception from the handler in the first and a log entry in
// the second, so the two must agree with the same decoding.
void checkOutcome(const Decoded& expected, bool failed)
{
    if (!expected.decoded)
        return;
    if (failed) {
        fuzz::check(!expected.complete, "a message that holds its whole page failed");
        fuzz::check(s_events.empty(), "a failed message raised an event");
        return;
    }
    fuzz::check(expected.complete, "a message shorter than its page was read");
    // The whole lists are compared, so an extra, missing or repeated event fails as well as a
    // wrong value.
    fuzz::check(s_events == expected.events, "a message raised other than the event its bytes hold");
}

// Gives each read its own protocol and local player and drops the events of the read before, which
// would otherwise count towards the next comparison.
std::shared_ptr<ProtocolGame> freshProtocol()
{
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(std::make_shared<LocalPlayer>());
    s_events.clear();
    return protocol;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    // This must come before decode() and the handler, since both depend on the version and
    // features it sets.
    fuzz::restartGameSessionFromHeader(data, kVersions, kFeatures);
    // The game counts as started, so that no opcode starts it.
    g_game.enableFeature(Crv::kFeatureLoginPending);
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    const Decoded expected = decode(body);

    auto protocol = freshProtocol();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(body);
    std::optional<std::string> error;
    try {
        // The handler is called directly, with a body that starts after the opcode; the variant is
        // chosen for the game as set up above.
        gameopcodes::selectVariant(kOpcode, g_game)->handler(*protocol, msg);
    } catch (const stdext::exception& e) {
        error = e.what();
    }
    // This holds after a failure too, so it stands before the outcome is looked at.
    fuzz::check(msg->getReadSize() <= int(body.size()), "read past the message");
    // A refused item is accepted as a reason only where the oracle gave up; elsewhere the end of
    // the message is the only permitted one.
    if (error)
        fuzz::check(*error == "InputMessage eof reached" || (!expected.decoded && error->starts_with(kItemReaderError)),
                    "a message cut short failed for another reason");
    // The body may go on after the page, so the size is compared with the decoded page and not
    // with the body.
    if (!error && expected.decoded)
        fuzz::check(expected.complete && size_t(msg->getReadSize()) == expected.size,
                    "a message read other than the bytes of its page");
    checkOutcome(expected, error.has_value());

    // The message alone through the dispatcher: the bytes after a page are
    // another message's.
    std::string bytes(1, char(kOpcode));
    // A complete page is cut to its own size. One that is too short keeps the whole body, so that
    // it fails again in the same way.
    bytes += expected.decoded && expected.complete ? body.substr(0, expected.size) : body;
    // Without a decoding, the length comes from what the first read consumed, so this has to run
    // before msg is replaced. If that read failed, the body stays whole.
    if (!expected.decoded && !error)
        bytes = std::string(1, char(kOpcode)) + std::string(body.substr(0, size_t(msg->getReadSize())));
    protocol = freshProtocol();
    msg = std::make_shared<InputMessage>();
    msg->setBuffer(bytes);
    const fuzz::DispatchedMessage read = fuzz::readThroughDispatcher(*protocol, msg, bytes);
    if (read.entries == 1)
        fuzz::check(read.packetLog.find("current: 0xDA (218)") != std::string::npos,
                    "the entry does not name the message's opcode");
    // One entry counts as failure here, so the dispatcher must fail on the same messages as the
    // direct call and raise the same events on the others.
    checkOutcome(expected, read.entries == 1);
    return 0;
}
