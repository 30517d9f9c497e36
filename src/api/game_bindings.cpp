// The game layer's script table.

#include "api/game_bindings.h"

#include "api/bindings.h"

namespace api {

void registerGameFunctions()
{
    bindThingTypeManager();
    bindSpriteManager();
    bindSpriteAppearances();
    bindMapWidgetFunctions();
    bindMap();
    bindMinimap();
    bindOutfitFunctions();
    bindPositionFunctions();
    bindAttachableObject();
    bindThing();
    bindCreature();
    bindThingType();
    bindItem();
    bindEffect();
    bindMissile();
    bindStaticText();
    bindAnimatedText();
    bindPlayer();
    bindNpc();
    bindMonster();
    bindLocalPlayer();
    bindTile();
    bindUIItem();
    bindUIEffect();
    bindUIMissile();
    bindUISprite();
    bindUICreature();
    bindUIMap();
    bindUIProgressRect();
    bindUIGraph();
}

} // namespace api
