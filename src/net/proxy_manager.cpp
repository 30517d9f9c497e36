/*
 * Carries packets between callers on the logic thread and relay servers, with links and sessions
 * driven by one background thread that runs the manager's context. Outgoing data goes from the
 * manager to a session, which numbers and stores it, and then into the send queue of each link the
 * session uses. Incoming data is read by a link, matched to a session through g_sessions and
 * handed to the receive callback once its turn comes. Links and sessions each run a self-renewing
 * timer check that handles timeouts, reconnects and link choice. The two registries are touched
 * only by handlers on the context, so nothing posted takes effect until init has started the
 * thread.
 */
#include "net/proxy_manager.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <random>

// Holds the owning reference to a started link; the manager itself keeps only weak ones. Erasing a
// link here lets it die once its last pending handler has finished.
std::set<ProxyPtr> g_proxies;
// Weak on purpose: a running session is kept alive by the handler of its own check timer, not by
// this map.
std::map<uint32_t, std::weak_ptr<Session>> g_sessions;
// Defined after both registries so that it is destroyed before them. Its destructor still runs
// handlers that erase from g_proxies and g_sessions.
ProxyManager g_proxy;

namespace {

// The template argument sets the unit of the count returned. The cast truncates, so 1.9 ms counts
// as 1 in milliseconds.
template<typename Duration>
int64_t millisecondsSince(std::chrono::steady_clock::time_point then)
{
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - then).count();
}

int64_t elapsedMs(std::chrono::steady_clock::time_point then)
{
    return millisecondsSince<std::chrono::milliseconds>(then);
}

} // namespace

uint32_t proxyClientUid()
{
    // The static is set at the first call and keeps the low 32 bits of the nanosecond clock, so
    // the value stays the same for the rest of the run.
    static const uint32_t uid = uint32_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    return uid;
}

// --- Link choice -----------------------------------------------------------

LinkChoice chooseLinks(const std::vector<LinkView>& links, int maxLinks)
{
    int bestCandidate = -1;
    int bestMember = -1;
    int worstMember = -1;
    // Strict comparisons below let the lowest index win a tie. Members with equal scores therefore
    // give the same index for best and worst, which rules out a swap.
    size_t members = 0;
    for (int i = 0; i < int(links.size()); ++i) {
        const LinkView& link = links[size_t(i)];
        if (!link.active)
            continue;
        if (!link.inSet) {
            if (bestCandidate < 0 || link.score < links[size_t(bestCandidate)].score)
                bestCandidate = i;
            continue;
        }
        ++members;
        if (bestMember < 0 || link.score < links[size_t(bestMember)].score)
            bestMember = i;
        if (worstMember < 0 || link.score > links[size_t(worstMember)].score)
            worstMember = i;
    }
    LinkChoice choice;
    if (bestCandidate < 0)
        return choice;
    // A swap needs a lead of more than 20, which keeps sessions from flipping between similar
    // links. With two members at 50 and 100 and room for two, a candidate at 70 replaces the 100
    // (90 < 100), but one at 80 does not (100 < 100 fails). The sum is 64-bit so a huge score
    // cannot wrap. A lone member is both best and worst, so it is not swapped out while it stays
    // active.
    const bool replaces = worstMember >= 0 && worstMember != bestMember &&
                          uint64_t(links[size_t(bestCandidate)].score) + 20 < links[size_t(worstMember)].score;
    if (members == size_t(maxLinks) && !replaces)
        return choice;
    choice.add = bestCandidate;
    // Below the limit the candidate simply joins and remove stays -1. One member of two allowed
    // gives 2 > 2, which is false.
    if (members + 1 > size_t(maxLinks))
        choice.remove = worstMember;
    return choice;
}

// --- Proxy -----------------------------------------------------------------

