// g_app, second block: the operations of the graphical application, filed in
// the table the first block made.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/app/application.h"

namespace api {

// Pairs each script name with a member of GraphicalApplication and the one g_app object. There is
// no registerSingleton call here, unlike in the other singleton binders, so the block that makes
// the g_app table has to run before this one. The names share that table with the first block, and
// a Lua table holds one value per key, so a name added here must not already be used there.
void bindGraphicalApplication()
{
    const std::string table = "g_app";
    // The bindings get the address of the global object, not a copy, so a setter called by a
    // script changes the same application that native code uses.
    GraphicalApplication* app = &g_app;
    bindSingleton(table, "isOnInputEvent", &GraphicalApplication::isOnInputEvent, app);
    bindSingleton(table, "optimize", &GraphicalApplication::optimize, app);
    bindSingleton(table, "forceEffectOptimization", &GraphicalApplication::forceEffectOptimization, app);
    bindSingleton(table, "setDrawEffectOnTop", &GraphicalApplication::setDrawEffectOnTop, app);
    bindSingleton(table, "getFps", &GraphicalApplication::getFps, app);
    bindSingleton(table, "getGraphicsFps", &GraphicalApplication::getGraphicsFps, app);
    bindSingleton(table, "getProcessingFps", &GraphicalApplication::getProcessingFps, app);
    bindSingleton(table, "getMaxFps", &GraphicalApplication::getMaxFps, app);
    bindSingleton(table, "setMaxFps", &GraphicalApplication::setMaxFps, app);
    bindSingleton(table, "getTargetFps", &GraphicalApplication::getTargetFps, app);
    bindSingleton(table, "setTargetFps", &GraphicalApplication::setTargetFps, app);
    bindSingleton(table, "resetTargetFps", &GraphicalApplication::resetTargetFps, app);
    bindSingleton(table, "isDrawingTexts", &GraphicalApplication::isDrawingTexts, app);
    bindSingleton(table, "setDrawTexts", &GraphicalApplication::setDrawTexts, app);
    bindSingleton(table, "setLoadingAsyncTexture", &GraphicalApplication::setLoadingAsyncTexture, app);
    // Bound as a static because it is called without an object; that is why app is not passed,
    // though scripts find it in the same table as the rest.
    bindStatic(table, "isEncrypted", &GraphicalApplication::isEncrypted);
    bindSingleton(table, "isScaled", &GraphicalApplication::isScaled, app);
    bindSingleton(table, "setHUDScale", &GraphicalApplication::setHUDScale, app);
    bindSingleton(table, "setCreatureInformationScale", &GraphicalApplication::setCreatureInformationScale, app);
    bindSingleton(table, "setAnimatedTextScale", &GraphicalApplication::setAnimatedTextScale, app);
    bindSingleton(table, "setStaticTextScale", &GraphicalApplication::setStaticTextScale, app);
    // The picture is written into the write directory, whose name rules
    // refuse a name that would leave it.
    bindSingleton(table, "doScreenshot", &GraphicalApplication::doScreenshot, app);
    bindSingleton(table, "doMapScreenshot", &GraphicalApplication::doMapScreenshot, app);
}

} // namespace api
