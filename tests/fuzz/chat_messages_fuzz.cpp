// The chat and market messages of the game protocol, and the market's offer
// and statistics readers. The first byte picks a client version, the second
// switches the features these messages read, the third picks the message
// (or reader); the rest is its body. Whatever it holds, a message that fails
// hands nothing to the scripts and places no floating number; one that is
// read raises exactly one event whose values account for every byte it read:
// its text is the string that ends the read bytes, its mode is one the
// message may carry, and the lengths of its names and lists add up to the
// read size. An offer and a statistics list written back from what the
// readers returned are the bytes they read, and a statistics span never
// starts before time 0. Beside these, each input is decoded a second time
// from its bytes alone (chat_messages_oracle.h): a message read raises
// exactly the event, places exactly the floating numbers and reads exactly
// the bytes of that decoding, and one that fails fails for its reason, cut
// short or of a mode it cannot carry.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat_messages_oracle.h"
#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "fuzz_check.h"
#include "game/map/map.h"
#include "game/protocol/chat/message_mode.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/store_market/market.h"
#include "game/protocol/store_market/store_market_messages.h"
#include "game/server_message_builder.h"
#include "game/session/game.h"
#include "game/thing_type_builder.h"
#include "game/world/animated_text.h"
#include "game/world/local_player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"
#include "script_values.h"

