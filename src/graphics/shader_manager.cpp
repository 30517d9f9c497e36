/*
 * Builds custom shader programs and registers them under a name and a numeric id. The creation
 * calls copy their arguments into a task for the main dispatcher; for a fragment shader,
 * createFromFragment() then compiles both stages, links them and hands the program to putShader().
 * The name map and the id vector are filled and emptied together under m_mutex, so both describe
 * the same programs. Set-up calls find their program by name inside a task of their own, so they
 * have to be posted after the creation they depend on.
 */
#include "graphics/shader_manager.h"

#include <array>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter_shader_sources.h"

namespace {

using Slot = PainterShaderProgram::Uniform;

// Each role table pairs a slot of the program's location table with a uniform name in GLSL. The
// names must match the fragment source exactly; one that is not active there leaves -1 in its
// slot. The tables have static storage because posted tasks keep a span over them.
constexpr std::array<ShaderManager::RoleUniform, 5> kMapUniforms = {{
    {Slot::kMapCenterCoordUniform, "u_MapCenterCoord"},
    {Slot::kMapGlobalCoordUniform, "u_MapGlobalCoord"},
    {Slot::kWalkOffsetUniform, "u_WalkOffset"},
    {Slot::kMapZoomUniform, "u_MapZoom"},
    {Slot::kMapTextureSizeUniform, "u_MapTextureSize"},
}};
constexpr std::array<ShaderManager::RoleUniform, 1> kItemUniforms = {{{Slot::kItemIdUniform, "u_ItemId"}}};
constexpr std::array<ShaderManager::RoleUniform, 1> kOutfitUniforms = {{{Slot::kOutfitIdUniform, "u_OutfitId"}}};
constexpr std::array<ShaderManager::RoleUniform, 1> kMountUniforms = {{{Slot::kMountIdUniform, "u_MountId"}}};
constexpr std::array<ShaderManager::RoleUniform, 2> kTextUniforms = {{
    {Slot::kOffsetUniform, "u_Offset"},
    {Slot::kCenterUniform, "u_Center"},
}};

} // namespace

void ShaderManager::init()
{
    ShaderProgram::release();
}

void ShaderManager::createShader(const std::string& name, bool useFramebuffer)
{
    // The captures are copies because the task can outlive the caller's strings. The program
    // object is built inside the task since its constructor already calls OpenGL.
    g_mainDispatcher.addEvent([this, name, useFramebuffer] {
        auto program = std::make_shared<PainterShaderProgram>();
        program->setUseFramebuffer(useFramebuffer);
        putShader(name, program);
    });
}

void ShaderManager::createFragmentShader(const std::string& name, const std::string& file, bool useFramebuffer)
{
    // Resolved before posting, while the calling script's directory still applies; the task
    // receives a path that no longer depends on the caller.
    std::string path = g_resources.resolvePath(file);
    g_mainDispatcher.addEvent([this, name, path = std::move(path), useFramebuffer] {
        createFromFragment(name, ResourceManager::guessFilePath(path, "frag"), true, useFramebuffer);
    });
}

void ShaderManager::createFragmentShaderFromCode(const std::string& name, const std::string& code, bool useFramebuffer)
{
    g_mainDispatcher.addEvent(
        [this, name, code, useFramebuffer] { createFromFragment(name, code, false, useFramebuffer); });
}

// source is a path when fromFile is set and GLSL text otherwise. The flag also picks the log
// message, so that a whole shader text is not printed as if it were a file name.
void ShaderManager::createFromFragment(const std::string& name, const std::string& source, bool fromFile,
                                       bool useFramebuffer)
{
    auto program = std::make_shared<PainterShaderProgram>();
    program->setUseFramebuffer(useFramebuffer);
    program->addShaderFromSourceCode(ShaderType::Vertex, joinManagerShaderSources());
    const bool loaded = fromFile ? program->addShaderFromSourceFile(ShaderType::Fragment, source)
                                 : program->addShaderFromSourceCode(ShaderType::Fragment, source);
    if (!loaded) {
        if (fromFile)
            g_logger.error("Unable to load fragment shader '{}' from source file '{}'", name, source);
        else
            g_logger.error("Unable to load fragment shader '{}'", name);
        // The local pointer is the sole holder here, so returning destroys the program and leaves
        // the name free for another attempt.
        return;
    }
    // Linking comes before registration, so a program made here has its uniform locations ready
    // when a lookup first finds it.
    if (!program->link()) {
        if (fromFile)
            g_logger.error("Unable to link shader '{}' from file '{}'", name, source);
        else
            g_logger.error("Unable to link shader '{}'", name);
        return;
    }
    putShader(name, program);
}

