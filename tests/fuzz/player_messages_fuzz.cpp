// The effect, missile, floating text and map shader messages and the player
// state messages read through the game protocol's dispatcher. The first byte
// picks a client and protocol version, the next five switch the features
// these messages read, the seventh picks the first opcode; the rest is the
// message after that opcode (further opcodes may follow). Whatever it holds,
// reading never throws out of the dispatcher nor passes the message's end,
// and the message is read to its end or ends with exactly one "packet.log"
// entry naming where reading stopped. Beyond that: no effect or missile of
// an id without a loaded type reaches the map; statistics that fail to read
// leave the player's health, mana, level and experience as they were; an
// oversized list of carried counts leaves the counts held, and no count of
// an unclassified item is kept under a tier; an effect list read alone puts
// on the map exactly the missiles its entries name, in their order, each
// starting at the list's position (kind 4) or ending there (kind 5).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/application.h"
#include "core/base/clock.h"
#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "fuzz_check.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/protocol/player/player_messages.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_messages.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/thing_type_builder.h"
#include "game/world/effect.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game/world/missile.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

constexpr uint16_t kVersions[] = {750, 772, 860, 1096, 1098, 1202, 1203, 1281, 1319, 1320, 1340, 1405, 1500};
constexpr Crv::GameFeature kFeatures[] = {
    Crv::kFeatureFreeCapacityU32,
    Crv::kFeatureExperienceU64,
    Crv::kFeatureTotalCapacity,
    Crv::kFeatureBaseSkills,
    Crv::kFeatureRegenerationTime,
    Crv::kFeatureMagicEffectU16,
    Crv::kFeatureOfflineTrainingTime,
    Crv::kFeatureDoubleHealth,
    Crv::kFeatureSkillsU16,
    Crv::kFeatureGoodsCountU16,
    Crv::kFeatureStamina,
    Crv::kFeaturePlayerStatesU16,
    Crv::kFeaturePvpMode,
    Crv::kFeatureBaseSkillsU16,
    Crv::kFeaturePlayerInfoU32,
    Crv::kFeatureExperienceRates,
    Crv::kFeatureAdditionalSkills,
    Crv::kFeatureDistanceEffectU16,
    Crv::kFeatureLevelU16,
    Crv::kFeatureSoul,
    Crv::kFeaturePlayerInfoByte,
    Crv::kFeatureSpellsU16,
    Crv::kFeatureSkillsTrailingByte,
    Crv::kFeatureAnthemMessage,
    Crv::kFeatureMoneyU64,
    Crv::kFeatureEffectIdsU16,
    Crv::kFeaturePlayerStatesTrailingByte,
    Crv::kFeatureAdditionalSkillsFull,
    Crv::kFeatureForgeSkills,
    Crv::kFeatureCombatBlock,
    Crv::kFeatureHarmony,
    Crv::kFeatureLevelPercentU16,
    Crv::kFeatureEffectSourceKind,
    Crv::kFeatureFightModesWithoutAttack,
    Crv::kFeatureAttackSequence,
};
constexpr uint8_t kOpcodes[] = {0x37, 0x5E, 0x78, 0x79, 0x7B, 0x82, 0x83, 0x84, 0x85, 0x9F, 0xA0,
                                0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xB5, 0xB6, 0xEF, 0xF5};
constexpr uint8_t kPlayerStats = 0xA0;
constexpr uint8_t kMagicEffect = 0x83;
constexpr uint16_t kFirstEffectListProtocol = 1203;
constexpr uint8_t kPlayerInventory = 0xF5;
constexpr size_t kFeatureBytes = 5;
constexpr size_t kHeaderBytes = 2 + kFeatureBytes;
constexpr Position kCentre{1000, 1000, 7};
constexpr uint16_t kMaxInventoryEntries = 10000;

namespace ids {
constexpr uint16_t kGround = 100;
constexpr uint16_t kCommon = 101;
constexpr uint16_t kClassified = 106;
constexpr uint16_t kLastEffect = 6;
constexpr uint16_t kLastMissile = 3;
} // namespace ids

