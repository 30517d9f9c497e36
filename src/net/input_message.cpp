/*
 * Reads values from one fixed buffer by keeping the header start, the read position and the
 * message size in step. The size counts from the header start, so the end of the message is the
 * sum of the two. A caller places the positions, loads bytes, and then takes values in wire order,
 * each getter checking the bounds before it moves on.
 */
#include "net/input_message.h"

#include <cmath>
#include <cstring>

#include "core/crypto/crypt.h"
#include "core/stdext/exception.h"
#include "core/stdext/string.h"

namespace {

[[noreturn]] void throwEof()
{
    throw stdext::exception("InputMessage eof reached");
}

[[noreturn]] void throwFull()
{
    throw stdext::exception("InputMessage max buffer size reached");
}

// The wire's decimal: the value is offset by 2^31 - 1 so that it travels unsigned.
constexpr uint32_t kDoubleOffset = 0x7FFFFFFF;

} // namespace

InputMessage::InputMessage()
{
    reset();
}

void InputMessage::reset()
{
    // The reserve depends on the client version, so it is taken anew at each reset.
    m_headerReserve = netmsg::headerReserveFor(currentClientVersion());
    m_headerPos = m_readPos = m_headerReserve;
    m_messageSize = 0;
}

void InputMessage::setHeaderSize(uint16_t size)
{
    // A larger size would wrap the unsigned subtraction below. With a reserve of 8, a header of 6
    // starts at 2.
    if (size > m_headerReserve)
        throw stdext::exception("InputMessage header of {} bytes exceeds its reserve", size);
    m_headerPos = m_readPos = m_headerReserve - size;
}

void InputMessage::fillBuffer(const uint8_t* data, uint32_t size)
{
    // Bytes land at the read position, not at the end of the message, so what was loaded before
    // has to be read first. The sum is widened so that it cannot wrap.
    if (uint64_t(m_readPos) + size > netmsg::kBufferSize)
        throwFull();
    std::memcpy(m_buffer.data() + m_readPos, data, size);
    m_messageSize += size;
}

void InputMessage::setBuffer(std::string_view data)
{
    reset();
    if (m_headerReserve + data.size() > netmsg::kBufferSize)
        throwFull();
    std::memcpy(m_buffer.data() + m_headerReserve, data.data(), data.size());
    m_messageSize = uint32_t(data.size());
}

std::string InputMessage::getBuffer() const
{
    return {reinterpret_cast<const char*>(m_buffer.data() + m_headerPos), m_messageSize};
}

bool InputMessage::canRead(int64_t bytes) const
{
    // With the header at 2, reading at 8 and a size of 10, four more bytes fit and five do not.
    return bytes >= 0 && m_readPos + bytes <= int64_t(netmsg::kBufferSize) &&
           int64_t(m_readPos) - m_headerPos + bytes <= int64_t(m_messageSize);
}

void InputMessage::checkRead(int64_t bytes) const
{
    if (!canRead(bytes))
        throwEof();
}

void InputMessage::checkWrite(int64_t bytes) const
{
    if (bytes < 0 || int64_t(m_headerPos) + m_messageSize + bytes > int64_t(netmsg::kBufferSize))
        throwFull();
}

std::string InputMessage::getString()
{
    const uint16_t length = getU16();
    checkRead(length);
    std::string text(reinterpret_cast<const char*>(m_buffer.data() + m_readPos), length);
    m_readPos += length;
    return text;
}

double InputMessage::getDouble()
{
    const uint8_t precision = getU8();
    const uint32_t value = getU32();
    // The unsigned subtraction wraps and the cast restores the sign. With precision 2, an offset
    // value of +150 gives 1.5 and one of -150 gives -1.5.
    const auto centred = int32_t(value - kDoubleOffset);
    return double(centred) / std::pow(10.0, precision);
}

void InputMessage::skipBytes(uint32_t bytes)
{
    if (uint64_t(m_readPos) + bytes > netmsg::kBufferSize)
        throwEof();
    m_readPos += bytes;
}

void InputMessage::setReadPos(uint32_t position)
{
    const uint64_t end = uint64_t(m_headerPos) + m_messageSize;
    // The end itself is allowed and leaves nothing to read.
    if (position < m_headerPos || position > end)
        throw stdext::exception("InputMessage read position {} outside the message ({} to {})", position, m_headerPos,
                                end);
    m_readPos = position;
}

bool InputMessage::readChecksum()
{
    const uint32_t received = getU32();
    // Taken after the checksum has been read, so the sum covers just the bytes behind it.
    const uint32_t end = m_headerPos + m_messageSize;
    const uint32_t start = std::min(m_readPos, end);
    return received == stdext::computeChecksum({m_buffer.data() + start, end - start});
}

bool InputMessage::decryptRsa(int size)
{
    checkRead(size);
    g_crypt.rsaDecrypt(m_buffer.data() + m_readPos, size);
    // The byte is consumed, so reading goes on at the second byte of the decrypted block.
    return getU8() == 0;
}

void InputMessage::setMessageSize(uint32_t size)
{
    if (uint64_t(m_headerPos) + size > netmsg::kBufferSize)
        throwFull();
    m_messageSize = size;
}
