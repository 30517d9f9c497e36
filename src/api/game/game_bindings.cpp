// The game layer's script table.

#include "api/game/game_bindings.h"

#include "api/bindings.h"

namespace api {

// Fills the script tables one binding function at a time; the calls exchange no values, so only
// their order links them.
void registerGameFunctions()
{
    bindThingTypeManager();
    bindSpriteManager();
    bindSpriteAppearances();
    bindMapWidgetFunctions();
    bindMap();
    bindMinimap();
    bindSatelliteMap();
    bindGame();
    bindGameConfig();
    bindClient();
    bindAttachedEffectManager();
    bindPaperdollManager();
    bindOutfitFunctions();
    bindPositionFunctions();
    bindProtocolGame();
    bindContainer();
    // Parents come before the classes that name them: bindThing has to precede bindCreature and
    // bindEffect, which both register with Thing as parent. Move a call only after checking which
    // parent its registration names.
    bindAttachableObject();
    bindThing();
    bindCreature();
    bindThingType();
    bindItem();
    bindEffect();
    bindMissile();
    bindAttachedEffect();
    bindPaperdoll();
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
    bindSoundDebugSnapshot();
    bindUIMinimap();
    bindUIProgressRect();
    bindUIGraph();
    bindUIMapAnchorLayout();
}

} // namespace api
