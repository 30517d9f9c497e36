// Fuzz target for the receive pipeline of the game frame. The first byte
// picks one of the frame profiles; the rest is used twice:
// - as a received body, behind a size field: taking it apart either fails
//   with the message buffer's error or leaves the read position inside the
//   message, and a refusal delivers nothing;
// - as a payload that the send pipeline frames: the frame's size field counts
//   what follows it, and the receive pipeline gives the payload back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "net/input_message.h"
#include "net/message_inflater.h"
#include "net/output_message.h"
#include "net/protocol_frame.h"
#include "net/session_versions.h"
#include "net/xtea_cipher.h"

namespace {

constexpr size_t kMaxPayload = 4096;

const FrameFormat kProfiles[] = {
    {true, false, true, 1100},  // checksum and XTEA
    {false, true, true, 1300},  // sequence word, XTEA, deflate
    {false, true, true, 1405},  // padding count, XTEA
    {true, false, false, 1405}, // padding count in the clear
};

XteaCipher cipher()
{
    XteaCipher made;
    made.setKey({0x11111111, 0x22222222, 0x33333333, 0x44444444});
    return made;
}

void loadBody(InputMessage& message, const FrameFormat& format, const uint8_t* body, size_t size)
{
    message.reset();
    message.setHeaderSize(protocolframe::headerSize(format));
    const uint8_t sizeField[2] = {uint8_t(size), uint8_t(size >> 8)};
    message.fillBuffer(sizeField, 2);
    message.getU16();
    message.fillBuffer(body, uint32_t(size));
}

void checkArbitraryBody(const FrameFormat& format, const uint8_t* data, size_t size)
{
    InputMessage message;
    MessageInflater inflater;
    protocolframe::Refusal refusal = protocolframe::Refusal::None;
    const bool failed = fuzz::fails([&] {
        loadBody(message, format, data, size);
        refusal = protocolframe::unwrap(message, format, cipher(), inflater);
    });
    if (failed || refusal != protocolframe::Refusal::None)
        return;
    fuzz::check(message.getUnreadSize() >= 0, "a taken-apart body reads past its end");
    fuzz::check(message.getReadPos() >= message.getHeaderPos(), "the read position left the message");
    fuzz::check(uint64_t(message.getHeaderPos()) + message.getMessageSize() <= netmsg::kBufferSize,
                "the message outgrew its buffer");
}

void checkRoundTrip(const FrameFormat& format, const uint8_t* data, size_t size)
{
    const std::string payload(reinterpret_cast<const char*>(data), std::min(size, kMaxPayload));
    OutputMessage out;
    out.addBytes(payload);
    uint32_t number = 0;
    protocolframe::wrap(out, format, cipher(), number);

    const uint8_t* frame = out.getDataBuffer();
    const uint16_t sizeField = uint16_t(frame[0] | frame[1] << 8);
    const auto body = protocolframe::bodyLength(format, sizeField);
    fuzz::check(body.has_value() && *body == out.getMessageSize() - 2, "the size field miscounts the frame");

    InputMessage in;
    MessageInflater inflater;
    protocolframe::Refusal refusal = protocolframe::Refusal::Decrypt;
    const bool failed = fuzz::fails([&] {
        loadBody(in, format, frame + 2, *body);
        refusal = protocolframe::unwrap(in, format, cipher(), inflater);
    });
    fuzz::check(!failed && refusal == protocolframe::Refusal::None, "a framed payload was refused");
    std::string received(reinterpret_cast<const char*>(in.getDataBuffer()) + in.getReadSize(),
                         size_t(in.getUnreadSize()));
    if (format.padded() && !format.xtea) {
        // In the clear the receiver starts at the padding count.
        const size_t padding = uint8_t(received.at(0));
        received = received.substr(1, received.size() - 1 - padding);
    }
    fuzz::check(received == payload, "the payload did not survive the frame");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    if (size == 0)
        return 0;
    const FrameFormat& format = kProfiles[data[0] % std::size(kProfiles)];
    fallbackSessionVersions().setClientVersion(format.clientVersion);
    checkArbitraryBody(format, data + 1, size - 1);
    checkRoundTrip(format, data + 1, size - 1);
    return 0;
}
