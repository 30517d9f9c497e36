// The class tables of the shader programs that g_shaders hands out; objects
// also reach the methods of LuaObject.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "graphics/painter_shader_program.h"

namespace api {

void bindShaderProgram()
{
    registerClass<ShaderProgram>();
}

void bindPainterShaderProgram()
{
    // Its base is LuaObject, not ShaderProgram.
    registerClass<PainterShaderProgram>();
    bindMethod<PainterShaderProgram>("addMultiTexture", &PainterShaderProgram::addMultiTexture);
}

} // namespace api
