#pragma once

// One bind function per bound class or singleton; registerFrameworkFunctions
// calls them in the order the scripts see the tables made.

namespace api {

void bindGlobalFunctions();

void bindPlatform();
void bindApplication();
void bindCrypt();
void bindClock();
void bindConfigManager();
void bindLogger();

void bindLoginHttp();
void bindHttp();
void bindModuleManager();
void bindEventDispatcher();
void bindResourceManager();
void bindStats();
void bindProxyManager();

void bindConfig();
void bindModule();
void bindEvent();
void bindScheduledEvent();

void bindGraphicalApplication();
void bindPlatformWindow();
void bindMouse();
void bindGraphics();
void bindDrawPoolManager();
void bindTextureManager();
void bindFontManager();
void bindParticleManager();
void bindShaderManager();

void bindUIManager();
void bindHtmlManager();

void bindUIWidget();
// The second half of UIWidget's names; bindUIWidget calls it last.
void bindWidgetProperties();
void bindUILayout();
void bindUIBoxLayouts();
void bindUIGridLayout();
void bindUIAnchorLayout();
void bindUITextEdit();
void bindUIQrCode();

// The game's service tables and global functions, then its world classes, in
// the order the game table registers them.
void bindThingTypeManager();
void bindSpriteManager();
void bindSpriteAppearances();
void bindMap();
void bindMinimap();
void bindSatelliteMap();
void bindGame();
void bindGameConfig();
void bindClient();
void bindAttachedEffectManager();
void bindPaperdollManager();
void bindOutfitFunctions();
void bindPositionFunctions();
void bindProtocolGame();
// Open container windows.
void bindContainer();
void bindAttachableObject();
void bindThing();
void bindCreature();
void bindThingType();
void bindItem();
void bindEffect();
void bindMissile();
void bindAttachedEffect();
void bindPaperdoll();
void bindStaticText();
void bindAnimatedText();
void bindPlayer();
void bindNpc();
void bindMonster();
void bindLocalPlayer();
void bindTile();

// Widgets of the game's script classes, registered by the game table: the
// item, effect, missile, sprite, creature and map widgets, and (after
// UIMinimap) the countdown rectangle and the line graph. The game table's one
// addition to g_sounds, the engine's debug snapshot, comes between the map
// and the minimap widget.
void bindMapWidgetFunctions();
void bindUIItem();
void bindUIEffect();
void bindUIMissile();
void bindUISprite();
void bindUICreature();
void bindUIMap();
void bindSoundDebugSnapshot();
void bindUIMinimap();
void bindUIProgressRect();
void bindUIGraph();
void bindUIMapAnchorLayout();

void bindShaderProgram();
void bindPainterShaderProgram();
void bindParticleEffectType();
void bindUIParticles();

void bindServer();
void bindConnection();
void bindProtocol();
void bindInputMessage();
void bindOutputMessage();

void bindSoundManager();
void bindSoundSource();
void bindCombinedSoundSource();
void bindStreamSoundSource();
void bindSoundEffect();
void bindSoundChannel();

} // namespace api
