// The messages of the login phase.

#include <string>
#include <vector>

#include "core/app/logger.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/world/creature.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"

namespace {

// The two extended opcodes that parseExtendedOpcode handles itself; every other value goes to the
// scripts.
constexpr uint8_t kEnableExtendedOpcode = 0;
constexpr uint8_t kPingBackExtendedOpcode = 2;
constexpr uint8_t kDefaultDeathPenalty = 100;
// The version limits from here on are inclusive: they are compared with >=, so a 1054 client
// already reads the byte.
constexpr uint16_t kLoginDropsOneVersion = 1054;
constexpr uint16_t kLoginDropsTwoVersion = 1058;
constexpr uint16_t kSondralOptionsVersion = 1281;
constexpr uint16_t kChallengeExtraByteVersion = 1405;
constexpr uint16_t kLoginErrorExtraByteVersion = 1523;
constexpr uint16_t kDeathExtraByteVersion = 1281;
constexpr uint16_t kGMActionsAsTextVersion = 1200;

// How many GM-action bytes a version's message carries.
size_t gmActionCount(uint16_t version)
{
    // Version 839 gives 32, 840 to 849 give 23, and 850 or later gives 20. The count must match
    // the message, since parseGMActions reads exactly that many bytes.
    constexpr size_t kOldest = 32, kFrom840 = 23, kFrom850 = 20;
    if (version < 840)
        return kOldest;
    return version < 850 ? kFrom840 : kFrom850;
}

} // namespace

void ProtocolGame::parseLogin(const InputMessagePtr& msg)
{
    const uint16_t version = g_game.getClientVersion();
    // Reads follow the order of the fields on the wire, and each one moves the read position, so
    // leaving one out or swapping two would shift every later field.
    const uint32_t playerId = msg->getU32();
    const uint16_t serverBeat = msg->getU16();
    if (g_game.getFeature(Crv::kFeatureNewSpeedLaw)) {
        const double a = msg->getDouble();
        const double b = msg->getDouble();
        const double c = msg->getDouble();
        Creature::setSpeedFormula(a, b, c);
    }
    bool canReportBugs = false;
    if (!g_game.getFeature(Crv::kFeatureNoBugReportFlag))
        canReportBugs = msg->getU8() != 0;
    // The values of these bytes are unused, but they must still be consumed: versions 1054 to 1057
    // drop one here, 1058 and later drop two.
    if (version >= kLoginDropsOneVersion)
        msg->getU8();
    if (version >= kLoginDropsTwoVersion)
        msg->getU8();
    if (g_game.getFeature(Crv::kFeatureIngameStore)) {
        const std::string url = msg->getString();
        const uint16_t packageSize = msg->getU16();
        g_lua.callGlobalField("g_game", "onStoreInit", url, packageSize);
    }
    if (version >= kSondralOptionsVersion) {
        g_game.setCanSondralOptions(msg->getU8() != 0);
        if (g_game.getFeature(Crv::kFeatureTournamentLogin))
            msg->getU8();
    }
    // The id, the beat and the bug-report flag wait in locals until the reads are done, and are
    // set before processLogin so that it runs with them in place.
    if (m_localPlayer)
        m_localPlayer->setId(playerId);
    g_game.setServerBeat(serverBeat);
    g_game.setCanReportBugs(canReportBugs);
    g_game.processLogin();
}

void ProtocolGame::parsePendingGame(const InputMessagePtr& /*msg*/)
{
    g_game.processPendingGame();
}

void ProtocolGame::parseEnterGame(const InputMessagePtr& /*msg*/)
{
    g_game.processEnterGame();
    // processEnterGame runs for each such message, but the game start runs only once while the
    // flag stays set. The flag is raised before the call, so a nested entry would not start the
    // game twice.
    if (!m_gameInitialized) {
        m_gameInitialized = true;
        g_game.processGameStart();
    }
}

void ProtocolGame::parseLoginError(const InputMessagePtr& msg)
{
    const std::string error = msg->getString();
    if (g_game.getClientVersion() >= kLoginErrorExtraByteVersion && msg->getUnreadSize() > 0)
        msg->getU8();
    g_game.processLoginError(error);
}

