#pragma once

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
class Creature;
class Item;
class Outfit;
class Paperdoll;
class Thing;
using CreaturePtr = std::shared_ptr<Creature>;
using ItemPtr = std::shared_ptr<Item>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
using PaperdollPtr = std::shared_ptr<Paperdoll>;
using ThingPtr = std::shared_ptr<Thing>;

// The protocol of one game-server session: the login packet with its RSA
// block, the optional login challenge, the rule for the first received
// message, the login-phase messages and the pings in both directions.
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
    void sendExtendedOpcode(uint8_t opcode, std::string_view buffer) { trySendExtendedOpcode(opcode, buffer); }

    // Later changes fill these in; the session's actions call them.
    virtual void sendStop() {}
    virtual void sendAutoWalk(const std::vector<Crv::Direction>& /*path*/) {}
    virtual void sendFollow(uint32_t /*creatureId*/) {}
    virtual void sendAttack(uint32_t /*creatureId*/) {}

    // One received message, opcode by opcode. Until the full dispatcher
    // arrives it knows the messages of the login phase; a message it does
    // not know ends the reading of that message.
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

    // World object readers, map and floor descriptions, tile and creature moves.
    // The readers turn the world objects of a message into live objects of
    // the map; a malformed object throws and abandons the message, a
    // reference to something the map does not know is logged and read on.
    Position getPosition(const InputMessagePtr& msg);
    static void addPosition(OutputMessage& msg, const Position& position);
    ThingPtr getThing(const InputMessagePtr& msg);
    // An id of 0 reads it from the message.
    ItemPtr getItem(const InputMessagePtr& msg, int id = 0);
    // A marker of 0 reads it from the message; empty for a creature that
    // cannot be made or found (its fields are read all the same).
    CreaturePtr getCreature(const InputMessagePtr& msg, int marker = 0);
    Outfit getOutfit(const InputMessagePtr& msg, bool withMount = true);
    // By creature id or by tile and stack position; empty (logged) on a miss.
    ThingPtr getMappedThing(const InputMessagePtr& msg);
    PaperdollPtr getPaperdoll(const InputMessagePtr& msg);
    void addCreatureIcon(const InputMessagePtr& msg, uint32_t creatureId);
    void setCreatureVocation(const InputMessagePtr& msg, uint32_t creatureId);
    // The tile is cleaned and refilled; the result is the skip count that
    // ends its description.
    int setTileDescription(const InputMessagePtr& msg, const Position& position);
    int setFloorDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height, int offset,
                            int skip);
    void setMapDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height);
    void parseMapDescription(const InputMessagePtr& msg);
    void parseFloorDescription(const InputMessagePtr& msg);
    void parseMapMoveNorth(const InputMessagePtr& msg);
    void parseMapMoveEast(const InputMessagePtr& msg);
    void parseMapMoveSouth(const InputMessagePtr& msg);
    void parseMapMoveWest(const InputMessagePtr& msg);
    void parseFloorChangeUp(const InputMessagePtr& msg);
    void parseFloorChangeDown(const InputMessagePtr& msg);
    void parseUpdateTile(const InputMessagePtr& msg);
    void parseTileAddThing(const InputMessagePtr& msg);
    void parseTileTransformThing(const InputMessagePtr& msg);
    void parseTileRemoveThing(const InputMessagePtr& msg);
    void parseCreatureMove(const InputMessagePtr& msg);
    // The player the readers recognise and place: the session's player from
    // the connection on.
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }
    void setLocalPlayer(const LocalPlayerPtr& player) { m_localPlayer = player; }
    bool isMapKnown() const { return m_mapKnown; }

protected:
    void onConnect() override;
    void onRecv(const InputMessagePtr& inputMessage) override;
    void onError(const std::error_code& error) override;
    void onSend() override {}

private:
    std::shared_ptr<ProtocolGame> self() { return static_self_cast<ProtocolGame>(); }
    // The login-phase opcode's parser; false for an opcode it does not know.
    bool parseOpcode(uint8_t opcode, const InputMessagePtr& msg);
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
    bool trySendExtendedOpcode(uint8_t opcode, std::string_view buffer);
    static void sendOpcodeOnly(ProtocolGame& protocol, uint8_t opcode);

    // World object readers, map and floor descriptions, tile and creature moves.
    // A full-map or own-floor description's new centre: the player moved
    // there until the map is known, then the map's centre; the result is the
    // player's position before.
    Position moveCentre(const Position& centre);
    // The map events posted to run after the message, and "onTeleport".
    void announceCentre(const Position& centre, const Position& oldPosition);
    // One strip of a map move, read with the floor rules of a full map.
    void parseMapMove(const InputMessagePtr& msg, int dx, int dy);
    // Puts a thing read from a message on the map; a creature standing on
    // another tile leaves it first, so that no creature is on two tiles.
    static void placeThing(const ThingPtr& thing, const Position& position, int stackPos);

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
