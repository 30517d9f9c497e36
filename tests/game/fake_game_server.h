#pragma once

// A game server on loopback for the session tests. It listens on an
// ephemeral port of 127.0.0.1 in the network context the client polls, so
// one thread runs both sides. It speaks the three frame profiles (checksum,
// sequence number, padding count), reads the world-name line, sends the
// login challenge, takes the login packet apart with the RSA private key
// (raw RSA, straight through OpenSSL) and enciphers with the XTEA key found
// in it, answers the client's pings, and sends what a test scripts. It can
// be told to misbehave: a first message with a wrong size word, silence, a
// closed connection. The profiles below are the versions and features it is
// known to speak with the client.

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "net/connection.h"
#include "net/input_message.h"
#include "net/message_inflater.h"
#include "net/output_message.h"
#include "net/protocol_frame.h"
#include "net/session_versions.h"
#include "net/xtea_cipher.h"

namespace testsupport {

// Raw RSA with the private half of a key in a PEM file; none on failure.
inline std::optional<std::string> rsaDecryptRaw(const std::string& keyFile, std::string_view block)
{
    FILE* file = std::fopen(keyFile.c_str(), "r");
    if (!file)
        return std::nullopt;
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!key)
        return std::nullopt;
    std::optional<std::string> plain;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    size_t size = 0;
    if (context && EVP_PKEY_decrypt_init(context) > 0 && EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) > 0 &&
        EVP_PKEY_decrypt(context, nullptr, &size, reinterpret_cast<const uint8_t*>(block.data()), block.size()) > 0) {
        std::string out(size, '\0');
        if (EVP_PKEY_decrypt(context, reinterpret_cast<uint8_t*>(out.data()), &size,
                             reinterpret_cast<const uint8_t*>(block.data()), block.size()) > 0) {
            out.resize(size);
            // Raw RSA drops leading zero bytes of the number.
            plain = std::string(block.size() - out.size(), '\0') + out;
        }
    }
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
    return plain;
}

// Little-endian u32 at a byte offset.
inline uint32_t wordAt(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes.at(at + i))) << (8 * i);
    return value;
}

// A client version with the features that pick its frame.
struct FrameProfile
{
    const char* name;
    uint16_t version;
    std::vector<Crv::GameFeature> features;
};

// Checksum, sequence number and padding count, each with the cipher; the
// two older ones check the first message's size word.
inline const FrameProfile kFrameProfiles[] = {
    {"checksum at 1098",
     1098,
     {Crv::kFeatureProtocolChecksum, Crv::kFeatureXteaEncryption, Crv::kFeatureMessageSizeCheck}},
    {"sequence numbers at 1281", 1281, {Crv::kFeatureXteaEncryption, Crv::kFeatureMessageSizeCheck}},
    {"padding count at 1412", 1412, {Crv::kFeatureXteaEncryption, Crv::kFeatureLoginPacketEncryption}},
};

// The features a server of 860 speaks, as measured against a real one: its
// frame's (the checksum, the login challenge with its size word, the cipher)
// and those its messages are read with.
inline const FrameProfile kProfile860 = {
    "a server of 860", 860, {1, 2, 3, 6, 14, 32, 42, 43, 44, 45, 46, 48, 49, 61, 63, 78, 79, 124}};

class FakeGameServer
{
public:
    static constexpr uint8_t kChallengeRandom = 0x5A;
    // The versions from which the login carries the client version as text
    // and the assets' hash.
    static constexpr uint16_t kFirstVersionTextVersion = 1281;
    static constexpr uint16_t kFirstAssetsHashVersion = 1334;
    static constexpr uint32_t kChallengeTimestamp = 0x11223344;

    // The key file's private half reads the login's RSA block; its size is
    // the RSA size of the client.
    // The server speaks the client's version and features (g_game's, in the
    // same process) unless it is given a profile of its own, as a server
    // for a client in another process is; the messages it frames then take
    // their header room from the profile's version.
    FakeGameServer(std::string keyFile, size_t rsaSize, std::optional<FrameProfile> own = std::nullopt) :
        m_keyFile(std::move(keyFile)), m_rsaSize(rsaSize), m_own(std::move(own)),
        m_acceptor(g_ioService, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), m_socket(g_ioService)
    {
        if (m_own) {
            m_ownVersions.setClientVersion(m_own->version);
            setSessionVersions(&m_ownVersions);
        }
        m_acceptor.async_accept(m_socket, [this, alive = m_alive](const std::error_code& error) {
            if (*alive && !error)
                onAccepted();
        });
    }
    // Handlers still queued in the network context find the server gone.
    ~FakeGameServer()
    {
        *m_alive = false;
        close();
        if (m_own)
            setSessionVersions(m_previousVersions);
    }
    FakeGameServer(const FakeGameServer&) = delete;
    FakeGameServer& operator=(const FakeGameServer&) = delete;

    uint16_t port() const { return m_acceptor.local_endpoint().port(); }

