#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "core/app/lua_object.h"

// The process-wide network context. It owns no thread: every handler of every
// connection runs inside Connection::poll, on the thread that polls.
extern asio::io_context g_ioService;

// A TCP stream: a client that resolves and connects, or one a server has
// accepted. Reads are started by the owner one at a time (an exact count, up
// to a delimiter, or whatever arrives); writes collect in a buffer that the
// next poll hands to one send. Every pending operation holds the connection
// alive. Guards end a resolution, connect, read or send that takes too long;
// they run on the monotonic clock.
//
// Nothing a peer does escapes as an exception: every failure reaches the
// error callback (never "operation aborted") and closes the connection.
class Connection : public LuaObject
{
public:
    using ConnectCallback = std::function<void()>;
    using ErrorCallback = std::function<void(const std::error_code&)>;
    // The bytes are valid only during the call.
    using RecvCallback = std::function<void(const uint8_t*, size_t)>;

    // A read_until that finds no delimiter within this many bytes fails.
    static constexpr size_t kMaxDelimitedRead = 64 * 1024;
    static constexpr size_t kMaxReadSome = 65536;
    static constexpr std::chrono::milliseconds kDefaultGuardTimeout{30000};

    Connection();
    ~Connection() override;

    void connect(std::string_view host, uint16_t port, ConnectCallback connectCallback);
    void read(uint16_t bytes, RecvCallback callback);
    void read_until(std::string_view delimiter, RecvCallback callback);
    void read_some(RecvCallback callback);
    void write(const uint8_t* data, size_t size);
    void close();

    // The peer's IPv4 address as it lies in memory (first octet lowest); 0,
    // with an error logged, when there is no peer. Throws for a non-IPv4 peer.
    int getIp();
    bool isConnected() const { return m_connected; }
    bool isConnecting() const { return m_connecting; }
    int64_t getElapsedTicksSinceLastRead() const;
    const std::error_code& getError() const { return m_error; }
    void setErrorCallback(ErrorCallback callback) { m_errorCallback = std::move(callback); }
    // Sends started so far: each poll's writes leave as one.
    uint64_t getSendsStarted() const { return m_sendsStarted; }

    // How long a resolution, connect, read or send may take; for all
    // connections, from their next guard on.
    static void setGuardTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds getGuardTimeout();

    static void poll();
    static void terminate();

private:
    // A server accepts straight into the socket of a new connection.
    friend class Server;

    using Buffer = std::vector<uint8_t>;
    using BufferPtr = std::shared_ptr<Buffer>;

    // A guard timer with a generation, so that a guard cancelled after it
    // expired (its handler already queued) is recognised as stale.
    struct Guard
    {
        explicit Guard(asio::io_context& context) : timer(context) {}
        asio::steady_timer timer;
        uint64_t generation = 0;
    };

    std::shared_ptr<Connection> self() { return std::static_pointer_cast<Connection>(shared_from_this()); }
    void arm(Guard& guard);
    void disarm(Guard& guard);
    void internal_connect(const asio::ip::tcp::resolver::results_type& endpoints);
    void internal_write();
    void completeFromBuffer(size_t size);
    void onResolve(const std::error_code& error, const asio::ip::tcp::resolver::results_type& endpoints);
    void onConnect(const std::error_code& error);
    void onCanWrite(const std::error_code& error);
    void onWrite(const std::error_code& error, const BufferPtr& buffer);
    void onRecv(const std::error_code& error, size_t size);
    void onTimeout(const std::error_code& error, Guard& guard, uint64_t generation);
    void handleError(const std::error_code& error);

    ConnectCallback m_connectCallback;
    ErrorCallback m_errorCallback;
    RecvCallback m_recvCallback;
    Guard m_readGuard;
    Guard m_writeGuard;
    asio::steady_timer m_delayedWriteTimer;
    asio::ip::tcp::resolver m_resolver;
    asio::ip::tcp::socket m_socket;
    BufferPtr m_outputStream;
    // Received bytes not yet handed to a read: what follows a delimiter.
    Buffer m_inputStream;
    // The bytes of the read being delivered, apart from m_inputStream so that
    // a read started from inside the callback finds only what follows them.
    Buffer m_delivered;
    bool m_connected = false;
    bool m_connecting = false;
    std::error_code m_error;
    int64_t m_activityTimer = 0;
    uint64_t m_sendsStarted = 0;

    static std::deque<BufferPtr> m_outputStreams;
};

using ConnectionPtr = std::shared_ptr<Connection>;
