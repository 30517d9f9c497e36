#pragma once

// The game session, class Game, is split over these files:
//   game.cpp                 versions, features, the OS code, creature names
//   game_session.cpp         the session's life: login, replay, logout
//   game_session_events.cpp  what the protocol reports of the session, the ping
//   game_actions.cpp         whether the player can act, walking, turning
//   game_trackers.cpp        the party analyser's rate bound
// Its parts, each a class of its own that Game holds:
//   game_combat.h/.cpp       combat(): attack, follow, the combat modes
//   game_containers.h/.cpp   containers(): the container windows
//   game_item_actions.h/.cpp itemActions(): using, moving, equipping, trade
//   game_speech.h/.cpp       speech(): talking and typing
//   game_vip_list.h/.cpp     vipList(): the VIP list
// Beside the class, as free functions of the session:
//   game_features.h          the versions and features alone, which most of
//                            the game layer includes instead of this header
//   game_requests.h/.cpp     the one-call requests of windows and features
//   server_news.h            the server's news raised to the scripts, in
//                            game_server_events.cpp, game_bestiary.cpp,
//                            game_encyclopedia.cpp and game_quests.cpp

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/app/lua_object.h"
#include "game/map/position.h"
#include "game/session/game_combat.h"
#include "game/session/game_containers.h"
#include "game/session/game_features.h"
#include "game/session/game_item_actions.h"
#include "game/session/game_speech.h"
#include "game/session/game_vip_list.h"
#include "net/session_versions.h"

class LocalPlayer;
class ProtocolGame;
struct PartyAnalyzerUpdate;
class ScheduledEvent;
using ScheduledEventPtr = std::shared_ptr<ScheduledEvent>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;

// The game session: the versions and numbered features that choose the
// formats of the assets and the protocol, the session's life from login to
// game end, and walking; the player's other actions, the container windows
// and the VIP list are parts it holds (listed at the top of this file).
// g_game is what the network layer reads the client version and the world
// name from.
class Game : public LuaObject, public SessionVersions, public GameFeatures
{
public:
    // ---- the session's life -------------------------------------------------
    // init() resets the session; terminate() resets it and lets the protocol
    // go without disconnecting it.
    void init();
    void terminate();
    void resetGameStates();
    // Refused while online or logging, without a protocol version, and for a
    // port outside 1 to 65535; nothing changes then.
    void loginWorld(std::string_view account, std::string_view password, std::string_view worldName,
                    std::string_view worldHost, int port, std::string_view characterName,
                    std::string_view authenticatorToken, std::string_view sessionKey, std::string_view recordTo);
    // Replays the text of a packet record instead of connecting.
    void playRecord(std::string_view record);
    void setReplaySpeed(double speed);
    double getReplayTime() const;
    bool appendReplay(std::string_view record);
    void setReplayStreaming(bool on);
    void cancelLogin();
    void forceLogout();
    void safeLogout();
    // Sends a ping when none is outstanding.
    void ping();
    void setPingDelay(uint16_t delay) { m_pingDelay = delay; }
    void debugReport(std::string_view a, std::string_view b, std::string_view c, std::string_view d);
    // Not online, with a protocol: between login and game start.
    bool isLogging() const { return !m_online && m_protocolGame != nullptr; }
    // A protocol is held and its connection read within the last 4999 ms; a
    // protocol without an open connection counts as ok, no protocol is not.
    bool isConnectionOk() const;
    bool isDead() const { return m_dead; }
    bool canReportBugs() const { return m_canReportBugs; }
    void setCanReportBugs(bool enabled) { m_canReportBugs = enabled; }
    bool canSondralOptions() const { return m_canSondralOptions; }
    void setCanSondralOptions(bool allowed) { m_canSondralOptions = allowed; }
    const std::string& getCharacterName() const { return m_characterName; }
    std::string getWorldName() const override { return m_worldName; }
    const std::vector<uint8_t>& getGMActions() const { return m_gmActions; }
    bool isGM() const { return !m_gmActions.empty(); }
    int getRecivedPacketsCount() const;
    int getRecivedPacketsSize() const;

    // What the protocol reports of the session.
    void processLogin();
    void processPendingGame();
    void processEnterGame();
    void processGameStart();
    void processGameEnd();
    // The common tail of the endings: the game ends, the protocol goes.
    void processDisconnect();
    void processLoginError(std::string_view message);
    void processLoginAdvice(std::string_view message);
    void processLoginWait(std::string_view message, uint8_t seconds);
    void processUpdateNeeded(std::string_view signature);
    void processSessionEnd(uint8_t reason);
    void processPing();
    void processPingBack();
    void processDeath(uint8_t deathType, uint8_t penalty);
    void processGMActions(const std::vector<uint8_t>& actions);
    void processConnectionError(const std::error_code& error);
    // Raises "onRuleViolationLock".
    void processRuleViolationLock();

    // ---- versions and features ----------------------------------------------
    // Refused while online, and for versions other than 0 and 740 to the
    // configuration's last supported one. A change clears every feature and
    // raises "onClientVersionChange".
    void setClientVersion(uint16_t version);
    uint16_t getClientVersion() const override { return GameFeatures::getClientVersion(); }
    // Refused as the client version is; a change rebuilds the message-mode
    // table and raises "onProtocolVersionChange", keeping the features.
    void setProtocolVersion(uint16_t version);
    // Game's own, so that a pointer to it is a member of Game as before.
    uint16_t getProtocolVersion() const { return GameFeatures::getProtocolVersion(); }

    // Whether the assets come from protobuf appearances and sprite sheets.
    bool isUsingProtobuf() const;

