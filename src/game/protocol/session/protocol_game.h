#pragma once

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
// Market messages.
struct MarketOffer;
// Prey slot messages.
struct PreyMonster;
// Imbuement messages.
struct Imbuement;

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

    // The parsers of the opcode table (see opcode_table.cpp), in
    // opcode order; a row runs its parser once it is built.
    void parseStoreButtonIndicators(const InputMessagePtr& msg);
    void parseBugReport(const InputMessagePtr& msg);
    void parseMultiOfflineTrainingDialog(const InputMessagePtr& msg);
    void parseNpcChatWindow(const InputMessagePtr& msg);
    void parseSupplyStash(const InputMessagePtr& msg);
    void parseSpecialContainer(const InputMessagePtr& msg);
    void parsePartyAnalyzer(const InputMessagePtr& msg);
    void parseChangeMapAwareRange(const InputMessagePtr& msg);
    void parseAttachedEffect(const InputMessagePtr& msg);
    void parseDetachEffect(const InputMessagePtr& msg);
    void parseCreatureShader(const InputMessagePtr& msg);
    void parseMapShader(const InputMessagePtr& msg);
    void parseCreatureTyping(const InputMessagePtr& msg);
    void parseAttachedPaperdoll(const InputMessagePtr& msg);
    void parseDetachPaperdoll(const InputMessagePtr& msg);
    void parseTaskBoardData(const InputMessagePtr& msg);
    void parseWeaponProficiencyExperience(const InputMessagePtr& msg);
    void parseImbuementDurations(const InputMessagePtr& msg);
    void parsePassiveCooldown(const InputMessagePtr& msg);
    void parseOpenWheelWindow(const InputMessagePtr& msg);
    void parseWarlordexData(const InputMessagePtr& msg);
    void parseWarlordexSlots(const InputMessagePtr& msg);
    void parseOpenContainer(const InputMessagePtr& msg);
    void parseCloseContainer(const InputMessagePtr& msg);
    void parseContainerAddItem(const InputMessagePtr& msg);
    void parseContainerUpdateItem(const InputMessagePtr& msg);
    void parseContainerRemoveItem(const InputMessagePtr& msg);
    void parseWarlordexInfo(const InputMessagePtr& msg);
    void parseClientEvent(const InputMessagePtr& msg);
    void parseEncyclopediaItemDetail(const InputMessagePtr& msg);
    void parseInspectionState(const InputMessagePtr& msg);
    void parseAddInventoryItem(const InputMessagePtr& msg);
    void parseRemoveInventoryItem(const InputMessagePtr& msg);
    void parseOpenNpcTrade(const InputMessagePtr& msg);
    void parsePlayerGoods(const InputMessagePtr& msg);
    void parseCloseNpcTrade(const InputMessagePtr& msg);
    void parseOwnTrade(const InputMessagePtr& msg);
    void parseCounterTrade(const InputMessagePtr& msg);
    void parseCloseTrade(const InputMessagePtr& msg);
    void parseWorldLight(const InputMessagePtr& msg);
    void parseMagicEffect(const InputMessagePtr& msg);
    void parseRemoveMagicEffect(const InputMessagePtr& msg);
    void parseAnimatedText(const InputMessagePtr& msg);
    void parseDistanceMissile(const InputMessagePtr& msg);
    void parseItemClasses(const InputMessagePtr& msg);
    void parseCreatureMark(const InputMessagePtr& msg);
    void parseOpenForge(const InputMessagePtr& msg);
    void parseTrappers(const InputMessagePtr& msg);
    void parseBrowseForgeHistory(const InputMessagePtr& msg);
    void parseCloseForgeWindow(const InputMessagePtr& msg);
    void parseForgeResult(const InputMessagePtr& msg);
    void parseCreatureData(const InputMessagePtr& msg);
    void parseCreatureHealth(const InputMessagePtr& msg);
    void parseCreatureLight(const InputMessagePtr& msg);
    void parseCreatureOutfit(const InputMessagePtr& msg);
    void parseCreatureSpeed(const InputMessagePtr& msg);
    void parseCreatureSkulls(const InputMessagePtr& msg);
    void parseCreatureShields(const InputMessagePtr& msg);
    void parseCreatureUnpass(const InputMessagePtr& msg);
    void parseCreaturesMark(const InputMessagePtr& msg);
    void parsePlayerHelpers(const InputMessagePtr& msg);
    void parseCreatureType(const InputMessagePtr& msg);
    void parseEditText(const InputMessagePtr& msg);
    void parseEditList(const InputMessagePtr& msg);
    void parseBlessDialog(const InputMessagePtr& msg);
    void parseBlessings(const InputMessagePtr& msg);
    void parsePremiumTrigger(const InputMessagePtr& msg);
    void parsePlayerInfo(const InputMessagePtr& msg);
    void parsePlayerStats(const InputMessagePtr& msg);
    void parsePlayerSkills(const InputMessagePtr& msg);
    void parsePlayerState(const InputMessagePtr& msg);
    void parsePlayerCancelAttack(const InputMessagePtr& msg);
    void parseSpellCooldown(const InputMessagePtr& msg);
    void parseSpellGroupCooldown(const InputMessagePtr& msg);
    void parseMultiUseCooldown(const InputMessagePtr& msg);
    void parsePlayerModes(const InputMessagePtr& msg);
    void parseRestingAreaState(const InputMessagePtr& msg);
    void parseTalk(const InputMessagePtr& msg);
    void parseChannelList(const InputMessagePtr& msg);
    void parseOpenChannel(const InputMessagePtr& msg);
    void parseOpenPrivateChannel(const InputMessagePtr& msg);
    void parseRuleViolationChannel(const InputMessagePtr& msg);
    void parseRuleViolationRemove(const InputMessagePtr& msg);
    void parseRuleViolationCancel(const InputMessagePtr& msg);
    void parseHighscores(const InputMessagePtr& msg);
    void parseRuleViolationLock(const InputMessagePtr& msg);
    void parseOpenOwnPrivateChannel(const InputMessagePtr& msg);
    void parseCloseChannel(const InputMessagePtr& msg);
    void parseTextMessage(const InputMessagePtr& msg);
    void parseCancelWalk(const InputMessagePtr& msg);
    void parseWalkWait(const InputMessagePtr& msg);
    void parseUnjustifiedStats(const InputMessagePtr& msg);
    void parsePvpSituations(const InputMessagePtr& msg);
    void parseBestiaryTracker(const InputMessagePtr& msg);
    void parseTaskHuntingBasicData(const InputMessagePtr& msg);
    void parseTaskHuntingData(const InputMessagePtr& msg);
    void parseWarlordexCooldownTimer(const InputMessagePtr& msg);
    void parseLootContainers(const InputMessagePtr& msg);
    void parseMonkData(const InputMessagePtr& msg);
    void parseWeaponProficiencyInfo(const InputMessagePtr& msg);
    void parseEncyclopediaHousesInfo(const InputMessagePtr& msg);
    void parseEncyclopediaHouseList(const InputMessagePtr& msg);
    void parseOpenOutfitWindow(const InputMessagePtr& msg);
    void parseSondralRestrictions(const InputMessagePtr& msg);
    void parseUpdateImpactTracker(const InputMessagePtr& msg);
    void parseItemsPrice(const InputMessagePtr& msg);
    void parseUpdateSupplyTracker(const InputMessagePtr& msg);
    void parseUpdateLootTracker(const InputMessagePtr& msg);
    void parseQuestTracker(const InputMessagePtr& msg);
    void parseKillTracker(const InputMessagePtr& msg);
    void parseVipAdd(const InputMessagePtr& msg);
    void parseVipState(const InputMessagePtr& msg);
    void parseVipLogout(const InputMessagePtr& msg);
    void parseBestiaryRaces(const InputMessagePtr& msg);
    void parseBestiaryOverview(const InputMessagePtr& msg);
    void parseBestiaryMonsterData(const InputMessagePtr& msg);
    void parseBestiaryCharmsData(const InputMessagePtr& msg);
    void parseEncyclopediaCharacterInfo(const InputMessagePtr& msg);
    void parseTutorialHint(const InputMessagePtr& msg);
    void parseAutomapFlag(const InputMessagePtr& msg);
    void parseDailyRewardCollectionState(const InputMessagePtr& msg);
    void parseCoinBalance(const InputMessagePtr& msg);
    void parseStoreError(const InputMessagePtr& msg);
    void parseOpenRewardWall(const InputMessagePtr& msg);
    void parseDailyReward(const InputMessagePtr& msg);
    void parseRewardHistory(const InputMessagePtr& msg);
    void parsePreyFreeRerolls(const InputMessagePtr& msg);
    void parsePreyTimeLeft(const InputMessagePtr& msg);
    void parsePreyData(const InputMessagePtr& msg);
    void parsePreyRerollPrice(const InputMessagePtr& msg);
    void parseShowDescription(const InputMessagePtr& msg);
    void parseImbuementWindow(const InputMessagePtr& msg);
    void parseCloseImbuementWindow(const InputMessagePtr& msg);
    void parseResourceBalance(const InputMessagePtr& msg);
    void parseWorldTime(const InputMessagePtr& msg);
    void parseQuestLog(const InputMessagePtr& msg);
    void parseQuestLine(const InputMessagePtr& msg);
    void parseCoinBalanceUpdating(const InputMessagePtr& msg);
    void parseChannelEvent(const InputMessagePtr& msg);
    void parseItemInfo(const InputMessagePtr& msg);
    void parsePlayerInventory(const InputMessagePtr& msg);
    void parseMarketEnter(const InputMessagePtr& msg);
    void parseMarketEnterOld(const InputMessagePtr& msg);
    void parseMarketDetail(const InputMessagePtr& msg);
    void parseMarketBrowse(const InputMessagePtr& msg);
    void parseModalDialog(const InputMessagePtr& msg);
    void parseStore(const InputMessagePtr& msg);
    void parseStoreOffers(const InputMessagePtr& msg);
    void parseStoreTransactionHistory(const InputMessagePtr& msg);
    void parseCompleteStorePurchase(const InputMessagePtr& msg);
    // Market messages: one offer of a browse answer, of kind 0 (the first
    // list) or 1, for the browse target read at the answer's start (an item
    // id, or one of the targets of the player's own offers and history,
    // whose offers name their items). Raises "onMarketReadOffer".
    MarketOffer readMarketOffer(const InputMessagePtr& msg, uint8_t offerKind, uint16_t browseTarget);
    // Bestiary and boss catalogue messages: the entries that the dispatcher
    // reads and drops in place (a u16 and a u32).
    void parseBestiaryEntryChanged(const InputMessagePtr& msg);
    void parseWarlordexEntryChanged(const InputMessagePtr& msg);
    // Prey slot messages: one monster a slot offers or hunts (its name, then
    // an outfit without the mount part), and a u8-counted list of them.
    PreyMonster getPreyMonster(const InputMessagePtr& msg);
    std::vector<PreyMonster> getPreyMonsters(const InputMessagePtr& msg);
    // Imbuement messages: one imbuement as the imbuing window lists it, its
    // group or tier name and the fields that older servers send by version.
    Imbuement getImbuementInfo(const InputMessagePtr& msg);
    // World object readers, map and floor descriptions, tile and creature moves.
    // The readers turn the world objects of a message into live objects of
    // the map; a malformed object throws and abandons the message, a
    // reference to something the map does not know is logged and read on.
    Position getPosition(const InputMessagePtr& msg);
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
    // Task board: the three pages of the task board message (after its
    // subtype byte), each raising its events once the page is read whole.
    void parseTaskBoardBountyData(const InputMessagePtr& msg);
    void parseTaskBoardWeeklyData(const InputMessagePtr& msg);
    void parseTaskBoardShopData(const InputMessagePtr& msg);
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
    // One opcode of a message: the game start without a pending-game step,
    // the script hook, then the opcode table. False when the script took it.
    bool dispatchOpcode(uint8_t opcode, int previousOpcode, const InputMessagePtr& msg);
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

    // World object readers, map and floor descriptions, tile and creature moves.
    // A full-map or own-floor description's new centre: the player moved
    // there until the map is known, then the map's centre; the result is the
    // player's position before.
    Position moveCentre(const Position& centre);
    // The map events posted to run after the message, and "onTeleport".
    void announceCentre(const Position& centre, const Position& oldPosition);
    // One strip of a map move, read with the floor rules of a full map;
    // `parser` names the move in log lines.
    void parseMapMove(const InputMessagePtr& msg, const char* parser, int dx, int dy);
    // The centre a map move or floor change starts from: on the wire with
    // the map-move position feature, else the map's centre.
    Position readOldCentre(const InputMessagePtr& msg);
    // Ends a floor change at its new centre and raises "onTeleport" with the
    // old centre's square on the new floor.
    void enterFloor(const Position& centre, const Position& old);
    // Puts a thing read from a message on the map; a creature standing on
    // another tile leaves it first, so that no creature is on two tiles.
    static void placeThing(const ThingPtr& thing, const Position& position, int stackPos);
    // A floating text over the square, in the colour of the protocol's
    // colour byte.
    static void showAnimatedText(const std::string& text, uint8_t colorByte, const Position& position);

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
