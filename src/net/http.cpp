// The HTTP operations of the service: requests built and queued on the
// transport, their progress throttled, their ends turned into script events.

#include "net/http.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/crypto/crypt.h"
#include "core/stdext/time.h"
#include "net/http_events.h"

namespace {

// Each get, post or download registers a record under a fresh id, builds its request and passes
// the record to queue, which ties the transport's progress and completion callbacks to it. Those
// callbacks update the record and post to g_dispatcher, from where the script functions are
// raised. The operation table lets cancel and terminate reach a pending request; m_mutex guards it
// and is released before calls into the transport. init has to come first: before it, and after
// terminate, new requests are refused with -1.
constexpr int kDefaultTimeout = 2;
constexpr int64_t kProgressInterval = 100;
constexpr int kFullProgress = 100;

// Zero and negative timeouts fall back to the default, so 0 gives 2 seconds while 5 stays 5.
int effectiveTimeout(int timeout)
{
    return timeout > 0 ? timeout : kDefaultTimeout;
}

bool sameHeaderName(std::string_view a, std::string_view b)
{
    // The casts to uint8_t matter: tolower is undefined for negative values, which a plain char
    // holding a non-ASCII byte can have.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

void setHeader(HttpHeaderList& headers, const std::string& name, const std::string& value)
{
    // Dropping matches in any letter case before appending leaves one header per name: setting
    // "content-type" replaces an earlier "Content-Type".
    std::erase_if(headers, [&](const auto& header) { return sameHeaderName(header.first, name); });
    headers.emplace_back(name, value);
}

} // namespace

// Throttling and speed state of one request, shared into its progress callback by queue. Times are
// in milliseconds, and a lastEmit of 0 means that no progress has been emitted yet.
struct Http::ProgressState
{
    bool download = false;
    int64_t lastSampleTime = 0;
    uint64_t lastBytes = 0;
    int64_t lastEmit = 0;
};

Http::Http()
{
    g_downloadStore = this;
}

Http::~Http()
{
    terminate();
    // Cleared only while it still points here, so that destroying one instance does not unregister
    // another that has taken the slot since.
    if (g_downloadStore == this)
        g_downloadStore = nullptr;
}

void Http::init()
{
    if (m_running)
        return;
    // terminate resets m_client, so an init after it builds a new transport.
    if (!m_client)
        m_client = makeHttpClientTransport();
    m_running = true;
}

// Collects sockets and requests under the lock, then stops them outside it. The transport's stop
// joins the worker, whose completion may be waiting for m_mutex in unregisterOperation; holding
// the lock across that join would deadlock. A second call returns at once, so the destructor can
// follow an explicit terminate.
void Http::terminate()
{
    if (!m_running)
        return;
    m_running = false;
    std::vector<std::shared_ptr<WebSocketTransport>> sockets;
    std::vector<std::shared_ptr<HttpRequest>> requests;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, socket] : m_webSockets)
            sockets.push_back(std::move(socket));
        for (auto& [id, socket] : m_endedWebSockets)
            sockets.push_back(std::move(socket));
        for (const auto& [id, operation] : m_operations) {
            // Also silences progress events already waiting in the dispatcher, which check this
            // flag before they raise anything.
            operation->canceled = true;
            if (operation->request)
                requests.push_back(operation->request);
        }
        m_operations.clear();
        m_webSockets.clear();
        m_endedWebSockets.clear();
    }
    // Has to stay outside the block above, because clearDownloads takes the same non-recursive
    // mutex.
    clearDownloads();
    for (const auto& request : requests)
        request->cancelled = true;
    for (const auto& socket : sockets) {
        socket->close(WebSocketTransport::kNormalClosure, "Normal closure");
        socket->stop();
    }
    if (m_client)
        m_client->stop();
    m_client.reset();
}

HttpResultPtr Http::registerOperation(const std::string& url, int& id)
{
    // fetch_add returns the value before the increment, so ids start at 1 and stay distinct from
    // the -1 that reports a refused call.
    id = m_nextOperationId.fetch_add(1);
    auto result = std::make_shared<HttpResult>();
    result->url = url;
    result->operationId = id;
    std::lock_guard lock(m_mutex);
    m_operations[id] = result;
    return result;
}

void Http::unregisterOperation(int id)
{
    std::lock_guard lock(m_mutex);
    m_operations.erase(id);
}

void Http::copyHeaders(const std::unordered_map<std::string, std::string>& customHeaders, HttpHeaderList& extraHeaders)
{
    // Goes through setHeader, so a custom header replaces one already in the list whatever its
    // letter case.
    for (const auto& [name, value] : customHeaders)
        setHeader(extraHeaders, name, value);
}

