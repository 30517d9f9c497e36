/*
 * Takes callbacks posted from different threads and runs them on the thread that polls. A post
 * lands in the input buffer picked by the caller's thread id, under that buffer's lock; a poll
 * moves the buffers' contents into its own lists, which have no lock, and runs them from there.
 * Plain events that nobody else holds after the run travel back to the buffer they came through
 * and serve later posts. Shutdown drains the plain events first, then sets the disabled flag, and
 * empties the buffers last.
 */
#include "core/app/event_dispatcher.h"

#include <algorithm>
#include <exception>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/stats.h"
#include "core/base/clock.h"
#include "core/stdext/thread.h"

namespace {

// Starting capacity of a buffer's plain and scheduled lists, not a limit: they grow past it when
// more is posted between two polls.
constexpr size_t kReservedEvents = 2000;
// Spare events a buffer keeps at most.
constexpr size_t kMaxSpareEvents = 2000;

// Moves the source's items to the end of the target. When the source is the
// larger side the lists are swapped first, so reserved capacity circulates
// instead of being copied.
template<typename T>
void appendSwapping(std::vector<T>& target, std::vector<T>& source)
{
    if (source.empty())
        return;
    // With an empty target and 3 items in the source, the swap hands over the whole vector and the
    // insert below adds nothing. Each list keeps its own inner order, but a swap puts a larger
    // source ahead of what the target already held.
    if (target.size() < source.size())
        target.swap(source);
    target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
    source.clear();
}

} // namespace

EventDispatcher::ThreadTaskBuffer::ThreadTaskBuffer()
{
    events.reserve(kReservedEvents);
    scheduledEvents.reserve(kReservedEvents);
}

EventDispatcher::EventDispatcher(Options options) : m_options(options) {}

EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::init()
{
    ensureBuffers();
    // A dispatcher started again after its shut-down takes posts again.
    m_shuttingDown.store(false, std::memory_order_release);
    // Cleared after the shutting-down flag, so a thread that sees the restarted dispatcher enabled
    // also sees that it is no longer shutting down.
    m_disabled.store(false, std::memory_order_release);
}

// Safe to call from several threads at once: one builds the buffers and the others wait for it.
// The vector never changes size afterwards, which is why it can be indexed without a lock.
void EventDispatcher::ensureBuffers()
{
    std::call_once(m_buffersCreated, [this] {
        const size_t count = m_options.bufferCount > 0 ? m_options.bufferCount : getThreadCount();
        m_threadBuffers.reserve(count);
        for (size_t i = 0; i < count; ++i)
            m_threadBuffers.push_back(std::make_unique<ThreadTaskBuffer>());
        // One list per input buffer, under the same index, because an event's m_postBuffer selects
        // from both.
        m_spareEventLists.resize(count);
    });
}

size_t EventDispatcher::callerBufferIndex()
{
    ensureBuffers();
    // Threads can share a buffer: with 4 buffers, ids 1 and 5 both get index 1. That is why even
    // the posting side needs the buffer's lock.
    return stdext::getThreadId() % m_threadBuffers.size();
}

EventPtr EventDispatcher::addEventEx(const std::string& name, Event::Callback callback)
{
    // A refused post still returns a handle, to an event without a callback, so callers can use
    // the result without a null check.
    if (isDisabled())
        return std::make_shared<Event>(nullptr, "Event");

    if (m_options.runImmediatelyOnMainThread && stdext::getThreadId() == g_mainThreadId.load()) {
        if (!callback)
            throw std::bad_function_call();
        // Runs outside runEvent, so an exception from the callback reaches the poster instead of
        // the log.
        callback();
        return std::make_shared<Event>(nullptr, "Event");
    }

    const size_t index = callerBufferIndex();
    auto& buffer = *m_threadBuffers[index];
    // The callback goes in by reference and is moved from only when a spare is found; after a null
    // result it is still whole for the new event below.
    if (EventPtr event = postInSpareEvent(buffer, callback, name))
        return event;
    // Allocated before the lock is taken, to keep the locked part short. Being declared before the
    // lock, it is also destroyed after the unlock if the post is refused.
    auto event = std::make_shared<Event>(std::move(callback), name);
    event->m_postBuffer = uint32_t(index);
    std::lock_guard lock(buffer.lock);
    // Checked again under the lock: shutdown sets the flag before it empties the buffers.
    if (isDisabled())
        return std::make_shared<Event>(nullptr, "Event");
    buffer.events.push_back(event);
    return event;
}

