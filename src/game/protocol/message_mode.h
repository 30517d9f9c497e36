#pragma once

#include <cstdint>

namespace Crv {

// The client-side kind of a chat or text message. The protocol maps the
// server's own numbering onto these; speech bubbles read them for their
// header, colour and display time.
enum MessageMode : uint8_t {
    MessageNone = 0,
    MessageSay = 1,
    MessageWhisper = 2,
    MessageYell = 3,
    MessageSpell = 9,
    MessageNpcFrom = 10,
    MessageMonsterSay = 34,
    MessageMonsterYell = 35,
    MessageBarkLow = 43,
    MessageBarkLoud = 44,
    MessageNpcFromStartBlock = 51,
};

} // namespace Crv
