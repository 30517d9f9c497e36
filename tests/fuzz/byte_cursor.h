#pragma once

// The byte cursor the message fuzz targets' oracles decode the wire with,
// independently of the client's own message reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Little-endian fields off the bytes; a field past the end marks the reading
// cut short and reads as 0 (or empty) from there on.
class ByteCursor
{
public:
    explicit ByteCursor(std::string_view bytes) : m_bytes(bytes) {}

    uint64_t number(size_t width)
    {
        if (m_short || m_bytes.size() - m_at < width) {
            m_short = true;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= uint64_t(uint8_t(m_bytes[m_at + i])) << (8 * i);
        m_at += width;
        return value;
    }
    uint8_t u8() { return uint8_t(number(1)); }
    uint16_t u16() { return uint16_t(number(2)); }
    uint32_t u32() { return uint32_t(number(4)); }
    uint64_t u64() { return number(8); }
    // The next `length` bytes as they are.
    std::string bytes(size_t length)
    {
        if (m_short || m_bytes.size() - m_at < length) {
            m_short = true;
            return {};
        }
        std::string text(m_bytes.substr(m_at, length));
        m_at += length;
        return text;
    }
    // A text after its u16 length.
    std::string string()
    {
        const size_t length = u16();
        return bytes(length);
    }

    bool isShort() const { return m_short; }
    size_t at() const { return m_at; }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
    bool m_short = false;
};

} // namespace fuzz
