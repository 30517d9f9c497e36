// Fuzz target for the lines of a packet record. A line that is accepted is
// made only of the characters the format allows, has a valid direction, a
// non-negative time and bytes within the limit, and writing it back out gives
// a line that reads as the same record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "net/record_line.h"

namespace {

constexpr size_t kMaxBytes = 64;
constexpr std::string_view kAllowed = "<>-0123456789abcdefABCDEF \t\r\n\v\f";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line = fuzz::textOf(data, size);
    const auto record = records::parseLine(line, kMaxBytes);
    if (!record)
        return 0;
    fuzz::check(line.find_first_not_of(kAllowed) == std::string_view::npos, "a line with a foreign character");
    fuzz::check(record->direction == '<' || record->direction == '>', "a direction other than < or >");
    fuzz::check(record->time >= 0, "a negative time");
    fuzz::check(!record->data.empty() && record->data.size() <= kMaxBytes, "a data size outside the limits");
    const std::string written = records::formatLine(record->direction, record->time, record->data);
    const auto again = records::parseLine(written, kMaxBytes);
    fuzz::check(again && again->direction == record->direction && again->time == record->time &&
                    again->data == record->data,
                "a written line reads as another record");
    return 0;
}
