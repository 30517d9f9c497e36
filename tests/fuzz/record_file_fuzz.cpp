// Fuzz target for a whole packet record as the replay reads it. The oracle
// reads the same text line by line with the line reader alone: a record is
// taken whole (every line that is not blank well formed, the received times
// never going back, from the last one already queued on, and one received
// message at least) or not at all, and a record taken queues exactly its
// received messages behind the ones the player held.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/message_buffer.h"
#include "net/packet_player.h"
#include "net/record_line.h"
#include "net/session_versions.h"

namespace {

// The player holds one message at this time before the record comes.
constexpr int64_t kHeldTime = 5;

struct Expected
{
    bool taken = false;
    size_t received = 0;
};

Expected readWithTheLineReader(std::string_view text)
{
    const size_t limit = netmsg::kBufferSize - netmsg::headerReserveFor(currentClientVersion());
    Expected expected;
    int64_t last = kHeldTime;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r\v\f") == std::string_view::npos)
            continue;
        const auto record = records::parseLine(line, limit);
        if (!record)
            return {};
        if (record->direction != '<')
            continue;
        if (record->time < last)
            return {};
        last = record->time;
        ++expected.received;
    }
    expected.taken = expected.received > 0;
    return expected;
}

void writeRecord(const std::string& name, std::string_view text)
{
    std::ofstream(std::filesystem::path(records::kDirectory) / name, std::ios::binary | std::ios::trunc)
        .write(text.data(), std::streamsize(text.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_ready = [] {
        fuzz::quietLogger();
        fuzz::useTempCurrentDir();
        std::filesystem::create_directory(records::kDirectory);
        writeRecord("held.rec", "< " + std::to_string(kHeldTime) + " 01\n");
        return true;
    }();
    (void)s_ready;

    const std::string_view text = fuzz::textOf(data, size);
    writeRecord("fuzz.rec", text);
    const auto player = std::make_shared<PacketPlayer>("held.rec");
    fuzz::check(player->getPendingCount() == 1, "the held record was not queued");
    const bool taken = player->append("fuzz.rec");
    const Expected expected = readWithTheLineReader(text);
    fuzz::check(taken == expected.taken,
                taken ? "a record taken that the line reader refuses" : "a record refused that the line reader takes");
    fuzz::check(player->getPendingCount() == 1 + (taken ? expected.received : 0),
                "a record queued other than its received messages");
    return 0;
}
