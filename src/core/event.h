#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "script/lua_object.h"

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
    bool hasCallback() const { return static_cast<bool>(m_callback); }

protected:
    // Runs the callback; a cancel from inside it takes effect, and the callback
    // is released, only once the call has returned.
    void invokeCallback();
    void releaseCallback();

    std::string m_name;
    Callback m_callback;
    std::atomic<bool> m_canceled{false};
    std::atomic<bool> m_executed{false};

private:
    bool m_running = false;
};

using EventPtr = std::shared_ptr<Event>;
