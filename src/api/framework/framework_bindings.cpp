/*
 * Fills the script API in one fixed order: global functions, system tables, services, graphics and
 * interface managers, then the framework classes. registerFrameworkFunctions is the entry point,
 * and the groups only call bind functions, which register with the engine and append to the shared
 * name list. The order of the calls is therefore the order that boundNames() reports.
 */
#include "api/framework/framework_bindings.h"

#include "api/binding_helpers.h"
#include "api/bindings.h"

namespace api {

namespace {

void bindSystem()
{
    bindPlatform();
    bindApplication();
    bindCrypt();
    bindClock();
    bindConfigManager();
    bindLogger();
}

void bindServices()
{
    bindLoginHttp();
    bindHttp();
    bindModuleManager();
    bindEventDispatcher();
    bindResourceManager();
    bindStats();
    bindProxyManager();
    bindConfig();
    bindModule();
    bindEvent();
    bindScheduledEvent();
}

void bindGraphicsServices()
{
    bindGraphicalApplication();
    bindPlatformWindow();
    bindMouse();
    bindGraphics();
    bindDrawPoolManager();
    bindTextureManager();
    bindUIManager();
    bindHtmlManager();
    bindFontManager();
    bindParticleManager();
    bindShaderManager();
}

void bindNetworkClasses()
{
    bindServer();
    bindConnection();
    bindProtocol();
    bindInputMessage();
    bindOutputMessage();
}

// The widget classes come first (the layouts, UITextEdit and UIQrCode after
// UIWidget, with their widgets); then the shader programs.
void bindFrameworkClasses()
{
    // bindWidgetProperties is not called here because bindUIWidget calls it itself; adding it
    // would record its names twice.
    bindUIWidget();
    bindUILayout();
    bindUIBoxLayouts();
    bindUIGridLayout();
    bindUIAnchorLayout();
    bindUITextEdit();
    bindUIQrCode();
    bindShaderProgram();
    bindPainterShaderProgram();
    bindParticleEffectType();
    bindUIParticles();
    bindNetworkClasses();
    bindSoundManager();
    bindSoundSource();
    bindCombinedSoundSource();
    bindStreamSoundSource();
    bindSoundEffect();
    bindSoundChannel();
}

} // namespace

void registerFrameworkFunctions()
{
    // Empties only the name list, so a second run does not list names twice; anything recorded
    // earlier drops out of it.
    clearBoundNames();
    bindGlobalFunctions();
    bindSystem();
    bindServices();
    bindGraphicsServices();
    bindFrameworkClasses();
}

} // namespace api
