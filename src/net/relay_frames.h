#pragma once

// The frames a relay link carries: a 16-bit little-endian length, then the
// body. Every body starts with the session id and a second word; session 0 is
// a ping, a second word of all ones closes the session, anything else is a
// data frame carrying a packet id, an acknowledged id and one game message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace relay {

using Frame = std::shared_ptr<std::vector<uint8_t>>;

constexpr size_t kLengthSize = 2;
// Session id, packet id (or close mark), acknowledged id (or port, or UID).
constexpr size_t kMinBody = 12;
constexpr size_t kMaxBody = 0xFFFF;
// The largest game message a data frame can carry.
constexpr size_t kMaxPayload = kMaxBody - kMinBody - kLengthSize;
constexpr uint32_t kCloseMark = 0xFFFFFFFF;

Frame pingFrame(uint32_t uid, uint32_t ping);
Frame openFrame(uint32_t sessionId, uint16_t port);
Frame closeFrame(uint32_t sessionId);
// The payload is 1 to kMaxPayload bytes; the caller checks.
Frame dataFrame(uint32_t sessionId, uint32_t packetId, uint32_t ackId, const uint8_t* payload, size_t size);

struct Incoming
{
    enum Kind { Bad, PingReply, Closed, Data };
    Kind kind = Bad;
    uint32_t sessionId = 0;
    uint32_t packetId = 0;
    uint32_t ackId = 0;
    // For data: the game stream's 2-byte length and the bytes it counts,
    // inside the body that was parsed.
    const uint8_t* stream = nullptr;
    size_t streamSize = 0;
};

// Reads one frame body. Bad when it is shorter than kMinBody, or when a data
// frame's stream does not fit inside it.
Incoming parseBody(const uint8_t* body, size_t size);

} // namespace relay
