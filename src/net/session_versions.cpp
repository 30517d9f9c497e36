/*
 * Keeps the process-wide session source: a pointer it does not own, with a fixed object answering
 * while that is null.
 */
#include "net/session_versions.h"

namespace {

FixedSessionVersions s_fallback;
const SessionVersions* s_versions = nullptr;

} // namespace

void setSessionVersions(const SessionVersions* versions)
{
    s_versions = versions;
}

const SessionVersions& sessionVersions()
{
    return s_versions ? *s_versions : s_fallback;
}

FixedSessionVersions& fallbackSessionVersions()
{
    return s_fallback;
}
