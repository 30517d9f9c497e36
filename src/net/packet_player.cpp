/*
 * Replays the received messages of record files against a clock of its own. append() queues a
 * whole file or nothing; start() sets off a chain of single timer events, in which process()
 * delivers what is due and schedules the next run. The replay time is a base plus the real time
 * elapsed since m_start, scaled by the speed, so whatever changes the speed, the playing state or
 * the streaming limit calls rebase() first. The replay ends through end(), after playing has been
 * switched off.
 */
#include "net/packet_player.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <asio/error.hpp>
#include <fmt/format.h>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/scheduled_event.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "net/message_buffer.h"
#include "net/record_line.h"

namespace {

constexpr int kIdleDelay = 50;
constexpr int kRescheduleDelay = 1;
constexpr uint8_t kLogoutOpcode = 0x14;
// The longest data token a record line may hold, in digits.
constexpr size_t kMaxDataChars = 2'097'152;

// A received message is loaded behind the header reserve of the input buffer.
size_t maxPayload()
{
    return netmsg::kBufferSize - netmsg::headerReserveFor(currentClientVersion());
}

std::error_code endOfFile()
{
    return asio::error::eof;
}

} // namespace

PacketPlayer::PacketPlayer(std::string_view fileName)
{
    // A replay of a record that gives nothing says why, once.
    if (!append(fileName))
        g_logger.error("{}", m_lastError);
}

PacketPlayer::~PacketPlayer()
{
    cancel();
}

bool PacketPlayer::append(std::string_view fileName)
{
    const auto refuse = [this, fileName](std::string_view reason) {
        m_lastError = fmt::format("Packet record {}: {}", fileName, reason);
        return false;
    };
    if (!records::isPlainName(fileName))
        return refuse("not a plain file name of the records directory");
    std::ifstream in(std::filesystem::path(records::kDirectory) / std::string(fileName), std::ios::binary);
    if (!in)
        return refuse("cannot be opened");
    // Collected apart from m_packets, so that a bad line late in the file leaves the queue and
    // m_lastTime untouched.
    std::deque<Queued> received;
    // Starts from the end of what was queued before: an appended record must carry on from there,
    // though an equal time is accepted.
    int64_t lastTime = m_lastTime;
    const size_t limit = maxPayload();
    size_t lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r\v\f") == std::string::npos)
            continue;
        auto record = records::parseLine(line, limit);
        // The second parse, with room for 1048576 bytes at two digits each, only picks the error
        // message; its data is never queued.
        if (!record) {
            // Well formed but for its length: say so rather than "malformed".
            if (const auto whole = records::parseLine(line, kMaxDataChars / 2)) {
                return refuse(fmt::format("line {} holds {} bytes of data, more than a message takes ({}); nothing "
                                          "of the record is played",
                                          lineNumber, whole->data.size(), limit));
            }
            return refuse(fmt::format("line {} is malformed; nothing of the record is played", lineNumber));
        }
        if (record->direction != '<')
            continue;
        if (record->time < lastTime)
            return refuse(fmt::format("line {} goes back in time; nothing of the record is played", lineNumber));
        lastTime = record->time;
        received.push_back({record->time, std::make_shared<std::vector<uint8_t>>(std::move(record->data))});
    }
    if (received.empty())
        return refuse("holds no received message");
    // Must precede the new m_lastTime. If streaming waits at 5000 while the unclamped clock stands
    // at 9000, this fixes the time at 5000; otherwise a longer queue would make it jump to 9000.
    rebase();
    m_lastTime = lastTime;
    std::move(received.begin(), received.end(), std::back_inserter(m_packets));
    m_lastError.clear();
    return true;
}

void PacketPlayer::start(PacketCallback onPacket, DisconnectCallback onDisconnect)
{
    m_start = g_clock.millis();
    m_baseTime = 0;
    m_playing = true;
    m_packetCallback = std::move(onPacket);
    m_disconnectCallback = std::move(onDisconnect);
    schedule(kIdleDelay);
}

void PacketPlayer::stop()
{
    // Comes before m_playing is cleared, since getTime() counts elapsed time only while playing.
    rebase();
    m_playing = false;
    cancel();
}

void PacketPlayer::setSpeed(double speed)
{
    // Zero is accepted and pauses delivery: process() keeps polling while messages are queued.
    if (!std::isfinite(speed) || speed < 0 || speed > kMaxSpeed)
        return;
    // Settles the time played so far at the old speed; else 10 s played at speed 1 would read as
    // 20 s after a change to 2.
    rebase();
    m_speed = speed;
    cancel();
    if (m_playing)
        schedule(kRescheduleDelay);
}

