/*
 * Drives one link at a time and leaves the layout of its frames to protocolframe. Over TCP one
 * recv reads the size field, then the body, and delivers a single message; the next frame needs
 * another recv. Relay packets arrive as whole frames and replayed ones as bare payloads, so both
 * join that path further in. The format is taken anew from the current switches at each step, so a
 * switch turned on by a handler applies from the next frame. Each new link raises m_link, and
 * callbacks carry the number they were made with.
 */
#include "net/protocol.h"

#include <string>
#include <utility>

#include <asio/post.hpp>
#include <fmt/format.h>

#include "core/app/logger.h"
#include "net/packet_player.h"
#include "net/packet_recorder.h"
#include "net/proxy_manager.h"
#include "net/session_versions.h"
#include "script/lua_object_templates.h"

namespace {

constexpr uint16_t kFirstWorldNameVersion = 1200;
constexpr uint8_t kLineFeed = 10;
constexpr uint16_t kSizeFieldBytes = 2;

// Hosts that mean "through the relay" whatever the relay's state, and the
// loopback address that does so while a relay is set up.
bool travelsThroughRelay(std::string_view host)
{
    return host == "proxy" || host == "0.0.0.0" || (host == "127.0.0.1" && g_proxy.isActive());
}

// Shows the header bytes not yet read. The data buffer starts at the read position, hence the
// subtraction; bytes 10 and 255 give "0A FF ", and a position at or past the reserve gives an
// empty text.
std::string headerBytes(const InputMessage& message)
{
    std::string text;
    const uint8_t* bytes = message.getDataBuffer();
    for (uint32_t at = message.getHeaderPos(); at < message.getHeaderReserve(); ++at)
        text += fmt::format("{:02X} ", bytes[at - message.getHeaderPos()]);
    return text;
}

} // namespace

// This one message serves every frame, so a handler that keeps the pointer after onRecv will find
// a later frame in it.
Protocol::Protocol() : m_inputMessage(std::make_shared<InputMessage>()) {}

Protocol::~Protocol()
{
    // This also runs once the last shared pointer is gone, so disconnect must not call self() or
    // weakSelf().
    disconnect();
}

void Protocol::connect(std::string_view host, uint16_t port)
{
    if (travelsThroughRelay(host))
        return connectThroughRelay(port);

    // A protocol disconnected before may connect again; a relay session it
    // had goes.
    m_disconnected = false;
    // The zero matters as much as the removal: recv, handToLink and isConnected take the relay
    // path for as long as the id is set.
    if (m_proxySessionId != 0)
        g_proxy.removeSession(std::exchange(m_proxySessionId, 0));
    // Raised before the callbacks are made, so they capture the new number and those of the
    // previous link stop matching.
    const uint32_t link = ++m_link;
    m_connection = std::make_shared<Connection>();
    m_connection->setErrorCallback([weak = weakSelf(), link](const std::error_code& error) {
        if (const auto protocol = weak.lock(); protocol && protocol->m_link == link)
            protocol->onError(error);
    });
    // The extra test of m_disconnected keeps a connect that completes after disconnect from
    // raising onConnect.
    m_connection->connect(host, port, [weak = weakSelf(), link] {
        if (const auto protocol = weak.lock(); protocol && protocol->m_link == link && !protocol->m_disconnected)
            protocol->onConnect();
    });
}

// Only the port goes on to the relay; the host has done its work by choosing this path.
void Protocol::connectThroughRelay(uint16_t port)
{
    m_disconnected = false;
    const uint32_t link = ++m_link;
    // These run on the relay's thread: they only post, holding the protocol
    // weakly, so that no reference to it is ever taken or dropped there.
    m_proxySessionId = g_proxy.addSession(
        port,
        [weak = weakSelf(), link](const Packet& packet) {
            postPacket(weak, link, packet, &Protocol::receiveProxyPacket);
        },
        [weak = weakSelf(), link](const std::error_code& error) { postDisconnect(weak, link, error); });
    // No connect event is awaited from the relay, so the handler is called directly. The session
    // id must be set by now, because onConnect may send and handToLink picks the route by it.
    onConnect();
}

