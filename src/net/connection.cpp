/*
 * Runs TCP links on the shared g_ioService, whose handlers run inside poll(). A link goes from
 * connect() through onResolve() and onConnect() to reads, which the owner asks for one at a time,
 * and writes, which are gathered and sent together. Two guard timers limit how long a connect or
 * read and a write may take. Failures meet in handleError(), which tells the owner and then
 * closes; cancelled operations end silently.
 */
#include "net/connection.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>

#include "core/app/logger.h"
#include "core/app/stats.h"
#include "core/stdext/exception.h"
#include "core/stdext/time.h"

// Sent buffers kept for reuse by all connections, so that their storage need not be allocated
// again.
std::deque<Connection::BufferPtr> Connection::m_outputStreams;

namespace {

constexpr size_t kInitialInputCapacity = 128;

// Shared by all connections and read whenever a guard is armed, so a change does not affect a
// guard already running.
std::atomic<int64_t> s_guardTimeoutMs{Connection::kDefaultGuardTimeout.count()};

// Cancelling a timer, a lookup or a socket completes its handlers with this error. It is not a
// failure of the link.
bool isAborted(const std::error_code& error)
{
    return error == asio::error::operation_aborted;
}

} // namespace

Connection::Connection() :
    m_readGuard(g_ioService), m_writeGuard(g_ioService), m_delayedWriteTimer(g_ioService), m_resolver(g_ioService),
    m_socket(g_ioService), m_activityTimer(stdext::micros())
{
    m_inputStream.reserve(kInitialInputCapacity);
}

Connection::~Connection()
{
    std::error_code ignored;
    if (m_socket.is_open()) {
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }
}

void Connection::setGuardTimeout(std::chrono::milliseconds timeout)
{
    s_guardTimeoutMs.store(timeout.count());
}

std::chrono::milliseconds Connection::getGuardTimeout()
{
    return std::chrono::milliseconds(s_guardTimeoutMs.load());
}

void Connection::poll()
{
    AutoStat stat(StatType::kPolling, "PollConnection");
    // A context that ran out of work counts as stopped, and without this its next poll would
    // return without running anything.
    g_ioService.restart();
    // A handler that throws must not keep the others from running.
    for (;;) {
        try {
            g_ioService.poll();
            return;
        } catch (const std::exception& error) {
            g_logger.error("Network handler failed: {}", error.what());
        }
    }
}

void Connection::terminate()
{
    g_ioService.stop();
    m_outputStreams.clear();
}

// Restarts the guard's time. The generation tells this wait from earlier ones: if wait 5 has
// expired and its handler is queued, re-arming makes the generation 6, and the handler for 5 finds
// the mismatch and returns.
void Connection::arm(Guard& guard)
{
    const uint64_t generation = ++guard.generation;
    guard.timer.cancel();
    guard.timer.expires_after(getGuardTimeout());
    guard.timer.async_wait([self = self(), &guard, generation](const std::error_code& error) {
        self->onTimeout(error, guard, generation);
    });
}

void Connection::disarm(Guard& guard)
{
    ++guard.generation;
    guard.timer.cancel();
}

void Connection::connect(std::string_view host, uint16_t port, ConnectCallback connectCallback)
{
    m_connected = false;
    // Set until the connect is answered, so that handleError() and close() also act on a link that
    // is not connected yet.
    m_connecting = true;
    m_error.clear();
    m_connectCallback = std::move(connectCallback);
    m_resolver.async_resolve(
        host, std::to_string(port), asio::ip::tcp::resolver::address_configured,
        [self = self()](const std::error_code& error, const auto& endpoints) { self->onResolve(error, endpoints); });
    arm(m_readGuard);
}

void Connection::onResolve(const std::error_code& error, const asio::ip::tcp::resolver::results_type& endpoints)
{
    // The lookup and the connect each get a full guard time: internal_connect() arms the guard
    // again.
    disarm(m_readGuard);
    if (isAborted(error) || !m_connecting)
        return;
    if (error)
        handleError(error);
    else
        internal_connect(endpoints);
}

void Connection::internal_connect(const asio::ip::tcp::resolver::results_type& endpoints)
{
    // Only the first address is tried.
    m_socket.async_connect(*endpoints.begin(),
                           [self = self()](const std::error_code& error) { self->onConnect(error); });
    arm(m_readGuard);
}

