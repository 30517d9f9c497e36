#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/lua_object.h"
#include "graphics/shader.h"

class ShaderProgram;
using ShaderProgramPtr = std::shared_ptr<ShaderProgram>;

// One OpenGL program object: the shaders attached to it, whether it links,
// and a table of uniform locations by slot. Scripts may hold programs.
//
// A program that fails to link is remembered as failed until its shaders
// change: it is not linked (nor logged) again at every bind, and it never
// becomes the current program. Main thread only, apart from destruction,
// which posts the GL deletion to the main thread.
class ShaderProgram : public LuaObject
{
public:
    static constexpr int kMaxUniforms = 30;

    ShaderProgram();
    ~ShaderProgram() override;

    bool addShader(const ShaderPtr& shader);
    bool addShaderFromSourceCode(ShaderType shaderType, const std::string& sourceCode);
    bool addShaderFromSourceFile(ShaderType shaderType, const std::string& sourceFile);
    void removeShader(const ShaderPtr& shader);
    void removeAllShaders();

    // The linked flag; links only when not linked and not already failed.
    virtual bool link();
    // Makes the program current: false when it already was (no GL call) or
    // when it cannot link.
    bool bind();
    // True when the program is current afterwards (binding it if needed).
    bool makeCurrent();
    static void release();

    int getAttributeLocation(const char* name);
    void bindAttributeLocation(int location, const char* name);
    void bindUniformLocation(int location, const char* name);
    // -1 for a slot out of range or without an active uniform.
    int getUniformLocation(int location) const
    {
        return location >= 0 && location < kMaxUniforms ? m_uniformLocations[size_t(location)] : -1;
    }

    // Sets a vec2 uniform by its name in the shader on the current program;
    // nothing when the program has no such active uniform.
    void setUniformValue(const char* name, float x, float y);
    void setUniformValue(const char* name, float value);

    std::string log() const;

    bool isLinked() const { return m_linked; }
    // The last link failed and no shader changed since.
    bool hasLinkFailed() const { return m_linkFailed; }
    uint32_t getProgramId() const { return m_programId; }
    // Stands for the program in the draw pools' state hashes.
    uint64_t getHash() const { return m_hash; }
    const std::vector<ShaderPtr>& getShaders() const { return m_shaders; }
    static uint32_t getCurrentProgram() { return m_currentProgram; }

private:
    // A new shader compiled by the function, attached when it compiles and
    // logged and dropped when not.
    bool addCompiledShader(ShaderType shaderType, const std::function<bool(Shader&)>& compile);
    // The sources changed: link again at the next use.
    void sourcesChanged();

    bool m_linked = false;
    bool m_linkFailed = false;
    uint32_t m_programId = 0;
    uint64_t m_hash = 0;
    std::vector<ShaderPtr> m_shaders;
    std::array<int, kMaxUniforms> m_uniformLocations;

    static uint32_t m_currentProgram;
};
