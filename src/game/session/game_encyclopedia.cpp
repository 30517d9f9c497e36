// The server's news for the character encyclopedia, the item detail, the
// highscores and the outfit window, each raised as a g_game event with its
// values as the parser decoded them. The outfit window also gets preview
// creatures that the scripts draw and own; they never enter the map.

#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/session/game_session_events.h"
#include "game/session/game_value_casts.h"
#include "game/session/server_news.h"
#include "game/world/attached_effect.h"
#include "game/world/creature.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "script/lua_value_casts.h"

using gamesession::raise;

namespace {

// A creature that shows an outfit in a window, facing the viewer.
CreaturePtr makePreviewCreature(const Outfit& outfit)
{
    auto creature = std::make_shared<Creature>();
    creature->setDirection(Crv::South);
    creature->setOutfit(outfit, true);
    // The returned pointer keeps the creature alive: nothing here registers it elsewhere, so it
    // lasts as long as that pointer or a copy of it.
    return creature;
}

} // namespace

void servernews::processEncyclopediaCharacterGeneralStats(const EncyclopediaCharacterGeneralStats& stats,
                                                          const SkillValues& skills,
                                                          const std::vector<std::tuple<uint8_t, uint16_t>>& values)
{
    // A handler goes by this text and gets the values by position, so renaming the event or
    // reordering the arguments breaks scripts without a compile error. The same holds for the
    // events below.
    raise("onParseEncyclopediaCharacterGeneralStats", stats, skills, values);
}

void servernews::processEncyclopediaCharacterCombatStats(const EncyclopediaCharacterCombatStats& stats, double value,
                                                         const SkillValues& firstSkills,
                                                         const SkillValues& secondSkills,
                                                         const std::vector<uint16_t>& values,
                                                         const std::vector<std::tuple<uint8_t, uint16_t>>& byteValues,
                                                         const std::vector<std::tuple<uint16_t, uint16_t>>& pairs)
{
    // The two SkillValues share a type, so swapping them would still compile and give the scripts
    // each one in the other's place.
    raise("onParseEncyclopediaCharacterCombatStats", stats, value, firstSkills, secondSkills, values, byteValues,
          pairs);
}

void servernews::processEncyclopediaCharacterOffenceStats(const EncyclopediaCharacterOffenceStats& stats)
{
    raise("onEncyclopediaCharacterOffenceStats", stats);
}

void servernews::processEncyclopediaCharacterDefenceStats(const EncyclopediaCharacterDefenceStats& stats)
{
    raise("onEncyclopediaCharacterDefenceStats", stats);
}

void servernews::processEncyclopediaCharacterMiscStats(const EncyclopediaCharacterMiscStats& stats)
{
    raise("onEncyclopediaCharacterMiscStats", stats);
}

void servernews::processEncyclopediaCharacterRecentDeaths(const EncyclopediaCharacterRecentDeaths& deaths)
{
    raise("onEncyclopediaCharacterRecentDeaths", deaths);
}

void servernews::processEncyclopediaCharacterRecentPvpKills(const EncyclopediaCharacterRecentPvPKills& kills)
{
    // The event says RecentKills where the method says RecentPvpKills; a search for handlers has
    // to use the event's spelling.
    raise("onEncyclopediaCharacterRecentKills", kills);
}

void servernews::processEncyclopediaCharacterItemSummary(const EncyclopediaCharacterItemSummary& summary)
{
    raise("onUpdateEncyclopediaCharacterItemSummary", summary);
}

void servernews::processEncyclopediaCharacterAppearances(const OutfitColorStruct& colors,
                                                         const std::vector<CharacterInfoOutfits>& outfits,
                                                         const std::vector<CharacterInfoMounts>& mounts,
                                                         const std::vector<CharacterInfoFamiliar>& familiars)
{
    raise("onParseEncyclopediaCharacterAppearances", colors, outfits, mounts, familiars);
}

void servernews::processEncyclopediaCharacterInspection(const EncyclopediaCharacterInspection& inspection)
{
    raise("onParseEncyclopediaCharacterInspection", inspection);
}

void servernews::processEncyclopediaCharacterGeneralStatsBadge(
    uint8_t first, uint8_t second, uint8_t third, const std::string& text,
    const std::vector<std::tuple<uint32_t, std::string>>& badges)
{
    // The event name ends in Badges, unlike the method's. The three bytes share a type, so a
    // handler can tell them apart by their order alone.
    raise("onParseEncyclopediaCharacterBadges", first, second, third, text, badges);
}

void servernews::processItemDetail(const ItemInspectionData& data)
{
    raise("onParseItemDetail", data);
}

void servernews::processHighscore(std::string_view firstText, std::string_view secondText, uint8_t firstByte,
                                  uint8_t secondByte, const std::vector<HighscoreWorld>& worlds,
                                  const std::vector<HighscoreVocation>& vocations, uint16_t firstPage,
                                  uint16_t secondPage, const std::vector<HighscoreEntry>& entries, uint32_t trailing)
{
    // Both texts are views that do not own their characters, so the caller's buffer has to outlive
    // this call.
    raise("onProcessHighscores", firstText, secondText, firstByte, secondByte, worlds, vocations, firstPage, secondPage,
          entries, trailing);
}

void servernews::processOpenOutfitWindow(const Outfit& outfit, const std::vector<OutfitOption>& outfits,
                                         const std::vector<MountOption>& mounts, const std::vector<NamedId>& familiars,
                                         const std::vector<NamedId>& list5, const std::vector<NamedId>& list6,
                                         const std::vector<NamedId>& list7, const std::vector<NamedId>& list8)
{
    const CreaturePtr preview = makePreviewCreature(outfit);
    // Without a local player the window still opens, with no effects copied onto the preview.
    if (g_game.getLocalPlayer()) {
        // The effects are cloned so that the preview gets objects of its own instead of sharing
        // the player's.
        for (const AttachedEffectPtr& effect : g_game.getLocalPlayer()->getAttachedEffects())
            preview->attachEffect(effect->clone());
    }

    // Stays null when the mount feature is off; the event passes it even then, so the arguments
    // after it keep their places.
    CreaturePtr mountPreview;
    if (gameFeatures().getFeature(Crv::kFeaturePlayerMounts)) {
        Outfit mountOutfit;
        // The mount is drawn as a creature of its own, so its id becomes the outfit id: an outfit
        // with id 128 and mount 368 gives a mount preview with id 368. The rider's colours and
        // addons are not copied.
        mountOutfit.setId(outfit.getMount());
        mountPreview = makePreviewCreature(mountOutfit);
    }
    // The two previews come first and third, each ahead of the list of choices it belongs to. The
    // last five lists share one type, so their order must follow the parameters.
    raise("onOpenOutfitWindow", preview, outfits, mountPreview, mounts, familiars, list5, list6, list7, list8);
}
