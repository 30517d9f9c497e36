#include "net/message_inflater.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>

#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "net/input_message.h"
#include "net/message_buffer.h"

namespace {

// Raw deflate: no zlib or gzip wrapper.
constexpr int kRawWindowBits = -15;
constexpr std::array<uint8_t, 4> kSyncFlushMarker{0x00, 0x00, 0xFF, 0xFF};

// One output buffer for every packet: decompression runs on the thread that
// polls the network, one packet at a time.
std::array<uint8_t, netmsg::kBufferSize>& sharedOutput()
{
    static std::array<uint8_t, netmsg::kBufferSize> s_output;
    return s_output;
}

} // namespace

struct MessageInflater::Stream
{
    Stream()
    {
        if (inflateInit2(&z, kRawWindowBits) != Z_OK)
            throw stdext::exception("unable to start the inflate stream");
    }
    ~Stream() { inflateEnd(&z); }

    // Runs one inflate call over the payload; the produced size is returned in `produced`.
    int run(InputMessage& message, int flush, uint32_t& produced)
    {
        z.next_in = message.getReadBuffer();
        z.avail_in = uInt(std::max(0, message.getUnreadSize()));
        z.next_out = sharedOutput().data();
        z.avail_out = uInt(sharedOutput().size());
        const int result = ::inflate(&z, flush);
        produced = uint32_t(sharedOutput().size() - z.avail_out);
        return result;
    }

    const char* error() const { return z.msg ? z.msg : ""; }

    z_stream z{};
};

namespace {

// The message becomes its header followed by the decompressed bytes.
void replacePayload(InputMessage& message, uint32_t produced)
{
    message.fillBuffer(sharedOutput().data(), produced);
    message.setMessageSize(message.getHeaderReserve() - message.getHeaderPos() + produced);
}

} // namespace

MessageInflater::MessageInflater() : m_stream(std::make_unique<Stream>()) {}

MessageInflater::~MessageInflater() = default;

bool MessageInflater::inflate(InputMessage& message)
{
    message.checkRead(0);
    if (m_mode == Mode::Continuous)
        return inflateContinuous(message);
    return inflatePerPacket(message);
}

bool MessageInflater::inflatePerPacket(InputMessage& message)
{
    uint32_t produced = 0;
    const int result = m_stream->run(message, Z_FINISH, produced);
    if (result == Z_STREAM_END && produced > 0) {
        m_mode = Mode::PerPacket;
        inflateReset(&m_stream->z);
        replacePayload(message, produced);
        return true;
    }
    if (m_mode == Mode::PerPacket) {
        g_logger.traceError("failed to decompress message - {}", m_stream->error());
        // Each packet is a stream of its own: a bad one must not spoil the next.
        inflateReset(&m_stream->z);
        return false;
    }
    // The first packet did not finish a stream: the server keeps one running.
    inflateReset(&m_stream->z);
    m_mode = Mode::Continuous;
    return inflateContinuous(message);
}

bool MessageInflater::inflateContinuous(InputMessage& message)
{
    const int unread = message.getUnreadSize();
    const uint8_t* payload = message.getReadBuffer();
    const bool hasMarker =
        unread >= int(kSyncFlushMarker.size()) &&
        std::memcmp(payload + unread - kSyncFlushMarker.size(), kSyncFlushMarker.data(), kSyncFlushMarker.size()) == 0;
    if (!hasMarker) {
        // Senders may strip the marker; the stream needs it to end the block.
        message.checkWrite(kSyncFlushMarker.size());
        const uint32_t end = message.getHeaderPos() + message.getMessageSize();
        std::memcpy(message.getReadBuffer() + (end - message.getReadPos()), kSyncFlushMarker.data(),
                    kSyncFlushMarker.size());
        message.setMessageSize(message.getMessageSize() + uint32_t(kSyncFlushMarker.size()));
    }
    uint32_t produced = 0;
    const int result = m_stream->run(message, Z_SYNC_FLUSH, produced);
    if (result != Z_OK && result != Z_STREAM_END) {
        g_logger.traceError("failed to decompress message - {}", m_stream->error());
        return false;
    }
    if (produced == 0) {
        g_logger.traceError("invalid size of decompressed message - {}", produced);
        return false;
    }
    replacePayload(message, produced);
    return true;
}
