/*
 * Records the OpenGL calls made while a GlCallCounter lives and passes each one on to the real
 * function. Calls that go through GLEW's function pointers are caught by swapping the pointers for
 * shims, and OpenGL 1.1 functions by defining them here under their own names. Both ways end in
 * record(), which fills one list shared by the whole program. GLEW must have loaded its pointers
 * before a counter is made, and only one counter may live at a time.
 */
#include "graphics/gl_call_counter.h"

#include <GL/glew.h>
#include <dlfcn.h>

#include <fmt/format.h>

#include <functional>
#include <type_traits>

namespace gltest {
namespace {

// The OpenGL 1.1 definitions below are in place for the whole run; while this is false they only
// forward.
bool s_counting = false;
std::vector<std::string> s_calls;
// One entry for each installed shim, which puts the GLEW pointer back.
std::vector<std::function<void()>> s_restores;

// Callers format their text before this checks the flag. There is no lock, so the calls must come
// from one thread.
void record(std::string call)
{
    if (s_counting)
        s_calls.push_back(std::move(call));
}

// The library's own definition of an OpenGL 1.1 entry point.
template<typename Fn>
Fn nextDefinition(const char* name)
{
    // RTLD_NEXT searches the objects after this one. Calling the function by its name would lead
    // back to the definition in this file and recurse.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The GLEW pointer's value before the count, and the name it is counted under.
template<auto& Pointer>
struct Saved
{
    // Each GLEW pointer has its own instance of these statics. The shim is a plain function and
    // can carry no data, so this is where it finds its target and name.
    static inline std::remove_reference_t<decltype(Pointer)> original = nullptr;
    static inline const char* name = "";
};

template<auto& Pointer, typename R, typename... A>
R GLAPIENTRY shim(A... args)
{
    record(Saved<Pointer>::name);
    return Saved<Pointer>::original(args...);
}

// The unnamed parameter only lets the compiler deduce the return and argument types from the
// pointer.
template<auto& Pointer, typename R, typename... A>
void installShim(R(GLAPIENTRY*)(A...), const char* name)
{
    // Saved before the pointer is replaced; in the other order the shim would forward to itself.
    Saved<Pointer>::original = Pointer;
    Saved<Pointer>::name = name;
    Pointer = &shim<Pointer, R, A...>;
    s_restores.emplace_back([] { Pointer = Saved<Pointer>::original; });
}

template<auto& Pointer>
void install(const char* name)
{
    // A null pointer stays null: a shim would have nothing to forward to and would make the
    // function look available.
    if (Pointer)
        installShim<Pointer>(Pointer, name);
}

void installGlewShims()
{
    install<__glewBlendFuncSeparate>("glBlendFuncSeparate");
    install<__glewBlendEquation>("glBlendEquation");
    install<__glewUseProgram>("glUseProgram");
    install<__glewLinkProgram>("glLinkProgram");
    install<__glewUniform1f>("glUniform1f");
    install<__glewUniform2f>("glUniform2f");
    install<__glewUniform4f>("glUniform4f");
    install<__glewUniform1i>("glUniform1i");
    install<__glewUniformMatrix3fv>("glUniformMatrix3fv");
    install<__glewActiveTexture>("glActiveTexture");
    install<__glewVertexAttribPointer>("glVertexAttribPointer");
    install<__glewEnableVertexAttribArray>("glEnableVertexAttribArray");
    install<__glewDisableVertexAttribArray>("glDisableVertexAttribArray");
    install<__glewBindFramebuffer>("glBindFramebuffer");
}

} // namespace

// A second counter made while this one lives would save the shims as originals, and they would
// then call themselves.
GlCallCounter::GlCallCounter()
{
    s_calls.clear();
    installGlewShims();
    s_counting = true;
}

GlCallCounter::~GlCallCounter()
{
    s_counting = false;
    for (const auto& restore : s_restores)
        restore();
    // Without this, the next counter's restores would pile up on top of these.
    s_restores.clear();
}

// The list itself, not a copy: it grows with later calls, and reset() empties it.
const std::vector<std::string>& GlCallCounter::calls() const
{
    return s_calls;
}

// Matches the start of the recorded text, so "glBlendFunc" also counts glBlendFuncSeparate, while
// "glBlendFunc(" does not.
int GlCallCounter::count(const std::string& prefix) const
{
    int found = 0;
    for (const auto& call : s_calls)
        found += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return found;
}

void GlCallCounter::reset()
{
    s_calls.clear();
}

} // namespace gltest

// The OpenGL 1.1 entry points the painter calls, counted and forwarded.
extern "C" {

void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    gltest::record(fmt::format("glViewport({},{},{},{})", x, y, width, height));
    // Looked up on the first call and kept for later ones.
    static const auto next = gltest::nextDefinition<void(GLAPIENTRY*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
    next(x, y, width, height);
}

void GLAPIENTRY glScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    gltest::record(fmt::format("glScissor({},{},{},{})", x, y, width, height));
    static const auto next = gltest::nextDefinition<void(GLAPIENTRY*)(GLint, GLint, GLsizei, GLsizei)>("glScissor");
    next(x, y, width, height);
}

void GLAPIENTRY glEnable(GLenum capability)
{
    // Enums are recorded in hex: GL_BLEND gives "glEnable(0xbe2)".
    gltest::record(fmt::format("glEnable({:#x})", capability));
    static const auto next = gltest::nextDefinition<void(GLAPIENTRY*)(GLenum)>("glEnable");
    next(capability);
}

void GLAPIENTRY glDisable(GLenum capability)
{
    gltest::record(fmt::format("glDisable({:#x})", capability));
    static const auto next = gltest::nextDefinition<void(GLAPIENTRY*)(GLenum)>("glDisable");
    next(capability);
}

void GLAPIENTRY glBlendFunc(GLenum source, GLenum destination)
{
    gltest::record(fmt::format("glBlendFunc({:#x},{:#x})", source, destination));
    static const auto next = gltest::nextDefinition<void(GLAPIENTRY*)(GLenum, GLenum)>("glBlendFunc");
    next(source, destination);
}

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture)
{
    // The target is forwarded but not recorded.
    gltest::record(fmt::format("glBindTexture({})", texture));
    static const auto next = gltest::nextDefinition<void(GLAPIENTRY*)(GLenum, GLuint)>("glBindTexture");
    next(target, texture);
}