std::shared_ptr<HttpRequest> Http::buildRequest(const std::string& url, const std::string& verb, int timeout)
{
    auto request = std::make_shared<HttpRequest>();
    request->url = url;
    request->method = verb;
    request->connectTimeout = std::chrono::seconds(timeout);
    // Without this option the timeout limits only the connect phase, and the transfer keeps the
    // default bound of HttpRequest.
    if (m_timeoutOnReadWrite)
        request->transferTimeout = std::chrono::seconds(timeout);
    request->trust = m_trust;
    request->headers.emplace_back("User-Agent", m_userAgent);
    // A custom User-Agent replaces ours on every hop; the other custom headers
    // go to the request's own origin only.
    for (const auto& [name, value] : m_customHeaders)
        setHeader(sameHeaderName(name, "User-Agent") ? request->headers : request->originHeaders, name, value);
    return request;
}

int Http::get(const std::string& url, int timeout)
{
    if (!m_running || !m_client) {
        g_logger.error("Http::get called while the client is not running ({})", url);
        return -1;
    }
    int id = 0;
    const auto result = registerOperation(url, id);
    result->request = buildRequest(url, "GET", effectiveTimeout(timeout));
    // The result of queue is not needed here: a refused request still ends in an onGet event
    // carrying an error, so the caller gets a valid id either way.
    queue(result, "onGet", "onGetProgress", [this](const HttpResultPtr& done) { finishRequest(done, "onGet"); });
    return id;
}

int Http::post(const std::string& url, const std::string& data, int timeout, bool json, bool /*unused*/)
{
    if (data.empty()) {
        g_logger.error("Invalid post request for {}, empty data, use get instead", url);
        return -1;
    }
    if (!m_running || !m_client) {
        g_logger.error("Http::post called while the client is not running ({})", url);
        return -1;
    }
    int id = 0;
    const auto result = registerOperation(url, id);
    result->postData = data;
    result->request = buildRequest(url, "POST", effectiveTimeout(timeout));
    result->request->body = data;
    // These win over custom headers of the same names.
    for (auto* list : {&result->request->headers, &result->request->originHeaders}) {
        // Both lists are searched because buildRequest puts most custom headers into
        // originHeaders; clearing only one could leave two headers of the same name on the
        // request.
        for (const char* name : {"Accept", "Connection", "Content-Type"})
            std::erase_if(*list, [&](const auto& header) { return sameHeaderName(header.first, name); });
    }
    auto& headers = result->request->headers;
    headers.emplace_back("Accept", "*/*");
    headers.emplace_back("Connection", "close");
    headers.emplace_back("Content-Type", json ? "application/json" : "application/x-www-form-urlencoded");
    queue(result, "onPost", "onPostProgress", [this](const HttpResultPtr& done) { finishRequest(done, "onPost"); });
    return id;
}

int Http::download(const std::string& url, const std::string& path, int timeout)
{
    if (!m_running || !m_client) {
        g_logger.error("Http::download called while the client is not running ({})", url);
        return -1;
    }
    int id = 0;
    const auto result = registerOperation(url, id);
    result->request = buildRequest(url, "GET", effectiveTimeout(timeout));
    queue(result, "onDownload", "onDownloadProgress",
          [this, path](const HttpResultPtr& done) { finishDownload(done, path); });
    return id;
}

// Connects the record to the transport and makes sure finish runs for a refused request as well as
// for a completed one. Callers must have set result->request beforehand.
bool Http::queue(const HttpResultPtr& result, const std::string& event, const std::string& progressEvent,
                 std::function<void(HttpResultPtr)> finish)
{
    auto state = std::make_shared<ProgressState>();
    state->download = event == "onDownload";
    state->lastSampleTime = stdext::millis();
    // The record owns the request and the request owns onProgress, so a strong capture here would
    // form a cycle and neither would be freed.
    const std::weak_ptr<HttpResult> weakResult = result;
    result->request->onProgress = [this, weakResult, state, progressEvent](uint64_t received, uint64_t total) {
        if (const auto held = weakResult.lock())
            onProgress(held, *state, progressEvent, received, total);
    };
    const bool queued = m_client->perform(result->request, [this, result, finish](HttpReply reply) {
        // Raised before anything else, so that progress events still waiting in the dispatcher
        // drop themselves instead of arriving after the final event.
        result->finished = true;
        if (reply.received) {
            result->status = reply.status;
            result->response = std::move(reply.body);
            result->size = int(std::min<size_t>(result->response.size(), INT32_MAX));
            result->progress = kFullProgress;
            result->finalUrl = std::move(reply.finalUrl);
        }
        result->error = describeHttpError(reply, result->canceled);
        unregisterOperation(result->operationId);
        finish(result);
    });
    if (queued)
        return true;
    // A refused request gets no completion from the transport, so the same ending is played here
    // on the calling thread.
    result->finished = true;
    result->error = "http_error::queue";
    unregisterOperation(result->operationId);
    finish(result);
    return false;
}

void Http::finishRequest(const HttpResultPtr& result, const std::string& event)
{
    g_dispatcher.addEvent([result, event] {
        httpevents::raise(event, result->operationId, result->url, result->error, result->response);
    });
}