Proxy::Proxy(asio::io_context& context, std::string host, uint16_t port, int priority, const ProxyLimits& limits) :
    m_context(context), m_checkTimer(context), m_socket(context), m_resolver(context), m_host(std::move(host)),
    m_port(port), m_priority(priority), m_limits(limits)
{
}

// The object must already be owned by a shared_ptr, because shared_from_this needs one. The state
// is still Idle, so the first check connects at once.
void Proxy::start()
{
    asio::post(m_context, [self = shared_from_this()] {
        g_proxies.insert(self);
        self->check({});
    });
}

void Proxy::terminate()
{
    // The flag takes effect immediately: isCurrent turns false, so completions already queued do
    // nothing even before the posted cleanup runs. A second call returns here.
    if (m_terminated.exchange(true))
        return;
    asio::post(m_context, [self = shared_from_this()] {
        g_proxies.erase(self);
        self->m_resolver.cancel();
        self->disconnect();
        self->m_checkTimer.cancel();
    });
}

void Proxy::check(const std::error_code& error)
{
    // Cancelling the timer delivers an error, which ends the loop. The flag covers a wait that had
    // already expired when it was cancelled.
    if (error || m_terminated.load())
        return;
    const int64_t elapsed = elapsedMs(m_timeStamp);
    // Timeouts are noticed only when a check runs. With the defaults, a ping sent at 0 is still
    // tolerated at 2500 and 5000 ms and ends the link at 7500, the first check past 7450. A link
    // that falls back to Idle here reconnects one interval later.
    switch (m_state.load()) {
        case Idle:
            connect();
            break;
        case Connecting:
            if (elapsed > m_limits.connectTimeout.count())
                disconnect();
            break;
        case Connected:
            if (m_waitingForPing && elapsed > m_limits.connectTimeout.count())
                disconnect();
            break;
        case Active:
            if (!m_waitingForPing)
                ping();
            else if (elapsed > m_limits.replyTimeout.count())
                disconnect();
            break;
    }
    m_checkTimer.expires_after(m_limits.linkCheckInterval);
    m_checkTimer.async_wait([self = shared_from_this()](const std::error_code& waitError) { self->check(waitError); });
}

void Proxy::connect()
{
    // send starts a write only when the queue is empty. A write cut off by disconnect leaves its
    // frame queued, and without this clear no write would start on the new connection.
    m_sendQueue.clear();
    ++m_connectionAttempts;
    m_waitingForPing = false;
    m_state = Connecting;
    // Sessions drop a link that is not Active without calling removeSession, so the count starts
    // over with each attempt.
    m_sessions = 0;
    const uint64_t attempt = ++m_attempt;
    // The moment the attempt began bounds the whole of it, resolution included.
    m_timeStamp = Clock::now();
    m_resolver.cancel();
    m_resolver = asio::ip::tcp::resolver(m_context);
    // The service name only completes the query; onResolve replaces the port with m_port.
    m_resolver.async_resolve(m_host, "http",
                             [self = shared_from_this(), attempt](
                                 const std::error_code& error, const asio::ip::tcp::resolver::results_type& results) {
                                 self->onResolve(attempt, error, results);
                             });
}

void Proxy::onResolve(uint64_t attempt, const std::error_code& error,
                      const asio::ip::tcp::resolver::results_type& results)
{
    if (!isCurrent(attempt))
        return;
    asio::ip::tcp::endpoint endpoint;
    if (!error && !results.empty()) {
        endpoint = results.begin()->endpoint();
    } else {
        // When resolution fails, the host may still be a dotted IPv4 address. If it is not, the
        // link goes Idle and the next check tries again.
        std::error_code parseError;
        const auto address = asio::ip::make_address_v4(m_host, parseError);
        if (parseError) {
            m_state = Idle;
            return;
        }
        endpoint = asio::ip::tcp::endpoint(address, 0);
    }
    endpoint.port(m_port);
    {
        // Other threads read this text through getResolvedAddress, hence the lock.
        std::lock_guard lock(m_addressMutex);
        m_resolvedAddress = endpoint.address().to_string();
    }
    std::error_code ignored;
    m_socket.close(ignored);
    // async_connect opens the new socket itself with the endpoint's protocol, so IPv4 and IPv6
    // results both work.
    m_socket = asio::ip::tcp::socket(m_context);
    // The stamp restarts here, so the TCP connect is timed from this point by check.
    m_timeStamp = Clock::now();
    m_socket.async_connect(endpoint, [self = shared_from_this(), attempt](const std::error_code& connectError) {
        self->onConnect(attempt, connectError);
    });
}