void Protocol::disconnect()
{
    // Raised first, so that packets already posted for this link fail isCurrent when their turn
    // comes.
    m_disconnected = true;
    if (m_proxySessionId != 0) {
        g_proxy.removeSession(m_proxySessionId);
    } else if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
}

bool Protocol::isConnected() const
{
    // A relay link has no connection to ask, so the flag alone tells its state.
    if (m_proxySessionId != 0)
        return !m_disconnected;
    return m_connection && m_connection->isConnected();
}

bool Protocol::isConnecting() const
{
    return m_proxySessionId == 0 && m_connection && m_connection->isConnecting();
}

int64_t Protocol::getElapsedTicksSinceLastRead() const
{
    if (!m_connection || !m_connection->isConnected())
        return -1;
    return m_connection->getElapsedTicksSinceLastRead();
}

void Protocol::setXteaKey(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    m_xtea.setKey({a, b, c, d});
}

std::vector<uint32_t> Protocol::getXteaKey() const
{
    const auto& key = m_xtea.getKey();
    return {key.begin(), key.end()};
}

FrameFormat Protocol::frameFormat() const
{
    return {m_checksumEnabled, m_sequencedPackets, m_xteaEncryptionEnabled, currentClientVersion()};
}

// --- Sending ------------------------------------------------------------------

void Protocol::send(const OutputMessagePtr& message, bool raw)
{
    // A replay takes the message as it is: no framing, no recording and no onSend.
    if (m_player) {
        m_player->onOutputPacket(message);
        return;
    }
    // One snapshot serves both the check and the wrapping, so the room tested is the room the
    // frame will use.
    const FrameFormat format = frameFormat();
    // A message with no room left for its frame's padding fails here, before
    // a record could hold what never went out.
    if (!raw)
        message->checkWrite(protocolframe::trailerBytes(format, message->getMessageSize()));
    // This has to come before wrap, which frames and encrypts in place; afterwards the record
    // would hold the frame instead of the payload.
    if (m_recorder)
        m_recorder->addOutputPacket(message, m_sendingUnrecorded);
    if (!raw)
        protocolframe::wrap(*message, format, m_xtea, m_packetNumber);
    onSend();
    handToLink(message);
    // Only after handToLink, which reads the frame out of this message's own buffer. The caller
    // gets its message back emptied.
    message->reset();
}

void Protocol::handToLink(const OutputMessagePtr& message)
{
    const uint8_t* frame = message->getDataBuffer();
    const uint32_t size = message->getMessageSize();
    // The relay gets a copy of its own, since send resets the message as soon as this returns.
    // With neither a session nor a connection the frame is dropped silently.
    if (m_proxySessionId != 0)
        g_proxy.send(m_proxySessionId, std::make_shared<std::vector<uint8_t>>(frame, frame + size));
    else if (m_connection)
        m_connection->write(frame, size);
}

// --- Receiving ----------------------------------------------------------------

void Protocol::prepareInput()
{
    m_inputMessage->reset();
    m_inputMessage->setHeaderSize(protocolframe::headerSize(frameFormat()));
}

void Protocol::recv()
{
    // Relay packets are pushed through receiveProxyPacket, so there is nothing to ask for.
    if (m_proxySessionId != 0)
        return;
    prepareInput();
    if (!m_connection)
        return;
    // The pending read holds the protocol strongly, so the protocol and its input message outlive
    // the wait.
    m_connection->read(kSizeFieldBytes, [protocol = self()](const uint8_t* data, size_t size) {
        protocol->internalRecvHeader(data, size);
    });
}

