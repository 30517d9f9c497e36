/*
 * Runs a small TCP server that accepts clients, records their length-prefixed frames and answers
 * pings, with helpers to compose frames and wait for results. Each accepted connection gets a
 * chain of reads: readFrame takes the length, then the body, records both and starts again until a
 * read fails. Once the relay runs, its sockets are handled on its own thread, which is why write
 * and stop post their work there. Counters and frames are shared with the test's thread, so tests
 * must look at them inside Events::waitFor or Events::read.
 */
#pragma once

// A relay on loopback for the network tests, and the helpers that build and
// read its frames.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/relay_frames.h"

namespace nettest {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// An upper limit only: a wait ends as soon as its condition holds.
inline constexpr auto kWaitLimit = 10s;

// Reads the lowest byte first; `at` + 3 must lie inside the vector. Each byte is widened before
// the shift, because a byte of 0x80 or more shifted by 24 would overflow an int.
inline uint32_t get32(const Bytes& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
inline void put32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// A frame as a relay writes it: the length, three words, then extra bytes.
inline Bytes relayFrame(uint32_t first, uint32_t second, uint32_t third, const Bytes& extra = {})
{
    Bytes frame;
    // Counts the three 4-byte words and the extra bytes, but not the two length bytes themselves.
    const size_t length = 12 + extra.size();
    frame.push_back(uint8_t(length));
    frame.push_back(uint8_t(length >> 8));
    put32(frame, first);
    put32(frame, second);
    put32(frame, third);
    frame.insert(frame.end(), extra.begin(), extra.end());
    return frame;
}

// A data frame carrying `text` as a game stream: its 2-byte length, then it.
inline Bytes relayData(uint32_t sessionId, uint32_t packetId, uint32_t ackId, const std::string& text)
{
    // "hi" becomes 02 00 68 69, and the frame around it then has the length 12 + 4 = 16.
    Bytes stream{uint8_t(text.size()), uint8_t(text.size() >> 8)};
    stream.insert(stream.end(), text.begin(), text.end());
    return relayFrame(sessionId, packetId, ackId, stream);
}

// Skips the 2-byte length that relayData puts before the text; the packet must hold at least those
// two bytes.
inline std::string streamText(const relay::Frame& packet)
{
    return std::string(packet->begin() + 2, packet->end());
}

// Everything the test waits for is recorded under this lock and announced.
class Events
{
public:
    template<typename F>
    void update(F&& change)
    {
        {
            // The inner block releases the lock before the notification, so a woken waiter can
            // take it at once.
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    // Waits, bounded, until the condition (checked under the lock) holds.
    bool waitFor(const std::function<bool()>& condition)
    {
        // Gives false when the limit passes first. The condition runs with the lock held, so it
        // must not call update or read, which lock the same mutex.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWaitLimit, condition);
    }
    // The plain `auto` return type makes the result a copy, taken while the lock is held.
    template<typename F>
    auto read(F&& reader)
    {
        std::lock_guard lock(m_mutex);
        return reader();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// A relay on loopback running on its own thread. It answers pings (unless
// told not to), records every frame a client sends with the connection it
// came on, and can write raw bytes to the latest connection.
class FakeRelay
{
public:
    struct Received
    {
        // Counts from 1 in the order of acceptance.
        int connection;
        Bytes frame; // length included
    };

    explicit FakeRelay(Events& events) :
        m_events(events), m_acceptor(m_context, {asio::ip::make_address_v4("127.0.0.1"), 0}),
        m_guard(asio::make_work_guard(m_context))
    {
        accept();
        // Started last, when every member the handlers use has been initialised.
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~FakeRelay()
    {
        stop();
        m_guard.reset();
        m_context.stop();
        // Joined before the members are destroyed, as handlers on that thread use them.
        m_thread.join();
    }

    uint16_t port() const { return m_port; }
    void answerPings(bool answer)
    {
        m_events.update([&] { m_answerPings = answer; });
    }
    // Writes to the latest connection.
    void write(const Bytes& bytes)
    {
        // Takes a copy of the bytes, since the caller may be gone when the relay's thread writes
        // them. Without a connection they are dropped.
        asio::post(m_context, [this, bytes] {
            if (!m_sockets.empty())
                asio::write(m_sockets.back(), asio::buffer(bytes));
        });
    }
    // Closes every connection and stops accepting.
    void stop()
    {
        asio::post(m_context, [this] {
            std::error_code ignored;
            m_acceptor.close(ignored);
            // Closing a socket makes its pending read fail, which closedOne then counts.
            for (auto& socket : m_sockets)
                socket.close(ignored);
        });
    }

    // Under the events' lock.
    int connections() const { return m_connections; }
    int closed() const { return m_closed; }
    std::vector<Received> frames() const { return m_frames; }
    std::vector<Received> framesOfSession(uint32_t sessionId) const
    {
        std::vector<Received> found;
        for (const auto& received : m_frames) {
            // The session id is the first word, right behind the 2-byte length.
            if (get32(received.frame, 2) == sessionId)
                found.push_back(received);
        }
        return found;
    }

private:
    void accept()
    {
        m_acceptor.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
            if (error)
                return;
            m_sockets.push_back(std::move(socket));
            int index = 0;
            // Counted before the first read starts, so a recorded frame belongs to a connection
            // that tests can already see.
            m_events.update([&] { index = ++m_connections; });
            readFrame(m_sockets.back(), index);
            accept();
        });
    }
    void readFrame(asio::ip::tcp::socket& socket, int index)
    {
        // Shared by both handlers, which keeps the buffer alive until the body has been read.
        auto frame = std::make_shared<Bytes>(2);
        asio::async_read(socket, asio::buffer(*frame),
                         [this, &socket, index, frame](const std::error_code& error, size_t) {
                             if (error)
                                 return closedOne();
                             // The length bytes 0C 00 give 2 + 12 = 14 bytes in all.
                             frame->resize(2 + (size_t((*frame)[0]) | size_t((*frame)[1]) << 8));
                             asio::async_read(socket, asio::buffer(frame->data() + 2, frame->size() - 2),
                                              [this, &socket, index, frame](const std::error_code& bodyError, size_t) {
                                                  if (bodyError)
                                                      return closedOne();
                                                  bool answer = false;
                                                  // Recorded before the answer goes out, so a client
                                                  // that has its answer can rely on finding the ping
                                                  // here.
                                                  m_events.update([&] {
                                                      m_frames.push_back({index, *frame});
                                                      answer = m_answerPings;
                                                  });
                                                  // A first word of 0 marks a ping; the answer is a
                                                  // frame of three zero words.
                                                  if (answer && get32(*frame, 2) == 0)
                                                      asio::write(socket, asio::buffer(relayFrame(0, 0, 0)));
                                                  readFrame(socket, index);
                                              });
                         });
    }
    void closedOne()
    {
        m_events.update([&] { ++m_closed; });
    }

    Events& m_events;
    asio::io_context m_context;
    asio::ip::tcp::acceptor m_acceptor;
    // Keeps run going when no socket is open, so work posted later is still carried out.
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;
    // Copied once from the acceptor, which must be declared above. The port can then be read from
    // the test's thread even after the acceptor has closed.
    const uint16_t m_port = m_acceptor.local_endpoint().port();
    // A list, because readFrame holds a reference to its socket while further ones are added.
    std::list<asio::ip::tcp::socket> m_sockets;
    std::thread m_thread;
    bool m_answerPings = true;
    int m_connections = 0;
    int m_closed = 0;
    std::vector<Received> m_frames;
};

} // namespace nettest
