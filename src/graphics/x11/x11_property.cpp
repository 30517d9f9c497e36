#include "graphics/x11/x11_property.h"

namespace {

// A request's length is counted in 4-byte units.
constexpr long kBytesPerRequestUnit = 4;
// Left for the request's header around the property's data.
constexpr long kRequestHeaderBytes = 64;
// A format-32 item takes one unit in a request.
constexpr int64_t kBytesPerLongItem = 4;

} // namespace

long x11MaxPropertyBytes(Display* display)
{
    long units = XExtendedMaxRequestSize(display);
    if (units == 0)
        units = XMaxRequestSize(display);
    return units * kBytesPerRequestUnit - kRequestHeaderBytes;
}

bool x11LongsFitInRequest(Display* display, int64_t count)
{
    return count * kBytesPerLongItem <= x11MaxPropertyBytes(display);
}

X11PropertyReply::X11PropertyReply(Display* display, Window window, Atom property, long maxLongs, bool remove,
                                   Atom requestedType)
{
    m_succeeded = XGetWindowProperty(display, window, property, 0, maxLongs, remove ? True : False, requestedType,
                                     &m_type, &m_format, &m_count, &m_bytesAfter, &m_data) == Success;
}

X11PropertyReply::~X11PropertyReply()
{
    if (m_data)
        XFree(m_data);
}
