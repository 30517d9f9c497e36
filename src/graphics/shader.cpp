#include "graphics/shader.h"

#include <GL/glew.h>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "graphics/gl_info_log.h"
#include "graphics/graphics.h"

namespace {

// Desktop OpenGL has no precision qualifiers; the sources are written with them.
constexpr std::string_view kPrecisionDefines = "#define lowp\n#define mediump\n#define highp\n";

// Where the defines may go: after a leading "#version" line (only blanks may
// come before it), else at the very start.
size_t defineInsertPosition(const std::string& code)
{
    const size_t first = code.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || code.compare(first, 8, "#version") != 0)
        return 0;
    const size_t lineEnd = code.find('\n', first);
    return lineEnd == std::string::npos ? code.size() : lineEnd + 1;
}

} // namespace

Shader::Shader(ShaderType type) : m_shaderType(type)
{
    m_shaderId = glCreateShader(GLenum(type));
    if (m_shaderId == 0)
        g_logger.fatal("Unable to create GL shader");
}

Shader::~Shader()
{
    if (g_graphics.isLoaded() && m_shaderId != 0)
        g_mainDispatcher.addEvent([id = m_shaderId] { glDeleteShader(id); });
}

std::string Shader::withPrecisionDefines(const std::string& sourceCode)
{
    std::string code = sourceCode;
    const size_t position = defineInsertPosition(code);
    // A "#version" line without a newline at the end of the text needs one.
    const bool needsNewline = position == code.size() && position > 0 && code.back() != '\n';
    code.insert(position, std::string(needsNewline ? "\n" : "") + std::string(kPrecisionDefines));
    return code;
}

bool Shader::compileSourceCode(const std::string& sourceCode)
{
    const std::string code = withPrecisionDefines(sourceCode);
    const char* text = code.c_str();
    glShaderSource(m_shaderId, 1, &text, nullptr);
    glCompileShader(m_shaderId);
    GLint status = GL_FALSE;
    glGetShaderiv(m_shaderId, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

bool Shader::compileSourceFile(const std::string& sourceFile)
{
    std::string code;
    try {
        code = g_resources.readFileContents(sourceFile);
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to load shader source form file '{}': {}", sourceFile, e.what());
        return false;
    }
    return compileSourceCode(code);
}

std::string Shader::log() const
{
    return readGlInfoLog(m_shaderId, glGetShaderiv, glGetShaderInfoLog);
}
