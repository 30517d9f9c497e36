#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/app/lua_object.h"
#include "net/connection.h"
#include "net/input_message.h"
#include "net/message_inflater.h"
#include "net/output_message.h"
#include "net/protocol_frame.h"
#include "net/xtea_cipher.h"

class PacketPlayer;
class PacketRecorder;

// The game's message framing over one link: a TCP connection, a relay
// session, or a replay that stands in for both. Outgoing messages are framed
// in place and handed to the link; each received frame is taken apart into
// the one reused input message and handed to onRecv. Derived protocols
// override the virtual handlers; a plain protocol raises the script fields
// "onConnect", "onRecv" and "onError".
//
// A frame that breaks the format (a bad size, a wrong checksum, a body that
// does not decipher or inflate, or is too short for its fields) is logged and
// ends the link with onError, so that the other side hears of it and nothing
// waits for a read that will never come.
//
// Callbacks of the relay and the replay hold the protocol weakly and post to
// the network context, so the last reference always goes on the logic thread.
class Protocol : public LuaObject
{
public:
    using Packet = std::shared_ptr<std::vector<uint8_t>>;

    Protocol();
    ~Protocol() override;

    void connect(std::string_view host, uint16_t port);
    void disconnect();
    bool isConnected() const;
    bool isConnecting() const;
    int64_t getElapsedTicksSinceLastRead() const;
    const ConnectionPtr& getConnection() const { return m_connection; }
    void setConnection(const ConnectionPtr& connection) { m_connection = connection; }

    void enableChecksum() { m_checksumEnabled = true; }
    void enabledSequencedPackets() { m_sequencedPackets = true; }
    void enableXteaEncryption() { m_xteaEncryptionEnabled = true; }
    void setXteaKey(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    std::vector<uint32_t> getXteaKey() const;
    void generateXteaKey() { m_xtea.generateKey(); }

    virtual void send(const OutputMessagePtr& message, bool raw = false);
    virtual void recv();

    void setRecorder(const std::shared_ptr<PacketRecorder>& recorder) { m_recorder = recorder; }
    void playRecord(const std::shared_ptr<PacketPlayer>& player);
    // Whether the link is a replay of a record rather than a server.
    bool isPlayingRecord() const { return m_player != nullptr; }
    void setReplaySpeed(double speed);
    void setReplayStreaming(bool on);
    bool appendReplay(std::string_view fileName);
    double getReplayTime() const;

    // What the relay and the player hand over, for the logic thread; they post
    // to the network context, so the work happens on its next poll.
    void onProxyPacket(const Packet& packet);
    void onLocalDisconnected(const std::error_code& error);
    void onPlayerPacket(const Packet& packet);

    // The format received and sent frames have now.
    FrameFormat frameFormat() const;

protected:
    virtual void onConnect();
    virtual void onRecv(const InputMessagePtr& message);
    virtual void onError(const std::error_code& error);
    virtual void onSend() {}
    // From version 1200 a link opens with the world's name on a line of its
    // own, unframed; sequenced frames follow it.
    void sendWorldName();
    // Sends a message that no record may hold (a login, with its
    // credentials), whatever was sent before it.
    void sendUnrecorded(const OutputMessagePtr& message);
    bool isDisconnected() const { return m_disconnected; }

private:
    std::shared_ptr<Protocol> self() { return static_self_cast<Protocol>(); }
    std::weak_ptr<Protocol> weakSelf() { return self(); }
    void connectThroughRelay(uint16_t port);
    void prepareInput();
    void internalRecvHeader(const uint8_t* data, size_t size);
    void internalRecvData(const uint8_t* data, size_t size);
    // Takes apart the body and delivers it; false when the link was ended.
    bool receiveBody(const uint8_t* data, size_t size);
    void deliver();
    void handToLink(const OutputMessagePtr& message);
    // A frame broke the format: the reason is logged, the link ends.
    void endLink(std::string_view reason);
    void receiveProxyPacket(const Packet& packet);
    void receivePlayerPacket(const Packet& packet);
    using Receiver = void (Protocol::*)(const Packet&);
    // Post to the network context with the protocol held weakly; safe from
    // any thread. What arrives for an earlier link, or after a disconnect,
    // is dropped.
    static void postPacket(const std::weak_ptr<Protocol>& weak, uint32_t link, const Packet& packet, Receiver receiver);
    static void postDisconnect(const std::weak_ptr<Protocol>& weak, uint32_t link, const std::error_code& error);
    bool isCurrent(uint32_t link) const { return m_link == link && !m_disconnected; }

    std::atomic<bool> m_disconnected{false};
    uint32_t m_proxySessionId = 0;
    XteaCipher m_xtea;
    uint32_t m_packetNumber = 0;
    std::shared_ptr<PacketPlayer> m_player;
    std::shared_ptr<PacketRecorder> m_recorder;
    bool m_checksumEnabled = false;
    bool m_sequencedPackets = false;
    bool m_xteaEncryptionEnabled = false;
    bool m_sendingUnrecorded = false;
    ConnectionPtr m_connection;
    InputMessagePtr m_inputMessage;
    MessageInflater m_inflater;
    // Numbers each connect and replay, so that the callbacks of a link the
    // protocol has left behind change nothing.
    uint32_t m_link = 0;
};

using ProtocolPtr = std::shared_ptr<Protocol>;
