#pragma once

// Where the game protocol's parts are (src/game/protocol/):
// - session/: this session core (login, the login-phase messages, the
//   dispatcher with the first message rule, pings, and the state every
//   family reads: the local player, whether the map is known); the opcode
//   table (opcode_table.*) names each server opcode's parser.
// - world/world_messages.h: the map, tile, creature-update and effect
//   parsers; world/world_reading.h: the readers of world objects that every
//   family uses.
// - player/player_messages.h: the player's state, inventory, containers,
//   quests, trackers, skill wheel, walking and fighting, client events.
// - chat/chat_messages.h: speech, channels, trade, dialogs, the VIP list and
//   rule violations.
// - store_market/store_market_messages.h: the store and the market.
// - encyclopedia/encyclopedia_messages.h: the bestiary, the boss catalogue,
//   character information, hunting-task races and houses.
// - feature_windows/feature_window_messages.h: forge, imbuing, prey,
//   rewards, task board, inspection, highscores and the outfit window.
// Every family's parsers are free functions of namespace gameprotocol that
// take the session's protocol.
// Builders: the client's messages are free functions of namespace gameprotocol, one header a family
// Builders: (the session core and the four messages the packet replay overrides stay members below):
// Builders: world/world_requests.h: walking, turning, using, moving, looking
// Builders: player/player_requests.h: equipment, outfit, containers, quick loot, quests, skill wheel, proficiency
// Builders: chat/chat_requests.h: trade, dialogs, channels, speech, rule violations, party, VIP list, bug reports
// Builders: store_market/store_market_requests.h: the store, coin transfers, the market
// Builders: encyclopedia/encyclopedia_requests.h: creature and boss catalogues, character information, houses
// Builders: feature_windows/feature_window_requests.h: inspection, highscores, task board, prey, forge,
// Builders: imbuing, rewards

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "game/map/position.h"
#include "net/protocol.h"

class LocalPlayer;
class ProtocolGame;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;
class Outfit;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;

// The protocol of one game-server session: the login packet with its RSA
// block, the optional login challenge, the rule for the first received
// message, the dispatcher that reads each received message opcode by opcode,
// the login-phase messages and the pings in both directions.
//
// It keeps itself alive while its handlers run, so that a script that ends
// the session from an event raised inside them never destroys the running
// object. A login that cannot go out whole and enciphered ends as a
// connection error; the credentials are wiped once the login packet has gone
// or the login has ended.
class ProtocolGame : public Protocol
{
public:
    ProtocolGame() = default;
    ~ProtocolGame() override;

    // Stores the credentials and connects.
    void login(std::string_view accountName, std::string_view accountPassword, std::string_view host, uint16_t port,
               std::string_view characterName, std::string_view authenticatorToken, std::string_view sessionKey);

    // Connected through a socket or the relay; a replay is never connected.
    virtual bool isConnected() const { return Protocol::isConnected(); }