void GLAPIENTRY glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)
{
    // Only the alpha flag is recorded, so masks that differ in colour alone look the same.
    gltest::record(fmt::format("glColorMask({})", int(alpha)));
    static const auto next =
        gltest::nextDefinition<void(GLAPIENTRY*)(GLboolean, GLboolean, GLboolean, GLboolean)>("glColorMask");
    next(red, green, blue, alpha);
}

void GLAPIENTRY glClear(GLbitfield mask)
{
    gltest::record("glClear");
    static const auto next = gltest::nextDefinition<void(GLAPIENTRY*)(GLbitfield)>("glClear");
    next(mask);
}

void GLAPIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    gltest::record("glClearColor");
    static const auto next =
        gltest::nextDefinition<void(GLAPIENTRY*)(GLclampf, GLclampf, GLclampf, GLclampf)>("glClearColor");
    next(red, green, blue, alpha);
}

void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    // Records mode and vertex count without the first index: six vertices of GL_TRIANGLES give
    // "glDrawArrays(0x4,6)".
    gltest::record(fmt::format("glDrawArrays({:#x},{})", mode, count));
    static const auto next = gltest::nextDefinition<void(GLAPIENTRY*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    next(mode, first, count);
}

void GLAPIENTRY glLineWidth(GLfloat width)
{
    gltest::record(fmt::format("glLineWidth({})", width));
    static const auto next = gltest::nextDefinition<void(GLAPIENTRY*)(GLfloat)>("glLineWidth");
    next(width);
}

} // extern "C"
