// Fuzz target for the message cipher: the first byte picks the frame (inner
// length or padding count), the next sixteen the key, the rest the payload.
// Enciphering and deciphering a payload gives it back; deciphering the raw
// bytes as if received either fails or leaves a message inside what arrived.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "net/input_message.h"
#include "net/output_message.h"
#include "net/session_versions.h"
#include "net/xtea_cipher.h"

namespace {

constexpr size_t kKeyBytes = 16;

void receive(InputMessage& message, uint16_t headerSize, const std::string& region)
{
    message.reset();
    message.setHeaderSize(headerSize);
    message.fillBuffer(reinterpret_cast<const uint8_t*>(region.data()), uint32_t(region.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    if (size < 1 + kKeyBytes)
        return 0;
    const bool padded = data[0] & 1;
    fallbackSessionVersions().setClientVersion(padded ? 1405 : 1404);
    XteaCipher::Key key;
    std::memcpy(key.data(), data + 1, kKeyBytes);
    XteaCipher cipher;
    cipher.setKey(key);
    const std::string payload(reinterpret_cast<const char*>(data) + 1 + kKeyBytes, size - 1 - kKeyBytes);
    const uint16_t headerSize = padded ? 1 : 2;

    OutputMessage out;
    out.addBytes(payload);
    if (padded)
        out.writePaddingAmount();
    cipher.encrypt(out);
    fuzz::check(out.getMessageSize() % 8 == 0, "the enciphered region is not whole blocks");
    InputMessage in;
    receive(in, headerSize, out.getBuffer());
    fuzz::check(cipher.decrypt(in), "an enciphered message did not decipher");
    fuzz::check(in.getBuffer().substr(size_t(in.getReadSize())) == payload, "the round trip changed the payload");

    receive(in, headerSize, payload);
    bool deciphered = false;
    if (!fuzz::fails([&] { deciphered = cipher.decrypt(in); }) && deciphered) {
        fuzz::check(in.getUnreadSize() >= 0 && size_t(in.getUnreadSize()) <= payload.size(),
                    "a deciphered message grew beyond what arrived");
    }
    fallbackSessionVersions().setClientVersion(0);
    return 0;
}
