// Fuzz target for the decompression of received payloads: the first byte
// cuts the rest into two packets. Whatever the inflater accepts must equal
// what zlib itself makes of the same bytes in the mode the inflater chose.

#include <cstddef>
#include <cstdint>
#include <string>

#include <zlib.h>

#include "fuzz_check.h"
#include "net/input_message.h"
#include "net/message_inflater.h"

namespace {

constexpr size_t kOutputRoom = 65536;

// A fresh raw stream over the given packets, each inflated with `flush`.
std::string reference(const std::string& input, int flush)
{
    z_stream z{};
    inflateInit2(&z, -15);
    std::string out(kOutputRoom, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = uInt(input.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    ::inflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

std::string withMarker(const std::string& packet)
{
    static const std::string kMarker("\x00\x00\xFF\xFF", 4);
    return packet.size() >= 4 && packet.compare(packet.size() - 4, 4, kMarker) == 0 ? packet : packet + kMarker;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
    const std::string first = rest.substr(0, cut);

    MessageInflater inflater;
    InputMessage message;
    message.setBuffer(first);
    bool accepted = false;
    const bool threw = fuzz::fails([&] { accepted = inflater.inflate(message); });
    if (!threw && accepted) {
        const std::string produced = message.getBuffer();
        fuzz::check(!produced.empty(), "an accepted packet produced nothing");
        const bool perPacket = inflater.getMode() == MessageInflater::Mode::PerPacket;
        const std::string expected =
            perPacket ? reference(first, Z_FINISH) : reference(withMarker(first), Z_SYNC_FLUSH);
        fuzz::check(produced == expected, "the inflater disagrees with zlib");
    }
    // A second packet continues whatever state the first left.
    message.setBuffer(rest.substr(cut));
    if (!fuzz::fails([&] { accepted = inflater.inflate(message); }) && accepted)
        fuzz::check(message.getMessageSize() > 0 && message.getMessageSize() <= 65536 - 8, "a bad size was kept");
    return 0;
}