void Proxy::onConnect(uint64_t attempt, const std::error_code& error)
{
    if (!isCurrent(attempt))
        return;
    if (error) {
        m_state = Idle;
        return;
    }
    std::error_code ignored;
    // Frames are often small; without this option the system could hold them back to merge them,
    // which adds delay. Failure to set an option is ignored.
    m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    m_socket.set_option(asio::socket_base::send_buffer_size(65536), ignored);
    m_socket.set_option(asio::socket_base::receive_buffer_size(65536), ignored);
    // Connected does not yet make the link eligible for sessions. The first ping reply moves it to
    // Active, and onPing does so only from this state.
    m_state = Connected;
    readHeader();
    ping();
}

// Closes the socket and leaves reconnecting to the next check. Sessions are not told; they notice
// the changed state in their own check.
void Proxy::disconnect()
{
    // Whatever the closed socket still completes belongs to this attempt.
    ++m_attempt;
    std::error_code ignored;
    m_socket.close(ignored);
    m_state = Idle;
    // Stands in for a measurement until the next reply, so the score is poor meanwhile.
    m_ping = kPingAfterDisconnect;
}

// Header and body share the start of m_receiveBuffer, so only one read may be pending. The next
// header read must wait until the previous body has been parsed and its data copied.
void Proxy::readHeader()
{
    asio::async_read(m_socket, asio::buffer(m_receiveBuffer.data(), relay::kLengthSize),
                     [self = shared_from_this(), attempt = m_attempt](const std::error_code& error, size_t bytes) {
                         self->onHeader(attempt, error, bytes);
                     });
}

void Proxy::onHeader(uint64_t attempt, const std::error_code& error, size_t bytes)
{
    if (!isCurrent(attempt))
        return;
    if (error || bytes != relay::kLengthSize) {
        disconnect();
        return;
    }
    ++m_packetsIn;
    m_bytesIn += 2;
    // Low byte first: 0x2C 0x01 gives 44 + 256 = 300. The largest value, 65535, fits the
    // 65536-byte buffer.
    const size_t length = size_t(m_receiveBuffer[0]) | size_t(m_receiveBuffer[1]) << 8;
    if (length < relay::kMinBody) {
        disconnect();
        return;
    }
    asio::async_read(m_socket, asio::buffer(m_receiveBuffer.data(), length),
                     [self = shared_from_this(), attempt](const std::error_code& readError, size_t read) {
                         self->onPacket(attempt, readError, read);
                     });
}

void Proxy::onPacket(uint64_t attempt, const std::error_code& error, size_t bytes)
{
    if (!isCurrent(attempt))
        return;
    if (error || bytes < relay::kMinBody) {
        disconnect();
        return;
    }
    m_bytesIn += int(bytes);
    const relay::Incoming incoming = relay::parseBody(m_receiveBuffer.data(), bytes);
    switch (incoming.kind) {
        case relay::Incoming::Bad:
            disconnect();
            return;
        case relay::Incoming::PingReply:
            readHeader();
            onPing();
            return;
        case relay::Incoming::Closed: {
            const auto it = g_sessions.find(incoming.sessionId);
            // A session that is unknown or already gone is skipped, and the link carries on for
            // the others.
            if (it != g_sessions.end()) {
                if (const SessionPtr session = it->second.lock())
                    session->terminate(asio::error::eof);
            }
            readHeader();
            return;
        }
        case relay::Incoming::Data: {
            const auto it = g_sessions.find(incoming.sessionId);
            if (it != g_sessions.end()) {
                if (const SessionPtr session = it->second.lock()) {
                    // The stream points into the receive buffer, which the next read overwrites,
                    // while the session may hold the packet until earlier ones arrive. Hence the
                    // copy.
                    auto packet =
                        std::make_shared<std::vector<uint8_t>>(incoming.stream, incoming.stream + incoming.streamSize);
                    session->onProxyPacket(incoming.packetId, incoming.ackId, packet);
                }
            }
            readHeader();
            return;
        }
    }
}

