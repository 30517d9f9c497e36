#pragma once

// The chat and market messages decoded a second time, straight from the
// bytes and the session's version and features: what a message must raise
// (its event as the fuzz target's scripts flatten it), the floating numbers
// it must place, how many bytes it must read, or why it must fail. Nothing
// here calls the protocol's readers; the mode byte goes through the session's
// message-mode table only.

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_cursor.h"
#include "game/protocol/chat/message_mode.h"
#include "game/protocol/chat/message_modes.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "script_values.h"

namespace chatoracle {

// One event as the scripts got it: its numbers and texts in order, tables
// flattened (a list as its length and its elements, a position as x, y, z,
// nil as -1).
using Event = fuzz::values::SplitEvent;

// A floating number as the map must hold it.
struct Floating
{
    std::string text;
    uint32_t rgba = 0;
    int x = 0;
    int y = 0;
    int z = 0;

    bool operator==(const Floating&) const = default;
};

enum class Outcome { Read, CutShort, UnknownMode };

struct Expected
{
    Outcome outcome = Outcome::Read;
    // The failure text of an unknown mode.
    std::string modeError;
    size_t size = 0;
    // No event for a record that raises none.
    std::vector<Event> events;
    std::vector<Floating> floating;
};

using Cursor = fuzz::ByteCursor;

struct Square
{
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t z = 0;

