/*
 * Builds a message outwards from the end of the header reserve: appends move the write position
 * up, prepends move the header position down, and both add to the message size. Each prepend lands
 * in front of the last, so header fields go in from the innermost outwards, ending with the size.
 * Bytes must not change once the checksum is taken, so encryption comes before it.
 */
#include "net/output_message.h"

#include <cstring>

#include "core/crypto/crypt.h"
#include "core/stdext/exception.h"
#include "core/stdext/string.h"

namespace {

[[noreturn]] void throwFull()
{
    throw stdext::exception("OutputMessage max buffer size reached");
}

constexpr uint32_t kBlockSize = 8;
// The checksum or sequence field in front of the blocks.
constexpr int kChecksumSize = 4;

} // namespace

OutputMessage::OutputMessage()
{
    reset();
}

void OutputMessage::reset()
{
    m_headerReserve = netmsg::headerReserveFor(currentClientVersion());
    m_headerPos = m_writePos = m_headerReserve;
    m_messageSize = 0;
}

void OutputMessage::setBuffer(std::string_view data)
{
    // The reset comes first, so data that is too long leaves the message empty, not as it was.
    reset();
    if (m_headerReserve + data.size() > netmsg::kBufferSize)
        throwFull();
    addBytes(data);
}

std::string OutputMessage::getBuffer() const
{
    return {reinterpret_cast<const char*>(m_buffer.data() + m_headerPos), m_messageSize};
}

bool OutputMessage::canWrite(int64_t bytes) const
{
    return bytes >= 0 && m_writePos + bytes <= int64_t(netmsg::kBufferSize);
}

void OutputMessage::checkWrite(int64_t bytes) const
{
    if (!canWrite(bytes))
        throwFull();
}

void OutputMessage::checkPrepend(uint32_t bytes) const
{
    // Without this the unsigned header position would wrap. A reserve of 8 takes a u16, a u32 and
    // a u16, then nothing more.
    if (m_headerPos < bytes)
        throw stdext::exception("OutputMessage header reserve exhausted");
}

void OutputMessage::addBytes(std::string_view bytes)
{
    checkWrite(int64_t(bytes.size()));
    if (bytes.empty())
        return; // an empty view may carry no buffer at all
    std::memcpy(m_buffer.data() + m_writePos, bytes.data(), bytes.size());
    advance(uint32_t(bytes.size()));
}

void OutputMessage::addPaddingBytes(int count, uint8_t fill)
{
    if (count <= 0)
        return;
    checkWrite(count);
    std::memset(m_buffer.data() + m_writePos, fill, size_t(count));
    advance(uint32_t(count));
}

void OutputMessage::addString(std::string_view text)
{
    if (text.size() > netmsg::kMaxStringLength)
        throw stdext::exception("string length > {}", netmsg::kMaxStringLength);
    // Length and text are checked together, so a failure leaves no lone length behind. A text of
    // 65536 bytes fails here, so the u16 below cannot truncate.
    checkWrite(int64_t(text.size()) + 2);
    addU16(uint16_t(text.size()));
    addBytes(text);
}

void OutputMessage::encryptRsa()
{
    const int32_t blockSize = g_crypt.rsaGetSize();
    if (int64_t(m_messageSize) < blockSize)
        throw stdext::exception("insufficient bytes in buffer to encrypt");
    if (blockSize <= 0 || !g_crypt.rsaEncrypt(m_buffer.data() + m_writePos - blockSize, blockSize))
        throw stdext::exception("rsa encryption failed");
}

void OutputMessage::writeChecksum()
{
    prepend(stdext::computeChecksum({m_buffer.data() + m_headerPos, m_messageSize}));
}

void OutputMessage::writeHeaderSize()
{
    // The size still counts the checksum field: 16 bytes behind it make 20, and (20 - 4) / 8 gives
    // 2 blocks.
    prepend(uint16_t((int(m_messageSize) - kChecksumSize) / int(kBlockSize)));
}

uint32_t OutputMessage::paddingAmount(uint32_t messageSize)
{
    // Leaves room for the count byte to finish the block: 10 bytes get 5 zeros, and the count
    // makes 16.
    return (kBlockSize - 1) - (messageSize % kBlockSize);
}

void OutputMessage::writePaddingAmount()
{
    const uint32_t padding = paddingAmount(m_messageSize);
    if (padding > 0) {
        checkWrite(padding);
        std::memset(m_buffer.data() + m_writePos, 0, padding);
        advance(padding);
    }
    prependU8(uint8_t(padding));
}

uint8_t* OutputMessage::getXteaEncryptionBuffer()
{
    // From 1405 the start follows the header position, so it is right only after the padding count
    // and before the checksum is prepended.
    if (currentClientVersion() >= kPaddedFrameVersion)
        return m_buffer.data() + m_headerPos;
    // Up to 1404 the cipher also covers the u16 inner length just before the reserve's end.
    return m_buffer.data() + m_headerReserve - 2;
}

void OutputMessage::setWritePos(uint32_t position)
{
    if (position > netmsg::kBufferSize)
        throwFull();
    m_writePos = position;
}

void OutputMessage::setMessageSize(uint32_t size)
{
    // Summed in 64 bits, as a size near the u32 limit would wrap and pass.
    if (uint64_t(m_headerPos) + size > netmsg::kBufferSize)
        throwFull();
    m_messageSize = size;
}