EventPtr EventDispatcher::postInSpareEvent(ThreadTaskBuffer& buffer, Event::Callback& callback, const std::string& name)
{
    std::lock_guard lock(buffer.lock);
    if (buffer.spareEvents.empty() || isDisabled())
        return nullptr;
    EventPtr event = std::move(buffer.spareEvents.back());
    buffer.spareEvents.pop_back();
    // The event has left the spare list and has no other handle yet, as reuse() requires, since
    // that takes no callback lock. Its m_postBuffer stays valid because spares return only to the
    // buffer they were posted through.
    event->reuse(std::move(callback), name);
    buffer.events.push_back(event);
    return event;
}

ScheduledEventPtr EventDispatcher::addScheduled(const std::string& name, Event::Callback callback, int delay,
                                                int maxCycles)
{
    if (isDisabled())
        return std::make_shared<ScheduledEvent>(name, nullptr, delay, maxCycles);

    auto& buffer = callerBuffer();
    std::lock_guard lock(buffer.lock);
    if (isDisabled())
        return std::make_shared<ScheduledEvent>(name, nullptr, delay, maxCycles);
    auto event = std::make_shared<ScheduledEvent>(name, std::move(callback), delay, maxCycles);
    buffer.scheduledEvents.push_back(event);
    return event;
}

ScheduledEventPtr EventDispatcher::scheduleEventEx(const std::string& name, Event::Callback callback, int delay)
{
    return addScheduled(name, std::move(callback), delay, 1);
}

ScheduledEventPtr EventDispatcher::cycleEventEx(const std::string& name, Event::Callback callback, int delay)
{
    return addScheduled(name, std::move(callback), delay, 0);
}

// Gives no handle back: deferred events are stored by value, so the poster has nothing to cancel
// them with.
void EventDispatcher::deferEventEx(const std::string& name, Event::Callback callback)
{
    if (isDisabled())
        return;
    auto& buffer = callerBuffer();
    std::lock_guard lock(buffer.lock);
    if (isDisabled())
        return;
    buffer.deferEvents.emplace_back(std::move(callback), name);
}

void EventDispatcher::poll()
{
    if (isDisabled())
        return;
    AutoStat stat(m_options.pollStatType, "PollDispatcher");
    ensureBuffers();
    // Merging comes first and once: plain and scheduled events posted by the callbacks below stay
    // in the buffers until the next poll. Deferred ones are collected by executeDeferEvents
    // itself.
    mergeEvents();
    executeEvents();
    executeScheduledEvents();
    executeDeferEvents();
}

namespace {

bool isStillToRun(const Event& event)
{
    return !event.isCanceled();
}

template<typename T>
bool isStillToRun(const std::shared_ptr<T>& event)
{
    return !event->isCanceled();
}

template<typename List>
size_t countStillToRun(const List& events)
{
    return size_t(std::count_if(events.begin(), events.end(), [](const auto& event) { return isStillToRun(event); }));
}

} // namespace

