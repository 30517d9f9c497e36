#include "api/framework_bindings.h"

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

// Class LoginHttp comes first, with the login service.
void bindServices()
{
    // g_http comes here, with the HTTP client.
    bindModuleManager();
    bindEventDispatcher();
    bindResourceManager();
    bindStats();
    // g_proxy comes here, with the proxy manager.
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
    // g_html comes here, with the HTML screens.
    bindFontManager();
    // g_particles comes here, with the particles.
    bindShaderManager();
}

// The widget classes come first (the layouts, UITextEdit and UIQrCode after
// UIWidget, with their widgets); then the shader programs.
void bindFrameworkClasses()
{
    bindUIWidget();
    bindUILayout();
    bindUIBoxLayouts();
    bindUIGridLayout();
    bindUIAnchorLayout();
    bindUITextEdit();
    bindShaderProgram();
    bindPainterShaderProgram();
    // ParticleEffectType and UIParticles come here, with the particles; the
    // network classes (Server, Connection, Protocol, InputMessage,
    // OutputMessage) with the network layer; then g_sounds and the sound
    // classes, with the sound layer.
}

} // namespace

void registerFrameworkFunctions()
{
    clearBoundNames();
    bindGlobalFunctions();
    bindSystem();
    bindServices();
    bindGraphicsServices();
    bindFrameworkClasses();
}

} // namespace api
