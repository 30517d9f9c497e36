#pragma once

// Loopback servers for the HTTP service's tests: cpp-httplib's server over
// HTTP or HTTPS, a WebSocket echo server (ws or wss) and certificates made
// with openssl in a temporary directory.

#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app/event_dispatcher.h"

namespace httptest {

// Polls the logic dispatcher until the condition holds or ten seconds pass;
// the waits are on loopback I/O done by other threads.
inline bool pollUntil(const std::function<bool()>& done)
{
    // A steady clock, so a change of the system time neither cuts the wait short nor stretches it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        g_dispatcher.poll();
        std::this_thread::yield();
    }
    return true;
}

// Runs args[0], looked up in PATH, with its output discarded, and waits for it to end. Only a
// normal exit with status 0 gives true; a failed start, a signal or another status gives false.
// args must not be empty.
inline bool runProgram(const std::vector<std::string>& args)
{
    // The pointers lead into the strings of args, so args must stay unchanged until the spawn; the
    // list has to end in a null pointer.
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A test authority, a server certificate it signed for 127.0.0.1 and
// localhost, and a self-signed certificate for the same names.
class Certificates
{
public:
    Certificates()
    {
        // The process id keeps parallel test programs apart and the counter separates instances
        // within one, as in "-4242-0" and "-4242-1".
        m_dir = std::filesystem::temp_directory_path() /
                ("corvanth-http-" + std::to_string(::getpid()) + "-" + std::to_string(s_count++));
        std::filesystem::create_directories(m_dir);
        std::ofstream(path("ext.cnf")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
            head.insert(head.end(), ec.begin(), ec.end());
            head.insert(head.end(), tail.begin(), tail.end());
            return head;
        };
        // The order matters: the authority comes first, then the server's key and request, then
        // the signing that needs both. The first failure skips the rest and leaves ok() false.
        m_ok =
            runProgram(with({"openssl", "req", "-x509"},
                            {"-keyout", path("ca.key"), "-out", caFile(), "-days", "2", "-subj", "/CN=Test CA"})) &&
            runProgram(with({"openssl", "req"},
                            {"-keyout", keyFile(), "-out", path("server.csr"), "-subj", "/CN=localhost"})) &&
            runProgram({"openssl", "x509", "-req", "-in", path("server.csr"), "-CA", caFile(), "-CAkey", path("ca.key"),
                        "-CAcreateserial", "-out", certFile(), "-days", "2", "-extfile", path("ext.cnf")}) &&
            runProgram(with({"openssl", "req", "-x509"},
                            {"-keyout", selfSignedKeyFile(), "-out", selfSignedCertFile(), "-days", "2", "-subj",
                             "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"}));
    }
    ~Certificates()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // A copy would delete the directory while the other object still uses it.
    Certificates(const Certificates&) = delete;
    Certificates& operator=(const Certificates&) = delete;

    bool ok() const { return m_ok; }
    std::string caFile() const { return path("ca.pem"); }
    std::string certFile() const { return path("server.pem"); }
    std::string keyFile() const { return path("server.key"); }
    std::string selfSignedCertFile() const { return path("self.pem"); }
    std::string selfSignedKeyFile() const { return path("self.key"); }

private:
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    static inline int s_count = 0;
    std::filesystem::path m_dir;
    bool m_ok = false;
};

// cpp-httplib's server on a free loopback port, on a thread of its own.
class WebServer
{
public:
    WebServer() : m_server(std::make_unique<httplib::Server>()) {}
    WebServer(const std::string& cert, const std::string& key) :
        m_server(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()))
    {
    }
    ~WebServer() { stop(); }
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    httplib::Server& routes() { return *m_server; }

    void start()
    {
        // Binding before the thread starts makes port() valid once start() returns;
        // listen_after_bind then blocks that thread until stop().
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // Waits for the listening loop, so that a stop() right after start() finds a running
        // server. After ten seconds it goes on regardless.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

    void stop()
    {
        // Stopping makes the listen call return, which lets the join finish. The joinable check
        // allows for a server never started and for a second call, such as the destructor's after
        // an explicit stop.
        m_server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    int port() const { return m_port; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Echoes text messages. "close <code> <reason>" makes it close with that
// code and reason; the close code a client sent is kept.
class EchoServer
{
    using tcp = boost::asio::ip::tcp;

public:
    explicit EchoServer(const Certificates* tls = nullptr, bool selfSigned = false) :
        m_acceptor(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0})
    {
        if (tls) {
            m_tls.emplace(boost::asio::ssl::context::tls_server);
            m_tls->use_certificate_chain_file(selfSigned ? tls->selfSignedCertFile() : tls->certFile());
            m_tls->use_private_key_file(selfSigned ? tls->selfSignedKeyFile() : tls->keyFile(),
                                        boost::asio::ssl::context::pem);
        }
        // Started last, once every member is constructed, because the thread also uses members
        // declared after m_thread.
        m_thread = std::thread([this] { acceptLoop(); });
    }
    ~EchoServer()
    {
        // A blocking accept wakes only for a connection.
        m_stopping = true;
        boost::system::error_code ignored;
        tcp::socket wake(m_io);
        wake.connect(m_acceptor.local_endpoint(), ignored);
        // Only the accept thread adds to m_sessions, so after this join the list can be walked
        // without a lock.
        m_thread.join();
        m_acceptor.close(ignored);
        {
            // Through the sessions' own descriptors: a session may be closing
            // its socket object at this moment, which must not be touched
            // from here.
            std::lock_guard lock(m_mutex);
            for (const int descriptor : m_descriptors)
                ::shutdown(descriptor, SHUT_RDWR);
        }
        // Done outside the lock, because a session takes m_mutex on its way out and could
        // otherwise never finish.
        for (auto& session : m_sessions)
            session.join();
    }
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    int port() const { return m_acceptor.local_endpoint().port(); }
    int lastClientCloseCode() const { return m_clientCloseCode; }
    std::string lastUserAgent()
    {
        std::lock_guard lock(m_mutex);
        return m_userAgent;
    }

private:
    void acceptLoop()
    {
        while (true) {
            tcp::socket socket(m_io);
            boost::system::error_code error;
            m_acceptor.accept(socket, error);
            if (error || m_stopping)
                return;
            // The socket moves into the session's thread, so the loop makes a fresh one each time
            // round. Ended threads stay in the list until the destructor joins them.
            m_sessions.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
        }
    }

    void serve(tcp::socket socket)
    {
        namespace websocket = boost::beast::websocket;
        // A second descriptor of the connection, which the stop can shut
        // down however far the session is.
        const int descriptor = ::dup(socket.native_handle());
        {
            std::lock_guard lock(m_mutex);
            m_descriptors.push_back(descriptor);
        }
        // The blocking calls throw when the connection breaks or is shut down. That ends just this
        // session; an exception leaving the thread would end the whole process.
        try {
            if (m_tls) {
                boost::beast::ssl_stream<tcp::socket&> tls(socket, *m_tls);
                tls.handshake(boost::asio::ssl::stream_base::server);
                websocket::stream<boost::beast::ssl_stream<tcp::socket&>&> ws(tls);
                echo(ws);
            } else {
                websocket::stream<tcp::socket&> ws(socket);
                echo(ws);
            }
        } catch (const std::exception&) {
        }
        // The descriptor leaves the list before it is closed, both under the lock, so the
        // destructor cannot shut down a number the system has since given to something else.
        std::lock_guard lock(m_mutex);
        std::erase(m_descriptors, descriptor);
        ::close(descriptor);
    }

    template<class Stream>
    void echo(Stream& ws)
    {
        namespace websocket = boost::beast::websocket;
        boost::beast::http::request<boost::beast::http::string_body> request;
        boost::beast::flat_buffer buffer;
        // The upgrade request is read by hand to get at its User-Agent; accept(request) then
        // answers it without reading it again.
        boost::beast::http::read(ws.next_layer(), buffer, request);
        {
            std::lock_guard lock(m_mutex);
            m_userAgent = std::string(request[boost::beast::http::field::user_agent]);
        }
        ws.accept(request);
        while (true) {
            // New for each message, since read appends to what the buffer already holds.
            boost::beast::flat_buffer message;
            boost::system::error_code error;
            ws.read(message, error);
            if (error == websocket::error::closed)
                m_clientCloseCode = int(ws.reason().code);
            if (error)
                return;
            const std::string text = boost::beast::buffers_to_string(message.data());
            if (text.rfind("close ", 0) == 0) {
                // For "close 4001 going away now" the next space is at index 10, so the code is
                // the four characters from 6, "4001", and the reason starts at 11.
                const size_t space = text.find(' ', 6);
                const int code = std::stoi(text.substr(6, space - 6));
                ws.close(websocket::close_reason(websocket::close_code(code), text.substr(space + 1)));
                ws.read(message, error);
                return;
            }
            ws.text(true);
            ws.write(boost::asio::buffer(text));
        }
    }

    boost::asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::optional<boost::asio::ssl::context> m_tls;
    std::thread m_thread;
    std::list<std::thread> m_sessions;
    // Guards m_descriptors and m_userAgent, which sessions change from their own threads; the two
    // atomics do without it.
    std::mutex m_mutex;
    std::vector<int> m_descriptors;
    std::atomic_int m_clientCloseCode{0};
    std::atomic_bool m_stopping{false};
    std::string m_userAgent;
};

} // namespace httptest