void Proxy::onPing()
{
    if (m_state.load() == Connected)
        m_state = Active;
    m_waitingForPing = false;
    // The round trip runs from the stamp set in ping. Only one ping is outstanding at a time, so
    // the stamp belongs to this reply.
    m_ping = uint32_t(elapsedMs(m_timeStamp));
}

void Proxy::ping()
{
    m_timeStamp = Clock::now();
    m_waitingForPing = true;
    send(relay::pingFrame(proxyClientUid(), m_ping.load()));
}

void Proxy::send(const relay::Frame& frame)
{
    // Taken before the push. A frame stays at the front until onSent removes it, so a non-empty
    // queue means a write is running; two overlapping writes could mix their bytes on the stream.
    const bool idle = m_sendQueue.empty();
    m_sendQueue.push_back(frame);
    if (idle)
        writeFront();
}

void Proxy::writeFront()
{
    const relay::Frame& frame = m_sendQueue.front();
    // The handler captures its own frame reference, which keeps the bytes alive even if connect
    // clears the queue before the write completes.
    asio::async_write(m_socket, asio::buffer(*frame),
                      [self = shared_from_this(), frame, attempt = m_attempt](
                          const std::error_code& error, size_t bytes) { self->onSent(attempt, error, bytes); });
}

void Proxy::onSent(uint64_t attempt, const std::error_code& error, size_t bytes)
{
    if (!isCurrent(attempt))
        return;
    if (error) {
        disconnect();
        return;
    }
    ++m_packetsOut;
    m_bytesOut += int(bytes);
    m_sendQueue.pop_front();
    if (!m_sendQueue.empty())
        writeFront();
}

void Proxy::addSession(uint32_t sessionId, uint16_t port)
{
    // The queue preserves order, so the open frame precedes any data the session sends on this
    // link afterwards.
    send(relay::openFrame(sessionId, port));
    ++m_sessions;
}

void Proxy::removeSession(uint32_t sessionId)
{
    send(relay::closeFrame(sessionId));
    --m_sessions;
}

std::string Proxy::getResolvedAddress() const
{
    std::lock_guard lock(m_addressMutex);
    return m_resolvedAddress;
}

std::string Proxy::getDebugInfo() const
{
    return "P: " + std::to_string(getScore()) + " RP: " + std::to_string(getPing()) +
           " In: " + std::to_string(m_packetsIn.load()) + " (" + std::to_string(m_bytesIn.load()) +
           ")  Out: " + std::to_string(m_packetsOut.load()) + " (" + std::to_string(m_bytesOut.load()) +
           ") Conns: " + std::to_string(m_connectionAttempts.load()) + " Sess: " + std::to_string(m_sessions.load()) +
           " R: " + getResolvedAddress();
}

// --- Session ---------------------------------------------------------------

Session::Session(asio::io_context& context, uint32_t id, uint16_t port, ReceiveCallback receive,
                 DisconnectCallback disconnect, const ProxyLimits& limits) :
    m_context(context),
    m_checkTimer(context), m_id(id), m_port(port), m_receive(std::move(receive)), m_disconnect(std::move(disconnect)),
    m_limits(limits)
{
}

