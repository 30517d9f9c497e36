#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/app/lua_object.h"
#include "net/output_message.h"

class ScheduledEvent;

// Plays a packet record back as if a server sent it: the received messages of
// "records/<name>" are handed out with their recorded timing, at a speed from
// 0 (paused) to 64, optionally while the record still grows (streaming). Runs
// on the logic dispatcher; the replay clock is the monotonic one of g_clock.
class PacketPlayer : public LuaObject
{
public:
    using Packet = std::shared_ptr<std::vector<uint8_t>>;
    using PacketCallback = std::function<void(const Packet&)>;
    using DisconnectCallback = std::function<void(const std::error_code&)>;

    // One run hands out at most this many messages.
    static constexpr size_t kMaxPacketsPerRun = 250;
    static constexpr int64_t kRunBudgetMicros = 4000;
    static constexpr double kMaxSpeed = 64.0;

    explicit PacketPlayer(std::string_view fileName);
    ~PacketPlayer() override;

    // Adds the received messages of another record behind the queued ones;
    // false, with nothing added, for a missing or malformed record. It logs
    // nothing (a streaming replay polls for a record not yet written): the
    // reason of the last refusal is lastError(), empty after a success. The
    // constructor logs the reason of a first record that gives nothing.
    bool append(std::string_view fileName);
    const std::string& lastError() const { return m_lastError; }
    void start(PacketCallback onPacket, DisconnectCallback onDisconnect);
    void stop();
    void setSpeed(double speed);
    void setStreaming(bool streaming);
    double getTime() const;
    // Messages the client would send during a replay; its logout ends it.
    void onOutputPacket(const OutputMessagePtr& message);

    bool isPlaying() const { return m_playing; }
    size_t getPendingCount() const { return m_packets.size(); }

    // A received message waiting to be played, at its record time.
    struct Queued
    {
        int64_t time;
        Packet data;
    };
    // What waits to be played, in file order.
    const std::deque<Queued>& getPending() const { return m_packets; }

private:
    void rebase();
    void schedule(int delay);
    void cancel();
    void process();
    // Hands out what is due; false when a callback ended the replay.
    bool deliverDue();
    // Hands one message to the receiver; false when that ended the replay.
    bool deliver(const Packet& packet);
    void scheduleNext();
    // Ends the replay for the receiver: its disconnect callback runs once and
    // both callbacks are dropped.
    void end(const std::error_code& error);

    int64_t m_start = 0;
    double m_baseTime = 0;
    double m_speed = 1.0;
    bool m_playing = false;
    bool m_streaming = false;
    int64_t m_lastTime = 0;
    std::shared_ptr<ScheduledEvent> m_event;
    std::deque<Queued> m_packets;
    PacketCallback m_packetCallback;
    DisconnectCallback m_disconnectCallback;
    std::string m_lastError;
};

using PacketPlayerPtr = std::shared_ptr<PacketPlayer>;
