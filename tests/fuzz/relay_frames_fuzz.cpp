// Fuzz target for the frame bodies a relay sends. The kind follows from the
// first two words alone, except that a data frame whose stream does not fit is
// refused; an accepted stream lies inside the body and counts itself, and a
// data frame made from what was read reads back the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "net/relay_frames.h"

namespace {

uint32_t word(const uint8_t* data)
{
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > relay::kMaxBody)
        return 0;
    const relay::Incoming incoming = relay::parseBody(data, size);
    if (size < relay::kMinBody) {
        fuzz::check(incoming.kind == relay::Incoming::Bad, "a body shorter than its words accepted");
        return 0;
    }
    const uint32_t sessionId = word(data);
    const uint32_t second = word(data + 4);
    if (sessionId == 0) {
        fuzz::check(incoming.kind == relay::Incoming::PingReply, "session 0 not read as a ping reply");
        return 0;
    }
    if (second == relay::kCloseMark) {
        fuzz::check(incoming.kind == relay::Incoming::Closed, "the close mark not read as a close");
        return 0;
    }
    const bool fits =
        size >= relay::kMinBody + 2 && relay::kMinBody + 2 + (size_t(data[12]) | size_t(data[13]) << 8) <= size;
    fuzz::check((incoming.kind == relay::Incoming::Data) == fits, "a data frame accepted or refused wrongly");
    if (!fits)
        return 0;
    fuzz::check(incoming.sessionId == sessionId && incoming.packetId == second && incoming.ackId == word(data + 8),
                "data words misread");
    fuzz::check(incoming.stream == data + relay::kMinBody && incoming.streamSize >= 2 &&
                    relay::kMinBody + incoming.streamSize <= size,
                "a stream outside the body");
    const relay::Frame again =
        relay::dataFrame(incoming.sessionId, incoming.packetId, incoming.ackId, incoming.stream, incoming.streamSize);
    const relay::Incoming reread =
        relay::parseBody(again->data() + relay::kLengthSize, again->size() - relay::kLengthSize);
    fuzz::check(reread.kind == relay::Incoming::Data && reread.streamSize == incoming.streamSize &&
                    std::equal(reread.stream, reread.stream + reread.streamSize, incoming.stream),
                "a rebuilt data frame reads differently");
    return 0;
}
