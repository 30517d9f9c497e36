#pragma once

#include "game/session/game.h"

// The game features that shape the login and the session's messages.
namespace Crv {
// The framing carries an Adler-32 checksum.
inline constexpr GameFeature kFeatureProtocolChecksum = 1;
// The login names the account by text instead of by number.
inline constexpr GameFeature kFeatureAccountNames = 2;
// The server sends a challenge before the client logs in.
inline constexpr GameFeature kFeatureChallengeOnLogin = 3;
// A death carries its penalty.
inline constexpr GameFeature kFeatureDeathPenalty = 4;
// Server 0x1D and 0x1E swap meaning.
inline constexpr GameFeature kFeatureClientPing = 24;
// The client pings through extended opcode 2.
inline constexpr GameFeature kFeatureExtendedClientPing = 25;
// The server holds the login in a pending state until the client enters.
inline constexpr GameFeature kFeatureLoginPending = 35;
// The login carries the walking-speed coefficients.
inline constexpr GameFeature kFeatureNewSpeedLaw = 36;
inline constexpr GameFeature kFeaturePvpMode = 50;
// The first received message starts with its own size.
inline constexpr GameFeature kFeatureMessageSizeCheck = 61;
inline constexpr GameFeature kFeatureLoginPacketEncryption = 62;
// An RSA block carries an XTEA key; the session is enciphered afterwards.
inline constexpr GameFeature kFeatureXteaEncryption = 63;
inline constexpr GameFeature kFeatureClientVersion = 64;
inline constexpr GameFeature kFeatureContentRevision = 65;
inline constexpr GameFeature kFeatureAuthenticator = 67;
// The login names a session key instead of the account and password.
inline constexpr GameFeature kFeatureSessionKey = 69;
inline constexpr GameFeature kFeatureDeathType = 70;
inline constexpr GameFeature kFeatureIngameStore = 73;
inline constexpr GameFeature kFeatureSequencedPackets = 90;
inline constexpr GameFeature kFeatureTournamentLogin = 92;
// Server 0x85 is the anthem (its fields dropped) instead of a missile.
inline constexpr GameFeature kFeatureAnthemMessage = 95;
// Server 0xE6 carries a u32 to drop instead of the prey's free rerolls.
inline constexpr GameFeature kFeaturePreyRerollsDropped = 97;
// Bug reports are always refused: the login carries no flag for them.
inline constexpr GameFeature kFeatureNoBugReportFlag = 111;
// The fight modes leave the fight mode out.
inline constexpr GameFeature kFeatureFightModesWithoutAttack = 136;
} // namespace Crv
