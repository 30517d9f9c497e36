// The WebSocket side of the service's transport: one Beast stream (plain or
// over TLS) per operation, driven by an io_context on a thread of its own.
// Other threads only post to that context.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <deque>
#include <thread>

#include "net/http_transport.h"
#include "net/http_url.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using ErrorCode = boost::system::error_code;

WebSocketEvent makeEvent(WebSocketEvent::Type type, std::string data = {}, int closeCode = 0,
                         std::string closeReason = {})
{
    WebSocketEvent event;
    event.type = type;
    event.data = std::move(data);
    event.closeCode = closeCode;
    event.closeReason = std::move(closeReason);
    return event;
}

// send() and close() accept work only in connecting and open. BeastWebSocket::close() is what
// enters closing; a failure, a completed close or stop() leads to ended.
enum class State {
    idle,
    connecting,
    open,
    closing,
    ended,
};

// What the socket's owner shares with the stream, whatever its kind.
struct Shared
{
    // One thread runs this context, so handlers do not overlap and the link's own fields need no
    // lock. The state and the silenced flag are atomic because the owner's threads touch them too.
    asio::io_context io;
    WebSocketOptions options;
    WebSocketCallback callback;
    HttpUrl url;
    std::atomic<State> state{State::idle};
    std::atomic_bool silenced{false};

    // Calls back on the context's thread, except for the "invalid url" error, which start() emits
    // on its caller's thread. Events that come after stop() has set the silenced flag are dropped.
    void emit(WebSocketEvent event)
    {
        if (!silenced && callback)
            callback(std::move(event));
    }
};

// Lets BeastWebSocket hold either kind of stream: the url decides between plain and TLS at run
// time, while the stream's type is fixed at compile time. All four operations run on the context's
// thread.
class Link
{
public:
    virtual ~Link() = default;
    virtual void run() = 0;
    virtual void write(std::string message) = 0;
    virtual void close(int code, std::string reason) = 0;
    virtual void abort() = 0;
};

// Each step starts the next from its completion handler: resolve, connect, TLS handshake if
// kSecure, WebSocket handshake, then a read loop beside a queue of writes. Handlers capture a bare
// this, so the link must stay alive while the context runs them. An end is reported through fail()
// or reportClose(), and m_ended lets only the first of them through.
template<bool kSecure>
class StreamLink final : public Link
{
    using Layer = std::conditional_t<kSecure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

public:
    StreamLink(Shared& shared, ssl::context* tls) : m_shared(shared), m_resolver(shared.io), m_ws(makeStream(tls)) {}

    void run() override
    {
        m_shared.state = State::connecting;
        // This deadline is set before the lookup, so time spent resolving counts against the
        // connect and the TLS handshake that share it.
        beast::get_lowest_layer(m_ws).expires_after(m_shared.options.handshakeTimeout);
        m_resolver.async_resolve(m_shared.url.bareHost(), std::to_string(m_shared.url.port),
                                 [this](ErrorCode error, const tcp::resolver::results_type& results) {
                                     if (error)
                                         return fail(error);
                                     beast::get_lowest_layer(m_ws).async_connect(
                                         results, [this](ErrorCode e, const tcp::endpoint&) { onConnected(e); });
                                 });
    }

    void write(std::string message) override
    {
        // Messages sent before the handshake wait here, and onHandshake() starts them. Afterwards
        // a size of 1 means the queue was empty, so no write is in flight and this one must start
        // it; with a larger size the running write's handler goes on to the next message.
        m_outgoing.push_back(std::move(message));
        if (m_handshaken && m_outgoing.size() == 1)
            writeNext();
    }

    void close(int code, std::string reason) override
    {
        m_closeCode = code;
        if (!m_handshaken) {
            // Still connecting: drop the attempt; fail() reports the close.
            m_closeRequested = true;
            m_resolver.cancel();
            beast::get_lowest_layer(m_ws).cancel();
            return;
        }
        // The read loop may see the close first and report it; whichever comes second finds
        // m_ended set and does nothing.
        m_ws.async_close(websocket::close_reason(websocket::close_code(code), reason), [this](ErrorCode error) {
            if (error)
                return fail(error);
            reportClose();
        });
    }

    void abort() override
    {
        // Set before anything is cancelled, so that a handler that still runs reports neither an
        // error nor a close.
        m_ended = true;
        ErrorCode ignored;
        m_resolver.cancel();
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    }

private:
    websocket::stream<Layer> makeStream(ssl::context* tls)
    {
        if constexpr (kSecure)
            return websocket::stream<Layer>(m_shared.io, *tls);
        else
            return websocket::stream<Layer>(m_shared.io);
    }

