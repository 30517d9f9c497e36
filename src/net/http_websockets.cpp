// The WebSocket operations of the service: one transport socket per id, its
// events turned into script events on the logic thread.

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "net/http.h"
#include "net/http_events.h"

namespace {

// In seconds; used when the caller passes zero or a negative timeout.
constexpr int kDefaultHandshakeTimeout = 2;
constexpr std::chrono::seconds kPingInterval{10};

// The normal closure gets a name and other codes their number, such as "close_code::1006".
std::string closeText(int code)
{
    return code == WebSocketTransport::kNormalClosure ? std::string("close_code::normal")
                                                      : "close_code::" + std::to_string(code);
}

} // namespace

// Returns the id that wsSend and wsClose take, or -1 when the client is not running.
int Http::ws(const std::string& url, int timeout)
{
    if (!m_running) {
        g_logger.error("Http::ws called while the client is not running ({})", url);
        return -1;
    }
    int id = 0;
    const auto result = registerOperation(url, id);
    WebSocketOptions options;
    options.url = url;
    options.handshakeTimeout = std::chrono::seconds(timeout > 0 ? timeout : kDefaultHandshakeTimeout);
    options.pingInterval = kPingInterval;
    options.trust = m_trust;
    options.headers.emplace_back("User-Agent", m_userAgent);
    copyHeaders(m_customHeaders, options.headers);

    // The callback holds this object by plain pointer, so the service has to outlive its sockets.
    auto socket = makeWebSocketTransport(std::move(options), [this, id, result](WebSocketEvent event) {
        onWebSocketEvent(id, result, std::move(event));
    });
    {
        // The socket is entered before it starts, so that an early error or close finds it in the
        // map and can move it to the ended ones. The lock is given up before start because the
        // event handler takes the same mutex.
        std::lock_guard lock(m_mutex);
        m_webSockets[id] = socket;
    }
    socket->start();
    return id;
}

bool Http::wsSend(int operationId, const std::string& message)
{
    // The copied pointer keeps the socket alive while it sends outside the lock, even if its last
    // event arrives meanwhile. An unknown or ended id gives false.
    std::shared_ptr<WebSocketTransport> socket;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_webSockets.find(operationId);
        if (it == m_webSockets.end())
            return false;
        socket = it->second;
    }
    return socket->send(message);
}

bool Http::wsClose(int operationId)
{
    return cancel(operationId);
}

void Http::onWebSocketEvent(int id, const HttpResultPtr& result, WebSocketEvent event)
{
    switch (event.type) {
        case WebSocketEvent::Type::open:
            result->connected = true;
            g_dispatcher.addEvent([id] { httpevents::raise("onWsOpen", id, std::string("code::websocket_open")); });
            return;
        case WebSocketEvent::Type::message:
            g_dispatcher.addEvent(
                [id, message = std::move(event.data)] { httpevents::raise("onWsMessage", id, message); });
            return;
        case WebSocketEvent::Type::error:
        case WebSocketEvent::Type::close:
            break;
    }
    // The socket ends: it waits among the ended ones until the logic thread
    // has raised its last event, and is released there, never on its own
    // thread.
    {
        // Both maps change under one lock, so the socket is never missing from both. From here on
        // wsSend no longer finds the id.
        std::lock_guard lock(m_mutex);
        if (const auto it = m_webSockets.find(id); it != m_webSockets.end()) {
            m_endedWebSockets[id] = std::move(it->second);
            m_webSockets.erase(it);
        }
        m_operations.erase(id);
    }
    // The pointer is moved out under the lock, but stop and a possible destruction run after it is
    // released. A second call for the same id finds nothing and does nothing.
    auto release = [this, id] {
        std::shared_ptr<WebSocketTransport> ended;
        {
            std::lock_guard lock(m_mutex);
            if (const auto it = m_endedWebSockets.find(id); it != m_endedWebSockets.end()) {
                ended = std::move(it->second);
                m_endedWebSockets.erase(it);
            }
        }
        if (ended)
            ended->stop();
    };
    if (event.type == WebSocketEvent::Type::error) {
        result->error = event.data;
        // The script handler runs before the release, so the socket still exists while the script
        // is told of its end.
        g_dispatcher.addEvent([id, text = "close_code::error " + event.data, release] {
            httpevents::raise("onWsError", id, text);
            release();
        });
        return;
    }
    g_dispatcher.addEvent([id, code = event.closeCode, reason = std::move(event.closeReason), release] {
        httpevents::raise("onWsClose", id, closeText(code), code, reason);
        release();
    });
}
