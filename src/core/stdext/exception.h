#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace stdext {

// The one exception type of the system. Messages are formatted with fmt, so a
// throwing site reads like a log line: exception("unable to open file '{}'", name).
class exception : public std::exception
{
public:
    explicit exception(std::string_view message) : m_what(message) {}

    template<typename... Args>
    exception(fmt::format_string<Args...> format, Args&&... args) :
        m_what(fmt::vformat(format, fmt::make_format_args(args...)))
    {
    }

    ~exception() override;

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// A value could not be converted; the message is always "failed to cast value".
class cast_exception : public exception
{
public:
    cast_exception() : exception(std::string_view("failed to cast value")) {}
    ~cast_exception() override;
};

// Raised by the string helpers on input they cannot handle.
class string_error : public exception
{
public:
    explicit string_error(std::string_view message) : exception(message) {}
    ~string_error() override;
};

// Every failed conversion throws through here, so the many template instances
// that can fail carry a call instead of the throwing code.
[[noreturn]] void throw_cast_exception();

} // namespace stdext