// Reads the merged lists without a lock, so it belongs on the polling thread. Called from inside a
// running event, it misses the rest of that batch, which has already been taken out of its list.
size_t EventDispatcher::getWaitingEventCount()
{
    size_t count =
        countStillToRun(m_eventList) + countStillToRun(m_scheduledEventList) + countStillToRun(m_deferEventList);
    for (auto& buffer : m_threadBuffers) {
        std::lock_guard lock(buffer->lock);
        count += countStillToRun(buffer->events) + countStillToRun(buffer->scheduledEvents) +
                 countStillToRun(buffer->deferEvents);
    }
    return count;
}

// Leaves the deferred events in the buffers; executeDeferEvents gathers them after the other work
// has run.
void EventDispatcher::mergeEvents()
{
    for (auto& buffer : m_threadBuffers) {
        std::lock_guard lock(buffer->lock);
        appendSwapping(m_eventList, buffer->events);
        for (auto& event : buffer->scheduledEvents) {
            // Most events are due after every event already waiting: append
            // without a search.
            if (m_scheduledEventList.empty() || event->deadline() >= (*m_scheduledEventList.rbegin())->deadline())
                m_scheduledEventList.insert(m_scheduledEventList.end(), std::move(event));
            else
                m_scheduledEventList.insert(std::move(event));
        }
        buffer->scheduledEvents.clear();
    }
}

void EventDispatcher::runEvent(Event& event)
{
    AutoStat stat(StatType::kDispatcherEvents, event.getName());
    try {
        event.execute();
    } catch (const std::exception& e) {
        g_logger.error("Event '{}' failed: {}", event.getName(), e.what());
    } catch (...) {
        g_logger.error("Event '{}' failed with an unknown exception", event.getName());
    }
}

void EventDispatcher::executeEvents()
{
    if (m_eventList.empty())
        return;
    // Nothing can join the list while it runs: posts go to the input buffers.
    std::vector<EventPtr> events;
    events.swap(m_eventList);
    for (const auto& event : events)
        runEvent(*event);
    // Must come before the clear: it moves the reusable events out of the list, and the clear then
    // lets go of the others.
    keepSpareEvents(events);
    events.clear();
    // Hand the capacity back for the next merge.
    if (m_eventList.empty())
        m_eventList.swap(events);
}

void EventDispatcher::keepSpareEvents(std::vector<EventPtr>& events)
{
    for (auto& event : events) {
        // A use count of 1 means no other handle exists, and none can appear:
        // a copy needs a handle to copy from.
        if (event.use_count() != 1)
            continue;
        // Whatever the last other holder did with the event happens before this.
        std::atomic_thread_fence(std::memory_order_acquire);
        auto& spares = m_spareEventLists[event->m_postBuffer];
        if (spares.size() < kMaxSpareEvents && event->isReusable())
            spares.push_back(std::move(event));
    }
    for (size_t i = 0; i < m_spareEventLists.size(); ++i)
        returnSpareEvents(*m_threadBuffers[i], m_spareEventLists[i]);
}

void EventDispatcher::returnSpareEvents(ThreadTaskBuffer& buffer, std::vector<EventPtr>& spares)
{
    if (spares.empty())
        return;
    {
        std::lock_guard lock(buffer.lock);
        if (buffer.spareEvents.empty()) {
            buffer.spareEvents.swap(spares);
        } else {
            // With 1990 spares in the buffer and 30 offered, room is 10: the last 10 move in and
            // the first 20 are freed. The min keeps the unsigned subtraction from wrapping below
            // zero.
            const size_t room = kMaxSpareEvents - std::min(kMaxSpareEvents, buffer.spareEvents.size());
            const auto kept = spares.end() - ptrdiff_t(std::min(room, spares.size()));
            buffer.spareEvents.insert(buffer.spareEvents.end(), std::make_move_iterator(kept),
                                      std::make_move_iterator(spares.end()));
        }
    }
    // Events that found no room are freed outside the lock.
    spares.clear();
}

size_t EventDispatcher::getSpareEventCount()
{
    size_t count = 0;
    for (auto& buffer : m_threadBuffers) {
        std::lock_guard lock(buffer->lock);
        count += buffer->spareEvents.size();
    }
    return count;
}