    void onConnected(ErrorCode error)
    {
        if (error)
            return fail(error);
        if constexpr (kSecure) {
            auto& tls = m_ws.next_layer();
            const std::string host = m_shared.url.bareHost();
            // The server name has to be set before the handshake, since it travels in the first
            // TLS message and lets a server with several names pick its certificate.
            if (!SSL_set_tlsext_host_name(tls.native_handle(), host.c_str()))
                return fail(ErrorCode(int(::ERR_get_error()), asio::error::get_ssl_category()));
            tls.set_verify_mode(ssl::verify_peer);
            // verify_peer alone accepts a valid certificate for any name; this callback also ties
            // it to the host asked for.
            tls.set_verify_callback(ssl::host_name_verification(host));
            tls.async_handshake(ssl::stream_base::client, [this](ErrorCode e) { onSecured(e); });
        } else {
            onSecured({});
        }
    }

    void onSecured(ErrorCode error)
    {
        if (error)
            return fail(error);
        // The WebSocket stream has timeouts of its own from here on. The deadline from run() must
        // go, or it would cut off the open connection later.
        beast::get_lowest_layer(m_ws).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = m_shared.options.handshakeTimeout;
        // Pings go out at half the idle time.
        timeouts.idle_timeout = m_shared.options.pingInterval * 2;
        timeouts.keep_alive_pings = true;
        m_ws.set_option(timeouts);
        // Runs while the upgrade request is built, so it must be installed before async_handshake.
        // set() replaces a field of the same name, so the last of several equal names wins.
        m_ws.set_option(websocket::stream_base::decorator([this](websocket::request_type& request) {
            for (const auto& [name, value] : m_shared.options.headers)
                request.set(name, value);
        }));
        const HttpUrl& url = m_shared.url;
        // The Host field names the port only when it is not the scheme's default: a wss url with
        // port 443 sends just the host, one with port 8443 sends the host followed by ":8443".
        const bool defaultPort = url.port == (url.isSecure() ? 443 : 80);
        const std::string host = defaultPort ? url.host : url.host + ":" + std::to_string(url.port);
        m_ws.async_handshake(host, url.target, [this](ErrorCode e) { onHandshake(e); });
    }

    void onHandshake(ErrorCode error)
    {
        if (error)
            return fail(error);
        m_handshaken = true;
        State expected = State::connecting;
        // Opens only from connecting; a closing or ended state that another thread has set in the
        // meantime stays.
        m_shared.state.compare_exchange_strong(expected, State::open);
        m_shared.emit(makeEvent(WebSocketEvent::Type::open));
        read();
        // The cancel in close() can come too late to stop a step that has already completed. The
        // close is then made here, with the stored code and no reason, and queued messages are not
        // started.
        if (m_closeRequested)
            return close(m_closeCode, {});
        if (!m_outgoing.empty())
            writeNext();
    }

    void read()
    {
        // A read stays pending for as long as the link is open, because Beast handles pings, pongs
        // and the peer's close frame inside it.
        m_ws.async_read(m_incoming, [this](ErrorCode error, size_t) {
            if (error == websocket::error::closed)
                return reportClose();
            if (error)
                return fail(error);
            m_shared.emit(makeEvent(WebSocketEvent::Type::message, beast::buffers_to_string(m_incoming.data())));
            // The next read appends to the buffer, so without this each message would begin with
            // the ones before it.
            m_incoming.consume(m_incoming.size());
            read();
        });
    }

    void writeNext()
    {
        m_ws.text(true);
        // The write refers to the string inside the queue, so the message is popped only when the
        // write is done. Pushing to the back of a deque does not move its elements.
        m_ws.async_write(asio::buffer(m_outgoing.front()), [this](ErrorCode error, size_t) {
            // A failed write ends the read too, which reports it.
            if (error)
                return;
            m_outgoing.pop_front();
            if (!m_outgoing.empty())
                writeNext();
        });
    }

    void reportClose()
    {
        if (std::exchange(m_ended, true))
            return;
        m_shared.state = State::ended;
        const auto& reason = m_ws.reason();
        // A close frame without a code, or no close frame at all, is reported as kNoStatus.
        const int code = reason.code == websocket::close_code::none ? WebSocketTransport::kNoStatus : int(reason.code);
        m_shared.emit(
            makeEvent(WebSocketEvent::Type::close, {}, code, std::string(reason.reason.data(), reason.reason.size())));
    }

