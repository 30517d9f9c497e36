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

void bindUIWidget();
// The CSS display value, icon placement and text draw order; bindUIWidget
// calls it just before bindWidgetDrawing.
void bindWidgetCss();
// The image and the icon source; bindUIWidget calls it between
// bindWidgetCss and bindWidgetDrawing.
void bindWidgetImage();
// What a widget draws with; bindUIWidget calls it after the image names.
void bindWidgetDrawing();
// The text, fonts and text events; bindUIWidget calls it last.
void bindWidgetText();
void bindWidgetInput();
void bindWidgetStyle();
void bindUILayout();
void bindUIBoxLayouts();
void bindUIGridLayout();
void bindUIAnchorLayout();
void bindUITextEdit();
void bindUIQrCode();

// Widgets of the game's script classes, registered with them (after
// UIMinimap): the countdown rectangle and the line graph.
void bindUIProgressRect();
void bindUIGraph();

void bindShaderProgram();
void bindPainterShaderProgram();
void bindParticleEffectType();
void bindUIParticles();

void bindConnection();
void bindInputMessage();
void bindOutputMessage();

} // namespace api
