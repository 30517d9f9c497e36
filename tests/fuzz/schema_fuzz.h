#pragma once

// What the three schema targets share: the bytes parse the same through a
// stream as from a string, and a message that parsed writes bytes that parse
// back to the same message, unknown fields included.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_check.h"

namespace fuzz {

// The parsed message, or false when the bytes are not a message of the schema.
template<typename Message>
bool parseSchema(const uint8_t* data, size_t size, Message& message)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    const bool parsed = message.ParseFromIstream(&in);

    Message fromString;
    check(fromString.ParseFromString(bytes) == parsed, "stream and string parses disagree");
    if (!parsed)
        return false;

    const std::string written = message.SerializeAsString();
    check(fromString.SerializeAsString() == written, "stream and string parses read different messages");
    Message again;
    check(again.ParseFromString(written), "a parsed message wrote bytes that do not parse");
    check(again.SerializeAsString() == written, "a written message reads back differently");
    return true;
}

} // namespace fuzz