    // Builds the login packet (client 0x0A) and sends it, or ends the login
    // when it cannot be sent whole.
    void sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom);
    void sendEnterGame();
    void sendLogout();
    // False when nothing went (an extended ping before the server enabled
    // extended opcodes).
    bool sendPing();
    void sendPingBack();
    void sendChangeFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode);
    void sendDebugReport(std::string_view a, std::string_view b, std::string_view c, std::string_view d);
    // Sends nothing and logs until the server has enabled extended opcodes.
    // The opcode is taken wide, so that one past a byte is refused rather
    // than cut to its low bits.
    void sendExtendedOpcode(int64_t opcode, std::string_view buffer) { trySendExtendedOpcode(opcode, buffer); }

    // The stop, route, attack and follow messages, members because the
    // packet replay overrides them; the other client messages are the free
    // functions listed at the top of this file.
    // Every builder writes one whole message or nothing: a value that does
    // not fit its field (the integers are taken wide for that reason) or a
    // list longer than its count holds is refused with an error naming the
    // builder and the field (a script error when a script's call led here),
    // and so is one that leaves no room for its frame's padding; a message
    // that outgrows its buffer while written is dropped with a debug line.
    virtual void sendStop();
    // One step code per direction; an unknown direction is step code 0.
    virtual void sendAutoWalk(const std::vector<Crv::Direction>& path);
    // The sequence number goes only with game feature 32.
    virtual void sendAttack(uint32_t creatureId, uint32_t sequence);
    virtual void sendFollow(uint32_t creatureId, uint32_t sequence);

    // One received message, opcode by opcode: each opcode is offered to the
    // script field "onOpcode" first, then run by the opcode table. An
    // unknown opcode or a failing parser ends the reading of that message
    // (logged; a failure also goes to "packet.log"); nothing leaves it.
    void parseMessage(const InputMessagePtr& message);

    bool isGameInitialized() const { return m_gameInitialized; }
    bool isExtendedOpcodesEnabled() const { return m_enableSendExtendedOpcode; }
    uint32_t getReceivedMessageCount() const { return m_recivedPackeds; }
    uint32_t getReceivedBytes() const { return m_recivedPackedsSize; }
    // Whether credentials are still held (they go after the login packet).
    bool holdsCredentials() const;
    // Overwrites the secrets; every ending of a login calls it.
    void wipeCredentials();

    // The login-phase parsers.
    void parseLogin(const InputMessagePtr& msg);
    void parsePendingGame(const InputMessagePtr& msg);
    void parseEnterGame(const InputMessagePtr& msg);
    void parseLoginError(const InputMessagePtr& msg);
    void parseLoginAdvice(const InputMessagePtr& msg);
    void parseLoginWait(const InputMessagePtr& msg);
    void parseUpdateNeeded(const InputMessagePtr& msg);
    void parseSessionEnd(const InputMessagePtr& msg);
    void parseLoginChallenge(const InputMessagePtr& msg);
    void parsePing(const InputMessagePtr& msg);
    void parsePingBack(const InputMessagePtr& msg);
    void parseDeath(const InputMessagePtr& msg);
    void parseGMActions(const InputMessagePtr& msg);
    void parseClientCheck(const InputMessagePtr& msg);
    void parseFeatures(const InputMessagePtr& msg);
    void parseError(const InputMessagePtr& msg);
    void parseExtendedOpcode(const InputMessagePtr& msg);

    // The player the readers recognise and place: the session's player from
    // the connection on.
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }
    void setLocalPlayer(const LocalPlayerPtr& player) { m_localPlayer = player; }
    bool isMapKnown() const { return m_mapKnown; }
    // Set by the first full-map or own-floor description.
    void markMapKnown() { m_mapKnown = true; }

protected:
    void onConnect() override;
    void onRecv(const InputMessagePtr& inputMessage) override;
    void onError(const std::error_code& error) override;
    void onSend() override {}

private:
    std::shared_ptr<ProtocolGame> self() { return static_self_cast<ProtocolGame>(); }
    // One opcode of a message: the game start without a pending-game step,
    // the script hook, then the opcode table. False when the script took it.
    // `sectionStart` is when its timed section began (the previous one's
    // end), or -1 when the clock is to be read.
    bool dispatchOpcode(uint8_t opcode, int previousOpcode, const InputMessagePtr& msg, int64_t& sectionStart);
    // Whether "onOpcode" took the opcode; otherwise the read position is put
    // back to just after the opcode byte.
    bool offerToScript(uint8_t opcode, const InputMessagePtr& msg);
    // The first message's leading size word; false when it does not match.
    bool readFirstMessageHeader(const InputMessagePtr& msg);
    // Logs the reason and ends the session as a broken link.
    void failLogin(std::string_view reason);
    // Whether the session holds this protocol (a script may run its own).
    bool isSessionProtocol() const;
    OutputMessagePtr buildLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom);
    void addLoginIdentity(OutputMessage& msg);
    void addLoginCredentials(OutputMessage& msg, uint32_t challengeTimestamp, uint8_t challengeRandom);
    // False when extended opcodes are not enabled yet (nothing goes then).
    bool trySendExtendedOpcode(int64_t opcode, std::string_view buffer);

    bool m_enableSendExtendedOpcode = false;
    bool m_gameInitialized = false;
    bool m_mapKnown = false;
    bool m_firstRecv = true;
    bool m_loginSent = false;
    uint32_t m_recivedPackeds = 0;
    uint32_t m_recivedPackedsSize = 0;
    std::string m_accountName;
    std::string m_accountPassword;
    std::string m_authenticatorToken;
    std::string m_sessionKey;
    std::string m_characterName;
    std::shared_ptr<LocalPlayer> m_localPlayer;
};
