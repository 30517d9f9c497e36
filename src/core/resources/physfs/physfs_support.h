#pragma once

#include <string>
#include <string_view>

#include <physfs.h>

// What the PhysFS back-end's sources share.
namespace physfs {

// Before PHYSFS_init (and after PHYSFS_deinit) PhysFS calls jump through null
// pointers: every entry point that reaches PhysFS asks this first.
inline bool isReady()
{
    return PHYSFS_isInit() != 0;
}

// The reason given when a call finds the file system down.
constexpr std::string_view kNotInitialised = "the file system is not initialised";

// PhysFS's text for its last error; it has none for codes it does not know.
inline std::string lastError()
{
    const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    return text ? text : "unknown error";
}

} // namespace physfs
