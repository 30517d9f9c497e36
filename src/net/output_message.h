#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/lua_object.h"
#include "net/message_buffer.h"

// One message to send: a fixed buffer whose payload starts behind a header
// reserve, so that the frame header can later be prepended in place. Appends
// check the end of the buffer and write nothing when they fail ("OutputMessage
// max buffer size reached"); prepends check the start of the buffer.
class OutputMessage : public LuaObject
{
public:
    OutputMessage();

    void reset();
    void setBuffer(std::string_view data);
    std::string getBuffer() const;

    bool canWrite(int64_t bytes) const;
    void checkWrite(int64_t bytes) const;

    void addU8(uint8_t value) { add(value); }
    void addU16(uint16_t value) { add(value); }
    void addU32(uint32_t value) { add(value); }
    void addU64(uint64_t value) { add(value); }
    void addBytes(std::string_view bytes);
    void addPaddingBytes(int count, uint8_t fill);
    void addString(std::string_view text);
    // Encrypts the last RSA block written, in place, with the public key.
    void encryptRsa();

    void prependU8(uint8_t value) { prepend(value); }
    void prependU16(uint16_t value) { prepend(value); }
    void writeChecksum();
    void writeSequence(uint32_t sequence) { prepend(sequence); }
    void writeMessageSize() { prepend(uint16_t(m_messageSize)); }
    // The number of 8-byte blocks behind the u32 checksum or sequence field.
    void writeHeaderSize();
    // Pads with zeros to one byte short of a block, then prepends the count.
    void writePaddingAmount();
    // The zeros writePaddingAmount adds behind a message of this size.
    static uint32_t paddingAmount(uint32_t messageSize);

    // Where the cipher starts: before the inner length up to 1404, at the
    // header position from 1405.
    uint8_t* getXteaEncryptionBuffer();

    uint32_t getWritePos() const { return m_writePos; }
    uint32_t getMessageSize() const { return m_messageSize; }
    // Script setters: a position or size that leaves the buffer is refused.
    void setWritePos(uint32_t position);
    void setMessageSize(uint32_t size);

    uint8_t getHeaderReserve() const { return m_headerReserve; }
    uint32_t getHeaderPos() const { return m_headerPos; }
    const uint8_t* getDataBuffer() const { return m_buffer.data() + m_headerPos; }

private:
    template<typename T>
    void add(T value)
    {
        checkWrite(sizeof(T));
        netmsg::storeLittleEndian(m_buffer.data() + m_writePos, value);
        advance(sizeof(T));
    }
    template<typename T>
    void prepend(T value)
    {
        checkPrepend(sizeof(T));
        m_headerPos -= sizeof(T);
        netmsg::storeLittleEndian(m_buffer.data() + m_headerPos, value);
        m_messageSize += sizeof(T);
    }
    void advance(uint32_t bytes)
    {
        m_writePos += bytes;
        m_messageSize += bytes;
    }
    void checkPrepend(uint32_t bytes) const;

    uint8_t m_headerReserve = 8;
    uint32_t m_headerPos = 0;
    uint32_t m_writePos = 0;
    uint32_t m_messageSize = 0;
    std::array<uint8_t, netmsg::kBufferSize> m_buffer{};
};

using OutputMessagePtr = std::shared_ptr<OutputMessage>;
