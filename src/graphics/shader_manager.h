#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/painter_shader_program.h"

// The registry of named custom programs: the painter's textured vertex shader
// with a fragment shader from a file or a text. Drawing code looks programs up
// by name or by their small numeric id (the 1-based registration order).
//
// Threads: creation and set-up calls may come from any thread; the GL work
// they imply is posted to the main thread, and a program is registered only
// once that task has run. Lookups run on any thread under the registry lock,
// which is never held across GL calls.
class ShaderManager
{
public:
    // Ids are 8-bit and 0 means none: at most this many programs.
    static constexpr size_t kMaxShaders = 255;

    // Makes no program current.
    void init();
    void terminate() { clear(); }

    // A program without shaders: it has nothing to link until some are added.
    void createShader(const std::string& name, bool useFramebuffer = false);
    // file is resolved against the calling script's directory here; ".frag"
    // is appended when the name lacks it.
    void createFragmentShader(const std::string& name, const std::string& file, bool useFramebuffer = false);
    void createFragmentShaderFromCode(const std::string& name, const std::string& code, bool useFramebuffer = false);

    // A name already registered keeps its program and the new one is dropped;
    // so is every program past kMaxShaders, with an error.
    void putShader(const std::string& name, const PainterShaderProgramPtr& program);
    PainterShaderProgramPtr getShader(const std::string& name) const;
    // Null for 0 and for ids past the registered programs.
    PainterShaderProgramPtr getShaderById(uint8_t id) const;

    // Bind the locations of the role's uniforms on the named program; an
    // unknown name is ignored.
    void setupMapShader(const std::string& name);
    void setupItemShader(const std::string& name);
    void setupOutfitShader(const std::string& name);
    void setupMountShader(const std::string& name);
    void setupTextShader(const std::string& name);

    // An extra texture for the named program; an unknown name is ignored.
    void addMultiTexture(const std::string& name, const std::string& file);

    // Draws the whole screen through the named program from the next frame
    // on; an empty or unknown name removes the screen shader.
    void setScreenShader(const std::string& name);

    // Forgets every name; programs held elsewhere stay usable and ids start
    // again at 1.
    void clear();

    // One uniform of a role: its slot and its name in the shader.
    struct RoleUniform
    {
        int slot;
        const char* name;
    };

private:
    // Main thread: builds, links and registers; failures are logged.
    void createFromFragment(const std::string& name, const std::string& source, bool fromFile, bool useFramebuffer);
    void postRoleSetup(const std::string& name, std::span<const RoleUniform> uniforms);

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, PainterShaderProgramPtr> m_shaders;
    std::vector<PainterShaderProgramPtr> m_shadersVector;
};

extern ShaderManager g_shaders;