    // The operating-system code the login names: the custom one when set,
    // else the code of the platform's name.
    uint16_t getOs() const;
    // 0 goes back to the platform's code.
    void setCustomOs(uint16_t code) { m_customOs = code; }
    // "windows" 11, "mac" 12, any other name (Linux among them) 10.
    static uint16_t osCodeFor(std::string_view osName);
    // With feature 22 the first letter of the name and every letter right
    // after a space in upper case (a to z only); unchanged without it.
    std::string formatCreatureName(std::string_view name) const;

    bool isOnline() const { return m_online; }
    // Entering and leaving the game set it.
    void setOnline(bool online) { m_online = online; }
    // The connection to the game server; none while offline.
    const ProtocolGamePtr& getProtocolGame() const { return m_protocolGame; }
    void setProtocolGame(const ProtocolGamePtr& protocol) { m_protocolGame = protocol; }
    // Online, with a living local player and a connected protocol.
    bool canPerformGameAction() const;

    // The player of this client; none before entering the game.
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }
    // Entering the game sets it; leaving it sets none. A player replaced
    // stops auto-walking, so that its timers plan no more for it.
    void setLocalPlayer(const LocalPlayerPtr& player);
    // Milliseconds between the server's ticks.
    uint16_t getServerBeat() const { return m_serverBeat; }
    void setServerBeat(uint16_t beat) { m_serverBeat = beat; }
    // The last measured round trip in ms; -1 before the first measurement.
    int getPing() const { return m_ping; }
    void setPing(int ping) { m_ping = ping; }
    // The most pre-walked steps that may wait for the server's confirmation;
    // 0 allows one at a time.
    uint8_t getWalkMaxSteps() const { return m_walkMaxSteps; }
    void setWalkMaxSteps(uint8_t steps) { m_walkMaxSteps = steps; }

    // ---- walking ------------------------------------------------------------
    // Each acts only while the session can act (canPerformGameAction). One
    // that raises an event before it sends sends only if the session can
    // still act after the handlers ran.
    // Raises "onWalk" and walks; false for no direction (8).
    bool walk(Crv::Direction direction);
    // Sends the step for directions 0 to 7, then raises "onForceWalk".
    void forceWalk(Crv::Direction direction);
    // Only the four straight directions turn.
    void turn(Crv::Direction direction);
    // Stops following first.
    void stop();
    // Sends a route from a start position, pre-walking its first step when
    // the local player stands there and may step. Both are copies: the
    // scripts told of the route may change or stop the caller's.
    void autoWalk(std::vector<Crv::Direction> directions, Position startPos);
    // The server refused the local player's step.
    void processWalkCancel(Crv::Direction direction);
    void sendStop();

    // Whether tiles raise "onAddThing" and "onRemoveThing" (off by default).
    bool isTileThingLuaCallbackEnabled() const { return m_tileThingLuaCallback; }
    void enableTileThingLuaCallback(bool enabled) { m_tileThingLuaCallback = enabled; }

    // ---- the session's parts ------------------------------------------------
    // Attacking, following and the combat modes.
    GameCombat& combat() { return m_combat; }
    const GameCombat& combat() const { return m_combat; }
    // The container windows.
    GameContainers& containers() { return m_containers; }
    const GameContainers& containers() const { return m_containers; }
    // Using, moving and equipping things, trade.
    GameItemActions& itemActions() { return m_itemActions; }
    const GameItemActions& itemActions() const { return m_itemActions; }
    // Talking and typing.
    GameSpeech& speech() { return m_speech; }
    const GameSpeech& speech() const { return m_speech; }
    // The VIP list.
    GameVipList& vipList() { return m_vipList; }
    const GameVipList& vipList() const { return m_vipList; }

private:
    // 0 (unset), or a version from 740 to the configuration's newest.
    static bool isSupportedVersion(uint16_t version);
    // The two refusals of a login and a replay.
    void checkCanStartSession() const;
    void startLocalPlayer(std::string_view name);
    void scheduleNextPing();
    void checkConnection();

    uint16_t m_customOs = 0;
    bool m_online = false;
    bool m_dead = false;
    bool m_connectionFailing = false;
    bool m_canReportBugs = false;
    bool m_canSondralOptions = false;
    uint16_t m_pingDelay = 1000;
    uint32_t m_pingsSent = 0;
    uint32_t m_pingsReceived = 0;
    int64_t m_pingStart = 0;
    ScheduledEventPtr m_pingEvent;
    ScheduledEventPtr m_connectionCheckEvent;
    std::string m_characterName;
    std::string m_worldName;
    std::vector<uint8_t> m_gmActions;
    bool m_tileThingLuaCallback = false;
    uint16_t m_serverBeat = 50;
    int m_ping = -1;
    uint8_t m_walkMaxSteps = 0;
    LocalPlayerPtr m_localPlayer;
    ProtocolGamePtr m_protocolGame;
    GameCombat m_combat{*this};
    GameContainers m_containers;
    GameItemActions m_itemActions{*this};
    GameSpeech m_speech{*this};
    GameVipList m_vipList{*this};

    // ---- trackers and party analyser (game_trackers.cpp) --------------------
public:
    // Raises "onPartyAnalyzer" at once when the last raise is 1000 ms or more
    // ago. Otherwise the update is held back, replacing one held before, and
    // raised when that second is over; the late raise does not start a new
    // second. The session's reset drops a held update.
    void processPartyAnalyzer(const PartyAnalyzerUpdate& update);

private:
    void raisePartyAnalyzer(const PartyAnalyzerUpdate& update);
    // The g_clock millis of the last raise that came in time.
    int64_t m_lastPartyAnalyzerMillis = 0;
    ScheduledEventPtr m_partyAnalyzerEvent;
};

extern Game g_game;
