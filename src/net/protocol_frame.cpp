/*
 * Builds and takes apart frames in place, with FrameFormat alone deciding which fields they have,
 * so both directions must branch alike. wrap works from the inside out and writes the size last;
 * unwrap goes the other way, once the caller has read the size field and fetched as many bytes as
 * bodyLength says.
 */
#include "net/protocol_frame.h"

#include "net/input_message.h"
#include "net/message_inflater.h"
#include "net/output_message.h"
#include "net/session_versions.h"
#include "net/xtea_cipher.h"

namespace {

constexpr uint16_t kSizeFieldBytes = 2;
constexpr uint16_t kWordFieldBytes = 4;
constexpr uint16_t kInnerLengthBytes = 2;
constexpr uint16_t kPaddingCountBytes = 1;
constexpr uint32_t kBlockBytes = 8;

} // namespace

bool FrameFormat::padded() const
{
    return clientVersion >= kPaddedFrameVersion;
}

namespace protocolframe {

// With a word field and XTEA the older layout takes 2 + 4 + 2 = 8 bytes, and the padded one 2 + 4
// + 1 = 7.
uint16_t headerSize(const FrameFormat& format)
{
    uint16_t size = kSizeFieldBytes;
    if (format.hasWordField())
        size += kWordFieldBytes;
    if (format.padded())
        size += kPaddingCountBytes;
    else if (format.xtea)
        size += kInnerLengthBytes;
    return size;
}

std::optional<uint32_t> bodyLength(const FrameFormat& format, uint16_t sizeField)
{
    // Here the field counts blocks and leaves out the word in front of them: 3 means 8 * 3 + 4 =
    // 28 bytes. Otherwise it is the byte count itself.
    if (format.padded()) {
        if (sizeField > kMaxBlockCount)
            return std::nullopt;
        return kBlockBytes * sizeField + kWordFieldBytes;
    }
    if (sizeField == 0)
        return std::nullopt;
    return sizeField;
}

uint32_t reportedLength(const FrameFormat& format, uint16_t sizeField)
{
    // Outside the padded format only a zero field is refused, so 0 is the length to report.
    return format.padded() ? kBlockBytes * sizeField + kWordFieldBytes : 0;
}

void wrap(OutputMessage& message, const FrameFormat& format, const XteaCipher& cipher, uint32_t& packetNumber)
{
    if (format.padded())
        message.writePaddingAmount();
    // Encryption follows the padding, which it must cover, and precedes the word, which the
    // receiver reads before decrypting.
    if (format.xtea)
        cipher.encrypt(message);
    // A sequence number takes the place of the checksum when both are on, and the caller's counter
    // moves only then.
    if (format.sequenced)
        message.writeSequence(packetNumber++);
    else if (format.checksum)
        message.writeChecksum();
    if (format.padded())
        message.writeHeaderSize();
    else
        message.writeMessageSize();
}

uint32_t trailerBytes(const FrameFormat& format, uint32_t payloadSize)
{
    // The padding count joins the blocks, so the payload fills one byte short of a block.
    if (format.padded())
        return OutputMessage::paddingAmount(payloadSize);
    // With XTEA, a payload of 13 and its 2 length bytes make 15, which leaves one byte to fill.
    if (!format.xtea)
        return 0;
    // Up to 1404 the inner length joins the blocks in front of the payload.
    return XteaCipher::fillBytes(payloadSize + kInnerLengthBytes);
}

Refusal unwrap(InputMessage& message, const FrameFormat& format, const XteaCipher& cipher, MessageInflater& inflater)
{
    if (format.sequenced) {
        const uint32_t word = message.getU32();
        if (format.xtea && !cipher.decrypt(message))
            return Refusal::Decrypt;
        // Inflating comes after decrypting, because the compressed data lies inside the encrypted
        // blocks.
        if ((word & kCompressedBit) != 0 && !inflater.inflate(message))
            return Refusal::Inflate;
        return Refusal::None;
    }
    // The checksum is tested on the bytes as they came, before decrypting changes them.
    if (format.checksum && !message.readChecksum())
        return Refusal::Checksum;
    if (format.xtea && !cipher.decrypt(message))
        return Refusal::Decrypt;
    return Refusal::None;
}

} // namespace protocolframe
