#pragma once

// Raw deflate (no zlib header or trailer) of a text, the form in which the
// game's compressed payloads travel; made by zlib itself, independently of
// the inflater under test.

#include <zlib.h>

#include <string>
#include <string_view>

namespace testsupport {

inline std::string deflateRaw(std::string_view text, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(text.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace testsupport