namespace {

using Crv::MessageMode;

// Each run restarts the game session from the header bytes, decodes the body with chatoracle, then
// gives the same body to the client's handler or reader. The scripts flatten what reaches them
// into s_events, and floating numbers are taken from g_map after g_textDispatcher has been polled.
// A failure goes to checkFailure; a message read goes through checkRead, which derives its size
// from the event's own values, and then through checkReadAsDecoded, which compares it with the
// oracle. The checks take version and features from g_game, so the session must be set before any
// of them, and events and texts must be cleared between inputs.
constexpr uint16_t kVersions[] = {860, 949, 950, 980, 981, 1098, 1280, 1281, 1331, 1332, 1412};
constexpr Crv::GameFeature kFeatures[] = {
    Crv::kFeatureChannelPlayerList,
    Crv::kFeatureFormatCreatureName,
    Crv::kFeatureMessageStatements,
    Crv::kFeatureMessageLevel,
};
// Records of their own for the two readers, outside the server's opcodes.
constexpr uint8_t kReadOffer = 0x01;
constexpr uint8_t kReadStatistics = 0x02;
// The third input byte indexes this list modulo its size: with 11 records, byte 13 picks index 2,
// 0xAC. Adding or reordering records changes what existing inputs exercise, and a new one needs
// its own case in decodeIndependently, whose default takes it for statistics.
constexpr uint8_t kRecords[] = {0xAA, 0xAB, 0xAC, 0xAD, 0xB2, 0xB3, 0xB4, 0xF3, 0xF6, kReadOffer, kReadStatistics};
constexpr size_t kHeaderBytes = 3;
constexpr uint16_t kCommonItem = 101;
constexpr uint16_t kClassifiedItem = 106;
constexpr uint8_t kPlayerVocation = 7;

stdext::ManualTimeSource s_time{1'000'000'000};

using chatoracle::Event;
std::vector<Event> s_events;

void setUpOnce()
{
    // The fuzzer calls the entry point many times in one process, while the scripts, item types
    // and map are to be set up once.
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts(s_time);
    fuzz::values::bindSplitNotes(s_events);
    // The shape checks count on this flattening: a position gives three numbers, any other table
    // its length and then its elements, and nil a single -1. A list {{5, "Trade"}} becomes the
    // numbers 1, 2, 5 and the text "Trade".
    fuzz::values::recordOnEvents(
        "local function flatten(v)"
        " local kind = type(v)"
        " if kind == 'number' then noteNumber(v)"
        " elseif kind == 'string' then noteText(v)"
        " elseif kind == 'boolean' then noteNumber(v and 1 or 0)"
        " elseif kind == 'table' and v.x ~= nil then noteNumber(v.x) noteNumber(v.y) noteNumber(v.z)"
        " elseif kind == 'table' then noteNumber(#v) for i = 1, #v do flatten(v[i]) end"
        " else noteNumber(-1) end"
        " end ");
    g_things.init();
    testsupport::TypeBuilder(ThingCategoryItem, kCommonItem);
    // One item with a classification and one without let the current layout be read both with and
    // without a tier byte.
    testsupport::TypeBuilder(ThingCategoryItem, kClassifiedItem).type()->setClassification(1);
    g_map.init();
    g_app.setDrawTexts(true);
}

bool featureOn(Crv::GameFeature feature)
{
    return g_game.getFeature(feature);
}

bool currentLayout()
{
    return g_game.getClientVersion() > 1280;
}

bool classified(double itemId)
{
    return itemId == kClassifiedItem;
}

bool classifiedId(uint16_t itemId)
{
    // The oracle takes this uint16_t form as a callback, while classified takes a double because
    // event values are recorded as doubles.
    return classified(itemId);
}

template<typename List>
bool isIn(const List& list, int mode)
{
    return std::ranges::find(list, mode) != std::end(list);
}

// What follows the mode byte of a speech, by client mode: -1 when the mode
// is refused.
int talkFieldWidth(int mode)
{
    // The result is a byte count: 5 for a position, 2 for a channel, 4 for mode 47. 0 means the
    // mode is allowed with nothing after it, so callers must test for a negative value, not for
    // zero.
    constexpr int kAtPosition[] = {1, 2, 3, 9, 11, 34, 35, 43, 44, 51, 56};
    constexpr int kInChannel[] = {6, 7, 8, 13};
    constexpr int kBare[] = {4, 5, 10, 12, 14, 48, 49};
    if (isIn(kAtPosition, mode))
        return 5;
    if (isIn(kInChannel, mode))
        return 2;
    if (mode == 47)
        return 4;
    if (isIn(kBare, mode))
        return 0;
    return -1;
}

// The fields before a text message's text and how many numbers it may show.
struct TextFields
{
    int width = 0;
    size_t leastNumbers = 0;
    size_t mostNumbers = 0;
};

TextFields textFields(int mode)
{
    // The first 5 bytes are the position, followed by 5 bytes for each number, so a mode with two
    // takes 15. A wide number takes 9 bytes from version 1332 on: mode 24 has 10 bytes at 1331 and
    // 14 at 1332.
    constexpr int kInChannel[] = {6, 31, 32, 33};
    constexpr int kTwoNumbers[] = {21, 22, 25};
    constexpr int kOneNumber[] = {23, 26, 41};
    constexpr int kWideNumber[] = {24, 27};
    if (isIn(kInChannel, mode))
        return {2, 0, 0};
    if (isIn(kTwoNumbers, mode))
        return {5 + 2 * 5, 0, 2};
    if (isIn(kOneNumber, mode))
        return {5 + 5, 1, 1};
    if (isIn(kWideNumber, mode))
        return {5 + (g_game.getClientVersion() >= 1332 ? 9 : 5), 1, 1};
    return {0, 0, 0};
}

// The text is the string that ends the bytes read.
void checkTrailingText(std::string_view read, const std::string& text)
{
    // This goes first because the subtractions below are unsigned and would wrap for a text longer
    // than the bytes read. With 12 bytes read and a text of 3, the text starts at 9 and its length
    // stands at 7 and 8.
    fuzz::check(read.size() >= text.size() + 2, "the text is longer than what was read");
    const std::string_view tail = read.substr(read.size() - text.size());
    fuzz::check(tail == text, "the text is not the string that ends the message");
    const auto lengthAt = read.size() - text.size() - 2;
    const size_t length = uint8_t(read[lengthAt]) | size_t(uint8_t(read[lengthAt + 1])) << 8;
    fuzz::check(length == text.size(), "the text's length is not the one before it");
}

void checkTalk(const Event& event, std::string_view body, std::string_view read)
{
    fuzz::check(event.texts.size() == 2 && event.numbers.size() >= 4, "a speech event of the wrong shape");
    const int mode = int(event.numbers[1]);
    const int field = talkFieldWidth(mode);
    fuzz::check(field >= 0, "a speech of a mode it cannot carry was read");
    // The statement number is looked up in the body because the event does not carry it: above
    // version 1280 a nonzero one is followed by one more byte. The four zeros are built with a
    // count, since a literal would end at its first zero.
    const bool statements = featureOn(Crv::kFeatureMessageStatements);
    const bool statementByte =
        statements && body.size() >= 4 && body.substr(0, 4) != std::string(4, '\0') && g_game.getClientVersion() > 1280;
    // With statements and levels on, version 1281, a nonzero statement, name "Bob", mode 7 and
    // text "hi", this is 4 + 2 + 3 + 1 + 2 + 1 + 2 + 2 + 2 = 19 bytes.
    const size_t expected = (statements ? 4 : 0) + 2 + event.texts[0].size() + (statementByte ? 1 : 0) +
                            (featureOn(Crv::kFeatureMessageLevel) ? 2 : 0) + 1 + size_t(field) + 2 +
                            event.texts[1].size();
    fuzz::check(read.size() == expected, "a speech read other than its fields");
    checkTrailingText(read, event.texts[1]);
    if (!featureOn(Crv::kFeatureMessageLevel))
        fuzz::check(event.numbers[0] == 0, "a level without the level feature");
    if (field != 2)
        fuzz::check(event.numbers[2] == 0, "a channel for a mode without one");
    // A mode with a position may carry the one that stands for none, which
    // the scripts get as nil.
    const bool noSquare =
        field == 5 && read.substr(read.size() - event.texts[1].size() - 2 - 5, 5) == std::string(5, '\xFF');
    // Level, mode and channel are three numbers; a position adds three more for 6, while nil adds
    // only a -1 for 4. So the count alone tells whether the scripts got a position.
    fuzz::check((event.numbers.size() == 6) == (field == 5 && !noSquare), "a position for a mode without one, or none");
}

void checkTextMessage(const Event& event, std::string_view read)
{
    fuzz::check(event.texts.size() == 1 && event.numbers.size() == 1, "a text message event of the wrong shape");
    const int mode = int(event.numbers[0]);
    fuzz::check(mode <= Crv::MessageLast, "a text message of no mode");
    const TextFields fields = textFields(mode);
    fuzz::check(read.size() == 1 + size_t(fields.width) + 2 + event.texts[0].size(),
                "a text message read other than its fields");
    checkTrailingText(read, event.texts[0]);
    // Polled before the map is looked at, so that work waiting in the dispatcher has been done
    // when the numbers are counted.
    g_textDispatcher.poll();
    const auto& numbers = g_map.getAnimatedTexts();
    // Two numbers of one colour may show as one.
    fuzz::check(numbers.size() <= fields.mostNumbers && numbers.size() >= std::min<size_t>(fields.leastNumbers, 1),
                "a text message showed a number it does not carry, or none it does");
    for (const AnimatedTextPtr& number : numbers) {
        const std::string text = number->getText();
        fuzz::check(!text.empty() && std::ranges::all_of(text, [](char c) { return std::isdigit(uint8_t(c)); }),
                    "a floating number that is not a decimal");
        const uint8_t alpha = number->getColor().a();
        fuzz::check(alpha == 0 || alpha == 255, "a floating number neither opaque nor transparent");
    }
}

size_t namesLength(const Event& event)
{
    // Each name counts with its two length bytes: "Bob" and "Al" take 5 + 4 = 9.
    size_t length = 0;
    for (const auto& text : event.texts)
        length += 2 + text.size();
    return length;
}

void checkMarketEnter(const Event& event, size_t read)
{
    const auto& n = event.numbers;
    fuzz::check(n.size() >= 4, "a market-enter event of the wrong shape");
    const auto entries = size_t(n[0]);
    const size_t width = currentLayout() ? 3 : 2;
    // The numbers are the entry count, then for each entry its list length and its 2 or 3 values,
    // then three closing values. Two entries make 1 + 2 * 4 + 3 = 12 numbers in the current layout
    // and 1 + 2 * 3 + 3 = 10 in the older one.
    fuzz::check(n.size() == 1 + entries * (width + 1) + 3, "a market entry of the wrong size");
    size_t expected = 0;
    for (size_t i = 0; i < entries; ++i) {
        const double* entry = &n[1 + i * (width + 1)];
        fuzz::check(entry[0] == double(width), "a market entry of the wrong size");
        const bool tier = currentLayout() && classified(entry[1]);
        if (currentLayout() && !tier)
            fuzz::check(entry[2] == 0, "a tier for an unclassified item");
        // An event entry in the current layout has a tier slot even where the wire has no tier
        // byte; such a slot must be 0 and adds nothing to the size.
        expected += 4 + (tier ? 1 : 0);
    }
    const double balance = n[n.size() - 2];
    const double vocation = n[n.size() - 1];
    const uint16_t version = g_game.getClientVersion();
    if (currentLayout()) {
        expected += 3;
        // The scripts get nil for both here, which the flattening records as -1.
        fuzz::check(balance == -1 && vocation == -1, "a balance or vocation the layout does not carry");
    } else {
        // Besides its entries a 949 message has 4 + 1 + 3 = 8 bytes, a 950 one 7 and a 981 one 11.
        // From 950 on the vocation is not on the wire and has to come from the local player.
        expected += (version >= 981 ? 8 : 4) + (version <= 949 ? 1 : 0) + 3;
        if (version >= 950)
            fuzz::check(vocation == kPlayerVocation, "not the local player's vocation");
    }
    fuzz::check(read == expected, "a market-enter read other than its fields");
}

bool namesItsItem(uint16_t target)
{
    // For these four targets the offer's bytes hold the item id; any other target is itself the id
    // of the browsed item.
    return target == 0xFFFF || target == 0xFFFE || target == 1 || target == 2;
}

std::string encodeOffer(const MarketOffer& offer)
{
    // Writes the fields in the order the reader takes them, so the result can be compared byte for
    // byte. An older offer for target 101 from "Bob" takes 4 + 2 + 2 + 4 + 5 = 17 bytes. Targets
    // 0xFFFE and 2 end after the price, with neither a state nor a name.
    testsupport::ServerMessageBuilder out;
    out.u32(offer.timestamp).u16(offer.counter);
    if (namesItsItem(offer.browseTarget)) {
        out.u16(offer.itemId);
        if (currentLayout() && classified(offer.itemId))
            out.u8(offer.tier);
    }
    out.u16(offer.amount);
    if (currentLayout())
        out.u64(offer.price);
    else
        out.u32(uint32_t(offer.price));
    if (offer.browseTarget == 0xFFFF || offer.browseTarget == 1)
        out.u8(offer.state);
    else if (!namesItsItem(offer.browseTarget))
        out.string(offer.playerName);
    return out.bytes();
}

void readOffer(ProtocolGame& protocol, const InputMessagePtr& msg, std::string_view body)
{
    const uint8_t kind = msg->getU8();
    const uint16_t target = msg->getU16();
    // Kind and target are parameters of the reader and not part of the offer, so the comparison
    // starts after their three bytes. A body too short for them throws from here, and the entry
    // point handles it like any other failed read.
    const int start = msg->getReadSize();
    const MarketOffer offer = gameprotocol::readMarketOffer(msg, kind, target);
    const std::string_view read = body.substr(size_t(start), size_t(msg->getReadSize() - start));
    fuzz::check(encodeOffer(offer) == read, "an offer written back is not what was read");
    fuzz::check(offer.offerKind == kind && offer.browseTarget == target, "an offer lost its kind or target");
    if (!namesItsItem(target))
        fuzz::check(offer.itemId == target && offer.tier == 0, "a browsed item's offer named another item");
    // encodeOffer narrows an old price to 32 bits; this makes sure that nothing was lost by it.
    if (!currentLayout())
        fuzz::check(offer.tier == 0 && offer.price <= UINT32_MAX, "an old offer with a tier or a wide price");
    fuzz::check(s_events.size() == 1 && s_events[0].name == "onMarketReadOffer", "an offer without its event");
    const Event& event = s_events[0];
    // The order is that of the event's arguments, not of the wire, so a change to the script call
    // has to be followed here.
    const std::vector<double> expected = {double(offer.offerKind), double(offer.amount),       double(offer.counter),
                                          double(offer.itemId),    double(offer.price),        double(offer.state),
                                          double(offer.timestamp), double(offer.browseTarget), double(offer.tier)};
    fuzz::check(event.numbers == expected && event.texts == std::vector<std::string>{offer.playerName},
                "the offer's event does not carry the offer");
}

void readStatistics(const InputMessagePtr& msg, std::string_view body)
{
    const uint8_t kind = msg->getU8();
    const uint32_t time = msg->getU32();
    const bool wide = msg->getU8() != 0;
    const int start = msg->getReadSize();
    const auto list = market::readMarketStatsList(msg, kind, time, wide);
    const std::string_view read = body.substr(size_t(start), size_t(msg->getReadSize() - start));
    testsupport::ServerMessageBuilder out;
    out.u8(uint8_t(list.size()));
    // A time smaller than the span gives 0, where the unsigned subtraction would wrap to a time
    // far in the future.
    const uint64_t spanStart = time >= market::kStatisticsSpanSeconds ? time - market::kStatisticsSpanSeconds : 0;
    for (const auto& entry : list) {
        fuzz::check(entry.size() == 6, "a statistics entry of other than six numbers");
        fuzz::check(entry[0] == spanStart, "a statistics span that does not start a day before, or at 0");
        fuzz::check(entry[1] == kind, "a statistics entry of another kind");
        fuzz::check(entry[2] <= UINT32_MAX, "a statistics count wider than its field");
        // An entry goes back as a 4-byte count and three numbers of 8 or 4 bytes, so two wide
        // entries with the leading count byte make 1 + 2 * 28 = 57 bytes. The span start and the
        // kind are not on the wire and are only checked.
        out.u32(uint32_t(entry[2]));
        for (size_t i = 3; i < 6; ++i) {
            if (wide)
                out.u64(entry[i]);
            else
                out.u32(uint32_t(entry[i]));
        }
    }
    fuzz::check(out.bytes() == read, "a statistics list written back is not what was read");
    fuzz::check(s_events.empty(), "the statistics reader raised an event");
}

void checkRead(uint8_t record, std::string_view body, size_t readSize)
{
    // Only the server's messages come here; the two readers make their own checks.
    fuzz::check(s_events.size() == 1, "a message raised other than one event");
    const Event& event = s_events[0];
    const std::string_view read = body.substr(0, readSize);
    const bool lists = featureOn(Crv::kFeatureChannelPlayerList);
    switch (record) {
        case 0xAA:
            checkTalk(event, body, read);
            break;
        case 0xB4:
            checkTextMessage(event, read);
            break;
        case 0xAB:
            // Each channel is flattened to its list length, its id and its name, after the count
            // of channels. "Help" and "Trade" give 5 numbers and 2 texts, and 1 + 4 + 6 + 7 = 18
            // bytes read.
            fuzz::check(event.numbers.size() == 1 + 2 * event.texts.size() && event.numbers[0] == event.texts.size(),
                        "a channel list event of the wrong shape");
            fuzz::check(readSize == 1 + 2 * event.texts.size() + namesLength(event), "a channel list misread");
            break;
        case 0xAC:
        case 0xB2:
            // With the player list feature at least 4 more bytes follow the names, so this is only
            // a lower bound; the exact size is compared in checkReadAsDecoded.
            fuzz::check(lists ? readSize >= 2 + namesLength(event) + 4 : readSize == 2 + namesLength(event),
                        "a channel opening misread");
            break;
        case 0xAD:
            fuzz::check(readSize == namesLength(event), "a private channel misread");
            break;
        case 0xB3:
            fuzz::check(readSize == 2, "a channel closing misread");
            break;
        case 0xF3:
            fuzz::check(readSize == 2 + namesLength(event) + 1, "a channel event misread");
            break;
        case 0xF6:
            checkMarketEnter(event, readSize);
            break;
        default:
            break;
    }
}

chatoracle::Expected decodeIndependently(uint8_t record, std::string_view body)
{
    switch (record) {
        case 0xAA:
            return chatoracle::talk(body);
        case 0xB4:
            return chatoracle::textMessage(body);
        case 0xAB:
            return chatoracle::channelList(body);
        case 0xAC:
            return chatoracle::openChannel(body, "onOpenChannel");
        case 0xB2:
            return chatoracle::openChannel(body, "onOpenOwnPrivateChannel");
        case 0xAD:
            return chatoracle::openPrivateChannel(body);
        case 0xB3:
            return chatoracle::closeChannel(body);
        case 0xF3:
            return chatoracle::channelEvent(body);
        case 0xF6:
            return chatoracle::marketEnter(body, classifiedId, kPlayerVocation);
        case kReadOffer:
            return chatoracle::marketOffer(body, classifiedId);
        default:
            return chatoracle::marketStatistics(body);
    }
}

// A failure is sound only for its reason: the body really is shorter than
// its fields, or the mode byte's mode is one the message cannot carry.
void checkFailure(const chatoracle::Expected& expected, const std::string& error)
{
    switch (expected.outcome) {
        case chatoracle::Outcome::CutShort:
            // The exception's text is compared whole, so rewording it in InputMessage means
            // changing it here as well.
            fuzz::check(error == "InputMessage eof reached", "a message cut short failed for another reason");
            break;
        case chatoracle::Outcome::UnknownMode:
            fuzz::check(error == expected.modeError, "a message of a mode it cannot carry failed for another reason");
            break;
        case chatoracle::Outcome::Read:
            fuzz::fail("a message that holds all its fields failed");
    }
}

std::vector<chatoracle::Floating> floatingOnMap()
{
    // The numbers are listed in the map's order, and checkReadAsDecoded compares them in that
    // order with the oracle's.
    g_textDispatcher.poll();
    std::vector<chatoracle::Floating> placed;
    for (const AnimatedTextPtr& number : g_map.getAnimatedTexts()) {
        const Position& at = number->getPosition();
        placed.push_back({number->getText(), number->getColor().rgba(), at.x, at.y, at.z});
    }
    return placed;
}

// What was read is what the bytes decode to: the same size, the same event
// and the same floating numbers.
void checkReadAsDecoded(const chatoracle::Expected& expected, size_t readSize)
{
    // The outcome is tested before the size and the events, so that a wrongly accepted message is
    // reported as such and not as a mere difference in size.
    fuzz::check(expected.outcome != chatoracle::Outcome::CutShort, "a message shorter than its fields was read");
    fuzz::check(expected.outcome != chatoracle::Outcome::UnknownMode, "a message of a mode it cannot carry was read");
    fuzz::check(readSize == expected.size, "a message read other than the bytes of its fields");
    fuzz::check(s_events == expected.events, "a message raised other than the event its bytes hold");
    fuzz::check(floatingOnMap() == expected.floating, "a message placed other than the floating numbers it holds");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    // Has to come before the decoding and the checks, as currentLayout and featureOn ask g_game
    // for the version and features set here.
    fuzz::restartGameSessionFromHeader(data, kVersions, kFeatures);
    const uint8_t record = kRecords[data[2] % std::size(kRecords)];
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);

    const auto player = std::make_shared<LocalPlayer>();
    player->setVocation(kPlayerVocation);
    const auto protocol = std::make_shared<ProtocolGame>();
    protocol->setLocalPlayer(player);
    // Cleared once the session and the player are set up, so that only events raised by this
    // message are counted.
    s_events.clear();
    auto msg = std::make_shared<InputMessage>();
    msg->setBuffer(body);
    const chatoracle::Expected expected = decodeIndependently(record, body);

    std::optional<std::string> error;
    try {
        if (record == kReadOffer)
            readOffer(*protocol, msg, body);
        else if (record == kReadStatistics)
            readStatistics(msg, body);
        else
            gameopcodes::selectVariant(record, g_game)->handler(*protocol, msg);
    } catch (const stdext::exception& e) {
        error = e.what();
    }
    fuzz::check(msg->getReadSize() <= int(body.size()), "read past the message");
    if (error) {
        fuzz::check(s_events.empty(), "a failed message reached the scripts");
        // Without this poll a number still waiting in the dispatcher would escape the check that
        // follows.
        g_textDispatcher.poll();
        fuzz::check(g_map.getAnimatedTexts().empty(), "a failed message placed a floating number");
        checkFailure(expected, *error);
    } else {
        // readOffer and readStatistics have compared their results already, and statistics raise
        // no event, which checkRead would reject.
        if (record != kReadOffer && record != kReadStatistics)
            checkRead(record, body, size_t(msg->getReadSize()));
        checkReadAsDecoded(expected, size_t(msg->getReadSize()));
    }

    // Texts still waiting are placed first and then removed with the rest; left over, they would
    // be counted against the next input.
    g_textDispatcher.poll();
    g_map.cleanTexts();
    fuzz::runTimersOutAndCleanMap(s_time);
    return 0;
}
