// The outfit window: the current outfit and the outfits, mounts and
// familiars the player may choose from, with four more named lists where the
// server sends wings, auras and effects. The whole message is read into lists
// before the session hands them to the scripts, so a message cut short raises
// nothing.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "game/protocol/feature_windows/feature_window_messages.h"
#include "game/protocol/feature_windows/outfit_window_features.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/server_news.h"
#include "game/world/outfit.h"

namespace {

// The last client version whose outfit window has the older layout; later
// versions read the newer one.
constexpr uint16_t kLastOldOutfitWindowVersion = 1280;
// An outfit, mount or familiar of this mode carries a u32 more.
constexpr uint8_t kModeWithValue = 1;
constexpr int kMountColorBytes = 4;
constexpr int kOutfitWindowTailBytes = 3;

void skipValueOfMode(InputMessage& msg, uint8_t mode)
{
    if (mode == kModeWithValue)
        msg.getU32();
}

// A u8 count, then (u16 id, name) pairs.
std::vector<servernews::NamedId> readNamedIds(InputMessage& msg)
{
    std::vector<servernews::NamedId> list(msg.getU8());
    for (auto& [id, name] : list) {
        id = msg.getU16();
        name = msg.getString();
    }
    return list;
}

} // namespace

void gameprotocol::parseOpenOutfitWindow(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const bool newer = gameFeatures().getClientVersion() > kLastOldOutfitWindowVersion;
    const Outfit outfit = getOutfit(msg, true);
    if (newer) {
        // The mount colours the outfit reader passes over only for a mount.
        if (outfit.getMount() == 0)
            worldreading::skipField(*msg, kMountColorBytes);
        msg->getU16();
    }

    std::vector<servernews::OutfitOption> outfits;
    if (gameFeatures().getFeature(Crv::kFeatureOutfitList)) {
        outfits.resize(newer ? msg->getU16() : msg->getU8());
        for (auto& [lookType, name, addons, mode] : outfits) {
            lookType = msg->getU16();
            name = msg->getString();
            addons = msg->getU8();
            if (newer) {
                mode = msg->getU8();
                skipValueOfMode(*msg, mode);
            }
        }
    } else {
        const uint16_t first = worldreading::readU16Or8(msg, Crv::kFeatureLooktypeU16);
        const uint16_t last = worldreading::readU16Or8(msg, Crv::kFeatureLooktypeU16);
        // A wider counter, so that a range ending at 65535 ends.
        for (uint32_t lookType = first; lookType <= last; ++lookType)
            outfits.emplace_back(uint16_t(lookType), std::string(), 0, 0);
    }

    std::vector<servernews::MountOption> mounts;
    if (gameFeatures().getFeature(Crv::kFeaturePlayerMounts)) {
        mounts.resize(newer ? msg->getU16() : msg->getU8());
        for (auto& [id, name, mode] : mounts) {
            id = msg->getU16();
            name = msg->getString();
            if (newer) {
                mode = msg->getU8();
                skipValueOfMode(*msg, mode);
            }
        }
    }

    std::vector<servernews::NamedId> familiars;
    if (gameFeatures().getFeature(Crv::kFeatureOutfitFamiliars)) {
        familiars.resize(msg->getU16());
        for (auto& [id, name] : familiars) {
            id = msg->getU16();
            name = msg->getString();
            skipValueOfMode(*msg, msg->getU8());
        }
    }

    if (newer)
        worldreading::skipField(*msg, kOutfitWindowTailBytes);

    std::vector<servernews::NamedId> lists[4];
    if (gameFeatures().getFeature(Crv::kFeatureWingsAurasEffects)) {
        for (auto& list : lists)
            list = readNamedIds(*msg);
    }
    servernews::processOpenOutfitWindow(outfit, outfits, mounts, familiars, lists[0], lists[1], lists[2], lists[3]);
}
