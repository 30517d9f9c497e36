#pragma once

#include <cstdint>

// Last: Xlib's macros (None, Bool, Status...) must not reach other headers.
#include <X11/Xlib.h>

// The largest property, in bytes, that one request on the connection can
// carry.
long x11MaxPropertyBytes(Display* display);
// Whether a format-32 property of this many items (4 bytes each in a
// request, whatever a long's size in memory) fits in one request.
bool x11LongsFitInRequest(Display* display, int64_t count);

// One reading of a window property, with what the server returned; the data
// is freed with the reply.
class X11PropertyReply
{
public:
    // Reads up to maxLongs 32-bit units of the property, of the requested type
    // (AnyPropertyType for any); when remove is set the server deletes the
    // property after a reading that took all of it.
    X11PropertyReply(Display* display, Window window, Atom property, long maxLongs, bool remove, Atom requestedType);
    ~X11PropertyReply();
    X11PropertyReply(const X11PropertyReply&) = delete;
    X11PropertyReply& operator=(const X11PropertyReply&) = delete;

    // False when the request itself failed; the other getters are then empty.
    bool succeeded() const { return m_succeeded; }
    Atom type() const { return m_type; }
    // 8, 16 or 32: the size of one item in bits; 32-bit items arrive as longs.
    int format() const { return m_format; }
    unsigned long count() const { return m_count; }
    // What is left of the property beyond what was read.
    unsigned long bytesAfter() const { return m_bytesAfter; }
    const unsigned char* data() const { return m_data; }

private:
    bool m_succeeded = false;
    Atom m_type = None;
    int m_format = 0;
    unsigned long m_count = 0;
    unsigned long m_bytesAfter = 0;
    unsigned char* m_data = nullptr;
};