void Connection::onConnect(const std::error_code& error)
{
    disarm(m_readGuard);
    m_activityTimer = stdext::micros();
    if (isAborted(error))
        return;
    if (error) {
        // m_connecting is still true here, which is what makes handleError() go on to close().
        handleError(error);
    } else {
        // Set before the callback, since read() and write() do nothing on a link that is not
        // connected.
        m_connected = true;
        // Turns off Nagle's algorithm, so small messages are not held back to be joined with later
        // ones. If that fails, the link ends and the connect callback is not called.
        std::error_code optionError;
        m_socket.set_option(asio::ip::tcp::no_delay(true), optionError);
        if (optionError)
            handleError(optionError);
        else if (m_connectCallback)
            m_connectCallback();
    }
    m_connecting = false;
}

// There is one callback slot and one input buffer, so the next read should wait for this one's
// answer. Bytes left by an earlier read count: with 4 buffered and 10 wanted, 6 are read from the
// socket.
void Connection::read(uint16_t bytes, RecvCallback callback)
{
    if (!m_connected)
        return;
    m_recvCallback = std::move(callback);
    if (m_inputStream.size() >= bytes) {
        completeFromBuffer(bytes);
    } else {
        asio::async_read(m_socket, asio::dynamic_buffer(m_inputStream),
                         asio::transfer_exactly(bytes - m_inputStream.size()),
                         [self = self(), bytes](const std::error_code& error, size_t) { self->onRecv(error, bytes); });
    }
    arm(m_readGuard);
}

void Connection::read_until(std::string_view delimiter, RecvCallback callback)
{
    if (!m_connected)
        return;
    m_recvCallback = std::move(callback);
    // This may take in more than the delimiter; onRecv() gets the length up to and including it
    // and leaves the rest for the next read. If the buffer reaches kMaxDelimitedRead without a
    // delimiter, the read fails.
    asio::async_read_until(m_socket, asio::dynamic_buffer(m_inputStream, kMaxDelimitedRead), std::string(delimiter),
                           [self = self()](const std::error_code& error, size_t size) { self->onRecv(error, size); });
    arm(m_readGuard);
}

void Connection::read_some(RecvCallback callback)
{
    if (!m_connected)
        return;
    m_recvCallback = std::move(callback);
    if (!m_inputStream.empty()) {
        completeFromBuffer(m_inputStream.size());
    } else {
        // The buffer is grown to give the socket room, then cut to what arrived. On an error it is
        // emptied, so the filler bytes never pass for input.
        m_inputStream.resize(kMaxReadSome);
        m_socket.async_read_some(asio::buffer(m_inputStream),
                                 [self = self()](const std::error_code& error, size_t size) {
                                     self->m_inputStream.resize(error ? 0 : size);
                                     self->onRecv(error, size);
                                 });
    }
    arm(m_readGuard);
}

void Connection::completeFromBuffer(size_t size)
{
    // Completes on the next poll, as a read from the socket would.
    asio::post(g_ioService, [self = self(), size] { self->onRecv({}, size); });
}

void Connection::onRecv(const std::error_code& error, size_t size)
{
    disarm(m_readGuard);
    m_activityTimer = stdext::micros();
    if (isAborted(error))
        return;
    if (!m_connected)
        return;
    if (error) {
        handleError(error);
        return;
    }
    size = std::min(size, m_inputStream.size());
    // Moves the answer into m_delivered, so the callback can start another read, which changes
    // m_inputStream, while it still uses its data. A full take swaps the two buffers and copies
    // nothing; with 10 bytes buffered and 4 asked for, 4 are copied out and 6 stay. The data is
    // valid until the next delivery.
    if (size == m_inputStream.size()) {
        m_delivered.swap(m_inputStream);
        m_inputStream.clear();
    } else {
        m_delivered.assign(m_inputStream.begin(), m_inputStream.begin() + ptrdiff_t(size));
        m_inputStream.erase(m_inputStream.begin(), m_inputStream.begin() + ptrdiff_t(size));
    }
    if (!m_recvCallback)
        return;
    // A read is answered once: its callback, and whatever it holds, goes with
    // the answer (the owner's next read installs its own).
    const RecvCallback callback = std::exchange(m_recvCallback, nullptr);
    // Whatever the owner makes of the bytes, a bad message ends this link only.
    try {
        callback(m_delivered.data(), size);
    } catch (const std::exception& failure) {
        g_logger.error("Dropped a network message: {}", failure.what());
        handleError(std::make_error_code(std::errc::protocol_error));
    }
}

