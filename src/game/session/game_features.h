#pragma once

// The session's client and protocol versions and its numbered features: what
// most of the game layer asks of the session, to choose the formats of the
// assets and the protocol. Code that needs nothing else of the session
// includes this header and reads gameFeatures() instead of g_game.

#include <bitset>
#include <cstddef>
#include <cstdint>

namespace Crv {
// A numbered game feature: each switches one protocol or asset detail.
using GameFeature = uint8_t;
constexpr size_t kGameFeatureCount = 138;
// The features the asset formats depend on.
inline constexpr GameFeature kFeatureExtendedSprites = 18;
inline constexpr GameFeature kFeatureAlphaSprites = 56;
// Floating texts drift sideways as they rise.
inline constexpr GameFeature kFeatureAnimatedTextDrift = 34;
// Fluids arrive as kinds that the client maps to its fluid colours.
inline constexpr GameFeature kFeatureFluidKinds = 47;
inline constexpr GameFeature kFeatureAnimations = 59;
// Effect patterns follow the true square offset from the centre.
inline constexpr GameFeature kFeatureEffectPatternOffset = 80;
// Tiles outside the aware area stay on the map.
inline constexpr GameFeature kFeatureKeepUnawareTiles = 72;
// Lying corpses do not mark their tiles for the corpse pass.
inline constexpr GameFeature kFeatureIgnoreLyingCorpses = 81;
// Tiles stay on the map until four times the aware range.
inline constexpr GameFeature kFeatureWideTileRange = 125;
inline constexpr GameFeature kFeatureFrameGroups = 71;
inline constexpr GameFeature kFeatureLegacySprites = 100;
inline constexpr GameFeature kFeatureSignedDisplacement = 116;
inline constexpr GameFeature kFeatureProficiency = 135;
// A fully healthy NPC shows its name and bar in light blue.
inline constexpr GameFeature kFeatureNpcInformationColor = 33;
// Quick loot: containers carry their quick-loot flags and lying corpses
// under the mouse take the quick-loot cursor.
inline constexpr GameFeature kFeatureQuickLoot = 83;
// Monks carry harmony and serenity, shown under their bars.
inline constexpr GameFeature kFeatureHarmony = 130;
// Player names arrive in lower case; the client capitalises their words.
inline constexpr GameFeature kFeatureFormatCreatureName = 22;
} // namespace Crv

// The versions and features, set by the session (Game, which holds them) and
// read everywhere else.
class GameFeatures
{
public:
    uint16_t getClientVersion() const { return m_clientVersion; }
    uint16_t getProtocolVersion() const { return m_protocolVersion; }

    // A number above 137 throws std::out_of_range.
    bool getFeature(Crv::GameFeature feature) const { return m_features.test(feature); }
    void setFeature(Crv::GameFeature feature, bool enabled) { m_features.set(feature, enabled); }
    void enableFeature(Crv::GameFeature feature) { m_features.set(feature, true); }
    void disableFeature(Crv::GameFeature feature) { m_features.set(feature, false); }

protected:
    ~GameFeatures() = default;

    uint16_t m_clientVersion = 0;
    uint16_t m_protocolVersion = 0;
    std::bitset<Crv::kGameFeatureCount> m_features;
};

// The session's versions and features (those of g_game).
const GameFeatures& gameFeatures();
