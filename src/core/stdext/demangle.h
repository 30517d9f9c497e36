#pragma once

#include <string>
#include <typeinfo>

namespace stdext {

// Source form of a type name in the compiler's mangled (Itanium ABI) form:
// "i" gives "int", "6TPointIfE" gives "TPoint<float>". An unknown name gives
// an empty text. The result lives in a per-thread buffer that the next call on
// the same thread overwrites; names longer than 1,023 characters are cut.
const char* demangle_name(const char* name);

// Readable name of a type of the program, for conversion error messages.
template<typename T>
std::string demangle_type()
{
    const char* name = typeid(T).name();
    if (*name == '*')
        ++name;
    return demangle_name(name);
}

} // namespace stdext