    void fail(ErrorCode error)
    {
        if (std::exchange(m_ended, true))
            return;
        m_shared.state = State::ended;
        ErrorCode ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored);
        // The owner's own cancel during the connect surfaces here as an error. It was asked for,
        // so it is reported as a close with the requested code.
        if (m_closeRequested) {
            m_shared.emit(makeEvent(WebSocketEvent::Type::close, {}, m_closeCode));
            return;
        }
        m_shared.emit(makeEvent(WebSocketEvent::Type::error, error.message()));
    }

    // The order matters: makeStream() reads m_shared while m_ws is being initialised, so the
    // reference has to come first.
    Shared& m_shared;
    tcp::resolver m_resolver;
    websocket::stream<Layer> m_ws;
    beast::flat_buffer m_incoming;
    std::deque<std::string> m_outgoing;
    bool m_handshaken = false;
    bool m_closeRequested = false;
    bool m_ended = false;
    int m_closeCode = WebSocketTransport::kNormalClosure;
};

// The owner's side of the socket. start() builds the link and its thread, send() and close() check
// the state and post to that thread, and stop(), which the destructor also calls, ends both.
class BeastWebSocket final : public WebSocketTransport
{
public:
    BeastWebSocket(WebSocketOptions options, WebSocketCallback callback)
    {
        m_shared.options = std::move(options);
        m_shared.callback = std::move(callback);
    }

    ~BeastWebSocket() override { stop(); }

    void start() override
    {
        const auto url = parseHttpUrl(m_shared.options.url);
        if (!url || (url->scheme != "ws" && url->scheme != "wss")) {
            m_shared.state = State::ended;
            m_shared.emit(makeEvent(WebSocketEvent::Type::error, "invalid url"));
            return;
        }
        m_shared.url = *url;
        if (url->isSecure()) {
            m_tls.emplace(ssl::context::tls_client);
            m_tls->set_default_verify_paths();
            if (!m_shared.options.trust.caFile.empty()) {
                ErrorCode error;
                m_tls->load_verify_file(m_shared.options.trust.caFile, error);
            }
            m_link = std::make_unique<StreamLink<true>>(m_shared, &*m_tls);
        } else {
            m_link = std::make_unique<StreamLink<false>>(m_shared, nullptr);
        }
        // The link must exist before the state leaves idle, since send() and close() post tasks
        // that use it as soon as they see connecting.
        m_shared.state = State::connecting;
        // Posted before the thread starts: run() has work waiting and does not return at once, and
        // tasks posted later come after this one.
        asio::post(m_shared.io, [this] { m_link->run(); });
        m_thread = std::thread([this] { m_shared.io.run(); });
    }

    bool send(std::string message) override
    {
        // A result of true means the message was queued, not that it was sent.
        const State state = m_shared.state;
        if (state != State::connecting && state != State::open)
            return false;
        asio::post(m_shared.io, [this, message = std::move(message)]() mutable { m_link->write(std::move(message)); });
        return true;
    }

    bool close(int code, std::string reason) override
    {
        for (State state = m_shared.state; state == State::connecting || state == State::open;) {
            // On failure the exchange reloads the state, and the loop tries again or gives up.
            // Only one caller can move the state to closing, so a second close() returns false and
            // posts nothing.
            if (m_shared.state.compare_exchange_weak(state, State::closing)) {
                asio::post(m_shared.io, [this, code, reason = std::move(reason)]() mutable {
                    m_link->close(code, std::move(reason));
                });
                return true;
            }
        }
        return false;
    }

    void stop() override
    {
        // Set first, so that events still on their way are dropped while the thread winds down.
        m_shared.silenced = true;
        m_shared.state = State::ended;
        if (!m_thread.joinable())
            return;
        asio::post(m_shared.io, [this] {
            m_link->abort();
            m_shared.io.stop();
        });
        // The last holder may be a task that runs on this socket's own thread.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }

private:
    // Members are destroyed in reverse order: the link goes before the TLS context and the
    // io_context it refers to.
    Shared m_shared;
    std::optional<ssl::context> m_tls;
    std::unique_ptr<Link> m_link;
    std::thread m_thread;
};

} // namespace

std::shared_ptr<WebSocketTransport> makeWebSocketTransport(WebSocketOptions options, WebSocketCallback callback)
{
    return std::make_shared<BeastWebSocket>(std::move(options), std::move(callback));
}
