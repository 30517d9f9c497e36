/*
 * Translates message modes to server bytes and back through two file-wide tables that describe one
 * protocol version at a time. buildMessageModesMap fills the client-to-server table from the
 * numbering of the version and then derives the reverse table from it, so it has to run before
 * either translation can succeed. The one-off lookup for another version goes through the same
 * numbering code but fills a map of its own.
 */
#include "game/protocol/chat/message_modes.h"

#include <absl/container/flat_hash_map.h>

#include <array>
#include <initializer_list>
#include <utility>

namespace Proto {

namespace {

using Crv::MessageMode;
using ModeByte = std::pair<uint8_t, uint8_t>;

using ModesMap = absl::flat_hash_map<uint8_t, uint8_t>;

// Client mode to server byte, for the protocol version built last.
ModesMap s_messageModesMap;
// Server byte to client mode, derived from the table above when it is built;
// before the first build no byte has a mode.
constexpr size_t kServerBytes = 256;
// The array has to start out full of MessageInvalid: zeroed entries would read back as
// MessageNone, a real mode.
std::array<uint8_t, kServerBytes> s_modesFromServer = [] {
    std::array<uint8_t, kServerBytes> modes{};
    modes.fill(MessageMode::MessageInvalid);
    return modes;
}();

// The first version of each numbering.
constexpr int kFirstModesVersion = 740;
constexpr int kSecondModesVersion = 840;
constexpr int kThirdModesVersion = 861;
constexpr int kSequentialModesVersion = 900;
constexpr int kShiftedModesVersion = 1036;
constexpr int kHintModesVersion = 1041;
constexpr int kHighlightModesVersion = 1055;

// The three early numberings follow no rule.
constexpr std::initializer_list<ModeByte> kFirstModes = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 4},   {7, 5},   {8, 12},  {12, 9},
    {13, 10}, {14, 11}, {15, 11}, {16, 20}, {17, 18}, {18, 19}, {19, 23}, {20, 22}, {28, 21},
    {43, 17}, {44, 16}, {45, 25}, {46, 24}, {47, 6},  {48, 7},  {49, 8},
};
// Pairs are client mode, then server byte. A byte may appear twice, as 6 does for modes 4 and 5;
// winsSharedByte settles which one reads back.
constexpr std::initializer_list<ModeByte> kSecondModes = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 6},   {5, 6},   {6, 8},   {7, 7},   {8, 15},  {11, 4},
    {12, 12}, {13, 13}, {14, 14}, {15, 14}, {16, 23}, {17, 21}, {18, 22}, {19, 26}, {20, 25}, {28, 24},
    {43, 20}, {44, 19}, {45, 18}, {46, 27}, {47, 9},  {48, 10}, {49, 11}, {51, 5},
};
constexpr std::initializer_list<ModeByte> kThirdModes = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 6},   {5, 6},   {6, 8},   {7, 7},   {8, 12},
    {10, 5},  {11, 4},  {12, 9},  {13, 10}, {14, 11}, {15, 11}, {16, 17}, {17, 15}, {18, 16},
    {19, 20}, {20, 19}, {28, 18}, {43, 14}, {44, 13}, {45, 22}, {46, 21},
};

// Maps an inclusive range of client modes, each to itself plus the shift, which may be negative.
// The sum must stay within 0 to 255, since the cast would wrap it silently.
void addRun(ModesMap& map, int firstMode, int lastMode, int shift)
{
    for (int mode = firstMode; mode <= lastMode; ++mode)
        map[uint8_t(mode)] = uint8_t(mode + shift);
}

void addModes(ModesMap& map, std::initializer_list<ModeByte> modes)
{
    for (const auto& [mode, byte] : modes)
        map[mode] = byte;
}

// Modes 0 to 42 are their own bytes; those from 43 up get none, so translating them fails.
void addSequentialModes(ModesMap& map)
{
    addRun(map, MessageMode::MessageNone, MessageMode::MessageBeyondLast, 0);
}

void addShiftedModes(ModesMap& map)
{
    addRun(map, MessageMode::MessageNone, MessageMode::MessageNpcFrom, 0);
    // From MessageNpcTo on the bytes run one higher, 11 to 12 and 42 to 43, which leaves byte 11
    // without a mode.
    addRun(map, MessageMode::MessageNpcTo, MessageMode::MessageBeyondLast, 1);
}

