#pragma once

// One client message as its builder writes it. The opcode comes first; each
// field is checked against its wire width before it is written, and a value
// or list that does not fit refuses the whole message instead of wrapping.
// `sendClientMessage` is the one way a builder sends: it builds the message
// completely, and checks that its frame still fits the buffer, before
// anything goes, so a refused or overflowing message sends nothing at all.
//
// Inside a script's call a refusal is that script's error, raised from inside
// the builder: the send throws through whatever called it. `sendClientMessage`
// answers whether the message went, so a caller that keeps state for its
// message changes it only after the send answered yes: a refusal, a full
// buffer or a thrown refusal all leave that state as it was.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string_view>

#include "core/stdext/exception.h"
#include "game/session/game_features.h"
#include "net/output_message.h"
#include "net/protocol.h"

class Position;

// A value, list or text that does not fit its field; the text names the
// builder and the field.
class ClientMessageRefusal : public stdext::exception
{
public:
    using stdext::exception::exception;
    ~ClientMessageRefusal() override;
};

class ClientMessage
{
public:
    // The largest element count each count width holds.
    static constexpr size_t kMaxCount8 = 0xff;
    static constexpr size_t kMaxCount16 = 0xffff;
    // The largest text a string field holds.
    static constexpr size_t kMaxStringLength = 0xffff;

    ClientMessage(std::string_view builder, uint8_t opcode);

    // Integers taken wide, so that a value the field cannot hold is refused
    // rather than cut to its low bits.
    ClientMessage& u8(int64_t value, std::string_view field);
    ClientMessage& u16(int64_t value, std::string_view field);
    ClientMessage& u32(int64_t value, std::string_view field);
    ClientMessage& u64(uint64_t value);
    ClientMessage& boolean(bool value);
    // u16 when `wide`, else u8: the fields whose width a game feature picks.
    ClientMessage& u8OrU16(bool wide, int64_t value, std::string_view field);
    ClientMessage& string(std::string_view text, std::string_view field);
    // u16 x, u16 y, u8 z.
    ClientMessage& position(const Position& position, std::string_view field);
    ClientMessage& zeros(int count);
    // A list's element count; a longer list than the width holds is refused.
    ClientMessage& count8(size_t count, std::string_view field);
    ClientMessage& count16(size_t count, std::string_view field);
    // The thing an action names: its tile, type id (u16) and stack position
    // (u8). With a `side` ("from", "to") the field names carry it.
    ClientMessage& thing(const Position& position, int64_t thingId, int64_t stackPos, std::string_view side = {});

    // Refuses the message when the padding its frame appends would not fit
    // behind it in the buffer.
    void checkFrameRoom(const FrameFormat& format) const;

    std::string_view builder() const { return m_builder; }
    const OutputMessagePtr& message() const { return m_message; }

private:
    ClientMessage& checkedInteger(int64_t value, int bytes, std::string_view field);
    ClientMessage& checkedCount(size_t count, size_t max, std::string_view field);

    std::string_view m_builder;
    OutputMessagePtr m_message;
};

namespace clientmessage {

// A position as the messages carry it: u16 x, u16 y, u8 z, unchecked (the
// position field checks it first).
void addPosition(OutputMessage& msg, const Position& position);

// What a builder does when its message could not be built. A refusal is an
// error line naming the builder and the field, or, when a script's call led
// here, a script error with the same text; a full buffer (or a failing send)
// is a debug line, since the action that asked cannot do anything about it.
void reportFailure(std::string_view builder, std::exception_ptr failure);

} // namespace clientmessage

// Builds the message with `fill` and hands it to the protocol whole; nothing
// goes when `fill` refuses or a writer reaches the buffer's end. Answers
// whether the protocol took the message.
template<typename Fill>
bool sendClientMessage(Protocol& protocol, std::string_view builder, uint8_t opcode, Fill&& fill)
{
    try {
        ClientMessage message(builder, opcode);
        fill(message);
        message.checkFrameRoom(protocol.frameFormat());
        protocol.send(message.message(), false);
        return true;
    } catch (const std::exception&) {
        clientmessage::reportFailure(builder, std::current_exception());
        return false;
    }
}

// Whether `value` is a byte that none of `named` names: a kind byte a
// builder drops without a word. A value wider than a byte is no byte at all
// and is left to the field's own refusal.
inline bool isUnnamedByte(int64_t value, std::initializer_list<int64_t> named)
{
    if (value < 0 || value > int64_t(ClientMessage::kMaxCount8))
        return false;
    return std::find(named.begin(), named.end(), value) == named.end();
}

// A message of the opcode alone.
inline bool sendOpcodeMessage(Protocol& protocol, std::string_view builder, uint8_t opcode)
{
    return sendClientMessage(protocol, builder, opcode, [](ClientMessage&) {});
}

// A message of one id or one name.
inline bool sendU8Message(Protocol& protocol, std::string_view builder, uint8_t opcode, int64_t value,
                          std::string_view field)
{
    return sendClientMessage(protocol, builder, opcode, [&](ClientMessage& msg) { msg.u8(value, field); });
}

inline bool sendU16Message(Protocol& protocol, std::string_view builder, uint8_t opcode, int64_t value,
                           std::string_view field)
{
    return sendClientMessage(protocol, builder, opcode, [&](ClientMessage& msg) { msg.u16(value, field); });
}

inline bool sendU32Message(Protocol& protocol, std::string_view builder, uint8_t opcode, int64_t value,
                           std::string_view field)
{
    return sendClientMessage(protocol, builder, opcode, [&](ClientMessage& msg) { msg.u32(value, field); });
}

inline bool sendStringMessage(Protocol& protocol, std::string_view builder, uint8_t opcode, std::string_view text,
                              std::string_view field)
{
    return sendClientMessage(protocol, builder, opcode, [&](ClientMessage& msg) { msg.string(text, field); });
}
