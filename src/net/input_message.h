#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/lua_object.h"
#include "net/message_buffer.h"

// One received message: a fixed buffer with a header reserve in front of the
// payload and a read position. Every read checks that the value lies inside
// both the buffer and the message before it moves anything, so a failed read
// leaves the message as it was ("InputMessage eof reached").
//
// Positions are kept wider than 16 bits so that a message ending at the very
// end of the buffer cannot wrap the read position back to its start.
class InputMessage : public LuaObject
{
public:
    InputMessage();

    void reset();
    // Places the read position so that a header of `size` bytes ends at the reserve.
    void setHeaderSize(uint16_t size);
    // Loads bytes at the read position and grows the message by them.
    void fillBuffer(const uint8_t* data, uint32_t size);
    void setBuffer(std::string_view data);
    std::string getBuffer() const;

    bool canRead(int64_t bytes) const;
    void checkRead(int64_t bytes) const;
    // Whether `bytes` more would fit behind the end of the data.
    void checkWrite(int64_t bytes) const;

    uint8_t getU8() { return get<uint8_t>(); }
    uint16_t getU16() { return get<uint16_t>(); }
    uint32_t getU32() { return get<uint32_t>(); }
    uint64_t getU64() { return get<uint64_t>(); }
    int64_t get64() { return int64_t(get<uint64_t>()); }
    uint8_t peekU8() const { return peek<uint8_t>(); }
    uint16_t peekU16() const { return peek<uint16_t>(); }
    uint32_t peekU32() const { return peek<uint32_t>(); }
    uint64_t peekU64() const { return peek<uint64_t>(); }
    std::string getString();
    double getDouble();
    // Moves the read position without reading; a position outside the buffer
    // is refused, one past the message is left for the next read to report.
    void skipBytes(uint32_t bytes);
    // Moves the read position back (or forward) to a buffer position read
    // from getReadPos; one before the body's start or past the message's end
    // is refused and leaves the position as it was.
    void setReadPos(uint32_t position);

    // Reads the u32 checksum and compares it with the Adler-32 of the rest.
    bool readChecksum();
    // Decrypts `size` bytes in place with the private RSA key and reads the
    // leading byte: true when it is zero.
    bool decryptRsa(int size);

    int getReadSize() const { return int(m_readPos - m_headerPos); }
    int getUnreadSize() const { return int(m_messageSize) - getReadSize(); }
    uint32_t getMessageSize() const { return m_messageSize; }
    bool eof() const { return getReadSize() >= int(m_messageSize); }

    // For the framing and the ciphers, which work on the buffer in place.
    uint8_t getHeaderReserve() const { return m_headerReserve; }
    uint32_t getHeaderPos() const { return m_headerPos; }
    uint32_t getReadPos() const { return m_readPos; }
    void setMessageSize(uint32_t size);
    uint8_t* getReadBuffer() { return m_buffer.data() + m_readPos; }
    const uint8_t* getDataBuffer() const { return m_buffer.data() + m_headerPos; }

private:
    template<typename T>
    T peek() const
    {
        checkRead(sizeof(T));
        return netmsg::loadLittleEndian<T>(m_buffer.data() + m_readPos);
    }
    template<typename T>
    T get()
    {
        const T value = peek<T>();
        m_readPos += sizeof(T);
        return value;
    }

    uint8_t m_headerReserve = 8;
    uint32_t m_headerPos = 0;
    uint32_t m_readPos = 0;
    uint32_t m_messageSize = 0;
    std::array<uint8_t, netmsg::kBufferSize> m_buffer{};
};

using InputMessagePtr = std::shared_ptr<InputMessage>;
