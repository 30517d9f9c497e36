#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <absl/container/btree_set.h>

#include "core/app/event.h"
#include "core/app/scheduled_event.h"
#include "core/app/stats.h"
#include "core/base/spin_lock.h"

// The work queue of one thread role. Any thread may post; the one thread that
// polls runs the work, in order, at a point of its own loop. A poll runs plain
// events (posted before it), due scheduled and cycle events, then deferred
// events (posted during it, until none is left).
//
// Posting never waits for the polling thread: each posting thread appends to
// one of several input buffers (picked by its thread id), each under its own
// spin lock, and a poll merges them.
//
// A plain event that its dispatcher alone holds once it has run (the poster
// dropped its handle, scripts never touched it) is reset and serves a later
// post through the same input buffer, instead of being freed and another
// allocated: the spares stay with the threads that post, whichever thread
// polls, so they never pile up in buffers that nobody posts through.
// A handle keeps its event; a weak pointer does not: hold a handle to an
// event whose state you read later.
class EventDispatcher
{
public:
    // Deferred events posted by deferred events run in the same poll, for at
    // most kMaxDeferRounds rounds.
    static constexpr size_t kMaxDeferRounds = 1000;
    struct Options
    {
        // Statistics type of the poll as a whole.
        int pollStatType = StatType::kDrawing;
        // Plain events posted from the main thread run at once, inside the post
        // (the main thread's own dispatcher).
        bool runImmediatelyOnMainThread = false;
        // Input buffers; 0 takes the worker count of the thread pool.
        size_t bufferCount = 0;
    };

    EventDispatcher() : EventDispatcher(Options{}) {}
    explicit EventDispatcher(Options options);
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Creates the input buffers (a post before init creates them too); after a
    // shut-down it takes posts again.
    void init();

    EventPtr addEventEx(const std::string& name, Event::Callback callback);
    EventPtr addEvent(Event::Callback callback) { return addEventEx("Event", std::move(callback)); }
    ScheduledEventPtr scheduleEventEx(const std::string& name, Event::Callback callback, int delay);
    ScheduledEventPtr scheduleEvent(Event::Callback callback, int delay)
    {
        return scheduleEventEx("ScheduledEvent", std::move(callback), delay);
    }
    ScheduledEventPtr cycleEventEx(const std::string& name, Event::Callback callback, int delay);
    ScheduledEventPtr cycleEvent(Event::Callback callback, int delay)
    {
        return cycleEventEx("CycleEvent", std::move(callback), delay);
    }
    void deferEventEx(const std::string& name, Event::Callback callback);
    void deferEvent(Event::Callback callback) { deferEventEx("DeferEvent", std::move(callback)); }

    void poll();
    // Runs every plain event, including those the drain itself posts, drops the
    // scheduled and deferred ones, and refuses every later post.
    void shutdown();
    bool isDisabled() const { return m_disabled.load(std::memory_order_acquire); }
    // The events still to run: plain, scheduled and cycle, and deferred ones,
    // those posted since the last poll among them (a cancelled one that waits
    // for its turn to be dropped is not counted).
    size_t getWaitingEventCount();
    // The run plain events kept to serve later posts.
    size_t getSpareEventCount();
    // From the start of shutdown on: work that re-posts itself on every pass
    // stops doing so then, or the drain never ends.
    bool isShuttingDown() const { return m_shuttingDown.load(std::memory_order_acquire); }

private:
    struct alignas(64) ThreadTaskBuffer
    {
        ThreadTaskBuffer();

        std::vector<EventPtr> events;
        std::vector<Event> deferEvents;
        std::vector<ScheduledEventPtr> scheduledEvents;
        // Run plain events that nobody else held, ready to serve later posts.
        std::vector<EventPtr> spareEvents;
        alignas(64) SpinLock lock;
    };

    void ensureBuffers();
    size_t callerBufferIndex();
    ThreadTaskBuffer& callerBuffer() { return *m_threadBuffers[callerBufferIndex()]; }
    ScheduledEventPtr addScheduled(const std::string& name, Event::Callback callback, int delay, int maxCycles);

    // Posts the callback in a spare event of the buffer; null when it has none.
    EventPtr postInSpareEvent(ThreadTaskBuffer& buffer, Event::Callback& callback, const std::string& name);
    // Hands the run events that only the list still holds back to the
    // buffers they were posted through, for reuse by the next posts there.
    void keepSpareEvents(std::vector<EventPtr>& events);
    void returnSpareEvents(ThreadTaskBuffer& buffer, std::vector<EventPtr>& spares);

    void mergeEvents();
    void executeEvents();
    void executeScheduledEvents();
    void executeDeferEvents();
    // Runs one event, timed; an exception it throws is logged and the poll goes on.
    void runEvent(Event& event);

    Options m_options;
    std::atomic<bool> m_disabled{false};
    std::atomic<bool> m_shuttingDown{false};
    std::once_flag m_buffersCreated;
    std::vector<std::unique_ptr<ThreadTaskBuffer>> m_threadBuffers;
    std::vector<EventPtr> m_eventList;
    // Per input buffer, the spares a poll hands back to it.
    std::vector<std::vector<EventPtr>> m_spareEventLists;
    std::vector<Event> m_deferEventList;
    // Set while one poll after another leaves deferred events for the next:
    // the warning is given once per such run.
    bool m_deferRoundsCut = false;
    absl::btree_multiset<ScheduledEventPtr, ScheduledEvent::Compare> m_scheduledEventList;
};

// The logic thread's dispatcher: game, interface and script work.
extern EventDispatcher g_dispatcher;
// The main thread's dispatcher: window and graphics-context work.
extern EventDispatcher g_mainDispatcher;
// The dispatcher of the map's static and animated texts.
extern EventDispatcher g_textDispatcher;
