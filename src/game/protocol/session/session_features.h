#pragma once

#include "game/session/game_features.h"

// The game features that shape the protocol's messages: the login and the
// session, the world objects, tiles and map descriptions they carry, and the
// client's own messages. The features the assets and the world's own rules
// depend on are in game.h.
namespace Crv {
// The login and the session.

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

// World objects, tiles and map descriptions.

// Creatures carry a mount look.
inline constexpr GameFeature kFeaturePlayerMounts = 12;
// A tile description starts with an environment word.
inline constexpr GameFeature kFeatureEnvironmentEffect = 13;
// A new creature carries its guild emblem.
inline constexpr GameFeature kFeatureCreatureEmblems = 14;
// Animated items carry their animation phase.
inline constexpr GameFeature kFeatureItemAnimationPhase = 15;
// Map moves and floor changes carry the old centre.
inline constexpr GameFeature kFeatureMapMovePosition = 31;
// Items carry a mark byte; creatures carry their type, mark and master.
inline constexpr GameFeature kFeatureThingMarks = 41;
// Look types are 16 bits wide.
inline constexpr GameFeature kFeatureLooktypeU16 = 42;
inline constexpr GameFeature kFeaturePlayerAddons = 44;
// Creatures carry an icon byte.
inline constexpr GameFeature kFeatureCreatureIcons = 54;
// Containers carry their obtain flags beside the quick-loot flags.
inline constexpr GameFeature kFeatureContainerObtainFlags = 84;
// Podiums carry the look they show.
inline constexpr GameFeature kFeaturePodiums = 85;
// Classified items carry their tier.
inline constexpr GameFeature kFeatureItemTiers = 86;
// Items that wear out carry their charges.
inline constexpr GameFeature kFeatureItemCharges = 87;
// Items that expire carry their remaining duration.
inline constexpr GameFeature kFeatureItemDurations = 88;
// A podium without a look type carries an item look.
inline constexpr GameFeature kFeaturePodiumItemLook = 89;
// Items carry a shader; with it a text editor names its whole item at any
// version.
inline constexpr GameFeature kFeatureItemShaders = 101;
inline constexpr GameFeature kFeatureCreatureShaders = 102;
inline constexpr GameFeature kFeatureCreatureAttachedEffects = 103;
// Counts and sub-types are 16 bits wide.
inline constexpr GameFeature kFeatureCountU16 = 104;
// Containers carry a data kind with its own fields.
inline constexpr GameFeature kFeatureContainerData = 106;
inline constexpr GameFeature kFeatureDecorationKits = 112;
inline constexpr GameFeature kFeatureItemTooltips = 117;
// Creatures carry wings, aura, effect and an outfit shader.
inline constexpr GameFeature kFeatureWingsAurasEffects = 118;
// An added thing carries its stack position.
inline constexpr GameFeature kFeatureTileAddStackPos = 124;
inline constexpr GameFeature kFeatureCreaturePaperdolls = 128;

// The client's own messages, beside the world objects' features they share.

// The client may tell the server how far it sees.
inline constexpr GameFeature kFeatureChangeMapAwareRange = 30;
// Attack and follow carry the sequence number that ties the answers to them.
inline constexpr GameFeature kFeatureAttackSequence = 32;
// Outfits carry a familiar.
inline constexpr GameFeature kFeatureOutfitFamiliars = 123;
// The server reports the unjustified-kill counters.
inline constexpr GameFeature kFeatureUnjustifiedPoints = 68;
// Containers, the VIP list and the browse field.
// Containers are paged: slots are 16 bits wide, an open container says
// whether it is unlocked, its size and its first shown slot, and seeking a
// page is possible.
inline constexpr GameFeature kFeatureContainerPagination = 40;
// The client may ask for the items of a field as a container.
inline constexpr GameFeature kFeatureBrowseField = 58;
// VIP entries belong to groups the player edits.
inline constexpr GameFeature kFeatureVipGroups = 96;
// An open container ends with a byte and its list of item categories;
// seeking names a category (0, none).
inline constexpr GameFeature kFeatureContainerCategories = 113;

// Player actions: NPC purchase and sale amounts are u16.
inline constexpr GameFeature kFeatureNpcTradeAmountU16 = 39;

// Chat and channel messages.

// Channels carry their joined and invited players.
inline constexpr GameFeature kFeatureChannelPlayerList = 11;
// Talk carries a statement id.
inline constexpr GameFeature kFeatureMessageStatements = 45;
// Talk carries the speaker's level.
inline constexpr GameFeature kFeatureMessageLevel = 46;
// The store, market, prey, forge, imbuement and rewards.
// Opening the store names the service and a text.
inline constexpr GameFeature kFeatureStoreOpenService = 75;
// The VIP messages.
// A VIP status message carries the status (without it, online); the same
// generation holds the login pending.
inline constexpr GameFeature kFeatureVipStatus = kFeatureLoginPending;
// VIP entries carry a description, an icon and the notify-on-login flag.
inline constexpr GameFeature kFeatureAdditionalVipInfo = 52;
// NPC trade and the dialogs.
// An NPC's shop names the NPC first.
inline constexpr GameFeature kFeatureNpcNameOnTrade = 5;
// A text editor says when its text was written.
inline constexpr GameFeature kFeatureWriterDate = 51;
} // namespace Crv