void PacketPlayer::setStreaming(bool streaming)
{
    rebase();
    m_streaming = streaming;
}

double PacketPlayer::getTime() const
{
    double time = m_baseTime;
    if (m_playing)
        time += double(g_clock.millis() - m_start) * m_speed;
    // A stream that has run dry waits at its last message, so that what is appended later is not
    // overdue at once.
    if (m_streaming)
        time = std::min(time, double(m_lastTime));
    return time;
}

void PacketPlayer::onOutputPacket(const OutputMessagePtr& message)
{
    // The first byte is the opcode only while no header field has been prepended.
    if (message->getMessageSize() == 0 || message->getDataBuffer()[0] != kLogoutOpcode)
        return;
    rebase();
    m_playing = false;
    cancel();
    end(endOfFile());
}

void PacketPlayer::rebase()
{
    // The base must be taken before m_start moves, as getTime() reads both.
    m_baseTime = getTime();
    m_start = g_clock.millis();
}

void PacketPlayer::schedule(int delay)
{
    cancel();
    // The pending event does not keep the player alive; the lock inside holds it for the length of
    // one run. Needs a player owned by a shared_ptr.
    std::weak_ptr<PacketPlayer> weak = std::static_pointer_cast<PacketPlayer>(shared_from_this());
    m_event = g_dispatcher.scheduleEvent(
        [weak] {
            if (const auto player = weak.lock())
                player->process();
        },
        delay);
}

void PacketPlayer::cancel()
{
    if (m_event) {
        m_event->cancel();
        m_event.reset();
    }
}

void PacketPlayer::process()
{
    m_event.reset();
    if (!m_playing)
        return;
    if (m_speed > 0 && !deliverDue())
        return;
    if (m_packets.empty()) {
        if (m_streaming) {
            schedule(kIdleDelay);
        } else {
            stop();
            end(endOfFile());
        }
        return;
    }
    scheduleNext();
}

bool PacketPlayer::deliverDue()
{
    const int64_t began = stdext::micros();
    size_t delivered = 0;
    int64_t lastDelivered = 0;
    // Up to 1 ms early counts as due. The time is read again on each pass, so messages that fall
    // due during delivery go out too.
    while (!m_packets.empty() && double(m_packets.front().time) <= getTime() + 1) {
        Queued next = std::move(m_packets.front());
        m_packets.pop_front();
        lastDelivered = next.time;
        ++delivered;
        // The callback may itself have stopped the replay.
        if (!deliver(next.data) || !m_playing)
            return false;
        // Hands the thread back after a bounded run; at least one message has gone out by then.
        if (delivered >= kMaxPacketsPerRun || stdext::micros() - began >= kRunBudgetMicros)
            break;
    }
    // Behind schedule: hold the clock where delivery stands instead of racing ahead.
    if (delivered > 0 && !m_packets.empty() && double(m_packets.front().time) <= getTime()) {
        // With the clock at 9000, the last message sent at 4000 and the next at 4010, the clock
        // returns to 4000, so the next is 10 ms away at speed 1.
        m_baseTime = double(lastDelivered);
        m_start = g_clock.millis();
    }
    return true;
}

bool PacketPlayer::deliver(const Packet& packet)
{
    if (!m_packetCallback)
        return true;
    // A message the receiver cannot take ends the replay, not the logic loop.
    try {
        m_packetCallback(packet);
        return true;
    } catch (const std::exception& failure) {
        g_logger.error("Dropped a replayed message: {}", failure.what());
    }
    stop();
    end(std::make_error_code(std::errc::protocol_error));
    return false;
}

void PacketPlayer::end(const std::error_code& error)
{
    // The receiver hears of the end once; the callbacks go with it, so that
    // nothing they hold outlives the replay.
    m_packetCallback = nullptr;
    // Moved to a local and cleared before the call, so the receiver may call start() from inside
    // it without its new callbacks being wiped.
    if (auto disconnect = std::move(m_disconnectCallback)) {
        m_disconnectCallback = nullptr;
        disconnect(error);
    }
}

void PacketPlayer::scheduleNext()
{
    int delay = kIdleDelay;
    if (m_speed > 0) {
        // A message 200 ms ahead at speed 2 is 100 ms away, cut to 50 and then looked at again; an
        // overdue one gives a negative wait, raised to 1.
        const double wait = (double(m_packets.front().time) - getTime()) / m_speed;
        delay = int(std::clamp(wait, double(kRescheduleDelay), double(kIdleDelay)));
    }
    schedule(delay);
}