    // The position every coordinate of which is at its top stands for none.
    bool isNone() const { return x == 0xFFFF && y == 0xFFFF && z == 0xFF; }
};

inline Square readSquare(Cursor& in)
{
    Square square;
    square.x = in.u16();
    square.y = in.u16();
    square.z = in.u8();
    return square;
}

inline void addSquare(Event& event, const Square& square)
{
    if (square.isNone()) {
        event.numbers.push_back(-1);
        return;
    }
    event.numbers.insert(event.numbers.end(), {double(square.x), double(square.y), double(square.z)});
}

template<typename List>
bool isIn(const List& list, int value)
{
    for (const auto item : list) {
        if (item == value)
            return true;
    }
    return false;
}

inline bool featureOn(Crv::GameFeature feature)
{
    return g_game.getFeature(feature);
}

inline bool currentMarketLayout()
{
    return g_game.getClientVersion() > 1280;
}

// The first letter and every one after a blank upper-cased, ASCII only.
inline std::string speakerName(std::string name)
{
    if (!featureOn(Crv::kFeatureFormatCreatureName))
        return name;
    for (size_t i = 0; i < name.size(); ++i) {
        if ((i == 0 || name[i - 1] == ' ') && name[i] >= 'a' && name[i] <= 'z')
            name[i] = char(name[i] - 'a' + 'A');
    }
    return name;
}

// The protocol's 216-colour cube as packed rgba (red in the low byte); the
// bytes outside it are fully transparent.
inline uint32_t cubeRgba(uint8_t byte)
{
    if (byte == 0 || byte > 215)
        return 0;
    const uint32_t red = (byte / 36) * 51;
    const uint32_t green = (byte / 6 % 6) * 51;
    const uint32_t blue = (byte % 6) * 51;
    return red | green << 8 | blue << 16 | 0xFFu << 24;
}

// Ends the reading: cut short, or read with the size taken.
inline Expected finish(const Cursor& in, Expected expected)
{
    if (in.isShort())
        return {Outcome::CutShort, {}, 0, {}, {}};
    expected.size = in.at();
    return expected;
}

inline Expected unknownMode(const char* parser, uint8_t byte)
{
    return {Outcome::UnknownMode, std::string(parser) + ": unknown message mode " + std::to_string(byte), 0, {}, {}};
}

// ---- speech ------------------------------------------------------------------

inline Expected talk(std::string_view body)
{
    constexpr int kAtSquare[] = {1, 2, 3, 9, 11, 34, 35, 43, 44, 51, 56};
    constexpr int kInChannel[] = {6, 7, 8, 13};
    constexpr int kBare[] = {4, 5, 10, 12, 14, 48, 49};
    constexpr int kComplaint = 47;
    Cursor in(body);
    const uint32_t statement = featureOn(Crv::kFeatureMessageStatements) ? in.u32() : 0;
    const std::string name = speakerName(in.string());
    if (statement != 0 && g_game.getClientVersion() > 1280)
        in.u8();
    const uint16_t level = featureOn(Crv::kFeatureMessageLevel) ? in.u16() : 0;
    const uint8_t byte = in.u8();
    if (in.isShort())
        return finish(in, {});
    const int mode = Proto::translateMessageModeFromServer(byte);
    Square square{0xFFFF, 0xFFFF, 0xFF};
    uint16_t channel = 0;
    if (isIn(kAtSquare, mode))
        square = readSquare(in);
    else if (isIn(kInChannel, mode))
        channel = in.u16();
    else if (mode == kComplaint)
        in.u32();
    else if (!isIn(kBare, mode))
        return unknownMode("ProtocolGame::parseTalk", byte);
    const std::string text = in.string();
    Event event{"onTalk", {double(level), double(mode), double(channel)}, {name, text}};
    addSquare(event, square);
    return finish(in, {Outcome::Read, {}, 0, {event}, {}});
}

// ---- text messages -------------------------------------------------------------

struct Number
{
    uint64_t value = 0;
    uint8_t color = 0;
};

// Two numbers of one colour at one square show as their sum when both read
// as ints; any other pair shows as two.
inline std::vector<Floating> floatingNumbers(const std::vector<Number>& numbers, const Square& square)
{
    std::vector<Floating> shown;
    for (const Number& number : numbers) {
        const Floating next{std::to_string(number.value), cubeRgba(number.color), square.x, square.y, square.z};
        if (!shown.empty() && shown.back().rgba == next.rgba && numbers.front().value <= INT_MAX &&
            number.value <= INT_MAX) {
            shown.back().text = std::to_string(numbers.front().value + number.value);
            continue;
        }
        shown.push_back(next);
    }
    return shown;
}

inline Expected textMessage(std::string_view body)
{
    constexpr int kInChannel[] = {6, 31, 32, 33};
    constexpr int kTwoNumbers[] = {21, 22, 25};
    constexpr int kOneNumber[] = {23, 26, 41};
    constexpr int kWideNumber[] = {24, 27};
    Cursor in(body);
    const uint8_t byte = in.u8();
    if (in.isShort())
        return finish(in, {});
    const int mode = Proto::translateMessageModeFromServer(byte);
    if (mode == Crv::MessageInvalid)
        return unknownMode("ProtocolGame::parseTextMessage", byte);
    Square square;
    std::vector<Number> numbers;
    const bool wide = g_game.getClientVersion() >= 1332;
    if (isIn(kInChannel, mode)) {
        in.u16();
    } else if (isIn(kTwoNumbers, mode)) {
        square = readSquare(in);
        for (int i = 0; i < 2; ++i) {
            const uint32_t value = in.u32();
            const uint8_t color = in.u8();
            if (value != 0)
                numbers.push_back({value, color});
        }
    } else if (isIn(kOneNumber, mode) || isIn(kWideNumber, mode)) {
        square = readSquare(in);
        const uint64_t value = wide && isIn(kWideNumber, mode) ? in.u64() : in.u32();
        numbers.push_back({value, in.u8()});
    }
    const std::string text = in.string();
    const Event event{"onTextMessage", {double(mode)}, {text}};
    return finish(in, {Outcome::Read, {}, 0, {event}, floatingNumbers(numbers, square)});
}

// ---- channels ------------------------------------------------------------------

inline Expected channelList(std::string_view body)
{
    Cursor in(body);
    const uint8_t count = in.u8();
    Event event{"onChannelList", {double(count)}, {}};
    for (int i = 0; i < count && !in.isShort(); ++i) {
        event.numbers.insert(event.numbers.end(), {2, double(in.u16())});
        event.texts.push_back(in.string());
    }
    return finish(in, {Outcome::Read, {}, 0, {event}, {}});
}

// The joined and invited players: two u16-counted lists of names.
inline void skipPlayerLists(Cursor& in)
{
    for (int list = 0; list < 2; ++list) {
        for (uint16_t count = in.u16(); count > 0 && !in.isShort(); --count)
            in.string();
    }
}

inline Expected openChannel(std::string_view body, const char* eventName)
{
    Cursor in(body);
    const uint16_t channel = in.u16();
    const std::string name = in.string();
    if (featureOn(Crv::kFeatureChannelPlayerList))
        skipPlayerLists(in);
    return finish(in, {Outcome::Read, {}, 0, {{eventName, {double(channel)}, {name}}}, {}});
}

inline Expected openPrivateChannel(std::string_view body)
{
    Cursor in(body);
    const std::string name = speakerName(in.string());
    return finish(in, {Outcome::Read, {}, 0, {{"onOpenPrivateChannel", {}, {name}}}, {}});
}

inline Expected closeChannel(std::string_view body)
{
    Cursor in(body);
    const uint16_t channel = in.u16();
    return finish(in, {Outcome::Read, {}, 0, {{"onCloseChannel", {double(channel)}, {}}}, {}});
}

inline Expected channelEvent(std::string_view body)
{
    Cursor in(body);
    const uint16_t channel = in.u16();
    const std::string name = in.string();
    const uint8_t kind = in.u8();
    return finish(in, {Outcome::Read, {}, 0, {{"onChannelEvent", {double(channel), double(kind)}, {name}}}, {}});
}

// ---- market ----------------------------------------------------------------------

// The entries of a market-enter: {id, tier, count} in the current layout,
// where only a classified item's entry carries its tier, {id, count} in the
// old one.
inline void marketEntries(Cursor& in, Event& event, bool (*classified)(uint16_t))
{
    const uint16_t count = in.u16();
    event.numbers.push_back(count);
    for (uint16_t i = 0; i < count && !in.isShort(); ++i) {
        const uint16_t id = in.u16();
        if (currentMarketLayout()) {
            const uint8_t tier = classified(id) ? in.u8() : 0;
            event.numbers.insert(event.numbers.end(), {3, double(id), double(tier), double(in.u16())});
        } else {
            event.numbers.insert(event.numbers.end(), {2, double(id), double(in.u16())});
        }
    }
}

inline Expected marketEnter(std::string_view body, bool (*classified)(uint16_t), uint8_t playerVocation)
{
    Cursor in(body);
    Event event{"onMarketEnter", {}, {}};
    if (currentMarketLayout()) {
        const uint8_t activeOffers = in.u8();
        marketEntries(in, event, classified);
        event.numbers.insert(event.numbers.end(), {double(activeOffers), -1, -1});
        return finish(in, {Outcome::Read, {}, 0, {event}, {}});
    }
    const uint16_t version = g_game.getClientVersion();
    const uint64_t balance = version >= 981 ? in.u64() : in.u32();
    const uint8_t vocation = version <= 949 ? in.u8() : playerVocation;
    const uint8_t activeOffers = in.u8();
    marketEntries(in, event, classified);
    event.numbers.insert(event.numbers.end(), {double(activeOffers), double(balance), double(vocation)});
    return finish(in, {Outcome::Read, {}, 0, {event}, {}});
}

// The fuzz target's own head (kind, browse target) and one offer.
inline Expected marketOffer(std::string_view body, bool (*classified)(uint16_t))
{
    Cursor in(body);
    const uint8_t kind = in.u8();
    const uint16_t target = in.u16();
    const uint32_t timestamp = in.u32();
    const uint16_t counter = in.u16();
    const bool ownOffers = target == 0xFFFF || target == 1;
    const bool ownHistory = target == 0xFFFE || target == 2;
    uint16_t item = target;
    uint8_t tier = 0;
    if (ownOffers || ownHistory) {
        item = in.u16();
        if (currentMarketLayout() && classified(item))
            tier = in.u8();
    }
    const uint16_t amount = in.u16();
    const uint64_t price = currentMarketLayout() ? in.u64() : in.u32();
    const uint8_t state = ownOffers ? in.u8() : 0;
    const std::string player = !ownOffers && !ownHistory ? in.string() : std::string();
    const Event event{"onMarketReadOffer",
                      {double(kind), double(amount), double(counter), double(item), double(price), double(state),
                       double(timestamp), double(target), double(tier)},
                      {player}};
    return finish(in, {Outcome::Read, {}, 0, {event}, {}});
}

// The fuzz target's own head (kind, time, wide flag) and one statistics list.
inline Expected marketStatistics(std::string_view body)
{
    Cursor in(body);
    in.u8();
    in.u32();
    const size_t figure = in.u8() != 0 ? 8 : 4;
    for (uint8_t count = in.u8(); count > 0 && !in.isShort(); --count) {
        in.u32();
        for (int i = 0; i < 3; ++i)
            in.number(figure);
    }
    return finish(in, {});
}

} // namespace chatoracle
