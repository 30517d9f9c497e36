#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Shader;
using ShaderPtr = std::shared_ptr<Shader>;

// The OpenGL shader kinds, passed to glCreateShader unchanged.
enum class ShaderType : uint32_t {
    Vertex = 0x8B31,   // GL_VERTEX_SHADER
    Fragment = 0x8B30, // GL_FRAGMENT_SHADER
};

// One OpenGL shader object. Compiling runs on the main thread with the context
// current; the GL name is deleted on the main thread after the last holder
// lets go.
class Shader
{
public:
    explicit Shader(ShaderType type);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // True when the driver accepts the code. The precision qualifiers of
    // OpenGL ES sources are defined away first (after a "#version" line when
    // the code starts with one, where the driver demands it).
    bool compileSourceCode(const std::string& sourceCode);
    // Reads the whole file through the resource manager, then compiles it.
    bool compileSourceFile(const std::string& sourceFile);
    // The driver's compile log; empty when it has nothing to say.
    std::string log() const;

    uint32_t getShaderId() const { return m_shaderId; }
    ShaderType getShaderType() const { return m_shaderType; }

    // The code as handed to the driver: the precision defines inserted.
    static std::string withPrecisionDefines(const std::string& sourceCode);

private:
    uint32_t m_shaderId = 0;
    ShaderType m_shaderType;
};