void Session::start(int maxProxies)
{
    m_maxProxies = std::max(1, maxProxies);
    asio::post(m_context, [self = shared_from_this()] {
        g_sessions[self->m_id] = self;
        // Without this, the idle test in the first check would measure from the clock's epoch and
        // could end the session at once.
        self->m_lastPacketTime = Clock::now();
        self->check({});
    });
}

void Session::onPacket(const relay::Frame& packet)
{
    // A null, empty or oversized packet ends the whole session rather than being dropped, since
    // the stream would otherwise have a hole in it.
    if (!packet || packet->empty() || packet->size() > relay::kMaxPayload) {
        terminate(asio::error::eof);
        return;
    }
    asio::post(m_context, [self = shared_from_this(), packet] { self->sendPacket(packet); });
}

void Session::sendPacket(const relay::Frame& packet)
{
    if (m_terminated.load())
        return;
    const uint32_t id = m_nextPacketId++;
    // The acknowledgement is the last id delivered in order: after 1, 2 and 3 the next expected is
    // 4, so 3 is sent. Before anything arrives it is 0, which is no packet's id because numbering
    // starts at 1.
    relay::Frame frame = relay::dataFrame(m_id, id, m_nextExpectedId - 1, packet->data(), packet->size());
    // Stored before sending, so that a session without links loses nothing: selectProxies replays
    // these frames on the link it adds.
    m_unacknowledged[id] = frame;
    if (m_unacknowledged.size() > m_limits.maxUnacknowledged) {
        terminate(asio::error::no_buffer_space);
        return;
    }
    for (const ProxyPtr& proxy : m_proxies)
        proxy->send(frame);
}

void Session::onProxyPacket(uint32_t packetId, uint32_t ackId, const relay::Frame& packet)
{
    // The same packet can arrive over several links. Copies of one already delivered stop here and
    // do not refresh the idle time.
    if (m_terminated.load() || packetId < m_nextExpectedId)
        return;
    // Acknowledgements are cumulative. With 5, 6 and 7 stored, an ackId of 6 erases 5 and 6; an
    // older ackId erases nothing.
    m_unacknowledged.erase(m_unacknowledged.begin(), m_unacknowledged.upper_bound(ackId));
    m_lastPacketTime = Clock::now();
    if (!m_waiting.emplace(packetId, packet).second)
        return;
    if (m_waiting.size() > m_limits.maxWaiting) {
        terminate(asio::error::no_buffer_space);
        return;
    }
    if (packetId != m_nextExpectedId)
        return;
    // Delivers the packet that closed the gap and those queued behind it. If 4 is expected while 5
    // and 6 wait, the arrival of 4 delivers all three and leaves 7 expected. The id and the map
    // are updated before the callback, which runs on the proxy thread.
    while (!m_waiting.empty() && m_waiting.begin()->first == m_nextExpectedId) {
        ++m_nextExpectedId;
        const relay::Frame next = std::move(m_waiting.begin()->second);
        m_waiting.erase(m_waiting.begin());
        if (m_receive)
            m_receive(next);
    }
}

void Session::check(const std::error_code& error)
{
    if (error || m_terminated.load())
        return;
    if (uint32_t(elapsedMs(m_lastPacketTime)) > uint32_t(m_limits.sessionIdleTimeout.count())) {
        terminate(asio::error::timed_out);
        return;
    }
    // At most one link joins per check, so with the defaults a session allowed two links gets its
    // second about 500 ms after its first.
    selectProxies();
    m_checkTimer.expires_after(m_limits.sessionCheckInterval);
    m_checkTimer.async_wait([self = shared_from_this()](const std::error_code& waitError) { self->check(waitError); });
}

