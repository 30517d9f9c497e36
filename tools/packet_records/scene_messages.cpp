/*
 * Turns scene facts (a position, a creature, a text) into the byte payloads a game server would
 * send, laid out for one client session. A profile of versions and features picks which fields are
 * written and how wide they are; the fields carry no tags, so one byte too many or too few shifts
 * everything the client reads after it. Most public methods follow one path: begin clears the
 * shared buffer and writes the opcode, small helpers append the fields, and finish copies the
 * bytes out and clears the buffer again. One writer therefore builds one message at a time. The
 * constructor refuses profiles whose layouts are not covered here.
 */
#include "packet_records/scene_messages.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "game/protocol/chat/message_modes.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game_config.h"

namespace scene {

namespace {

namespace opcode {
constexpr uint8_t kPendingGame = 0x0A;
constexpr uint8_t kEnterGame = 0x0F;
constexpr uint8_t kLogin = 0x17;
constexpr uint8_t kSessionEnd = 0x18;
constexpr uint8_t kMapDescription = 0x64;
constexpr uint8_t kTileAddThing = 0x6A;
constexpr uint8_t kTileTransformThing = 0x6B;
constexpr uint8_t kCreatureMove = 0x6D;
constexpr uint8_t kWorldLight = 0x82;
constexpr uint8_t kMagicEffect = 0x83;
constexpr uint8_t kDistanceMissile = 0x85;
constexpr uint8_t kCreatureLight = 0x8D;
constexpr uint8_t kPlayerStats = 0xA0;
constexpr uint8_t kPlayerSkills = 0xA1;
constexpr uint8_t kTalk = 0xAA;
constexpr uint8_t kTextMessage = 0xB4;
} // namespace opcode

namespace marker {
// These markers stand where an item id would on a tile, and the reader tells them apart by value
// alone. An item with id 0x61 would be read as a creature, and one from 0xFF00 up as the end of
// its tile.
constexpr uint16_t kUnknownCreature = 0x61;
constexpr uint16_t kCreatureTurn = 0x63;
// A thing named by creature id instead of by position.
constexpr uint16_t kByCreatureId = 0xFFFF;
} // namespace marker

// Ends a tile; its low byte counts the empty tiles that follow.
constexpr uint16_t kTileEnd = 0xFF00;
constexpr int kMaxSkip = 0xFF;

// The effect list of a magic effect message (from protocol 1203).
namespace effect_list {
constexpr uint8_t kEnd = 0;
constexpr uint8_t kEffect = 3;
constexpr uint8_t kMissileFrom = 4;
} // namespace effect_list

// Two kinds of border are mixed here. The login and unpassable-byte constants are the first
// version with a field and are compared with >=; those named as last versions are compared with >
// or <=. The single-effect border is measured against the protocol version, the others against the
// client version.
constexpr uint16_t kLoginDropsOneVersion = 1054;
constexpr uint16_t kLoginDropsTwoVersion = 1058;
constexpr uint16_t kSondralOptionsVersion = 1281;
constexpr uint16_t kLastClassicVersion = 1280;
constexpr uint16_t kLastDoubleRateVersion = 1096;
constexpr uint16_t kTypeByIdLastVersion = 909;
constexpr uint16_t kUnpassableByteFirstVersion = 854;
constexpr uint16_t kTurnUnpassableLastPlainVersion = 952;
constexpr uint16_t kLastSingleEffectProtocol = 1202;
constexpr uint16_t kLastZeroBasedEffectVersion = 750;
constexpr uint16_t kLastWholeCapacityVersion = 772;
constexpr uint16_t kHundredths = 100;
constexpr uint16_t kLastVersionWithoutFirstByte = 1404;

// The features whose fields this writer does not lay out: a profile with one
// of them would give messages the client reads differently.
constexpr Crv::GameFeature kUnwritten[] = {
    Crv::kFeatureNewSpeedLaw,
    Crv::kFeatureIngameStore,
    Crv::kFeatureTournamentLogin,
    Crv::kFeatureEnvironmentEffect,
    Crv::kFeatureThingMarks,
    Crv::kFeatureCreatureIcons,
    Crv::kFeatureCreaturePaperdolls,
    Crv::kFeatureCreatureShaders,
    Crv::kFeatureCreatureAttachedEffects,
    Crv::kFeatureWingsAurasEffects,
    Crv::kFeatureMapMovePosition,
    Crv::kFeatureCountU16,
    Crv::kFeatureItemAnimationPhase,
    Crv::kFeatureExperienceRates,
    Crv::kFeatureRegenerationTime,
    Crv::kFeatureOfflineTrainingTime,
    Crv::kFeatureTotalCapacity,
    Crv::kFeatureLevelPercentU16,
    Crv::kFeatureAdditionalSkills,
    Crv::kFeatureSkillsTrailingByte,
    Crv::kFeatureForgeSkills,
    Crv::kFeatureCombatBlock,
    Crv::kFeatureEffectIdsU16,
    Crv::kFeatureEffectSourceKind,
    Crv::kFeatureItemTiers,
    Crv::kFeatureItemDurations,
    Crv::kFeatureItemCharges,
    Crv::kFeatureItemShaders,
    Crv::kFeatureItemTooltips,
    Crv::kFeatureMagicEffectU16,
    Crv::kFeatureContainerData,
    Crv::kFeatureQuickLoot,
    Crv::kFeatureContainerObtainFlags,
    Crv::kFeaturePodiums,
    Crv::kFeatureDecorationKits,
    Crv::kFeatureAnthemMessage,
};

} // namespace

bool Profile::has(Crv::GameFeature feature) const
{
    return std::ranges::find(features, feature) != features.end();
}

// Lists every position a map description covers, in the order the client expects tiles. The stream
// names no tile positions, so a tile's place in this list is all that tells the client where it
// lies.
std::vector<Position> mapDescriptionOrder(const Position& centre, const AwareRange& range, uint8_t seaFloor,
                                          uint8_t undergroundRange, uint8_t maxZ)
{
    const int width = range.left + range.right + 1;
    const int height = range.top + range.bottom + 1;
    const int x = centre.x - range.left;
    const int y = centre.y - range.top;
    // At or above the sea floor the floors run from the sea floor up to 0, whatever centre.z is:
    // with a sea floor of 7 that is 7, 6, ... 0. Below it they run downwards around the centre: z
    // 8 with a range of 2 gives 6 to 10, cut off at maxZ. undergroundRange must not exceed
    // centre.z.
    int first = seaFloor, last = 0, step = -1;
    if (centre.z > seaFloor) {
        first = centre.z - undergroundRange;
        last = std::min(centre.z + undergroundRange, int(maxZ));
        step = 1;
    }
    std::vector<Position> order;
    // Multiplying by step lets one condition serve both directions; the last floor is included.
    for (int z = first; (last - z) * step >= 0; z += step) {
        // Each floor is shifted diagonally to keep the perspective: from centre z 7, floor 5 is
        // read 2 tiles further along x and y, while a floor below the centre shifts the other way.
        // Within a floor y runs fastest, so tiles come column by column.
        const int offset = centre.z - z;
        for (int nx = 0; nx < width; ++nx) {
            for (int ny = 0; ny < height; ++ny)
                order.emplace_back(x + nx + offset, y + ny + offset, uint8_t(z));
        }
    }
    return order;
}

// The checks read m_profile, since the parameter has already been moved from. Refusing a profile
// here means a layout mismatch shows up at once instead of as a garbled replay.
MessageWriter::MessageWriter(Profile profile) :
    m_profile(std::move(profile)), m_message(std::make_shared<OutputMessage>())
{
    if (m_profile.clientVersion <= kLastZeroBasedEffectVersion)
        throw std::invalid_argument("the scene messages number effects from 1, as clients above 750 do");
    for (const Crv::GameFeature feature : kUnwritten) {
        if (m_profile.has(feature))
            throw std::invalid_argument("the scene messages do not lay out game feature " +
                                        std::to_string(int(feature)));
    }
}

// The reset also drops what a message abandoned by an exception left behind, for example when
// modeByte throws halfway through creatureSays.
void MessageWriter::begin(uint8_t opcode)
{
    m_message->reset();
    m_message->addU8(opcode);
}

std::string MessageWriter::finish()
{
    const auto* data = reinterpret_cast<const char*>(m_message->getDataBuffer());
    // The length is passed explicitly because payloads contain zero bytes. The copy must be made
    // before the reset, as data points into the message's own buffer.
    std::string payload(data, m_message->getMessageSize());
    m_message->reset();
    return payload;
}

void MessageWriter::position(const Position& position)
{
    m_message->addU16(uint16_t(position.x));
    m_message->addU16(uint16_t(position.y));
    m_message->addU8(position.z);
}

// Appends a creature's look. Without the 16-bit look type feature only the low byte of lookType is
// kept, so such profiles need look types up to 255.
void MessageWriter::outfit(const Outfit& outfit)
{
    if (m_profile.has(Crv::kFeatureLooktypeU16))
        m_message->addU16(outfit.lookType);
    else
        m_message->addU8(uint8_t(outfit.lookType));
    m_message->addU8(outfit.head);
    m_message->addU8(outfit.body);
    m_message->addU8(outfit.legs);
    m_message->addU8(outfit.feet);
    if (m_profile.has(Crv::kFeaturePlayerAddons))
        m_message->addU8(0);
    // No mount: its colours follow only a mount.
    if (m_profile.has(Crv::kFeaturePlayerMounts))
        m_message->addU16(0);
}

// Writes a creature the client has not met, in full. Messages that move, turn or light it later
// give only its id, so this description has to reach the client before them.
void MessageWriter::newCreature(const CreatureLook& creature)
{
    const uint16_t version = m_profile.clientVersion;
    // Up to 1280 the layout is the plain one; later clients read three more bytes, two of them
    // side by side before the unpassable byte.
    const bool plain = version <= kLastClassicVersion;
    m_message->addU16(marker::kUnknownCreature);
    // Nothing to forget in its place.
    m_message->addU32(0);
    m_message->addU32(creature.id);
    if (version > kTypeByIdLastVersion)
        m_message->addU8(creature.type);
    m_message->addString(creature.name);
    m_message->addU8(creature.health);
    m_message->addU8(uint8_t(creature.direction));
    outfit(creature.outfit);
    m_message->addU8(creature.lightIntensity);
    m_message->addU8(creature.lightColor);
    m_message->addU16(creature.speed);
    if (!plain)
        m_message->addU8(0); // no icons
    m_message->addU8(0);     // skull
    m_message->addU8(0);     // shield
    if (m_profile.has(Crv::kFeatureCreatureEmblems))
        m_message->addU8(0); // no guild emblem
    if (!plain)
        m_message->addU8(0); // vocation
    if (!plain)
        m_message->addU8(0);
    if (version >= kUnpassableByteFirstVersion)
        m_message->addU8(1); // unpassable
}

// The count byte follows only for stackable items, and nothing in the message says whether it is
// there. The stackable flag must therefore agree with the things the client has loaded.
void MessageWriter::item(const TileItem& item)
{
    m_message->addU16(item.id);
    if (item.stackable)
        m_message->addU8(item.count);
}

// Translates a mode into the number this protocol version uses for it. A negative result means the
// version lacks the mode, and throwing keeps it from being cast to a valid-looking byte.
uint8_t MessageWriter::modeByte(Crv::MessageMode mode) const
{
    const int server = Proto::messageModeToServerFor(m_profile.protocolVersion, mode);
    if (server < 0)
        throw std::invalid_argument("protocol " + std::to_string(m_profile.protocolVersion) + " has no mode " +
                                    std::to_string(int(mode)));
    return uint8_t(server);
}

// Wraps the first payload of a session; later payloads go without it. Clients above 1404 get one
// zero byte and the size check feature is then not consulted.
std::string MessageWriter::firstMessage(const std::string& payload) const
{
    // The count-and-character constructor is needed, because a string made from the literal "\0"
    // would be empty.
    if (m_profile.clientVersion > kLastVersionWithoutFirstByte)
        return std::string(1, '\0') + payload;
    if (!m_profile.has(Crv::kFeatureMessageSizeCheck))
        return payload;
    if (payload.size() > UINT16_MAX)
        throw std::invalid_argument("a first message too long for its size field");
    const auto size = uint16_t(payload.size());
    // Low byte first, counting the payload without these two bytes: a payload of 300 bytes
    // (0x012C) starts with 2C 01.
    return std::string{char(size & 0xFF), char(size >> 8)} + payload;
}

std::string MessageWriter::login(uint32_t playerId, uint16_t serverBeat)
{
    const uint16_t version = m_profile.clientVersion;
    begin(opcode::kLogin);
    m_message->addU32(playerId);
    m_message->addU16(serverBeat);
    if (!m_profile.has(Crv::kFeatureNoBugReportFlag))
        m_message->addU8(0); // cannot report bugs
    // The version bytes add up: clients 1054 to 1057 read one of them, 1058 to 1280 two, and 1281
    // onwards three. The bug report flag before them depends on its feature alone.
    if (version >= kLoginDropsOneVersion)
        m_message->addU8(0);
    if (version >= kLoginDropsTwoVersion)
        m_message->addU8(0);
    if (version >= kSondralOptionsVersion)
        m_message->addU8(0); // no locating-spell options
    return finish();
}

std::string MessageWriter::pendingGame()
{
    begin(opcode::kPendingGame);
    return finish();
}

std::string MessageWriter::enterGame()
{
    begin(opcode::kEnterGame);
    return finish();
}

// Writes the centre and then the tiles around it, with runs of empty tiles packed into the tile
// end markers. Tiles outside the range are left out silently, and of two tiles with the same
// position the later one wins. The centre, range and setup must match the client's, or the tiles
// land in the wrong places.
std::string MessageWriter::mapDescription(const Position& centre, const AwareRange& range, const GameConfig& setup,
                                          const std::vector<TileContent>& tiles)
{
    using Key = std::tuple<int, int, int>;
    const auto keyOf = [](const Position& at) { return Key(at.x, at.y, at.z); };
    std::map<Key, const TileContent*> byPosition;
    // The map holds pointers into the caller's vector, which stays unchanged for the length of
    // this call.
    for (const TileContent& tile : tiles)
        byPosition[keyOf(tile.position)] = &tile;

    begin(opcode::kMapDescription);
    position(centre);
    // The empty tiles behind the last written one; -1 before the first.
    int skip = -1;
    for (const Position& at : mapDescriptionOrder(centre, range, setup.getMapSeaFloor(),
                                                  setup.getMapAwareUndergroundFloorRange(), setup.getMapMaxZ())) {
        const auto found = byPosition.find(keyOf(at));
        if (found == byPosition.end()) {
            // This empty tile is the 255th behind the last written one, the most a marker can
            // count, so the run is closed with 0xFFFF. Returning to -1 makes the next tile start
            // afresh, with no tile left open.
            if (skip == kMaxSkip - 1) {
                m_message->addU16(uint16_t(kTileEnd | kMaxSkip));
                skip = -1;
            } else {
                ++skip;
            }
            continue;
        }
        // Closes the tile before this one. A written tile followed by three empty ones gives
        // 0xFF03. Three empty ones at the very start give 0xFF02, because the marker itself ends
        // the first and counts the two behind it.
        if (skip >= 0)
            m_message->addU16(uint16_t(kTileEnd | skip));
        // From here this tile is open with no empty tiles behind it; its own end marker is written
        // when the next written tile, a full run or the end of the list is reached.
        skip = 0;
        for (const TileItem& thing : found->second->items)
            item(thing);
        for (const CreatureLook& creature : found->second->creatures)
            newCreature(creature);
    }
    // Closes the last open run. Nothing is pending if the list ended exactly on a full run.
    if (skip >= 0)
        m_message->addU16(uint16_t(kTileEnd | skip));
    return finish();
}

std::string MessageWriter::playerStats(const Stats& stats)
{
    const uint16_t version = m_profile.clientVersion;
    const bool wide = m_profile.has(Crv::kFeatureDoubleHealth);
    // Health, mana and the mana shield share one width, so they all switch to 32 bits together.
    const auto addWide = [this, wide](uint32_t value) {
        if (wide)
            m_message->addU32(value);
        else
            m_message->addU16(uint16_t(value));
    };
    begin(opcode::kPlayerStats);
    addWide(stats.health);
    addWide(stats.maxHealth);
    // Clients above 772 read capacity in hundredths, so 400 is sent as 40000. Without the 32-bit
    // feature a capacity of 655 still fits as 65500, while 656 would not.
    const uint32_t capacity =
        version > kLastWholeCapacityVersion ? stats.freeCapacity * kHundredths : stats.freeCapacity;
    if (m_profile.has(Crv::kFeatureFreeCapacityU32))
        m_message->addU32(capacity);
    else
        m_message->addU16(uint16_t(capacity));
    if (m_profile.has(Crv::kFeatureExperienceU64))
        m_message->addU64(stats.experience);
    else
        m_message->addU32(uint32_t(stats.experience));
    if (m_profile.has(Crv::kFeatureLevelU16))
        m_message->addU16(stats.level);
    else
        m_message->addU8(uint8_t(stats.level));
    m_message->addU8(stats.levelPercent);
    addWide(stats.mana);
    addWide(stats.maxMana);
    // The magic level belongs to the stats only up to 1280; later clients get it from
    // playerSkills, so a scene for them needs both messages.
    if (version <= kLastClassicVersion) {
        m_message->addU8(uint8_t(stats.magicLevel));
        if (m_profile.has(Crv::kFeatureBaseSkills))
            m_message->addU8(uint8_t(stats.magicLevel)); // base
        m_message->addU8(0);                             // its percent
    }
    if (m_profile.has(Crv::kFeatureSoul))
        m_message->addU8(stats.soul);
    if (m_profile.has(Crv::kFeatureStamina))
        m_message->addU16(stats.stamina);
    if (m_profile.has(Crv::kFeatureBaseSkills))
        m_message->addU16(stats.baseSpeed);
    if (version > kLastDoubleRateVersion) {
        m_message->addU16(0); // store experience boost
        m_message->addU8(0);
        if (version > kLastClassicVersion) {
            addWide(0); // mana shield
            addWide(0);
        }
    }
    return finish();
}

// Gives all seven skills the same level, with no progress towards the next. With 16-bit skills and
// base skills a client above 1280 reads 8 bytes for the magic level and 8 per skill, 64 after the
// opcode; a client with none of these features reads 14.
std::string MessageWriter::playerSkills(uint16_t magicLevel, uint16_t skillLevel)
{
    constexpr int kClassicSkills = 7;
    const bool modern = m_profile.clientVersion > kLastClassicVersion;
    begin(opcode::kPlayerSkills);
    if (modern) {
        m_message->addU16(magicLevel);
        m_message->addU16(magicLevel); // base
        m_message->addU16(0);
        m_message->addU16(0); // percent, in hundredths
    }
    for (int skill = 0; skill < kClassicSkills; ++skill) {
        const auto add = [this](uint16_t value, bool wide) {
            if (wide)
                m_message->addU16(value);
            else
                m_message->addU8(uint8_t(value));
        };
        // The value and its base have separate width features, so one may take 16 bits while the
        // other takes 8.
        add(skillLevel, m_profile.has(Crv::kFeatureSkillsU16));
        if (m_profile.has(Crv::kFeatureBaseSkills))
            add(skillLevel, m_profile.has(Crv::kFeatureBaseSkillsU16));
        if (modern) {
            m_message->addU16(0);
            m_message->addU16(0);
        } else {
            m_message->addU8(0);
        }
    }
    return finish();
}

// stackPos reaches the client only with the stack position feature and is ignored otherwise.
std::string MessageWriter::creatureAppears(const Position& at, const CreatureLook& creature, uint8_t stackPos)
{
    begin(opcode::kTileAddThing);
    position(at);
    if (m_profile.has(Crv::kFeatureTileAddStackPos))
        m_message->addU8(stackPos);
    newCreature(creature);
    return finish();
}

std::string MessageWriter::creatureMoves(uint32_t id, const Position& to)
{
    begin(opcode::kCreatureMove);
    // The marker takes the place of a position's x, so the client looks the creature up by id and
    // the caller needs neither its old position nor its place in the stack.
    m_message->addU16(marker::kByCreatureId);
    m_message->addU32(id);
    position(to);
    return finish();
}

std::string MessageWriter::creatureTurns(uint32_t id, Crv::Direction direction)
{
    begin(opcode::kTileTransformThing);
    m_message->addU16(marker::kByCreatureId);
    // The id is written twice on purpose: the first finds the thing to change, the second belongs
    // to the turn block that replaces it.
    m_message->addU32(id);
    m_message->addU16(marker::kCreatureTurn);
    m_message->addU32(id);
    m_message->addU8(uint8_t(direction));
    if (m_profile.clientVersion > kTurnUnpassableLastPlainVersion)
        m_message->addU8(1);
    return finish();
}

// The position is written for every mode, so only modes spoken at a place on the map fit this
// layout.
std::string MessageWriter::creatureSays(uint32_t statementId, std::string_view name, uint16_t level,
                                        Crv::MessageMode mode, const Position& at, std::string_view text)
{
    const bool statements = m_profile.has(Crv::kFeatureMessageStatements);
    begin(opcode::kTalk);
    if (statements)
        m_message->addU32(statementId);
    m_message->addString(name);
    // The extra byte depends on the statement id too: a statement numbered 0 goes without it even
    // on clients above 1280.
    if (statements && statementId != 0 && m_profile.clientVersion > kLastClassicVersion)
        m_message->addU8(0);
    if (m_profile.has(Crv::kFeatureMessageLevel))
        m_message->addU16(level);
    m_message->addU8(modeByte(mode));
    position(at);
    m_message->addString(text);
    return finish();
}

// Only the text follows the mode byte, so the mode must be one that carries no further fields.
std::string MessageWriter::textMessage(Crv::MessageMode mode, std::string_view text)
{
    begin(opcode::kTextMessage);
    m_message->addU8(modeByte(mode));
    m_message->addString(text);
    return finish();
}

std::string MessageWriter::magicEffect(const Position& at, uint16_t effectId)
{
    begin(opcode::kMagicEffect);
    position(at);
    // From protocol 1203 on the message holds a list that has to be closed: effect 5 is sent as 3,
    // 5, 0, where older protocols get the single byte 5.
    if (m_profile.protocolVersion > kLastSingleEffectProtocol) {
        m_message->addU8(effect_list::kEffect);
        m_message->addU8(uint8_t(effectId));
        m_message->addU8(effect_list::kEnd);
    } else {
        m_message->addU8(uint8_t(effectId));
    }
    return finish();
}

// Up to protocol 1202 a missile has its own opcode and names both ends. Later it travels as an
// entry of a magic effect message at its starting point, and its id is one byte whatever the
// distance effect feature says.
std::string MessageWriter::missile(const Position& from, const Position& to, uint16_t missileId)
{
    if (m_profile.protocolVersion <= kLastSingleEffectProtocol) {
        begin(opcode::kDistanceMissile);
        position(from);
        position(to);
        if (m_profile.has(Crv::kFeatureDistanceEffectU16))
            m_message->addU16(missileId);
        else
            m_message->addU8(uint8_t(missileId));
        return finish();
    }
    begin(opcode::kMagicEffect);
    position(from);
    m_message->addU8(effect_list::kMissileFrom);
    m_message->addU8(uint8_t(missileId));
    // The target is given as a signed offset, so it must lie within -128 to 127 tiles of the start
    // on each axis. A flight from x 100 to x 97 gives -3, sent as 0xFD. The floor is not sent, so
    // both ends share one.
    m_message->addU8(uint8_t(int8_t(to.x - from.x)));
    m_message->addU8(uint8_t(int8_t(to.y - from.y)));
    m_message->addU8(effect_list::kEnd);
    return finish();
}

std::string MessageWriter::worldLight(uint8_t intensity, uint8_t color)
{
    begin(opcode::kWorldLight);
    m_message->addU8(intensity);
    m_message->addU8(color);
    return finish();
}

// The id stands alone here, without the 0xFFFF marker, since this message can refer to nothing but
// a creature.
std::string MessageWriter::creatureLight(uint32_t id, uint8_t intensity, uint8_t color)
{
    begin(opcode::kCreatureLight);
    m_message->addU32(id);
    m_message->addU8(intensity);
    m_message->addU8(color);
    return finish();
}

std::string MessageWriter::sessionEnd(uint8_t reason)
{
    begin(opcode::kSessionEnd);
    m_message->addU8(reason);
    return finish();
}

} // namespace scene
