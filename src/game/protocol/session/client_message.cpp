/*
 * Writes a client message field by field into one OutputMessage, testing a checked value before
 * any of its bytes go in. Each writer returns the message so that fields chain, and the sized
 * integers and list counts meet in one path that pairs the range test with the write. A refusal
 * leaves as an exception, which the failure report sorts from other errors.
 */
#include "game/protocol/session/client_message.h"

#include <fmt/format.h>

#include <string>

#include "core/app/logger.h"
#include "game/map/position.h"
#include "script/lua_interface.h"

namespace {

// Indexed by byte width, so 1, 2 and 4 hold their limits; the zeros at 0 and 3 fill places no
// writer here asks for.
constexpr int64_t kMaxOfWidth[] = {0, 0xff, 0xffff, 0, 0xffffffff};

const char* widthName(int bytes)
{
    switch (bytes) {
        case 1:
            return "u8";
        case 2:
            return "u16";
        default:
            return "u32";
    }
}

} // namespace

ClientMessageRefusal::~ClientMessageRefusal() = default;

// The builder name is kept as a view, so its text must outlive this message.
ClientMessage::ClientMessage(std::string_view builder, uint8_t opcode) :
    m_builder(builder), m_message(std::make_shared<OutputMessage>())
{
    m_message->addU8(opcode);
}

ClientMessage& ClientMessage::checkedInteger(int64_t value, int bytes, std::string_view field)
{
    // The test runs on the wide value, before the casts below: 300 for a u8 gives 300 > 255 and is
    // refused, where the cast alone would write 44.
    if (value < 0 || value > kMaxOfWidth[bytes])
        throw ClientMessageRefusal("{}: {} {} does not fit its {} field", m_builder, field, value, widthName(bytes));
    switch (bytes) {
        case 1:
            m_message->addU8(uint8_t(value));
            break;
        case 2:
            m_message->addU16(uint16_t(value));
            break;
        default:
            m_message->addU32(uint32_t(value));
            break;
    }
    return *this;
}

ClientMessage& ClientMessage::u8(int64_t value, std::string_view field)
{
    return checkedInteger(value, 1, field);
}

ClientMessage& ClientMessage::u16(int64_t value, std::string_view field)
{
    return checkedInteger(value, 2, field);
}

ClientMessage& ClientMessage::u32(int64_t value, std::string_view field)
{
    return checkedInteger(value, 4, field);
}

// Takes the whole unsigned range, so there is nothing to check; a negative argument would convert
// first, -1 arriving as 2^64 - 1.
ClientMessage& ClientMessage::u64(uint64_t value)
{
    m_message->addU64(value);
    return *this;
}

ClientMessage& ClientMessage::boolean(bool value)
{
    m_message->addU8(value ? 1 : 0);
    return *this;
}

ClientMessage& ClientMessage::u8OrU16(bool wide, int64_t value, std::string_view field)
{
    return wide ? u16(value, field) : u8(value, field);
}

ClientMessage& ClientMessage::string(std::string_view text, std::string_view field)
{
    if (text.size() > kMaxStringLength)
        throw ClientMessageRefusal("{}: {} of {} bytes is longer than its string field holds ({})", m_builder, field,
                                   text.size(), kMaxStringLength);
    m_message->addString(text);
    return *this;
}

ClientMessage& ClientMessage::position(const Position& position, std::string_view field)
{
    // Both coordinates are tested before either is written; without this, addPosition's cast would
    // turn an x of 65536 into 0.
    if (position.x < 0 || position.x > 0xffff || position.y < 0 || position.y > 0xffff)
        throw ClientMessageRefusal("{}: {} {} does not fit its position field", m_builder, field, position.toString());
    clientmessage::addPosition(*m_message, position);
    return *this;
}

ClientMessage& ClientMessage::zeros(int count)
{
    m_message->addPaddingBytes(count, 0);
    return *this;
}

ClientMessage& ClientMessage::checkedCount(size_t count, size_t max, std::string_view field)
{
    if (count > max)
        throw ClientMessageRefusal("{}: {} has {} elements, more than its count field holds ({})", m_builder, field,
                                   count, max);
    // `max` also picks the width: 255 writes one byte, any other limit two, so a further count
    // width needs its own branch here.
    return max == kMaxCount8 ? u8(int64_t(count), field) : u16(int64_t(count), field);
}

ClientMessage& ClientMessage::count8(size_t count, std::string_view field)
{
    return checkedCount(count, kMaxCount8, field);
}

ClientMessage& ClientMessage::count16(size_t count, std::string_view field)
{
    return checkedCount(count, kMaxCount16, field);
}

ClientMessage& ClientMessage::thing(const Position& position, int64_t thingId, int64_t stackPos, std::string_view side)
{
    // `this->` is needed because the parameter hides the method of the same name.
    if (side.empty())
        return this->position(position, "position").u16(thingId, "thing id").u8(stackPos, "stack position");
    const std::string prefix(side);
    return this->position(position, prefix + " position")
        .u16(thingId, prefix + " thing id")
        .u8(stackPos, prefix + " stack position");
}

void ClientMessage::checkFrameRoom(const FrameFormat& format) const
{
    // The frame's size is worked out from the bytes written so far, so this must run after the
    // last field.
    const uint32_t size = m_message->getMessageSize();
    const uint32_t frame = protocolframe::trailerBytes(format, size);
    if (!m_message->canWrite(frame))
        throw ClientMessageRefusal("{}: a message of {} bytes leaves no room for the {} bytes its frame appends",
                                   m_builder, size, frame);
}

namespace clientmessage {

void addPosition(OutputMessage& msg, const Position& position)
{
    msg.addU16(uint16_t(position.x));
    msg.addU16(uint16_t(position.y));
    msg.addU8(position.z);
}

void reportFailure(std::string_view builder, std::exception_ptr failure)
{
    // Rethrowing sorts the failure by type, so the pointer must not be null. The refusal clause
    // stands first because handlers are tried in order.
    try {
        std::rethrow_exception(failure);
    } catch (const ClientMessageRefusal& refusal) {
        // Inside a script's call the script hears of it (and its error is
        // logged where the script was run); otherwise the log is all there is.
        if (g_lua.getNativeCallDepth() != 0)
            throw;
        g_logger.error("{}", refusal.what());
    } catch (const std::exception& error) {
        g_logger.debug("{}: nothing sent, {}", builder, error.what());
    }
}

} // namespace clientmessage
