#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the HTTP and WebSocket service needs of a transport: one queue of HTTP
// requests run one after another on a worker thread of its own, and one
// WebSocket per operation, each on a thread of its own. The implementations
// live beside the libraries they use (net/httplib/, net/beast/).

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

// Where TLS peers are checked against: the system's trusted authorities, or a
// file of them (tests use their own authority). Certificates and host names
// are always verified.
struct TlsTrust
{
    std::string caFile;
};

struct HttpRequest
{
    std::string url;
    std::string method = "GET";
    std::string body;
    // Sent on every hop, redirects included.
    HttpHeaderList headers;
    // Sent only to the origin of `url`: dropped with the credential headers
    // when a redirect leaves that origin.
    HttpHeaderList originHeaders;
    std::chrono::seconds connectTimeout{2};
    // Bounds the whole transfer.
    std::chrono::seconds transferTimeout{1800};
    TlsTrust trust;
    // Bytes received so far and the total expected (0 when unknown).
    std::function<void(uint64_t received, uint64_t total)> onProgress;
    // Set by whoever cancels; the transport stops the transfer at once.
    std::atomic_bool cancelled{false};
};

enum class HttpTransportError {
    none,
    cancelled,
    failed,
};

struct HttpReply
{
    // False when the request never got a reply record (refused at shut-down).
    bool received = false;
    int status = 0;
    std::string body;
    // The address the reply came from, after redirects.
    std::string finalUrl;
    HttpTransportError error = HttpTransportError::none;
    std::string errorMessage;
    int errorCode = 0;
};

using HttpCompletion = std::function<void(HttpReply)>;

class HttpClientTransport
{
public:
    virtual ~HttpClientTransport() = default;
    // Queues the request; false when the client takes no more requests. The
    // completion runs on the worker thread, once per accepted request.
    virtual bool perform(std::shared_ptr<HttpRequest> request, HttpCompletion completion) = 0;
    // Stops the request's transfer if it is the one running now (its flag is
    // already set; a queued one sees the flag when its turn comes).
    virtual void interrupt(const std::shared_ptr<HttpRequest>& request) = 0;
    // Stops the running transfer, drops the queued ones (none of them gets a
    // completion) and joins the worker.
    virtual void stop() = 0;
};

std::unique_ptr<HttpClientTransport> makeHttpClientTransport();

struct WebSocketOptions
{
    std::string url;
    HttpHeaderList headers;
    std::chrono::seconds handshakeTimeout{2};
    std::chrono::seconds pingInterval{10};
    TlsTrust trust;
};

struct WebSocketEvent
{
    enum class Type {
        open,
        message,
        error,
        close,
    };
    Type type = Type::open;
    // The message, or the error's reason.
    std::string data;
    // For close: the code and reason of the peer's close frame (1005 when it
    // sent none).
    int closeCode = 0;
    std::string closeReason;
};

class WebSocketTransport
{
public:
    static constexpr int kNormalClosure = 1000;
    static constexpr int kNoStatus = 1005;

    virtual ~WebSocketTransport() = default;
    // Connects on the socket's own thread; events follow through the callback:
    // open, then messages, then exactly one of error or close.
    virtual void start() = 0;
    // Queues a text message; false once the socket is closing or gone.
    virtual bool send(std::string message) = 0;
    // Starts the closing handshake; false when the socket is already closing
    // or gone.
    virtual bool close(int code, std::string reason) = 0;
    // Drops the connection without events and joins the thread.
    virtual void stop() = 0;
};

using WebSocketCallback = std::function<void(WebSocketEvent)>;

std::shared_ptr<WebSocketTransport> makeWebSocketTransport(WebSocketOptions options, WebSocketCallback callback);