// The first write of a batch takes a buffer and sets a timer that is due at once; further writes
// before its handler runs just append. Three writes of 10 bytes from one handler thus leave as one
// send of 30.
void Connection::write(const uint8_t* data, size_t size)
{
    if (!m_connected)
        return;
    if (!m_outputStream) {
        if (m_outputStreams.empty()) {
            m_outputStream = std::make_shared<Buffer>();
        } else {
            m_outputStream = std::move(m_outputStreams.front());
            m_outputStreams.pop_front();
        }
        m_delayedWriteTimer.cancel();
        m_delayedWriteTimer.expires_at(asio::steady_timer::clock_type::now());
        m_delayedWriteTimer.async_wait([self = self()](const std::error_code& error) { self->onCanWrite(error); });
    }
    m_outputStream->insert(m_outputStream->end(), data, data + size);
}

void Connection::onCanWrite(const std::error_code& error)
{
    if (isAborted(error) || !m_connected)
        return;
    internal_write();
}

void Connection::internal_write()
{
    if (!m_connected || !m_outputStream)
        return;
    // Taking the buffer away makes the next write() begin a new batch with its own timer. The
    // completion handler holds the buffer too, because its bytes must stay in place until the send
    // is done.
    BufferPtr buffer = std::move(m_outputStream);
    m_outputStream.reset();
    ++m_sendsStarted;
    asio::async_write(m_socket, asio::buffer(*buffer),
                      [self = self(), buffer](const std::error_code& error, size_t) { self->onWrite(error, buffer); });
    arm(m_writeGuard);
}

void Connection::onWrite(const std::error_code& error, const BufferPtr& buffer)
{
    disarm(m_writeGuard);
    if (isAborted(error))
        return;
    // Clearing keeps the capacity, which is the use of the pool. A cancelled send returns above,
    // and its buffer is not pooled.
    buffer->clear();
    m_outputStreams.push_back(buffer);
    if (m_connected && error)
        handleError(error);
}

void Connection::onTimeout(const std::error_code& error, Guard& guard, uint64_t generation)
{
    // A guard cancelled or re-armed after it expired still runs its handler.
    if (isAborted(error) || generation != guard.generation)
        return;
    handleError(asio::error::timed_out);
}

void Connection::handleError(const std::error_code& error)
{
    if (isAborted(error))
        return;
    // Recorded before close(), which skips the last flush when an error is set. The callback also
    // has to come first, as close() drops it.
    m_error = error;
    if (m_errorCallback)
        m_errorCallback(error);
    if (m_connected || m_connecting)
        close();
}

void Connection::close()
{
    if (m_connected) {
        // Pending output is started while m_connected is still true, because internal_write()
        // refuses otherwise.
        if (!m_error && m_outputStream)
            internal_write();
    } else if (!m_connecting) {
        return;
    }
    m_connected = false;
    m_connecting = false;
    // Dropping the callbacks releases whatever they hold and keeps late completions from reaching
    // the owner.
    m_connectCallback = nullptr;
    m_errorCallback = nullptr;
    m_recvCallback = nullptr;

    m_resolver.cancel();
    disarm(m_readGuard);
    // Comes after the flush above, which may have armed this guard.
    disarm(m_writeGuard);
    m_delayedWriteTimer.cancel();

    if (m_socket.is_open()) {
        std::error_code error;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
        m_socket.close(error);
        if (error) {
            m_error = error;
            g_logger.error("Closing a connection failed: {}", error.message());
        }
    }
}

int Connection::getIp()
{
    std::error_code error;
    const asio::ip::tcp::endpoint endpoint = m_socket.remote_endpoint(error);
    if (error) {
        g_logger.error("Getting remote ip");
        return 0;
    }
    if (!endpoint.address().is_v4())
        throw stdext::exception("the peer's address {} is not IPv4", endpoint.address().to_string());
    const auto octets = endpoint.address().to_v4().to_bytes();
    // The first octet goes into the lowest byte: octets 1, 2, 3 and 4 give 0x04030201. A last
    // octet of 128 or more makes the result negative, and 0 means the peer's address could not be
    // read.
    return int(uint32_t(octets[0]) | uint32_t(octets[1]) << 8 | uint32_t(octets[2]) << 16 | uint32_t(octets[3]) << 24);
}

int64_t Connection::getElapsedTicksSinceLastRead() const
{
    // Microseconds to whole milliseconds: 2,500,900 gives 2500. The count starts at construction
    // and restarts when a connect or a read completes, even with an error.
    return (stdext::micros() - m_activityTimer) / 1000;
}