void Protocol::internalRecvHeader(const uint8_t* data, size_t size)
{
    m_inputMessage->fillBuffer(data, uint32_t(size));
    const uint16_t sizeField = m_inputMessage->getU16();
    const auto format = frameFormat();
    const auto length = protocolframe::bodyLength(format, sizeField);
    if (!length) {
        g_logger.error("invalid packet size = {}", protocolframe::reportedLength(format, sizeField));
        return endLink("invalid packet size");
    }
    // A disconnect drops the connection, so a header that comes in after it starts no further
    // read.
    if (!m_connection)
        return;
    // The cast relies on kMaxBlockCount: 8 * n + 4 fits 16 bits up to n = 8191, which gives 65532.
    m_connection->read(uint16_t(*length), [protocol = self()](const uint8_t* body, size_t bodySize) {
        protocol->internalRecvData(body, bodySize);
    });
}

void Protocol::internalRecvData(const uint8_t* data, size_t size)
{
    if (!isConnected()) {
        g_logger.traceError("received data while disconnected");
        return;
    }
    receiveBody(data, size);
}

bool Protocol::receiveBody(const uint8_t* data, size_t size)
{
    using protocolframe::Refusal;
    Refusal refusal = Refusal::None;
    // Only the filling and unwrapping are guarded. deliver runs outside, so an exception from a
    // handler is not mistaken for a malformed message.
    try {
        m_inputMessage->fillBuffer(data, uint32_t(size));
        refusal = protocolframe::unwrap(*m_inputMessage, frameFormat(), m_xtea, m_inflater);
    } catch (const std::exception& failure) {
        g_logger.traceError(fmt::format("malformed network message: {}", failure.what()));
        endLink(failure.what());
        return false;
    }
    switch (refusal) {
        case Refusal::None:
            deliver();
            return true;
        case Refusal::Checksum:
            g_logger.traceError(fmt::format("got a network message with invalid checksum, header: {}, size: {}",
                                            headerBytes(*m_inputMessage), m_inputMessage->getMessageSize()));
            break;
        case Refusal::Decrypt:
            g_logger.traceError("failed to decrypt message");
            break;
        case Refusal::Inflate:
            break;
    }
    endLink("dropped network message");
    return false;
}

void Protocol::deliver()
{
    // Recorded after unwrapping, so the record holds plain payload, and before the handler, so a
    // message that makes it fail is in the record too.
    if (m_recorder)
        m_recorder->addInputPacket(m_inputMessage);
    onRecv(m_inputMessage);
}

void Protocol::endLink(std::string_view reason)
{
    g_logger.debug("ending the link: {}", reason);
    // Goes through onError like a network failure, so derived protocols and scripts have one place
    // to handle a lost link.
    onError(std::make_error_code(std::errc::protocol_error));
}

// --- Handlers -----------------------------------------------------------------

void Protocol::onConnect()
{
    // Sent before the script hears of the link, so the name precedes whatever the script sends.
    sendWorldName();
    callLuaField("onConnect");
}

void Protocol::sendWorldName()
{
    if (currentClientVersion() < kFirstWorldNameVersion)
        return;
    auto message = std::make_shared<OutputMessage>();
    message->addBytes(sessionVersions().getWorldName());
    message->addU8(kLineFeed);
    // Raw sends pass the recorder too: with LeftOut::FirstSent the name is the message left out,
    // and a login after it has to go through sendUnrecorded to stay out of the record.
    send(message, true);
    enabledSequencedPackets();
}

void Protocol::sendUnrecorded(const OutputMessagePtr& message)
{
    // The flag carries the mark past the signature of the virtual send to the recorder.
    m_sendingUnrecorded = true;
    send(message, false);
    m_sendingUnrecorded = false;
}

void Protocol::onRecv(const InputMessagePtr& message)
{
    callLuaField("onRecv", message);
}

void Protocol::onError(const std::error_code& error)
{
    // The handler runs before disconnect, so it can still look at the connection that failed.
    callLuaField("onError", error.message(), error.value());
    disconnect();
}

// --- Relay and replay ---------------------------------------------------------

