#pragma once

// The server opcodes of the game protocol as data: one row per opcode, each
// with one variant, or with a gated variant and the one taken otherwise.
// Every gate is decided from the session's client version and features at the
// moment the opcode is read. A variant names the parser it runs; its handler
// is empty until that parser exists, and the dispatcher then treats the
// opcode as unknown.

#include <cstdint>
#include <span>
#include <string_view>

#include "net/input_message.h"

class Game;
class ProtocolGame;

namespace gameopcodes {

// When a variant applies.
struct Gate
{
    enum class Kind : uint8_t { Always, VersionAbove, FeatureSet };
    Kind kind = Kind::Always;
    uint16_t value = 0;

    bool holds(const Game& game) const;
};

using Handler = void (*)(ProtocolGame& protocol, const InputMessagePtr& msg);

struct Variant
{
    Gate gate;
    // The parser whose reads and effect it performs (or a short text for a
    // variant that reads nothing or only drops values).
    std::string_view parser;
    Handler handler = nullptr;
};

struct Row
{
    uint8_t opcode = 0;
    // Taken when its gate holds.
    Variant gated;
    // Taken otherwise; a row of one variant leaves it without a parser.
    Variant otherwise;
};

// The rows in opcode order.
std::span<const Row> rows();
// The opcode's row, or null for an opcode the table does not know.
const Row* findRow(uint8_t opcode);
// The variant the session's current versions and features select, or null
// for an opcode without a row.
const Variant* selectVariant(uint8_t opcode, const Game& game);

} // namespace gameopcodes
