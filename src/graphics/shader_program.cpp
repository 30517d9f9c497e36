/*
 * Wraps an OpenGL program from attaching shaders through linking to binding and setting uniforms.
 * Attaching or detaching a shader clears both link flags, and the next link() or bind() then links
 * again. A static record of the current program lets bind() and release() skip redundant
 * glUseProgram calls. Uniform locations are looked up by name after a link and stored by slot.
 */
#include "graphics/shader_program.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "graphics/gl_info_log.h"
#include "graphics/graphics.h"

// Shared by all programs. It has to match what glUseProgram last received, so a direct
// glUseProgram call elsewhere would make bind() skip a switch that is needed.
uint32_t ShaderProgram::m_currentProgram = 0;

namespace {

// The first multiplier of the MurmurHash3 64-bit finaliser.
constexpr uint64_t kHashMultiplier = 0xff51afd7ed558ccdULL;

// Multiplying by an odd number and folding the high bits down are both reversible, so different
// ids give different hashes. Id 1 becomes 0xff51afd792fd5b26, and id 0 stays 0.
uint64_t programHash(uint32_t programId)
{
    uint64_t hash = uint64_t(programId) * kHashMultiplier;
    hash ^= hash >> 33;
    return hash;
}

} // namespace

ShaderProgram::ShaderProgram()
{
    // -1 is OpenGL's location for no uniform, so a slot that was never bound reads as absent
    // rather than as location 0, which is valid.
    m_uniformLocations.fill(-1);
    m_programId = glCreateProgram();
    if (m_programId == 0)
        g_logger.fatal("Unable to create GL shader program");
}

ShaderProgram::~ShaderProgram()
{
    if (!g_graphics.isLoaded() || m_programId == 0)
        return;
    // The name may come back from glCreateProgram once it is deleted; it must
    // not stay recorded as current.
    const bool wasCurrent = m_currentProgram == m_programId;
    if (wasCurrent)
        m_currentProgram = 0;
    // The object is gone when the task runs, so the id is captured by value. The record is tested
    // again because another program may have been bound meanwhile, and glUseProgram(0) would then
    // unbind that one.
    g_mainDispatcher.addEvent([id = m_programId, wasCurrent] {
        if (wasCurrent && m_currentProgram == 0)
            glUseProgram(0);
        glDeleteProgram(id);
    });
}

bool ShaderProgram::addShader(const ShaderPtr& shader)
{
    glAttachShader(m_programId, shader->getShaderId());
    // The stored pointer keeps the shader object alive while it is attached, and lets
    // removeShader() find it by identity.
    m_shaders.push_back(shader);
    sourcesChanged();
    m_hash = programHash(m_programId);
    return true;
}

bool ShaderProgram::addCompiledShader(ShaderType shaderType, const std::function<bool(Shader&)>& compile)
{
    const auto shader = std::make_shared<Shader>(shaderType);
    if (!compile(*shader)) {
        g_logger.error("Failed to compile shader: {}", shader->log());
        return false;
    }
    return addShader(shader);
}

bool ShaderProgram::addShaderFromSourceCode(ShaderType shaderType, const std::string& sourceCode)
{
    return addCompiledShader(shaderType, [&](Shader& shader) { return shader.compileSourceCode(sourceCode); });
}

bool ShaderProgram::addShaderFromSourceFile(ShaderType shaderType, const std::string& sourceFile)
{
    return addCompiledShader(shaderType, [&](Shader& shader) { return shader.compileSourceFile(sourceFile); });
}

void ShaderProgram::removeShader(const ShaderPtr& shader)
{
    const auto it = std::find(m_shaders.begin(), m_shaders.end(), shader);
    if (it == m_shaders.end())
        return;
    // removeAllShaders() passes a reference to an element of m_shaders, so the shader must not be
    // used after the erase below.
    glDetachShader(m_programId, shader->getShaderId());
    m_shaders.erase(it);
    sourcesChanged();
    m_hash = 0;
}

void ShaderProgram::removeAllShaders()
{
    while (!m_shaders.empty())
        removeShader(m_shaders.front());
}

void ShaderProgram::sourcesChanged()
{
    m_linked = false;
    m_linkFailed = false;
}

bool ShaderProgram::link()
{
    if (m_linked)
        return true;
    // Without this early return, a broken program would be linked and logged again on every draw
    // that tries to bind it.
    if (m_linkFailed)
        return false;
    glLinkProgram(m_programId);
    GLint status = GL_FALSE;
    glGetProgramiv(m_programId, GL_LINK_STATUS, &status);
    m_linked = status != GL_FALSE;
    if (!m_linked) {
        m_linkFailed = true;
        g_logger.logFunc(Fw::LogWarning, log(), "void Logger::traceWarning(std::string_view)");
    }
    return m_linked;
}

bool ShaderProgram::bind()
{
    if (m_currentProgram == m_programId)
        return false;
    // Linking is tried before glUseProgram, so after a failure the previous program stays current
    // and the record stays true.
    if (!m_linked && !link())
        return false;
    glUseProgram(m_programId);
    m_currentProgram = m_programId;
    return true;
}

bool ShaderProgram::makeCurrent()
{
    // The result of bind() is ignored because false means either already current or unable to
    // link; the state tells the two apart.
    bind();
    return m_linked && m_currentProgram == m_programId;
}

void ShaderProgram::release()
{
    if (m_currentProgram == 0)
        return;
    m_currentProgram = 0;
    glUseProgram(0);
}

int ShaderProgram::getAttributeLocation(const char* name)
{
    return glGetAttribLocation(m_programId, name);
}

void ShaderProgram::bindAttributeLocation(int location, const char* name)
{
    // OpenGL applies this binding at the next link; a program that is already linked keeps its
    // present attribute locations.
    glBindAttribLocation(m_programId, GLuint(location), name);
}

void ShaderProgram::bindUniformLocation(int location, const char* name)
{
    if (location < 0 || location >= kMaxUniforms) {
        g_logger.error("Uniform slot {} for '{}' is out of range", location, name);
        return;
    }
    // The parameter is a slot in the table, while the stored value is the driver's location.
    // Linking again can change locations, and link() here does not refresh the table.
    m_uniformLocations[size_t(location)] = glGetUniformLocation(m_programId, name);
}

std::string ShaderProgram::log() const
{
    return readGlInfoLog(m_programId, glGetProgramiv, glGetProgramInfoLog);
}

void ShaderProgram::setUniformValue(const char* name, float x, float y)
{
    if (m_programId == 0)
        return;
    // The lookup uses this program, but glUniform writes to whichever program is current, so this
    // one must be bound first.
    const GLint location = glGetUniformLocation(m_programId, name);
    if (location != -1)
        glUniform2f(location, x, y);
}

void ShaderProgram::setUniformValue(const char* name, float value)
{
    if (m_programId == 0)
        return;
    const GLint location = glGetUniformLocation(m_programId, name);
    if (location != -1)
        glUniform1f(location, value);
}