void Protocol::postPacket(const std::weak_ptr<Protocol>& weak, uint32_t link, const Packet& packet, Receiver receiver)
{
    asio::post(g_ioService, [weak, link, packet, receiver] {
        // Tested when the handler runs, not when it is posted, since the link may change in
        // between: a packet posted for link 3 is dropped once playRecord has made it 4.
        if (const auto protocol = weak.lock(); protocol && protocol->isCurrent(link))
            (protocol.get()->*receiver)(packet);
    });
}

void Protocol::postDisconnect(const std::weak_ptr<Protocol>& weak, uint32_t link, const std::error_code& error)
{
    asio::post(g_ioService, [weak, link, error] {
        if (const auto protocol = weak.lock(); protocol && protocol->isCurrent(link)) {
            // Set before the handler, so that whatever else is queued for this link is dropped, a
            // second disconnect included.
            protocol->m_disconnected = true;
            protocol->onError(error);
        }
    });
}

void Protocol::onProxyPacket(const Packet& packet)
{
    if (!m_disconnected)
        postPacket(weakSelf(), m_link, packet, &Protocol::receiveProxyPacket);
}

void Protocol::receiveProxyPacket(const Packet& packet)
{
    if (!packet || packet->size() < kSizeFieldBytes)
        return;
    try {
        prepareInput();
        m_inputMessage->fillBuffer(packet->data(), kSizeFieldBytes);
        // The value is ignored, because the packet is the whole frame and its own size gives the
        // body: 100 bytes leave 98. Reading it moves the position on to the next field.
        m_inputMessage->getU16();
    } catch (const std::exception& failure) {
        return endLink(failure.what());
    }
    if (!isConnected()) {
        g_logger.traceError("received data while disconnected");
        return;
    }
    receiveBody(packet->data() + kSizeFieldBytes, packet->size() - kSizeFieldBytes);
}

void Protocol::onLocalDisconnected(const std::error_code& error)
{
    if (!m_disconnected)
        postDisconnect(weakSelf(), m_link, error);
}

void Protocol::onPlayerPacket(const Packet& packet)
{
    if (!m_disconnected)
        postPacket(weakSelf(), m_link, packet, &Protocol::receivePlayerPacket);
}

void Protocol::receivePlayerPacket(const Packet& packet)
{
    try {
        m_inputMessage->reset();
        // A recorded message has no frame left, so nothing is reserved or unwrapped and the format
        // switches play no part.
        m_inputMessage->setHeaderSize(0);
        m_inputMessage->fillBuffer(packet->data(), uint32_t(packet->size()));
        m_inputMessage->setMessageSize(uint32_t(packet->size()));
    } catch (const std::exception& failure) {
        g_logger.traceError(fmt::format("malformed replayed message: {}", failure.what()));
        return endLink(failure.what());
    }
    // Skips deliver, so a replayed message is not recorded again.
    onRecv(m_inputMessage);
}

void Protocol::playRecord(const std::shared_ptr<PacketPlayer>& player)
{
    m_disconnected = false;
    const uint32_t link = ++m_link;
    // Set before onConnect, so that what it sends, the world name included, reaches the player and
    // not a link.
    m_player = player;
    m_player->start([weak = weakSelf(),
                     link](const Packet& packet) { postPacket(weak, link, packet, &Protocol::receivePlayerPacket); },
                    [weak = weakSelf(), link](const std::error_code& error) { postDisconnect(weak, link, error); });
    // Received messages are only posted, so the first of them is handled after this call.
    onConnect();
}

void Protocol::setReplaySpeed(double speed)
{
    if (m_player)
        m_player->setSpeed(speed);
}

void Protocol::setReplayStreaming(bool on)
{
    if (m_player)
        m_player->setStreaming(on);
}

bool Protocol::appendReplay(std::string_view fileName)
{
    // Without a player this is false, as for a record that was refused.
    return m_player && m_player->append(fileName);
}

double Protocol::getReplayTime() const
{
    return m_player ? m_player->getTime() : 0;
}
