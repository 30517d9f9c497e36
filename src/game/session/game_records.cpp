#include "game/session/game_records.h"

Outfit outfitOfRace(const RaceOutfit& look)
{
    Outfit outfit;
    // Reset clothes carry the default shader, as a creature's outfit does.
    outfit.resetClothes();
    outfit.setId(look.lookType);
    outfit.setAuxId(look.auxType);
    outfit.setAddons(look.addons);
    outfit.setHead(look.head);
    outfit.setBody(look.body);
    outfit.setLegs(look.legs);
    outfit.setFeet(look.feet);
    return outfit;
}