void EventDispatcher::executeScheduledEvents()
{
    // Read once for the whole pass, so an event that falls due while others run waits for the next
    // poll.
    const int64_t now = g_clock.millis();
    auto end = m_scheduledEventList.begin();
    while (end != m_scheduledEventList.end() && (*end)->deadline() <= now)
        ++end;
    if (end == m_scheduledEventList.begin())
        return;

    // The due events leave the set before the first one runs, so a callback that shuts the
    // dispatcher down can clear the set without disturbing the loop below.
    std::vector<ScheduledEventPtr> due(std::make_move_iterator(m_scheduledEventList.begin()),
                                       std::make_move_iterator(end));
    if (end == m_scheduledEventList.end())
        m_scheduledEventList.clear();
    else
        m_scheduledEventList.erase(m_scheduledEventList.begin(), end);

    for (auto& event : due) {
        // An event may shut the dispatcher down: what follows it is dropped.
        if (isDisabled())
            break;
        runEvent(*event);
        if (event->nextCycle() && !isDisabled()) {
            auto& buffer = callerBuffer();
            std::lock_guard lock(buffer.lock);
            // Goes back through an input buffer, not straight into the set, so a repeating event
            // runs at most once per poll, however short its delay.
            buffer.scheduledEvents.push_back(std::move(event));
        }
    }
}

void EventDispatcher::executeDeferEvents()
{
    std::vector<Event> events;
    // Counts only rounds that have events. Rounds 0 to 999 run; a batch still waiting when the
    // count is 1000 stays in m_deferEventList and is the first to run at the next poll.
    size_t rounds = 0;
    while (true) {
        // Work that keeps posting more for ever (a layout that never
        // settles) waits for the next poll: the loop must go on drawing and
        // hearing its signals.
        if (!m_deferEventList.empty() && rounds++ == kMaxDeferRounds) {
            if (!m_deferRoundsCut)
                g_logger.warning("Deferred events kept posting more for {} rounds of one poll; the rest run at the "
                                 "next poll (last: '{}')",
                                 kMaxDeferRounds, m_deferEventList.front().getName());
            m_deferRoundsCut = true;
            return;
        }
        // The first pass runs what an earlier poll left over, often nothing; later passes run what
        // was gathered at the end of the loop. Callbacks post to the buffers, so this vector does
        // not change while it is iterated.
        events.swap(m_deferEventList);
        for (auto& event : events) {
            if (isDisabled())
                break;
            runEvent(event);
        }
        events.clear();
        if (isDisabled())
            break;

        for (auto& buffer : m_threadBuffers) {
            std::lock_guard lock(buffer->lock);
            appendSwapping(m_deferEventList, buffer->deferEvents);
        }
        if (m_deferEventList.empty())
            break;
    }
    m_deferRoundsCut = false;
}

// Works on the unlocked lists, so it must not overlap a poll on another thread. An event may call
// it from within a poll, whose later steps then find their lists empty.
void EventDispatcher::shutdown()
{
    m_shuttingDown.store(true, std::memory_order_release);
    ensureBuffers();
    // Runs before merging, so events merged earlier but not yet run are not lost. It repeats until
    // a merge brings no plain event, which covers those posted by the drained callbacks.
    do {
        executeEvents();
        mergeEvents();
    } while (!m_eventList.empty());

    // Disabled before the buffers are emptied: a post that takes a buffer's
    // lock afterwards sees the flag and is refused instead of left behind.
    m_disabled.store(true, std::memory_order_release);
    m_scheduledEventList.clear();
    m_deferEventList.clear();
    for (auto& buffer : m_threadBuffers) {
        std::lock_guard lock(buffer->lock);
        buffer->events.clear();
        buffer->deferEvents.clear();
        buffer->scheduledEvents.clear();
        buffer->spareEvents.clear();
    }
}