// What a failed statistics message must leave alone.
constexpr uint32_t kHealth = 4321;
constexpr uint32_t kMana = 1234;
constexpr uint16_t kLevel = 77;
constexpr uint64_t kExperience = 987654;
constexpr uint32_t kHeldCount = 42;
constexpr uint8_t kCheckedTiers = 10;

stdext::ManualTimeSource s_time{1'000'000'000};

void registerTypes()
{
    using testsupport::TypeBuilder;
    g_things.init();
    TypeBuilder(ThingCategoryItem, ids::kGround).attr(ThingAttrGround);
    TypeBuilder(ThingCategoryItem, ids::kCommon);
    TypeBuilder(ThingCategoryItem, ids::kClassified).type()->setClassification(1);
    for (uint16_t id = 1; id <= ids::kLastEffect; ++id) {
        const ThingTypePtr type = TypeBuilder(ThingCategoryEffect, id).type();
        type->setPatterns(1, 1, 1);
        type->setAnimationPhasesCount(2);
    }
    for (uint16_t id = 1; id <= ids::kLastMissile; ++id)
        TypeBuilder(ThingCategoryMissile, id).type()->setPatterns(3, 3, 1);
}

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts(s_time);
    g_lua.runBuffer("g_game = {}", "fuzz setup");
    registerTypes();
    g_map.init();
    g_map.setAwareRange({1, 1, 1, 1});
    g_map.setFloatingEffect(true);
}

std::shared_ptr<LocalPlayer> knownPlayer()
{
    auto player = std::make_shared<LocalPlayer>();
    player->setHealth(kHealth, kHealth);
    player->setMana(kMana, kMana);
    player->setLevel(kLevel, 0);
    player->setExperience(kExperience);
    LocalPlayer::InventoryCountCache held{{{ids::kCommon, 0}, kHeldCount}};
    player->setInventoryCountCache(held);
    return player;
}

void checkShownThings()
{
    for (const TilePtr& tile : g_map.getTiles()) {
        for (const EffectPtr& effect : tile->getEffects())
            fuzz::check(g_things.isValidDatId(uint16_t(effect->getId()), ThingCategoryEffect),
                        "an effect without a loaded type on the map");
    }
    for (uint8_t z = 0; z <= g_gameConfig.getMapMaxZ(); ++z) {
        for (const MissilePtr& missile : g_map.getFloorMissiles(z))
            fuzz::check(g_things.isValidDatId(uint16_t(missile->getId()), ThingCategoryMissile),
                        "a missile without a loaded type on the map");
    }
}

// The first message read alone by its parser, on a player of known values:
// statistics that fail to read change none of them, an oversized list of
// carried counts keeps the counts held.
void checkFirstMessageAlone(uint8_t opcode, const std::string& body)
{
    if (opcode != kPlayerStats && opcode != kPlayerInventory)
        return;
    const auto player = knownPlayer();
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(body);
    message->getU8();
    bool failed = false;
    try {
        if (opcode == kPlayerStats)
            gameprotocol::parsePlayerStats(*protocol, message);
        else
            gameprotocol::parsePlayerInventory(*protocol, message);
    } catch (const stdext::exception&) {
        failed = true;
    }
    if (opcode == kPlayerStats && failed) {
        fuzz::check(player->getHealth() == kHealth && player->getMana() == kMana,
                    "a failed statistics message set values");
        fuzz::check(player->getLevel() == kLevel && player->getExperience() == kExperience,
                    "a failed statistics message set the level");
    }
    constexpr size_t kCountAt = 1;
    if (opcode == kPlayerInventory && body.size() > kCountAt + 1) {
        const auto entriesSent = uint16_t(uint8_t(body[kCountAt]) | uint8_t(body[kCountAt + 1]) << 8);
        if (entriesSent > kMaxInventoryEntries || failed)
            fuzz::check(player->getInventoryCount(ids::kCommon, 0) == kHeldCount,
                        "an oversized or failed list changed the counts held");
    }
}

// A missile's flight as squares: where it starts and where it ends.
struct Flight
{
    Position from;
    Position to;
    bool operator==(const Flight&) const = default;
};