// Tutorial hints moved to 49, and the NPC's opening line took byte 10.
void addHintModes(ModesMap& map)
{
    addRun(map, MessageMode::MessageNone, MessageMode::MessageSpell, 0);
    // Modes 10 to 37 become bytes 11 to 38, freeing byte 10. MessageMana and MessageBeyondLast get
    // no byte in this numbering.
    addRun(map, MessageMode::MessageNpcFrom, MessageMode::MessageHotkeyUse, 1);
    addModes(map, {{MessageMode::MessageTutorialHint, 49},
                   {MessageMode::MessageThankYou, 40},
                   {MessageMode::MessageMarket, 41},
                   {MessageMode::MessageNpcFromStartBlock, 10}});
}

// The game highlight took byte 20; the newest modes follow at 48.
void addHighlightModes(ModesMap& map)
{
    addRun(map, MessageMode::MessageNone, MessageMode::MessageSpell, 0);
    addRun(map, MessageMode::MessageNpcFrom, MessageMode::MessageGame, 1);
    // The shift grows to 2 here because byte 20 is taken: MessageGame (18) ends at 19 and
    // MessageFailure (19) resumes at 21.
    addRun(map, MessageMode::MessageFailure, MessageMode::MessageBeyondLast, 2);
    addModes(map, {{MessageMode::MessageGameHighlight, 20}, {MessageMode::MessageNpcFromStartBlock, 10}});
    // Modes 52 to 56 land on bytes 48 to 52, clear of the run above, which ends at 44.
    addRun(map, MessageMode::MessageAttention, MessageMode::MessagePotion, -4);
}

// Of two client modes that share a server byte, the lower one reads back,
// except that the gamemaster's private-to mode wins over its private-from.
bool winsSharedByte(uint8_t mode, uint8_t other)
{
    // Both orders of the pair need an answer, because the hash map is walked in no fixed order and
    // the result must not depend on which mode comes first.
    if (mode == MessageMode::MessageGamemasterPrivateTo && other == MessageMode::MessageGamemasterPrivateFrom)
        return true;
    if (mode == MessageMode::MessageGamemasterPrivateFrom && other == MessageMode::MessageGamemasterPrivateTo)
        return false;
    return mode < other;
}

void buildModesFromServer()
{
    // Clearing first keeps bytes of the previous version from surviving. In the 840 numbering byte
    // 6 then reads back as mode 4 rather than 5, and byte 14 as mode 15 rather than 14.
    s_modesFromServer.fill(MessageMode::MessageInvalid);
    for (const auto& [client, byte] : s_messageModesMap) {
        uint8_t& found = s_modesFromServer[byte];
        if (found == MessageMode::MessageInvalid || winsSharedByte(client, found))
            found = client;
    }
}

void addModesOf(ModesMap& map, int version)
{
    // Tested from newest to oldest, so exactly one numbering applies: 1040 takes the shifted one
    // and 1041 the hint one. The map is only added to, so callers pass it empty.
    if (version >= kHighlightModesVersion)
        addHighlightModes(map);
    else if (version >= kHintModesVersion)
        addHintModes(map);
    else if (version >= kShiftedModesVersion)
        addShiftedModes(map);
    else if (version >= kSequentialModesVersion)
        addSequentialModes(map);
    else if (version >= kThirdModesVersion)
        addModes(map, kThirdModes);
    else if (version >= kSecondModesVersion)
        addModes(map, kSecondModes);
    else if (version >= kFirstModesVersion)
        addModes(map, kFirstModes);
}

// Returns int so that -1 stays distinct from byte 255.
int lookUp(const ModesMap& map, Crv::MessageMode mode)
{
    if (mode > MessageMode::MessageLast)
        return -1;
    const auto it = map.find(mode);
    return it == map.end() ? -1 : it->second;
}

} // namespace

void buildMessageModesMap(int version)
{
    // Without the clear, modes that only the previous version had would keep their bytes.
    s_messageModesMap.clear();
    addModesOf(s_messageModesMap, version);
    buildModesFromServer();
}

int translateMessageModeToServer(Crv::MessageMode mode)
{
    return lookUp(s_messageModesMap, mode);
}

int messageModeToServerFor(int version, Crv::MessageMode mode)
{
    // The numbering is built anew on each call, which costs more than a lookup in the shared
    // table.
    ModesMap map;
    addModesOf(map, version);
    return lookUp(map, mode);
}

Crv::MessageMode translateMessageModeFromServer(uint8_t mode)
{
    // A uint8_t index cannot run past the 256 entries, so no range check is needed.
    return MessageMode(s_modesFromServer[mode]);
}

} // namespace Proto
