#pragma once

#include <cstdint>
#include <optional>

class InputMessage;
class MessageInflater;
class OutputMessage;
class XteaCipher;

// The game frame around a message: a size field, a 4-byte sequence number or
// checksum, and the enciphered region with its inner length (up to 1404) or
// padding count (from 1405). These functions build and take apart one frame
// in place; the protocol decides what to do with the result.
struct FrameFormat
{
    bool checksum = false;
    bool sequenced = false;
    bool xtea = false;
    uint16_t clientVersion = 0;

    bool padded() const;
    // Whether the frame carries the 4-byte field.
    bool hasWordField() const { return checksum || sequenced; }
};

namespace protocolframe {

inline constexpr uint16_t kMaxBlockCount = 8191;
inline constexpr uint32_t kCompressedBit = 0x80000000u;

// Bytes in front of the payload of a received frame, the size field included.
uint16_t headerSize(const FrameFormat& format);

// The body length a size field announces; none for an invalid field.
std::optional<uint32_t> bodyLength(const FrameFormat& format, uint16_t sizeField);
// What the log shows for an invalid size field.
uint32_t reportedLength(const FrameFormat& format, uint16_t sizeField);

// Frames the message in place: padding, cipher, the 4-byte field, size.
// Uses and advances the sequence number when the frame carries one.
void wrap(OutputMessage& message, const FrameFormat& format, const XteaCipher& cipher, uint32_t& packetNumber);
// The bytes `wrap` appends behind a payload of `payloadSize` bytes: the zeros
// that fill the last cipher block. Everything else it adds (size, checksum or
// sequence, inner length or padding count) goes into the header reserve in
// front, so this is all the room a message needs at its end to be framed.
uint32_t trailerBytes(const FrameFormat& format, uint32_t payloadSize);

// Why a received body was refused; None when its payload is ready.
enum class Refusal { None, Checksum, Decrypt, Inflate };

// Takes apart a body loaded behind its header: afterwards the read position
// stands at the first payload byte. Throws the message buffer's error when
// the body is too short for its fields or the payload does not fit.
Refusal unwrap(InputMessage& message, const FrameFormat& format, const XteaCipher& cipher, MessageInflater& inflater);

} // namespace protocolframe
