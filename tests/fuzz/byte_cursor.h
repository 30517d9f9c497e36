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

// The fields a decoding takes off a body, as numbers the scripts get; a
// field past the end marks the body cut short and reads 0 (or empty).
class FieldReader
{
public:
    explicit FieldReader(std::string_view bytes) : m_cursor(bytes) {}

    uint64_t take(size_t width) { return m_cursor.number(width); }
    void skip(size_t count) { m_cursor.bytes(count); }
    double u8() { return double(take(1)); }
    double u16() { return double(take(2)); }
    double u32() { return double(take(4)); }
    double u64() { return double(take(8)); }
    std::string str() { return m_cursor.string(); }
    bool isShort() const { return m_cursor.isShort(); }
    size_t read() const { return m_cursor.at(); }

private:
    ByteCursor m_cursor;
};

// Thrown by StrictFields at the first field past the end of the body.
struct CutShort
{
};

// The fields a decoding takes off a body, ending the decoding with CutShort
// at the first one past its end.
class StrictFields
{
public:
    explicit StrictFields(std::string_view bytes) : m_cursor(bytes), m_size(bytes.size()) {}

    uint64_t number(size_t width) { return checked(m_cursor.number(width)); }
    uint8_t u8() { return uint8_t(number(1)); }
    uint16_t u16() { return uint16_t(number(2)); }
    uint32_t u32() { return uint32_t(number(4)); }
    uint64_t u64() { return number(8); }
    std::string text() { return checked(m_cursor.string()); }
    void skip(size_t length) { checked(m_cursor.bytes(length)); }
    bool remain() const { return m_cursor.at() < m_size; }
    void skipRest() { m_cursor.bytes(m_size - m_cursor.at()); }
    size_t read() const { return m_cursor.at(); }

private:
    template<typename T>
    T checked(T value) const
    {
        if (m_cursor.isShort())
            throw CutShort{};
        return value;
    }

    ByteCursor m_cursor;
    size_t m_size;
};

} // namespace fuzz
