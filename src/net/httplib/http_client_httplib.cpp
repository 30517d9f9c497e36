// The HTTP side of the service's transport: one worker thread that runs the
// queued requests one after another with cpp-httplib, following redirects by
// hand so that headers stay with the origin they were meant for.

#include <httplib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/http_transport.h"
#include "net/http_url.h"

namespace {

constexpr int kMaxRedirects = 10;
// Withheld from the general headers once a redirect has left the first origin.
constexpr std::array<std::string_view, 3> kCredentialHeaders{"Authorization", "Cookie", "Proxy-Authorization"};
using Clock = std::chrono::steady_clock;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Ignores case but needs equal length, so "cookie" matches and "Cookie2" does not.
bool isCredentialHeader(const std::string& name)
{
    return std::any_of(kCredentialHeaders.begin(), kCredentialHeaders.end(), [&](std::string_view credential) {
        return std::equal(name.begin(), name.end(), credential.begin(), credential.end(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    });
}

void setHeaders(httplib::Headers& target, const HttpHeaderList& headers, bool withCredentials)
{
    for (const auto& [name, value] : headers) {
        if (!withCredentials && isCredentialHeader(name))
            continue;
        // httplib keeps headers in a multimap, so without the erase a repeated name would be sent
        // twice. The last value set wins, which lets the origin's headers replace general ones of
        // the same name.
        target.erase(name);
        target.emplace(name, value);
    }
}

HttpReply failure(HttpTransportError error, std::string message, int code = 0)
{
    HttpReply reply;
    // Set for failures too, so it is the error field that tells a failed reply from a good one.
    reply.received = true;
    reply.error = error;
    reply.errorMessage = std::move(message);
    reply.errorCode = code;
    return reply;
}

// One request with its redirects.
class Transfer
{
public:
    Transfer(HttpRequest& request, std::function<void(httplib::Client*)> setCurrentClient) :
        m_request(request), m_setCurrentClient(std::move(setCurrentClient)),
        m_deadline(Clock::now() + request.transferTimeout)
    {
    }

    HttpReply run();

private:
    struct Hop
    {
        httplib::Response response;
        // Filled by the content receiver, and the source of the reply's body.
        std::string body;
        httplib::Error error = httplib::Error::Success;
    };

    Hop send(const HttpUrl& url);
    HttpReply describe(const Hop& hop, const HttpUrl& url) const;
    std::optional<HttpReply> follow(const Hop& hop, HttpUrl& url);

    HttpRequest& m_request;
    std::function<void(httplib::Client*)> m_setCurrentClient;
    // Fixed once at construction, so all hops share one time budget and a redirect does not renew
    // it.
    Clock::time_point m_deadline;
    // Working copies of method and body: a redirect may change them while the caller's request
    // stays as it was given.
    std::string m_method;
    std::string m_body;
    // Goes false at the first change of origin and stays so, even if a later redirect leads back.
    bool m_sameOrigin = true;
    // Tells a receiver that gave up at the deadline from one stopped by a cancel, since httplib
    // reports both as Canceled.
    bool m_timedOut = false;
};

HttpReply Transfer::run()
{
    auto url = parseHttpUrl(m_request.url);
    // The parser also accepts ws and wss, which this transport does not carry.
    if (!url || (url->scheme != "http" && url->scheme != "https"))
        return failure(HttpTransportError::failed, "invalid url");
    m_method = m_request.method;
    m_body = m_request.body;
    // Counts from 0 to 10 inclusive, so up to 11 requests go out: the first and ten redirects. A
    // further redirect ends in the failure below.
    for (int hops = 0; hops <= kMaxRedirects; ++hops) {
        if (m_request.cancelled)
            return failure(HttpTransportError::cancelled, "canceled");
        const Hop hop = send(*url);
        // A redirect status without a Location is handed back as an ordinary answer.
        if (hop.error != httplib::Error::Success || !isRedirect(hop.response.status) ||
            !hop.response.has_header("Location"))
            return describe(hop, *url);
        // On success follow has already moved the address, method and body on for the next round.
        if (auto refused = follow(hop, *url))
            return *refused;
    }
    return failure(HttpTransportError::failed, "too many redirects", int(httplib::Error::ExceedRedirectCount));
}

Transfer::Hop Transfer::send(const HttpUrl& url)
{
    httplib::Client client(url.origin());
    client.enable_server_certificate_verification(true);
    if (!m_request.trust.caFile.empty())
        client.set_ca_cert_path(m_request.trust.caFile);
    // The floor matters because the timeouts are set in whole seconds: 400 ms left would be cut to
    // 0, but becomes 1 second. Above the floor the fraction is dropped, so 2.9 seconds become 2.
    const auto remaining = std::max<Clock::duration>(m_deadline - Clock::now(), std::chrono::seconds(1));
    const auto remainingSeconds = std::chrono::duration_cast<std::chrono::seconds>(remaining).count();
    client.set_connection_timeout(time_t(m_request.connectTimeout.count()));
    client.set_read_timeout(time_t(remainingSeconds));
    client.set_write_timeout(time_t(remainingSeconds));
    // Redirects must come back to run, where follow decides on the scheme, the method and the
    // headers to keep.
    client.set_follow_location(false);
    client.set_keep_alive(false);

    httplib::Request request;
    request.method = m_method;
    request.path = url.target;
    request.body = m_body;
    // After a change of origin the general headers go without credentials and the origin's own
    // headers are left out altogether.
    setHeaders(request.headers, m_request.headers, m_sameOrigin);
    if (m_sameOrigin)
        setHeaders(request.headers, m_request.originHeaders, true);
    // The body is gathered here rather than by the client, which reports
    // progress only for bodies of a known length.
    Hop hop;
    // Returning false aborts the transfer. Cancel and deadline are tested as data arrives; while
    // none comes, the read timeout bounds the wait.
    request.content_receiver = [this, &hop](const char* data, size_t length, uint64_t, uint64_t total) {
        hop.body.append(data, length);
        if (m_request.cancelled)
            return false;
        if (Clock::now() > m_deadline) {
            m_timedOut = true;
            return false;
        }
        if (m_request.onProgress)
            m_request.onProgress(hop.body.size(), total);
        return true;
    };

    // Published for the time of the send so that another thread can stop it, and withdrawn before
    // the client is destroyed at the end of this method.
    m_setCurrentClient(&client);
    client.send(request, hop.response, hop.error);
    m_setCurrentClient(nullptr);
    return hop;
}

HttpReply Transfer::describe(const Hop& hop, const HttpUrl& url) const
{
    // A cancel is tested first because stopping the client can surface as some other error. It
    // also outranks an answer that had already arrived in full.
    if (m_request.cancelled || (hop.error == httplib::Error::Canceled && !m_timedOut))
        return failure(HttpTransportError::cancelled, "canceled", int(httplib::Error::Canceled));
    if (m_timedOut)
        return failure(HttpTransportError::failed, "transfer timed out", int(httplib::Error::Read));
    if (hop.error != httplib::Error::Success)
        return failure(HttpTransportError::failed, httplib::to_string(hop.error), int(hop.error));
    HttpReply reply;
    reply.received = true;
    // A status such as 404 is still a reply here; failures are those where no complete answer
    // came.
    reply.status = hop.response.status;
    reply.body = hop.body;
    reply.finalUrl = url.text();
    return reply;
}

// Moves `url` to the redirect's target, or gives the reason it is refused.
std::optional<HttpReply> Transfer::follow(const Hop& hop, HttpUrl& url)
{
    const auto next = resolveRedirect(url, hop.response.get_header_value("Location"));
    if (!next || (next->scheme != "http" && next->scheme != "https"))
        return failure(HttpTransportError::failed, "invalid redirect location");
    if (url.scheme == "https" && next->scheme == "http")
        return failure(HttpTransportError::failed, "redirect from https to http refused");
    // The origin includes scheme and port, so going from http to https on the same host also
    // counts as a change.
    if (next->origin() != url.origin())
        m_sameOrigin = false;
    const int status = hop.response.status;
    // A 303 turns whatever method was used into GET, while 301 and 302 do so for POST. 307 and 308
    // repeat the method with its body.
    if (status == 303 || ((status == 301 || status == 302) && m_method == "POST")) {
        m_method = "GET";
        m_body.clear();
    }
    url = *next;
    return std::nullopt;
}

class HttplibClientTransport final : public HttpClientTransport
{
public:
    HttplibClientTransport() : m_worker([this] { work(); }) {}
    ~HttplibClientTransport() override { stop(); }

    // Returns false once stopping has begun, and the completion is then not called.
    bool perform(std::shared_ptr<HttpRequest> request, HttpCompletion completion) override
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_queue.push_back({std::move(request), std::move(completion)});
        m_wake.notify_one();
        return true;
    }

    // Acts on the running request alone. The worker withdraws its client under the same mutex, so
    // the pointer stays valid during the call.
    void interrupt(const std::shared_ptr<HttpRequest>& request) override
    {
        std::lock_guard lock(m_mutex);
        if (m_current == request && m_currentClient)
            m_currentClient->stop();
    }

    // May be called again, as the destructor does: the thread is then no longer joinable. It must
    // not be called from a completion, because the worker would wait for itself.
    void stop() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            // Requests still queued end without a completion: the service is
            // going away with them.
            m_queue.clear();
            if (m_current)
                m_current->cancelled = true;
            if (m_currentClient)
                m_currentClient->stop();
            m_wake.notify_one();
        }
        if (m_worker.joinable())
            m_worker.join();
    }

private:
    struct Job
    {
        std::shared_ptr<HttpRequest> request;
        HttpCompletion completion;
    };