void Session::selectProxies()
{
    // Links no longer started (terminated by the manager) leave at once; they
    // never reconnect.
    for (auto it = m_proxies.begin(); it != m_proxies.end();) {
        if (!g_proxies.contains(*it))
            it = m_proxies.erase(it);
        else
            ++it;
    }
    // A snapshot of the registry, so that an index in views, and in the choice made from them,
    // names the same link here.
    std::vector<ProxyPtr> links(g_proxies.begin(), g_proxies.end());
    std::vector<LinkView> views;
    views.reserve(links.size());
    for (const ProxyPtr& proxy : links) {
        const bool active = proxy->getState() == Proxy::Active;
        // Must come before the view is built, so that an inactive link is not reported as a
        // member.
        if (!active)
            m_proxies.erase(proxy);
        views.push_back({active, m_proxies.contains(proxy), proxy->getScore()});
    }
    const LinkChoice choice = chooseLinks(views, m_maxProxies);
    if (choice.add < 0)
        return;
    const ProxyPtr& added = links[size_t(choice.add)];
    // The session is opened on the link first, then the stored frames follow in id order. The
    // replaced link is released only after that, so the newcomer already has the backlog.
    added->addSession(m_id, m_port);
    m_proxies.insert(added);
    for (const auto& [id, frame] : m_unacknowledged)
        added->send(frame);
    if (choice.remove >= 0) {
        const ProxyPtr& removed = links[size_t(choice.remove)];
        removed->removeSession(m_id);
        m_proxies.erase(removed);
    }
}

void Session::terminate(const std::error_code& error)
{
    // Only the first call passes, so the disconnect callback runs at most once and receives the
    // first error.
    if (m_terminated.exchange(true))
        return;
    asio::post(m_context, [self = shared_from_this(), error] {
        // Leaving the registry stops incoming packets from reaching the session. Cancelling the
        // timer ends the check loop and with it the reference that kept the session alive.
        g_sessions.erase(self->m_id);
        self->m_checkTimer.cancel();
        if (self->m_disconnect)
            self->m_disconnect(error);
        for (const ProxyPtr& proxy : self->m_proxies)
            proxy->removeSession(self->m_id);
        self->m_proxies.clear();
    });
}

// --- ProxyManager ----------------------------------------------------------

ProxyManager::ProxyManager() : m_workGuard(asio::make_work_guard(m_context)) {}

ProxyManager::~ProxyManager()
{
    terminate();
}

void ProxyManager::init()
{
    if (m_started)
        return;
    m_started = true;
    // terminate has released the guard and stopped the context, and a stopped context would make
    // run return at once. On the first init the guard from the constructor is still there.
    if (!m_workGuard) {
        m_context.restart();
        m_workGuard.emplace(asio::make_work_guard(m_context));
    }
    m_thread = std::thread([this] { m_context.run(); });
}

void ProxyManager::terminate()
{
    if (!m_started)
        return;
    m_started = false;
    // The order matters: clear posts the shutdown steps, and the stop posted below queues up
    // behind them. Do not call this from a session callback, because that runs on the very thread
    // joined here.
    clear();
    m_workGuard.reset();
    // Runs after every terminate step posted above. A name resolution still
    // under way (it cannot be interrupted) would otherwise hold the run loop.
    asio::post(m_context, [this] { m_context.stop(); });
    m_thread.join();
}

void ProxyManager::addProxy(const std::string& host, uint16_t port, int priority)
{
    for (const auto& weak : m_proxies) {
        const ProxyPtr proxy = weak.lock();
        // An address already listed keeps its existing link and priority; the new priority is
        // ignored.
        if (proxy && proxy->getHost() == host && proxy->getPort() == port)
            return;
    }
    auto proxy = std::make_shared<Proxy>(m_context, host, port, priority, m_limits);
    proxy->start();
    m_proxies.push_back(proxy);
}

