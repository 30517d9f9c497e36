#pragma once

// ServerMessageBuilder writes a server message the way the server does
// (little-endian integers, strings with a u16 length, positions, scaled
// decimals) and hands it over as an InputMessage ready to be parsed. It needs
// no test framework, so that the benchmarks write their messages with it too.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/map/position.h"
#include "net/input_message.h"

namespace testsupport {

// A server message as the server writes it.
class ServerMessageBuilder
{
public:
    ServerMessageBuilder& u8(uint8_t value) { return add(value, 1); }
    ServerMessageBuilder& u16(uint16_t value) { return add(value, 2); }
    ServerMessageBuilder& u32(uint32_t value) { return add(value, 4); }
    ServerMessageBuilder& u64(uint64_t value) { return add(value, 8); }
    // A u16 length and the bytes.
    ServerMessageBuilder& string(std::string_view text)
    {
        u16(uint16_t(text.size()));
        m_bytes.append(text);
        return *this;
    }
    ServerMessageBuilder& position(const Position& position)
    {
        return u16(uint16_t(position.x)).u16(uint16_t(position.y)).u8(uint8_t(position.z));
    }
    // A decimal scaled by 10^precision: the precision, then the scaled value
    // offset by 0x7fffffff.
    ServerMessageBuilder& decimal(int32_t scaled, uint8_t precision)
    {
        constexpr uint32_t kOffset = 0x7fffffff;
        return u8(precision).u32(uint32_t(scaled) + kOffset);
    }
    ServerMessageBuilder& raw(std::string_view bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }

    const std::string& bytes() const { return m_bytes; }
    // The message ready to be read from its first byte.
    InputMessagePtr message() const
    {
        auto message = std::make_shared<InputMessage>();
        message->setBuffer(m_bytes);
        return message;
    }

private:
    ServerMessageBuilder& add(uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            m_bytes += char((value >> (8 * i)) & 0xff);
        return *this;
    }

    std::string m_bytes;
};

} // namespace testsupport
