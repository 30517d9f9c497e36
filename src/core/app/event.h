#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/app/lua_object.h"
#include "core/base/spin_lock.h"

// One unit of queued work: a named callback that a dispatcher runs at most
// once on the thread that polls it. Whoever posts it may cancel it before it
// runs; the callback (and whatever it captured) is released as soon as the
// event can no longer run.
class Event : public LuaObject
{
public:
    using Callback = std::function<void()>;

    Event(Callback callback, std::string name) : m_name(std::move(name)), m_callback(std::move(callback)) {}
    ~Event() override;

    Event(Event&& other) noexcept;
    Event& operator=(Event&& other) noexcept;

    virtual void execute();
    void cancel();

    bool isCanceled() const { return m_canceled.load(std::memory_order_relaxed); }
    bool isExecuted() const { return m_executed.load(std::memory_order_relaxed); }
    const std::string& getName() const { return m_name; }
    bool hasCallback() const;

protected:
    // Runs the callback once. The callback is taken out while it runs, so a
    // cancel (from inside it, or from another thread) never destroys a running
    // callback: the runner drops it afterwards. Returns false, running
    // nothing, when there is no callback or the event is already running
    // (a callback that executes its own event). With keep set, the callback
    // goes back for later runs unless the event was cancelled meanwhile;
    // without it the event stays marked running after the run, so it never
    // runs again.
    bool invokeCallback(bool keep);
    void releaseCallback();

    std::string m_name;
    Callback m_callback;
    std::atomic<bool> m_canceled{false};
    std::atomic<bool> m_executed{false};

private:
    // The dispatcher reuses a plain event that nobody else holds once it has run.
    friend class EventDispatcher;

    // True when nothing of the event's past can show through a reuse: it no
    // longer holds a callback and scripts never gave it fields.
    bool isReusable() const;
    // Makes the event new again, for another post.
    void reuse(Callback callback, const std::string& name);

    // Guards the callback and the running flag against a cancel from another thread.
    mutable SpinLock m_callbackLock;
    bool m_running = false;
    // The dispatcher's input buffer it was posted through, which gets it back
    // as a spare.
    uint32_t m_postBuffer = 0;
};

using EventPtr = std::shared_ptr<Event>;