// The flights an effect list names, read from its bytes (after the opcode)
// apart from the parser: only entries read whole, up to the list's end.
std::vector<Flight> listedFlights(std::string_view list)
{
    size_t at = 0;
    auto has = [&](size_t count) { return list.size() - at >= count; };
    auto u8 = [&] { return uint8_t(list[at++]); };
    auto u16 = [&] {
        const uint16_t low = u8();
        return uint16_t(low | u8() << 8);
    };
    std::vector<Flight> flights;
    if (!has(5))
        return flights;
    const uint16_t x = u16();
    const uint16_t y = u16();
    const Position position(x, y, u8());
    const bool wide = g_game.getFeature(Crv::kFeatureEffectIdsU16);
    const size_t idBytes = wide ? 2 : 1;
    const size_t sourceBytes = g_game.getFeature(Crv::kFeatureEffectSourceKind) ? 1 : 0;
    while (has(1)) {
        const uint8_t kind = u8();
        size_t skip = 0;
        switch (kind) {
            case 0:
                return flights;
            case 1:
            case 2:
                skip = 1;
                break;
            case 3:
                skip = idBytes + sourceBytes;
                break;
            case 4:
            case 5: {
                if (!has(idBytes + 2 + sourceBytes))
                    return flights;
                const uint16_t id = wide ? u16() : u8();
                const auto dx = int8_t(u8());
                const auto dy = int8_t(u8());
                const Position target(position.x + dx, position.y + dy, position.z);
                at += sourceBytes;
                if (g_things.isValidDatId(id, ThingCategoryMissile))
                    flights.push_back(kind == 4 ? Flight{position, target} : Flight{target, position});
                break;
            }
            case 6:
                skip = 3;
                break;
            case 7:
                skip = 4;
                break;
            default:
                break;
        }
        if (!has(skip))
            return flights;
        at += skip;
    }
    return flights;
}

// The first message, an effect list, read alone by its parser on an empty
// map: the missiles on the map are the ones its entries name.
void checkEffectListAlone(uint8_t opcode, const std::string& body)
{
    if (opcode != kMagicEffect || g_game.getProtocolVersion() < kFirstEffectListProtocol)
        return;
    const auto protocol = std::make_shared<ProtocolGame>();
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(body);
    message->getU8();
    try {
        gameprotocol::parseMagicEffect(*protocol, message);
    } catch (const stdext::exception&) {
    }
    const int size = g_gameConfig.getSpriteSize();
    std::vector<Flight> placed;
    for (uint8_t z = 0; z <= g_gameConfig.getMapMaxZ(); ++z) {
        for (const MissilePtr& missile : g_map.getFloorMissiles(z)) {
            const Position from = missile->getPosition();
            const Point offset = missile->getOffset();
            placed.push_back({from, Position(from.x + offset.x / size, from.y + offset.y / size, from.z)});
        }
    }
    std::vector<Flight> listed = listedFlights(std::string_view(body).substr(1));
    if (!listed.empty() && listed.front().from.z > g_gameConfig.getMapMaxZ())
        listed.clear();
    fuzz::check(placed == listed, "the missiles on the map are not the flights the effect list names");
}

void checkPlayer(const LocalPlayer& player)
{
    for (uint8_t tier = 1; tier <= kCheckedTiers; ++tier)
        fuzz::check(player.getInventoryCount(ids::kCommon, tier) == 0, "an unclassified item counted under a tier");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSessionFromHeader(data, kVersions, kFeatures);
    // No game start on the first message.
    g_game.enableFeature(Crv::kFeatureLoginPending);
    const uint8_t opcode = kOpcodes[data[1 + kFeatureBytes] % std::size(kOpcodes)];
    std::string body(1, char(opcode));
    body.append(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);

    const auto player = knownPlayer();
    g_game.setLocalPlayer(player);
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    g_map.setCentralPosition(kCentre);
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(body);
    fuzz::readThroughDispatcher(*protocol, message, body);
    checkShownThings();
    checkPlayer(*player);
    checkFirstMessageAlone(opcode, body);
    fuzz::runTimersOutAndCleanMap(s_time);
    checkEffectListAlone(opcode, body);

    fuzz::runTimersOutAndCleanMap(s_time);
    g_game.setLocalPlayer(nullptr);
    return 0;
}
