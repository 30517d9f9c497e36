/*
 * Defines the exception destructors out of line, and the shared function that throws
 * cast_exception.
 */
#include "core/stdext/exception.h"

namespace stdext {

exception::~exception() = default;
cast_exception::~cast_exception() = default;
string_error::~string_error() = default;

[[gnu::noinline]] void throw_cast_exception()
{
    throw cast_exception();
}

} // namespace stdext
