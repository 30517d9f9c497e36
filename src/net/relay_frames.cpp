/*
 * Builds outgoing relay frames and classifies incoming bodies. The builders all go through
 * frameOf, which allocates the whole frame once and writes the length and the three leading words;
 * ping and data frames then fill the space after them. parseBody expects a body without its length
 * prefix and copies no stream bytes, so its result is valid only as long as that body.
 */
#include "net/relay_frames.h"

#include <cstring>

namespace relay {

namespace {

void put16(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

void put32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t get32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

Frame frameOf(uint32_t first, uint32_t second, uint32_t third, size_t extra)
{
    auto frame = std::make_shared<std::vector<uint8_t>>(kLengthSize + kMinBody + extra);
    uint8_t* out = frame->data();
    // The length leaves out its own two bytes: a ping has a body of 12 + 4 = 16 in a buffer of 18.
    // Only 16 bits are written, so extra must stay within kMaxBody - kMinBody.
    put16(out, uint32_t(kMinBody + extra));
    put32(out + 2, first);
    put32(out + 6, second);
    put32(out + 10, third);
    return frame;
}

} // namespace

Frame pingFrame(uint32_t uid, uint32_t ping)
{
    Frame frame = frameOf(0, 0, uid, 4);
    put32(frame->data() + kLengthSize + kMinBody, ping);
    return frame;
}

Frame openFrame(uint32_t sessionId, uint16_t port)
{
    return frameOf(sessionId, 0, port, 0);
}

Frame closeFrame(uint32_t sessionId)
{
    return frameOf(sessionId, kCloseMark, 0, 0);
}

Frame dataFrame(uint32_t sessionId, uint32_t packetId, uint32_t ackId, const uint8_t* payload, size_t size)
{
    Frame frame = frameOf(sessionId, packetId, ackId, size);
    if (size > 0)
        std::memcpy(frame->data() + kLengthSize + kMinBody, payload, size);
    return frame;
}

Incoming parseBody(const uint8_t* body, size_t size)
{
    Incoming incoming;
    if (size < kMinBody)
        return incoming;
    incoming.sessionId = get32(body);
    incoming.packetId = get32(body + 4);
    // Tested before the close mark, so session 0 is a ping reply whatever its second word holds.
    if (incoming.sessionId == 0) {
        incoming.kind = Incoming::PingReply;
        return incoming;
    }
    if (incoming.packetId == kCloseMark) {
        incoming.kind = Incoming::Closed;
        return incoming;
    }
    incoming.ackId = get32(body + 8);
    // The stream's own length must be there and must fit in the body.
    if (size < kMinBody + kLengthSize)
        return incoming;
    const size_t streamLength = size_t(body[kMinBody]) | size_t(body[kMinBody + 1]) << 8;
    // A stream length of 6 needs a body of at least 12 + 2 + 6 = 20 bytes; surplus bytes are left
    // out of streamSize.
    if (kMinBody + kLengthSize + streamLength > size)
        return incoming;
    incoming.kind = Incoming::Data;
    incoming.stream = body + kMinBody;
    incoming.streamSize = streamLength + kLengthSize;
    return incoming;
}

} // namespace relay