void Http::finishDownload(const HttpResultPtr& result, const std::string& path)
{
    // Computed before posting, which keeps the checksum work for a completed download on the
    // transport's worker rather than the logic thread.
    const std::string checksum = g_crypt.crc32(result->response, false);
    g_dispatcher.addEvent([this, result, path, checksum] {
        // Storing comes before the event, so a script handling onDownload can already read the
        // file. Failed downloads are not stored, and one above the cap turns into an error here.
        if (result->error.empty() && !storeDownload(path, result))
            result->error = "download_store::too_large";
        httpevents::raise("onDownload", result->operationId, result->url, result->error, path, checksum);
    });
}

// Whole percent, rounded down: 1 of 3 bytes gives 33. An unknown total (0) gives 0, and more bytes
// than announced give 100. The limit is applied before the cast, since converting a double too
// large for int is undefined.
int Http::computeProgress(uint64_t current, uint64_t total)
{
    if (total == 0)
        return 0;
    const double percent = double(current) / double(total) * kFullProgress;
    return std::clamp(int(std::min(percent, double(kFullProgress))), 0, kFullProgress);
}

bool Http::shouldEmitProgress(int64_t& lastEmit, int percent)
{
    const int64_t now = stdext::millis();
    // The first report and any at 100 percent pass; others wait for the interval. After an emit at
    // 1000 ms, one at 1060 is dropped and one at 1100 goes out.
    if (percent != kFullProgress && lastEmit != 0 && now - lastEmit < kProgressInterval)
        return false;
    lastEmit = now;
    return true;
}

int Http::sampleSpeed(int64_t& lastSampleTime, uint64_t& lastBytes, uint64_t received, int speed)
{
    const int64_t now = stdext::millis();
    const int64_t elapsed = now - lastSampleTime;
    if (elapsed <= 0)
        return speed;
    // A counter that has gone backwards counts as no gain, as the unsigned subtraction would
    // otherwise wrap to a huge number. Gaining 50000 bytes in 250 ms gives 200000 bytes per
    // second.
    const uint64_t gained = received >= lastBytes ? received - lastBytes : 0;
    lastSampleTime = now;
    lastBytes = received;
    return int(std::min<uint64_t>(gained * 1000 / uint64_t(elapsed), INT32_MAX));
}

void Http::onProgress(const HttpResultPtr& result, ProgressState& state, const std::string& event, uint64_t received,
                      uint64_t total)
{
    if (result->finished || result->canceled)
        return;
    const int percent = computeProgress(received, total);
    // Sampled on every callback, throttled or not, so the speed covers the time since the previous
    // sample rather than since the last emitted event.
    if (state.download)
        result->speed = sampleSpeed(state.lastSampleTime, state.lastBytes, received, result->speed);
    result->progress = percent;
    if (!shouldEmitProgress(state.lastEmit, percent))
        return;
    const int speed = result->speed;
    const bool download = state.download;
    g_dispatcher.addEvent([result, event, percent, speed, download] {
        // Checked again because the request may have ended or been cancelled between posting and
        // running. A short transfer can therefore finish without its last progress event being
        // raised.
        if (result->finished || result->canceled)
            return;
        if (download)
            httpevents::raise(event, result->operationId, result->url, percent, speed);
        else
            httpevents::raise(event, result->operationId, result->url, percent);
    });
}

// The order of the tests decides which cause is reported: a missing reply first, then
// cancellation, even if the reply is a 200, then transport failure, then the status. An empty
// string means success: 204 gives one, while 404 with the message "Not Found" gives
// "http_status::404 Not Found".
std::string Http::describeHttpError(const HttpReply& reply, bool canceled)
{
    if (!reply.received)
        return "http_error::no_response";
    if (reply.error == HttpTransportError::cancelled || canceled)
        return "canceled";
    if (reply.error == HttpTransportError::failed) {
        if (!reply.errorMessage.empty())
            return reply.errorMessage;
        return fmt::format("http_error_code::{}", reply.errorCode);
    }
    if (reply.status >= 200 && reply.status <= 299)
        return {};
    if (!reply.errorMessage.empty())
        return fmt::format("http_status::{} {}", reply.status, reply.errorMessage);
    return fmt::format("http_status::{}", reply.status);
}

// True whatever the id names: what was actually stopped is told by the
// operation's own final event ("canceled", or the socket's close).
bool Http::cancel(int operationId)
{
    std::shared_ptr<WebSocketTransport> socket;
    std::shared_ptr<HttpRequest> request;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_webSockets.find(operationId); it != m_webSockets.end())
            socket = it->second;
        if (const auto it = m_operations.find(operationId); it != m_operations.end()) {
            const auto& operation = it->second;
            // exchange lets only the first cancel pick up the request; repeated calls, and calls
            // after the end, leave the transport alone.
            if (!operation->canceled.exchange(true) && !operation->finished)
                request = operation->request;
        }
    }
    if (socket)
        socket->close(WebSocketTransport::kNormalClosure, "Normal closure");
    if (request && m_client) {
        // The flag must be set before interrupt, which acts only on the running transfer; a
        // request still queued relies on the flag when its turn comes.
        request->cancelled = true;
        m_client->interrupt(request);
    }
    return true;
}
