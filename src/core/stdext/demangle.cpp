/*
 * Demangles a type name through the C++ ABI library, which allocates the result; the text is
 * copied to a per-thread buffer so that callers free nothing.
 */
#include "core/stdext/demangle.h"

#include <cstdlib>
#include <cstring>

#include <cxxabi.h>

namespace stdext {

const char* demangle_name(const char* name)
{
    static thread_local char buffer[1024];

    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (!demangled) {
        buffer[0] = '\0';
        return buffer;
    }
    std::strncpy(buffer, demangled, sizeof(buffer) - 1);
    buffer[sizeof(buffer) - 1] = '\0';
    std::free(demangled);
    return buffer;
}

} // namespace stdext