    // ---- what the server does by itself --------------------------------------
    // Answer the client's pings (on by default).
    bool answerPings = true;
    // Send these messages as soon as the login packet has arrived.
    std::vector<std::string> loginAnswer;
    // The first message's size word is off by one (for 1404 and feature 61).
    bool wrongFirstSizeWord = false;

    // ---- what the client sent ------------------------------------------------
    bool connected() const { return m_accepted; }
    const std::optional<std::string>& worldLine() const { return m_worldLine; }
    // The login packet: the bytes before the RSA block, then the block
    // deciphered when the login is enciphered.
    const std::optional<std::string>& login() const { return m_login; }
    // The login's bytes as they came over the wire.
    const std::string& loginOnTheWire() const { return m_loginOnTheWire; }
    // Every framed message after the login, payload only.
    const std::vector<std::string>& received() const { return m_received; }
    // Messages that arrived before the login (with a challenge, none may).
    size_t receivedBeforeLogin() const { return m_beforeLogin; }
    bool clientClosed() const { return m_clientClosed; }
    int pingsAnswered() const { return m_pingsAnswered; }

    // ---- what a test makes it do -----------------------------------------------
    // Frames and writes one message; the first message of the session gets
    // the prefix of its version.
    void send(const std::string& payload)
    {
        std::string body = payload;
        if (m_firstMessage) {
            m_firstMessage = false;
            body = firstMessagePrefix(payload) + payload;
        }
        auto message = std::make_shared<OutputMessage>();
        message->addBytes(body);
        protocolframe::wrap(*message, format(), m_cipher, m_packetNumber);
        write(std::string(reinterpret_cast<const char*>(message->getDataBuffer()), message->getMessageSize()));
    }
    void write(const std::string& bytes)
    {
        std::error_code ignored;
        asio::write(m_socket, asio::buffer(bytes), ignored);
    }
    void close()
    {
        std::error_code ignored;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        m_acceptor.close(ignored);
    }

private:
    bool feature(Crv::GameFeature number) const
    {
        if (m_own)
            return std::find(m_own->features.begin(), m_own->features.end(), number) != m_own->features.end();
        return g_game.getFeature(number);
    }
    uint16_t version() const { return m_own ? m_own->version : g_game.getClientVersion(); }

    FrameFormat format() const
    {
        return {feature(Crv::kFeatureProtocolChecksum),
                version() >= 1200 || (m_loggedIn && feature(Crv::kFeatureSequencedPackets)),
                m_loggedIn && feature(Crv::kFeatureXteaEncryption), version()};
    }

    std::string firstMessagePrefix(const std::string& payload) const
    {
        // A padded frame in the clear starts with its padding count, which
        // is the byte the client drops; a ciphered one needs a byte of its own.
        if (version() >= kPaddedFrameVersion)
            return format().xtea ? std::string(1, '\0') : std::string();
        if (!feature(Crv::kFeatureMessageSizeCheck))
            return {};
        const uint16_t size = uint16_t(payload.size() + (wrongFirstSizeWord ? 1 : 0));
        return {char(size & 0xff), char(size >> 8)};
    }

    void onAccepted()
    {
        m_accepted = true;
        if (version() >= 1200)
            return readWorldLine();
        afterWorldLine();
    }

    void readWorldLine()
    {
        asio::async_read_until(m_socket, m_lineBuffer, '\n',
                               [this, alive = m_alive](const std::error_code& error, size_t size) {
                                   if (!*alive)
                                       return;
                                   if (error)
                                       return noteEnd();
                                   std::string line(size, '\0');
                                   m_lineBuffer.sgetn(line.data(), std::streamsize(size));
                                   m_worldLine = line;
                                   afterWorldLine();
                               });
    }

    void afterWorldLine()
    {
        if (feature(Crv::kFeatureChallengeOnLogin)) {
            std::string challenge = {0x1F};
            for (int i = 0; i < 4; ++i)
                challenge += char((kChallengeTimestamp >> (8 * i)) & 0xff);
            challenge += char(kChallengeRandom);
            if (version() >= kPaddedFrameVersion)
                challenge += char(0x7E); // skipped by the client
            send(challenge);
        }
        readFrame();
    }

    // Bytes the line reader took beyond the line come first.
    void readExact(size_t size, std::function<void(std::string)> done)
    {
        auto data = std::make_shared<std::string>(size, '\0');
        const size_t buffered = std::min(size, m_lineBuffer.size());
        m_lineBuffer.sgetn(data->data(), std::streamsize(buffered));
        if (buffered == size)
            return done(*data);
        asio::async_read(m_socket, asio::buffer(data->data() + buffered, size - buffered),
                         [this, alive = m_alive, data, done](const std::error_code& error, size_t) {
                             if (!*alive)
                                 return;
                             if (error)
                                 return noteEnd();
                             done(*data);
                         });
    }

