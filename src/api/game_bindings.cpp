// The game layer's script table.

#include "api/game_bindings.h"

#include "api/bindings.h"

namespace api {

// Runs the game layer's binders one after another to fill the script environment. The order
// matters for class bases: bindAttachableObject comes before bindTile, whose class names
// AttachableObject as its base.
void registerGameFunctions()
{
    bindThingTypeManager();
    bindSpriteManager();
    bindSpriteAppearances();
    bindMapWidgetFunctions();
    bindMap();
    bindMinimap();
    bindAttachedEffectManager();
    bindOutfitFunctions();
    bindPositionFunctions();
    bindAttachableObject();
    bindThing();
    bindCreature();
    bindThingType();
    bindItem();
    bindEffect();
    bindMissile();
    bindAttachedEffect();
    bindStaticText();
    bindAnimatedText();
    bindPlayer();
    bindNpc();
    bindMonster();
    bindLocalPlayer();
    bindTile();
    bindUIMap();
    bindUIProgressRect();
    bindUIGraph();
}

} // namespace api