    void work()
    {
        while (auto job = next()) {
            // The callback runs on the worker, but takes the mutex because interrupt and stop read
            // the pointer from other threads.
            Transfer transfer(*job->request, [this](httplib::Client* client) {
                std::lock_guard lock(m_mutex);
                m_currentClient = client;
                // A cancel that came before the client existed takes effect now.
                if (client && m_current && m_current->cancelled)
                    client->stop();
            });
            HttpReply reply = transfer.run();
            {
                std::lock_guard lock(m_mutex);
                // Cleared before the completion runs, so a late interrupt no longer matches. The
                // lock is released by then too, so a completion may queue another request through
                // perform.
                m_current.reset();
                // A transfer stopped by shut-down ends without a completion.
                if (m_stopping)
                    return;
            }
            job->completion(std::move(reply));
        }
    }

    std::optional<Job> next()
    {
        std::unique_lock lock(m_mutex);
        // Stopping is tested before the queue is touched, so shut-down wins over waiting work.
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return std::nullopt;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        // Set under the lock that takes the job from the queue, so a request is never in neither
        // place when stop looks.
        m_current = job.request;
        return job;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::shared_ptr<HttpRequest> m_current;
    // Borrowed from the running send; null between requests.
    httplib::Client* m_currentClient = nullptr;
    // Declared last because the constructor starts the thread, and the worker uses the members
    // above from its first step.
    std::thread m_worker;
};

} // namespace

std::unique_ptr<HttpClientTransport> makeHttpClientTransport()
{
    return std::make_unique<HttplibClientTransport>();
}
