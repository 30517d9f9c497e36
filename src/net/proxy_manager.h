#pragma once

// Game connections carried through relay servers. The manager keeps one TCP
// link to each relay the scripts name, pings it and measures its round trip;
// a session numbers a game connection's packets, sends each on the one to N
// best links, keeps them until the relay acknowledges them and hands what
// comes back to its owner strictly in order.
//
// All link and session work runs on the manager's own thread and context.
// The manager's operations run on the logic thread: they touch only the
// manager's lists, post into the proxy context, or read what a link publishes
// (numbers as atomics, the address text under a lock).

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "net/relay_frames.h"

// The timings of links and sessions, and the session bounds; the defaults
// are the production values, tests shorten them.
struct ProxyLimits
{
    std::chrono::milliseconds linkCheckInterval{2500};
    // Connecting, or waiting for the first ping reply.
    std::chrono::milliseconds connectTimeout{12450};
    // Waiting for a later ping reply.
    std::chrono::milliseconds replyTimeout{7450};
    std::chrono::milliseconds sessionCheckInterval{500};
    std::chrono::milliseconds sessionIdleTimeout{30000};
    // A session holding more sent-but-unacknowledged or received-but-waiting
    // packets than this ends.
    size_t maxUnacknowledged = 8192;
    size_t maxWaiting = 8192;
};

class Proxy;
class Session;
using ProxyPtr = std::shared_ptr<Proxy>;
using SessionPtr = std::shared_ptr<Session>;

// Proxy-thread registries: every started link, and the running sessions by id.
extern std::set<ProxyPtr> g_proxies;
extern std::map<uint32_t, std::weak_ptr<Session>> g_sessions;

// The link choice of one session check, over the started links in set order.
struct LinkView
{
    bool active = false;
    bool inSet = false;
    uint32_t score = 0;
};
struct LinkChoice
{
    // Indexes into the views; -1 for none.
    int add = -1;
    int remove = -1;
};
// Inactive members are left out of the set by the caller; this picks the
// link to add (the best active outsider) and the member that then leaves.
LinkChoice chooseLinks(const std::vector<LinkView>& links, int maxLinks);

class Proxy : public std::enable_shared_from_this<Proxy>
{
public:
    enum State : uint32_t { Idle = 0, Connecting = 1, Connected = 2, Active = 3 };
    static constexpr uint32_t kPingAfterDisconnect = 5000;

    Proxy(asio::io_context& context, std::string host, uint16_t port, int priority, const ProxyLimits& limits);

    // Logic thread.
    void start();
    void terminate();

    // Proxy thread.
    void send(const relay::Frame& frame);
    void addSession(uint32_t sessionId, uint16_t port);
    void removeSession(uint32_t sessionId);

    // Any thread.
    std::string getDebugInfo() const;
    const std::string& getHost() const { return m_host; }
    uint16_t getPort() const { return m_port; }
    int getPriority() const { return m_priority; }
    uint32_t getState() const { return m_state.load(); }
    uint32_t getPing() const { return m_ping.load(); }
    uint32_t getScore() const { return uint32_t(m_priority) + getPing(); }
    bool isTerminated() const { return m_terminated.load(); }
    std::string getResolvedAddress() const;

private:
    using Clock = std::chrono::steady_clock;

    void check(const std::error_code& error);
    void connect();
    void onResolve(uint64_t attempt, const std::error_code& error,
                   const asio::ip::tcp::resolver::results_type& results);
    void onConnect(uint64_t attempt, const std::error_code& error);
    void disconnect();
    void readHeader();
    void onHeader(uint64_t attempt, const std::error_code& error, size_t bytes);
    void onPacket(uint64_t attempt, const std::error_code& error, size_t bytes);
    void onPing();
    void ping();
    void writeFront();
    void onSent(uint64_t attempt, const std::error_code& error, size_t bytes);
    bool isCurrent(uint64_t attempt) const { return !m_terminated.load() && attempt == m_attempt; }