void ShaderManager::putShader(const std::string& name, const PainterShaderProgramPtr& program)
{
    // One lock spans the duplicate test, the limit test and both insertions; otherwise two callers
    // could pass the tests together and put the map and the vector out of step.
    std::lock_guard lock(m_mutex);
    if (m_shaders.contains(name))
        return;
    // A wrapped id would name another program, or none.
    if (m_shadersVector.size() >= kMaxShaders) {
        g_logger.error("Unable to register shader '{}', the maximum of {} shaders is reached", name, kMaxShaders);
        return;
    }
    m_shaders.emplace(name, program);
    m_shadersVector.push_back(program);
    // The size after the push is the id: the first program gets 1 and the 255th gets 255. A 256th
    // would convert to 0, the value for no program, but the limit test has already turned it away.
    program->setId(uint8_t(m_shadersVector.size()));
}

PainterShaderProgramPtr ShaderManager::getShader(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_shaders.find(name);
    return it != m_shaders.end() ? it->second : nullptr;
}

PainterShaderProgramPtr ShaderManager::getShaderById(uint8_t id) const
{
    std::lock_guard lock(m_mutex);
    if (id == 0 || id > m_shadersVector.size())
        return nullptr;
    // Ids start at 1 and indices at 0: id 1 reads element 0, and an id equal to the size reads the
    // last element.
    return m_shadersVector[id - 1u];
}

void ShaderManager::postRoleSetup(const std::string& name, std::span<const RoleUniform> uniforms)
{
    // The span is copied but not the entries it points to, so callers must pass tables that live
    // as long as the program runs. Locations exist only after a link, so the named program must be
    // linked by the time this task runs.
    g_mainDispatcher.addEvent([this, name, uniforms] {
        const PainterShaderProgramPtr program = getShader(name);
        if (!program)
            return;
        for (const RoleUniform& uniform : uniforms)
            program->bindUniformLocation(uniform.slot, uniform.name);
    });
}

void ShaderManager::setupMapShader(const std::string& name)
{
    postRoleSetup(name, kMapUniforms);
}

void ShaderManager::setupItemShader(const std::string& name)
{
    postRoleSetup(name, kItemUniforms);
}

void ShaderManager::setupOutfitShader(const std::string& name)
{
    postRoleSetup(name, kOutfitUniforms);
}

void ShaderManager::setupMountShader(const std::string& name)
{
    postRoleSetup(name, kMountUniforms);
}

void ShaderManager::setupTextShader(const std::string& name)
{
    postRoleSetup(name, kTextUniforms);
}

void ShaderManager::addMultiTexture(const std::string& name, const std::string& file)
{
    std::string path = g_resources.resolvePath(file);
    g_mainDispatcher.addEvent([this, name, path = std::move(path)] {
        if (const PainterShaderProgramPtr program = getShader(name))
            program->addMultiTexture(path);
    });
}

void ShaderManager::setScreenShader(const std::string& name)
{
    // An empty or unknown name leaves the screen without a shader.
    g_mainDispatcher.addEvent([this, name] { g_drawPool.setScreenShader(name.empty() ? nullptr : getShader(name)); });
}

void ShaderManager::clear()
{
    // The draw pool keeps its own reference to the screen program, so emptying the registry alone
    // would leave it in use.
    g_mainDispatcher.addEvent([] { g_drawPool.setScreenShader(nullptr); });
    std::lock_guard lock(m_mutex);
    // Both containers go under the same lock, so no lookup sees a name without its id. A program
    // held elsewhere keeps its old id, which a later registration can receive again; ids must not
    // be kept across this call.
    m_shaders.clear();
    m_shadersVector.clear();
}
