// The receive pipeline of the game frame on a recorded session, beside a loop
// that only copies the same bytes: each frame's size field is checked, its
// body loaded behind the header, its checksum compared or its sequence word
// read, deciphered, inflated where it is compressed, and handed to a
// receive handler through a virtual call.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "net/input_message.h"
#include "net/message_inflater.h"
#include "net/output_message.h"
#include "net/protocol_frame.h"
#include "net/raw_deflate.h"
#include "net/session_versions.h"
#include "net/xtea_cipher.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kFrames = 2000;
const XteaCipher::Key kKey{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};

XteaCipher cipher()
{
    XteaCipher made;
    made.setKey(kKey);
    return made;
}

// Game messages of the sizes a session sends: mostly small, some map-sized.
std::string payload(size_t index)
{
    const size_t size = index % 10 == 0 ? 1400 : 24 + index % 180;
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char((i * 7 + index) % 23 == 0 ? i : (i % 5) + 'a');
    return text;
}

// The session as it came off the wire: whole frames, one after another.
Bytes recordSession(const FrameFormat& format, bool compressed)
{
    fallbackSessionVersions().setClientVersion(format.clientVersion);
    Bytes session;
    // A sequence word with its top bit set marks a compressed payload.
    uint32_t word = compressed ? protocolframe::kCompressedBit : 0;
    for (size_t i = 0; i < kFrames; ++i) {
        OutputMessage message;
        message.addBytes(compressed ? testsupport::deflateRaw(payload(i)) : payload(i));
        protocolframe::wrap(message, format, cipher(), word);
        session.insert(session.end(), message.getDataBuffer(), message.getDataBuffer() + message.getMessageSize());
    }
    return session;
}

class Receiver
{
public:
    virtual ~Receiver() = default;
    virtual void onRecv(InputMessage& message) = 0;
};

class SummingReceiver final : public Receiver
{
public:
    void onRecv(InputMessage& message) override { m_total += uint64_t(message.getUnreadSize()); }
    uint64_t total() const { return m_total; }

private:
    uint64_t m_total = 0;
};

void receive(benchmark::State& state, const FrameFormat& format, bool compressed)
{
    const Bytes session = recordSession(format, compressed);
    const XteaCipher key = cipher();
    auto message = std::make_shared<InputMessage>();
    SummingReceiver receiver;
    Receiver& handler = receiver;
    for (auto _ : state) {
        MessageInflater inflater;
        for (size_t at = 0; at + 2 <= session.size();) {
            message->reset();
            message->setHeaderSize(protocolframe::headerSize(format));
            message->fillBuffer(session.data() + at, 2);
            const auto body = protocolframe::bodyLength(format, message->getU16());
            if (!body)
                break;
            message->fillBuffer(session.data() + at + 2, *body);
            if (protocolframe::unwrap(*message, format, key, inflater) == protocolframe::Refusal::None)
                handler.onRecv(*message);
            at += 2 + *body;
        }
    }
    benchmark::DoNotOptimize(receiver.total());
    state.SetBytesProcessed(int64_t(state.iterations() * session.size()));
    state.SetItemsProcessed(int64_t(state.iterations() * kFrames));
}

void copyOnly(benchmark::State& state, const FrameFormat& format, bool compressed)
{
    const Bytes session = recordSession(format, compressed);
    Bytes buffer(65536);
    for (auto _ : state) {
        for (size_t at = 0; at + 2 <= session.size();) {
            const size_t field = session[at] | size_t(session[at + 1]) << 8;
            const size_t body = format.padded() ? 8 * field + 4 : field;
            std::memcpy(buffer.data(), session.data() + at, 2 + body);
            benchmark::DoNotOptimize(buffer.data());
            at += 2 + body;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * session.size()));
    state.SetItemsProcessed(int64_t(state.iterations() * kFrames));
}

const FrameFormat kChecksumXtea{true, false, true, 1100};
const FrameFormat kSequenceXtea{false, true, true, 1300};
const FrameFormat kPadded{false, true, true, 1405};

void ReceiveChecksumXtea(benchmark::State& state)
{
    receive(state, kChecksumXtea, false);
}
void CopyChecksumXtea(benchmark::State& state)
{
    copyOnly(state, kChecksumXtea, false);
}
void ReceiveSequenceXteaDeflate(benchmark::State& state)
{
    receive(state, kSequenceXtea, true);
}
void CopySequenceXteaDeflate(benchmark::State& state)
{
    copyOnly(state, kSequenceXtea, true);
}
void ReceivePadded(benchmark::State& state)
{
    receive(state, kPadded, false);
}
void CopyPadded(benchmark::State& state)
{
    copyOnly(state, kPadded, false);
}

BENCHMARK(ReceiveChecksumXtea);
BENCHMARK(CopyChecksumXtea);
BENCHMARK(ReceiveSequenceXteaDeflate);
BENCHMARK(CopySequenceXteaDeflate);
BENCHMARK(ReceivePadded);
BENCHMARK(CopyPadded);

} // namespace
BENCHMARK_MAIN();