void ProtocolGame::parseLoginAdvice(const InputMessagePtr& msg)
{
    g_game.processLoginAdvice(msg->getString());
}

void ProtocolGame::parseLoginWait(const InputMessagePtr& msg)
{
    const std::string message = msg->getString();
    const uint8_t seconds = msg->getU8();
    g_game.processLoginWait(message, seconds);
}

void ProtocolGame::parseUpdateNeeded(const InputMessagePtr& msg)
{
    g_game.processUpdateNeeded(msg->getString());
}

void ProtocolGame::parseSessionEnd(const InputMessagePtr& msg)
{
    g_game.processSessionEnd(msg->getU8());
}

void ProtocolGame::parseLoginChallenge(const InputMessagePtr& msg)
{
    const uint32_t timestamp = msg->getU32();
    const uint8_t random = msg->getU8();
    // Skipped only when present, so that the read position never passes the
    // end of the message.
    if (g_game.getClientVersion() >= kChallengeExtraByteVersion && msg->getUnreadSize() > 0)
        msg->skipBytes(1);
    // A second login would carry wiped credentials and a new key under the
    // cipher already in use.
    if (m_loginSent) {
        g_logger.error("Ignored a login challenge after the login");
        return;
    }
    // On success this sets m_loginSent, which makes the check above refuse any further challenge.
    sendLoginPacket(timestamp, random);
}

void ProtocolGame::parsePing(const InputMessagePtr& /*msg*/)
{
    g_game.processPing();
}

void ProtocolGame::parsePingBack(const InputMessagePtr& /*msg*/)
{
    g_game.processPingBack();
}

void ProtocolGame::parseDeath(const InputMessagePtr& msg)
{
    uint8_t deathType = 0;
    uint8_t penalty = kDefaultDeathPenalty;
    if (g_game.getFeature(Crv::kFeatureDeathType))
        deathType = msg->getU8();
    // The penalty byte is read only for death type 0, which is also the type when the feature is
    // off. With both features on, type 1 reads no penalty and reports the default of 100.
    if (g_game.getFeature(Crv::kFeatureDeathPenalty) && deathType == 0)
        penalty = msg->getU8();
    if (g_game.getClientVersion() >= kDeathExtraByteVersion)
        msg->getU8();
    g_game.processDeath(deathType, penalty);
}

void ProtocolGame::parseGMActions(const InputMessagePtr& msg)
{
    const uint16_t version = g_game.getClientVersion();
    // From version 1200 the text is only read past, and processGMActions is not called.
    if (version >= kGMActionsAsTextVersion) {
        msg->getString();
        return;
    }
    std::vector<uint8_t> actions;
    const size_t count = gmActionCount(version);
    for (size_t i = 0; i < count; ++i)
        actions.push_back(msg->getU8());
    g_game.processGMActions(actions);
}

void ProtocolGame::parseClientCheck(const InputMessagePtr& msg)
{
    const uint32_t size = msg->getU32();
    // The size comes from the message itself, so it goes through checkRead before the position
    // moves by it.
    msg->checkRead(size);
    msg->skipBytes(size);
}

void ProtocolGame::parseFeatures(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t feature = msg->getU8();
        const bool enabled = msg->getU8() != 0;
        // Each pair takes effect at once, so if a feature is listed twice the later value stands.
        // The opcode table asks for features at every lookup, so a change here can select another
        // parser for the next opcode.
        g_game.setFeature(feature, enabled);
    }
}

void ProtocolGame::parseError(const InputMessagePtr& msg)
{
    const uint8_t code = msg->getU8();
    const std::string message = msg->getString();
    g_lua.callGlobalField("g_game", "onServerError", code, message);
}

void ProtocolGame::parseExtendedOpcode(const InputMessagePtr& msg)
{
    const uint8_t opcode = msg->getU8();
    const std::string buffer = msg->getString();
    // Both fields are already consumed here, so the buffer is read past even for opcodes 0 and 2,
    // which make no use of it.
    if (opcode == kEnableExtendedOpcode)
        m_enableSendExtendedOpcode = true;
    else if (opcode == kPingBackExtendedOpcode)
        g_game.processPingBack();
    else
        callLuaField("onExtendedOpcode", opcode, buffer);
}
