// The receive pipeline of the game frame on a recorded session: each frame's
// size field is checked, its body loaded behind the header, its checksum
// compared or its sequence word read, deciphered, inflated where it is
// compressed, and handed to a receive handler through a virtual call.
// Beside it, the reference takes the same frames apart by hand with the
// textbook parts: zlib's adler32 for the checksum, the textbook XTEA decrypt
// loop, and zlib's inflate. Both count the payload bytes they produce, which
// must agree.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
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
#include "textbook_xtea.h"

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
    state.counters["payload_bytes"] = benchmark::Counter(double(receiver.total()), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations() * session.size()));
    state.SetItemsProcessed(int64_t(state.iterations() * kFrames));
}

// The parts of a frame the reference takes apart by hand.
struct ReferenceParts
{
    ReferenceParts() { inflateInit2(&z, -15); }
    ~ReferenceParts() { inflateEnd(&z); }
    ReferenceParts(const ReferenceParts&) = delete;
    ReferenceParts& operator=(const ReferenceParts&) = delete;

    Bytes body = Bytes(65536);
    Bytes inflated = Bytes(65536);
    z_stream z{};
};

// The payload size of the body loaded into parts.body: the 4-byte field read,
// the checksum compared with zlib's adler32 over the rest, the rest
// deciphered by the textbook loop, the inner length or padding count
// checked, and a payload whose sequence word says so inflated by zlib. None
// for a frame the pipeline would refuse.
std::optional<size_t> takeApart(const FrameFormat& format, ReferenceParts& parts, size_t length)
{
    uint32_t word = 0;
    std::memcpy(&word, parts.body.data(), 4);
    uint8_t* rest = parts.body.data() + 4;
    const size_t restLength = length - 4;
    if (format.checksum && adler32(adler32(0L, Z_NULL, 0), rest, uInt(restLength)) != word)
        return std::nullopt;
    if (restLength % 8 != 0)
        return std::nullopt;
    textbookxtea::decrypt(rest, restLength, kKey);
    const size_t lengthBytes = format.padded() ? 1 : 2;
    const size_t counted = format.padded() ? rest[0] : size_t(rest[0] | rest[1] << 8);
    if (format.padded() ? counted > restLength - 1 : counted + 2 > restLength)
        return std::nullopt;
    const size_t payload = format.padded() ? restLength - 1 - counted : counted;
    if (!format.sequenced || (word & protocolframe::kCompressedBit) == 0)
        return payload;
    z_stream& z = parts.z;
    inflateReset(&z);
    z.next_in = rest + lengthBytes;
    z.avail_in = uInt(payload);
    z.next_out = parts.inflated.data();
    z.avail_out = uInt(parts.inflated.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END)
        return std::nullopt;
    return parts.inflated.size() - z.avail_out;
}

// Reference: the same frames with the textbook parts alone, each body copied
// out of the session as the pipeline loads it behind its header.
void referenceReceive(benchmark::State& state, const FrameFormat& format, bool compressed)
{
    const Bytes session = recordSession(format, compressed);
    ReferenceParts parts;
    uint64_t payloadBytes = 0;
    for (auto _ : state) {
        for (size_t at = 0; at + 2 <= session.size();) {
            const size_t field = session[at] | size_t(session[at + 1]) << 8;
            const size_t length = format.padded() ? 8 * field + 4 : field;
            std::memcpy(parts.body.data(), session.data() + at + 2, length);
            at += 2 + length;
            const std::optional<size_t> payload = takeApart(format, parts, length);
            if (!payload) {
                state.SkipWithError("the reference refused a frame");
                return;
            }
            payloadBytes += *payload;
        }
    }
    state.counters["payload_bytes"] = benchmark::Counter(double(payloadBytes), benchmark::Counter::kAvgIterations);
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
void ReferenceChecksumXtea(benchmark::State& state)
{
    referenceReceive(state, kChecksumXtea, false);
}
void ReceiveSequenceXteaDeflate(benchmark::State& state)
{
    receive(state, kSequenceXtea, true);
}
void ReferenceSequenceXteaDeflate(benchmark::State& state)
{
    referenceReceive(state, kSequenceXtea, true);
}
void ReceivePadded(benchmark::State& state)
{
    receive(state, kPadded, false);
}
void ReferencePadded(benchmark::State& state)
{
    referenceReceive(state, kPadded, false);
}

BENCHMARK(ReceiveChecksumXtea);
BENCHMARK(ReferenceChecksumXtea);
BENCHMARK(ReceiveSequenceXteaDeflate);
BENCHMARK(ReferenceSequenceXteaDeflate);
BENCHMARK(ReceivePadded);
BENCHMARK(ReferencePadded);

} // namespace
BENCHMARK_MAIN();
