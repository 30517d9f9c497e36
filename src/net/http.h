#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/resources/download_store.h"
#include "net/http_transport.h"

// The record of one operation, shared by the service's tables, the transport's
// callbacks and the events posted to the logic thread.
struct HttpResult
{
    std::string url;
    int operationId = 0;
    int status = 0;
    int size = 0;
    std::atomic_int progress{0};
    std::atomic_int speed{0};
    std::atomic_bool connected{false};
    std::atomic_bool finished{false};
    std::atomic_bool canceled{false};
    std::string postData;
    std::string response;
    std::string error;
    std::shared_ptr<HttpRequest> request;
    // Where the reply came from after redirects; the download store trusts
    // for updates only what came over https (or plain http from loopback).
    std::string finalUrl;
};

using HttpResultPtr = std::shared_ptr<HttpResult>;

// The scripts' HTTP and WebSocket service. Every operation returns an id at
// once and reports back through events raised on the script table "g_http" on
// the logic thread. HTTP requests run one after another on the transport's
// worker; each WebSocket has a thread of its own. Finished downloads stay in
// the download store, which the file layer reads under "/downloads/".
class Http final : public DownloadStore
{
public:
    static constexpr std::string_view kDefaultUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
        "Safari/537.36";
    static constexpr size_t kDefaultDownloadCap = size_t(512) << 20;

    Http();
    ~Http() override;
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    void init();
    void terminate();

    int get(const std::string& url, int timeout);
    int post(const std::string& url, const std::string& data, int timeout, bool json, bool unused);
    int download(const std::string& url, const std::string& path, int timeout);
    int ws(const std::string& url, int timeout);
    bool wsSend(int operationId, const std::string& message);
    bool wsClose(int operationId);
    bool cancel(int operationId);

    void setUserAgent(const std::string& userAgent) { m_userAgent = userAgent; }
    void addCustomHeader(const std::string& name, const std::string& value) { m_customHeaders[name] = value; }
    void setEnableTimeOutOnReadWrite(bool enable) { m_timeoutOnReadWrite = enable; }
    // The authorities TLS peers are checked against, instead of the system's.
    void setCaCertificateFile(const std::string& path) { m_trust.caFile = path; }

    // The download store. Keys are the paths less one leading "/".
    HttpResultPtr getFile(std::string_view path);
    // Stores a finished download; a later download to the same key replaces
    // it. The oldest entries go when the store would pass its cap; false when
    // the download alone is larger than the cap.
    bool storeDownload(std::string_view path, HttpResultPtr result);
    bool removeDownload(std::string_view path);
    void clearDownloads();
    void setDownloadCap(size_t bytes) { m_downloadCap = bytes; }

    std::shared_ptr<const std::string> findDownload(std::string_view path) override;
    std::shared_ptr<const std::string> findTrustedDownload(std::string_view path) override;

    static int computeProgress(uint64_t current, uint64_t total);
    static bool shouldEmitProgress(int64_t& lastEmit, int percent);
    // Bytes per second since the last sample, which moves to now; the speed
    // given when no time has passed since it.
    static int sampleSpeed(int64_t& lastSampleTime, uint64_t& lastBytes, uint64_t received, int speed);
    static std::string describeHttpError(const HttpReply& reply, bool canceled);

private:
    struct ProgressState;

    HttpResultPtr registerOperation(const std::string& url, int& id);
    void unregisterOperation(int id);
    std::shared_ptr<HttpRequest> buildRequest(const std::string& url, const std::string& verb, int timeout);
    static void copyHeaders(const std::unordered_map<std::string, std::string>& customHeaders,
                            HttpHeaderList& extraHeaders);
    // Queues the request; the final event is raised by `finish`.
    bool queue(const HttpResultPtr& result, const std::string& event, const std::string& progressEvent,
               std::function<void(HttpResultPtr)> finish);
    void finishRequest(const HttpResultPtr& result, const std::string& event);
    void finishDownload(const HttpResultPtr& result, const std::string& path);
    void onProgress(const HttpResultPtr& result, ProgressState& state, const std::string& event, uint64_t received,
                    uint64_t total);
    void onWebSocketEvent(int id, const HttpResultPtr& result, WebSocketEvent event);
    void evictFor(size_t bytes);

    bool m_running = false;
    bool m_timeoutOnReadWrite = false;
    std::atomic_int m_nextOperationId{1};
    std::unordered_map<int, HttpResultPtr> m_operations;
    std::unordered_map<int, std::shared_ptr<WebSocketTransport>> m_webSockets;
    std::unordered_map<std::string, HttpResultPtr> m_downloads;
    std::string m_userAgent{kDefaultUserAgent};
    std::unordered_map<std::string, std::string> m_customHeaders;
    std::mutex m_mutex;

    std::unique_ptr<HttpClientTransport> m_client;
    // Ended WebSockets until the logic thread has raised their last event; so
    // a socket is never released on its own thread.
    std::unordered_map<int, std::shared_ptr<WebSocketTransport>> m_endedWebSockets;
    // Store keys, oldest first, and the bytes they hold.
    std::deque<std::string> m_downloadOrder;
    size_t m_downloadBytes = 0;
    size_t m_downloadCap = kDefaultDownloadCap;
    TlsTrust m_trust;
};

extern Http g_http;