    asio::io_context& m_context;
    asio::steady_timer m_checkTimer;
    asio::ip::tcp::socket m_socket;
    asio::ip::tcp::resolver m_resolver;
    std::atomic<uint32_t> m_state{Idle};
    const std::string m_host;
    const uint16_t m_port;
    std::atomic<bool> m_terminated{false};
    std::array<uint8_t, 65536> m_receiveBuffer{};
    std::deque<relay::Frame> m_sendQueue;
    bool m_waitingForPing = false;
    std::atomic<uint32_t> m_ping{0};
    const int m_priority;
    Clock::time_point m_timeStamp{};
    std::atomic<int> m_packetsIn{0};
    std::atomic<int> m_packetsOut{0};
    std::atomic<int> m_bytesIn{0};
    std::atomic<int> m_bytesOut{0};
    std::atomic<int> m_connectionAttempts{0};
    std::atomic<int> m_sessions{0};
    mutable std::mutex m_addressMutex;
    std::string m_resolvedAddress;
    // Numbers each connect attempt; a completion of an earlier attempt, or
    // one reaching a terminated link, changes nothing.
    uint64_t m_attempt = 0;
    const ProxyLimits m_limits;
};

class Session : public std::enable_shared_from_this<Session>
{
public:
    using ReceiveCallback = std::function<void(const relay::Frame&)>;
    using DisconnectCallback = std::function<void(const std::error_code&)>;

    Session(asio::io_context& context, uint32_t id, uint16_t port, ReceiveCallback receive,
            DisconnectCallback disconnect, const ProxyLimits& limits);

    // Logic thread.
    void start(int maxProxies);
    void onPacket(const relay::Frame& packet);

    // Proxy thread.
    void onProxyPacket(uint32_t packetId, uint32_t ackId, const relay::Frame& packet);

    // Any thread.
    void terminate(const std::error_code& error);
    uint32_t getId() const { return m_id; }
    bool isTerminated() const { return m_terminated.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void check(const std::error_code& error);
    void selectProxies();
    void sendPacket(const relay::Frame& packet);

    asio::io_context& m_context;
    asio::steady_timer m_checkTimer;
    const uint32_t m_id;
    const uint16_t m_port;
    std::atomic<bool> m_terminated{false};
    ReceiveCallback m_receive;
    DisconnectCallback m_disconnect;
    std::set<ProxyPtr> m_proxies;
    int m_maxProxies = 1;
    std::map<uint32_t, relay::Frame> m_waiting;
    std::map<uint32_t, relay::Frame> m_unacknowledged;
    uint32_t m_nextExpectedId = 1;
    uint32_t m_nextPacketId = 1;
    Clock::time_point m_lastPacketTime{};
    const ProxyLimits m_limits;
};

class ProxyManager
{
public:
    ProxyManager();
    ~ProxyManager();
    ProxyManager(const ProxyManager&) = delete;
    ProxyManager& operator=(const ProxyManager&) = delete;

    void init();
    void terminate();

    void addProxy(const std::string& host, uint16_t port, int priority);
    void removeProxy(const std::string& host, uint16_t port);
    void clear();
    void setMaxActiveProxies(int maxActiveProxies);
    bool isActive() const { return !m_proxies.empty(); }
    int getPing();
    std::map<std::string, uint32_t> getProxies();
    std::map<std::string, std::string> getProxiesDebugInfo();

    uint32_t addSession(uint16_t port, Session::ReceiveCallback receive, Session::DisconnectCallback disconnect);
    void removeSession(uint32_t sessionId);
    void send(uint32_t sessionId, const relay::Frame& packet);

    // For links and sessions made from now on.
    void setLimits(const ProxyLimits& limits) { m_limits = limits; }
    const ProxyLimits& getLimits() const { return m_limits; }
    bool isStarted() const { return m_started; }

private:
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

    asio::io_context m_context;
    std::optional<WorkGuard> m_workGuard;
    bool m_started = false;
    std::thread m_thread;
    int m_maxActiveProxies = 2;
    std::vector<std::weak_ptr<Proxy>> m_proxies;
    std::vector<std::weak_ptr<Session>> m_sessions;
    ProxyLimits m_limits;
};

// This client run's identity, carried by every ping.
uint32_t proxyClientUid();

extern ProxyManager g_proxy;