void ProxyManager::removeProxy(const std::string& host, uint16_t port)
{
    // Entries whose link has already been destroyed are dropped in the same pass.
    std::erase_if(m_proxies, [&](const std::weak_ptr<Proxy>& weak) {
        const ProxyPtr proxy = weak.lock();
        if (!proxy)
            return true;
        if (proxy->getHost() != host || proxy->getPort() != port)
            return false;
        proxy->terminate();
        return true;
    });
}

void ProxyManager::clear()
{
    // Sessions go first so that their close frames are handed to links that this call has not yet
    // shut down.
    for (const auto& weak : m_sessions) {
        if (const SessionPtr session = weak.lock())
            session->terminate(asio::error::eof);
    }
    m_sessions.clear();
    for (const auto& weak : m_proxies) {
        if (const ProxyPtr proxy = weak.lock())
            proxy->terminate();
    }
    m_proxies.clear();
}

void ProxyManager::setMaxActiveProxies(int maxActiveProxies)
{
    // A session takes this value when it starts, so running sessions keep their old limit.
    m_maxActiveProxies = maxActiveProxies <= 0 ? 1 : maxActiveProxies;
}

int ProxyManager::getPing()
{
    uint32_t result = 0;
    for (const auto& weak : m_proxies) {
        const ProxyPtr proxy = weak.lock();
        if (!proxy)
            continue;
        const uint32_t ping = proxy->getPing();
        // Zero means not measured yet and is skipped: 0, 80 and 45 give 45. The result is 0 when
        // no link has a value.
        if (ping != 0 && (result == 0 || ping < result))
            result = ping;
    }
    return int(result);
}

std::map<std::string, uint32_t> ProxyManager::getProxies()
{
    std::map<std::string, uint32_t> result;
    for (const auto& weak : m_proxies) {
        if (const ProxyPtr proxy = weak.lock())
            result[proxy->getHost() + ":" + std::to_string(proxy->getPort())] = proxy->getPing();
    }
    return result;
}

std::map<std::string, std::string> ProxyManager::getProxiesDebugInfo()
{
    std::map<std::string, std::string> result;
    for (const auto& weak : m_proxies) {
        if (const ProxyPtr proxy = weak.lock())
            result[proxy->getHost() + ":" + std::to_string(proxy->getPort())] = proxy->getDebugInfo();
    }
    return result;
}

uint32_t ProxyManager::addSession(uint16_t port, Session::ReceiveCallback receive,
                                  Session::DisconnectCallback disconnect)
{
    static std::random_device device;
    uint32_t id = 0;
    const auto taken = [&](uint32_t candidate) {
        for (const auto& weak : m_sessions) {
            const SessionPtr session = weak.lock();
            if (session && session->getId() == candidate)
                return true;
        }
        return false;
    };
    // Zero is not handed out as an id, and an id still held by a live session is drawn again.
    while (id == 0 || taken(id))
        id = uint32_t(device());
    auto session = std::make_shared<Session>(m_context, id, port, std::move(receive), std::move(disconnect), m_limits);
    // Both callbacks run on the proxy thread, so the owner must pass results on to its own thread
    // if it needs them there.
    session->start(m_maxActiveProxies);
    m_sessions.push_back(session);
    return id;
}

void ProxyManager::removeSession(uint32_t sessionId)
{
    std::erase_if(m_sessions, [&](const std::weak_ptr<Session>& weak) {
        const SessionPtr session = weak.lock();
        if (!session)
            return true;
        if (session->getId() != sessionId)
            return false;
        // The owner's disconnect callback still runs, with eof, even though the owner asked for
        // the removal.
        session->terminate(asio::error::eof);
        return true;
    });
}

void ProxyManager::send(uint32_t sessionId, const relay::Frame& packet)
{
    // A packet for an id that is not found is dropped silently. Packets for one session keep the
    // order of the calls, as each is posted to the same context.
    for (const auto& weak : m_sessions) {
        const SessionPtr session = weak.lock();
        if (session && session->getId() == sessionId) {
            session->onPacket(packet);
            return;
        }
    }
}