    void readFrame()
    {
        readExact(2, [this](std::string sizeField) {
            const FrameFormat current = format();
            const uint16_t field = uint16_t(uint8_t(sizeField[0]) | uint8_t(sizeField[1]) << 8);
            const auto length = protocolframe::bodyLength(current, field);
            if (!length) {
                ADD_FAILURE() << "the client sent a bad size field " << field;
                return;
            }
            readExact(*length, [this, current, sizeField](const std::string& body) {
                auto input = std::make_shared<InputMessage>();
                input->setHeaderSize(protocolframe::headerSize(current));
                input->fillBuffer(reinterpret_cast<const uint8_t*>(sizeField.data()), 2);
                input->getU16();
                input->fillBuffer(reinterpret_cast<const uint8_t*>(body.data()), uint32_t(body.size()));
                MessageInflater inflater;
                EXPECT_EQ(protocolframe::unwrap(*input, current, m_cipher, inflater), protocolframe::Refusal::None);
                std::string payload(reinterpret_cast<const char*>(input->getReadBuffer()),
                                    size_t(input->getUnreadSize()));
                if (current.padded() && !current.xtea && !payload.empty()) {
                    // The padding count and the padding, which the cipher takes off otherwise.
                    const size_t padding = uint8_t(payload[0]);
                    payload = payload.substr(1, payload.size() - 1 - std::min(padding, payload.size() - 1));
                }
                onClientMessage(payload);
                readFrame();
            });
        });
    }

    void onClientMessage(const std::string& payload)
    {
        if (!m_loggedIn && !payload.empty() && payload[0] == 0x0A)
            return onLogin(payload);
        if (!m_loggedIn) {
            ++m_beforeLogin;
            return;
        }
        m_received.push_back(payload);
        if (answerPings && isClientPing(payload)) {
            ++m_pingsAnswered;
            send(pingAnswer());
        }
    }

    // Extended opcode 2 answers an extended ping; otherwise the opcode the
    // feature gives.
    std::string pingAnswer() const
    {
        if (feature(Crv::kFeatureExtendedClientPing))
            return std::string("\x32\x02\x00\x00", 4);
        return std::string(1, char(feature(Crv::kFeatureClientPing) ? 0x1E : 0x1D));
    }

    bool isClientPing(const std::string& payload) const
    {
        if (feature(Crv::kFeatureExtendedClientPing))
            return payload.size() >= 2 && uint8_t(payload[0]) == 0x32 && payload[1] == 2;
        return payload == std::string(1, 0x1D);
    }

    // The length of the login's identity in front of its RSA block, as a
    // server of the version and features reads it: the opcode, the system
    // and protocol version, the client version (feature 64), its text and
    // the assets' hash (from 1281 and 1334) or the content revision (feature
    // 65), and the byte of the encrypted login packet (feature 62).
    size_t identityLength(const std::string& payload) const
    {
        size_t at = 5;
        const auto text = [&] {
            if (at + 2 <= payload.size())
                at += 2 + (size_t(uint8_t(payload[at])) | size_t(uint8_t(payload[at + 1])) << 8);
        };
        if (feature(Crv::kFeatureClientVersion))
            at += 4;
        if (version() >= kFirstVersionTextVersion)
            text();
        if (version() >= kFirstAssetsHashVersion)
            text();
        else if (feature(Crv::kFeatureContentRevision))
            at += 2;
        if (feature(Crv::kFeatureLoginPacketEncryption))
            at += 1;
        return at;
    }

    void onLogin(const std::string& payload)
    {
        m_loginOnTheWire = payload;
        std::string login = payload;
        if (feature(Crv::kFeatureXteaEncryption) && payload.size() >= m_rsaSize) {
            const size_t start = payload.size() - m_rsaSize;
            // A client in another process must lay the login out as the
            // server's profile says.
            if (m_own) {
                EXPECT_EQ(identityLength(payload), start) << "the login's identity in front of the RSA block";
            }
            const auto block = rsaDecryptRaw(m_keyFile, std::string_view(payload).substr(start));
            EXPECT_TRUE(block) << "the RSA block deciphers with the private key";
            if (block) {
                login = payload.substr(0, start) + *block;
                // The key follows the block's first zero byte.
                m_cipher.setKey({wordAt(*block, 1), wordAt(*block, 5), wordAt(*block, 9), wordAt(*block, 13)});
            }
        }
        m_login = login;
        m_loggedIn = true;
        for (const auto& answer : loginAnswer)
            send(answer);
    }

    void noteEnd() { m_clientClosed = true; }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::string m_keyFile;
    size_t m_rsaSize;
    std::optional<FrameProfile> m_own;
    FixedSessionVersions m_ownVersions;
    const SessionVersions* m_previousVersions = &sessionVersions();
    asio::ip::tcp::acceptor m_acceptor;
    asio::ip::tcp::socket m_socket;
    asio::streambuf m_lineBuffer;
    XteaCipher m_cipher;
    uint32_t m_packetNumber = 0;
    bool m_accepted = false;
    bool m_loggedIn = false;
    bool m_firstMessage = true;
    bool m_clientClosed = false;
    int m_pingsAnswered = 0;
    size_t m_beforeLogin = 0;
    std::optional<std::string> m_worldLine;
    std::optional<std::string> m_login;
    std::string m_loginOnTheWire;
    std::vector<std::string> m_received;
};

} // namespace testsupport
