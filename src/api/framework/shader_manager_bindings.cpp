// g_shaders: the named shader programs.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/app/event_dispatcher.h"
#include "graphics/shader_manager.h"

namespace api {

// Fills the g_shaders table. The names bound with bindSingleton lead straight to ShaderManager
// members on the one global manager; clear goes through a lambda instead, so a script's call
// returns once the work is queued, before the programs are dropped.
void bindShaderManager()
{
    const std::string table = "g_shaders";
    // Points at a global, so the object outlasts this function, while scripts use the names after
    // it has returned.
    ShaderManager* shaders = &g_shaders;
    registerSingleton(table);
    bindSingleton(table, "createShader", &ShaderManager::createShader, shaders);
    bindSingleton(table, "createFragmentShader", &ShaderManager::createFragmentShader, shaders);
    bindSingleton(table, "createFragmentShaderFromCode", &ShaderManager::createFragmentShaderFromCode, shaders);
    bindSingleton(table, "setupMapShader", &ShaderManager::setupMapShader, shaders);
    bindSingleton(table, "setupTextShader", &ShaderManager::setupTextShader, shaders);
    bindSingleton(table, "setupItemShader", &ShaderManager::setupItemShader, shaders);
    bindSingleton(table, "setupOutfitShader", &ShaderManager::setupOutfitShader, shaders);
    bindSingleton(table, "setupMountShader", &ShaderManager::setupMountShader, shaders);
    // PainterShaderProgram binds the same name as a method of one program; here the manager is the
    // receiver.
    bindSingleton(table, "addMultiTexture", &ShaderManager::addMultiTexture, shaders);
    bindSingleton(table, "setScreenShader", &ShaderManager::setScreenShader, shaders);
    bindSingleton(table, "getShader", &ShaderManager::getShader, shaders);
    // The programs belong to the main thread, which owns the graphics
    // context: the clearing waits for its next dispatcher poll.
    bindStatic(table, "clear", [] { g_mainDispatcher.addEvent([] { g_shaders.clear(); }); });
}

} // namespace api
