// Fuzz target for a whole packet record as the replay reads it. The oracle
// reads the same text with a line and hex reader of its own: a record is
// taken whole (every line that is not blank well formed, the received times
// never going back, from the last one already queued on, and one received
// message at least) or not at all, and a record taken queues exactly its
// received messages, bytes and times, behind the one the player held. Probes
// after each append check the last received time the player keeps: a
// message at that time is taken, one a millisecond earlier is refused.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "net/packet_player.h"
#include "net/record_line.h"

namespace {

// The player holds one message at this time before the record comes.
constexpr int64_t kHeldTime = 5;
// A message fills the 65,536-byte input buffer behind its header reserve,
// 8 bytes for the clients before 1405 (the version the fuzz run has).
constexpr size_t kLongestMessage = 65'536 - 8;
constexpr std::string_view kBlanks = " \t\r\v\f";

struct Message
{
    int64_t time = 0;
    std::vector<uint8_t> bytes;
};

struct Expected
{
    bool taken = false;
    std::vector<Message> received;
    int64_t lastTime = kHeldTime;
};

bool isBlank(char c)
{
    return kBlanks.find(c) != std::string_view::npos;
}

std::vector<std::string_view> tokensOf(std::string_view line)
{
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        const size_t start = at;
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        if (at > start)
            tokens.push_back(line.substr(start, at - start));
    }
    return tokens;
}

// A decimal time: an optional minus, digits, within 64 bits, not negative
// (so only a minus zero passes with its sign).
std::optional<int64_t> timeOf(std::string_view token)
{
    bool negative = false;
    if (!token.empty() && token[0] == '-') {
        negative = true;
        token.remove_prefix(1);
    }
    if (token.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = uint64_t(c - '0');
        if (value > (uint64_t(std::numeric_limits<int64_t>::max()) - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative && value != 0)
        return std::nullopt;
    return int64_t(value);
}

int nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return 10 + c - 'a';
    if (c >= 'A' && c <= 'F')
        return 10 + c - 'A';
    return -1;
}

std::optional<std::vector<uint8_t>> bytesOf(std::string_view token)
{
    if (token.empty() || token.size() % 2 != 0 || token.size() / 2 > kLongestMessage)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < token.size(); i += 2) {
        const int high = nibble(token[i]), low = nibble(token[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(uint8_t(high * 16 + low));
    }
    return bytes;
}

Expected readAsTheOracle(std::string_view text)
{
    Expected expected;
    int64_t last = kHeldTime;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const auto tokens = tokensOf(line);
        if (tokens.empty())
            continue;
        if (tokens.size() != 3 || tokens[0].size() != 1 || (tokens[0][0] != '<' && tokens[0][0] != '>'))
            return {};
        const auto time = timeOf(tokens[1]);
        auto bytes = bytesOf(tokens[2]);
        if (!time || !bytes)
            return {};
        if (tokens[0][0] == '>')
            continue;
        if (*time < last)
            return {};
        last = *time;
        expected.received.push_back({*time, std::move(*bytes)});
    }
    if (expected.received.empty())
        return {};
    expected.taken = true;
    expected.lastTime = last;
    return expected;
}

void writeRecord(const std::string& name, std::string_view text)
{
    std::ofstream(std::filesystem::path(records::kDirectory) / name, std::ios::binary | std::ios::trunc)
        .write(text.data(), std::streamsize(text.size()));
}

bool queuedAre(const PacketPlayer& player, const std::vector<Message>& messages)
{
    const auto& pending = player.getPending();
    if (pending.size() != messages.size())
        return false;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (pending[i].time != messages[i].time || !pending[i].data || *pending[i].data != messages[i].bytes)
            return false;
    }
    return true;
}

// A one-byte message at the time: taken when the time is not before the
// last received one.
bool probe(PacketPlayer& player, int64_t time)
{
    writeRecord("probe.rec", "< " + std::to_string(time) + " 01\n");
    return player.append("probe.rec");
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
    std::vector<Message> queued{{kHeldTime, {0x01}}};
    fuzz::check(queuedAre(*player, queued), "the held record was not queued");
    const bool taken = player->append("fuzz.rec");
    Expected expected = readAsTheOracle(text);
    fuzz::check(taken == expected.taken,
                taken ? "a record taken that the oracle refuses" : "a record refused that the oracle takes");
    fuzz::check(taken == player->lastError().empty(), "a refusal without its reason, or a success with one");
    if (taken)
        queued.insert(queued.end(), expected.received.begin(), expected.received.end());
    fuzz::check(queuedAre(*player, queued), "a record queued other than its received messages");

    const int64_t last = expected.lastTime;
    if (last > 0)
        fuzz::check(!probe(*player, last - 1), "a message before the last received time was taken");
    fuzz::check(probe(*player, last), "a message at the last received time was refused");
    queued.push_back({last, {0x01}});
    fuzz::check(queuedAre(*player, queued), "a probe queued other than its message");
    return 0;
}
