#include "core/app/event.h"

#include <mutex>

#include "core/base/scope_guard.h"

Event::~Event() = default;

Event::Event(Event&& other) noexcept :
    m_name(std::move(other.m_name)), m_callback(std::move(other.m_callback)), m_canceled(other.m_canceled.load()),
    m_executed(other.m_executed.load())
{
}

Event& Event::operator=(Event&& other) noexcept
{
    m_name = std::move(other.m_name);
    {
        std::lock_guard lock(m_callbackLock);
        m_callback = std::move(other.m_callback);
        m_running = false;
    }
    m_canceled = other.m_canceled.load();
    m_executed = other.m_executed.load();
    return *this;
}

void Event::execute()
{
    if (!isCanceled() && !isExecuted()) {
        bool ran = false;
        try {
            ran = invokeCallback(false);
        } catch (...) {
            // A failed run counts as the event's one run: it is not run again.
            m_executed.store(true, std::memory_order_release);
            throw;
        }
        if (!ran)
            return;
        // The run took the callback out and dropped it: nothing is left to release.
        m_executed.store(true, std::memory_order_release);
        return;
    }
    releaseCallback();
}

bool Event::hasCallback() const
{
    std::lock_guard lock(m_callbackLock);
    return static_cast<bool>(m_callback);
}

void Event::cancel()
{
    m_canceled = true;
    releaseCallback();
}

bool Event::invokeCallback(bool keep)
{
    Callback callback;
    {
        std::lock_guard lock(m_callbackLock);
        if (m_running || !m_callback)
            return false;
        m_running = true;
        callback = std::move(m_callback);
        m_callback = nullptr;
    }

    if (!keep) {
        // Nothing goes back, so the lock is not taken again: the event stays
        // marked running, which refuses a second run, and the callback is
        // destroyed here after the call, however the call ends.
        callback();
        return true;
    }

    // However the callback ends, the event stops running and keeps or drops it.
    const ScopeGuard finish([&] {
        Callback dropped;
        {
            std::lock_guard lock(m_callbackLock);
            m_running = false;
            if (!isCanceled())
                m_callback = std::move(callback);
            else
                dropped = std::move(callback);
        }
        // Whatever the callback captured is destroyed outside the lock.
    });
    callback();
    return true;
}

void Event::releaseCallback()
{
    Callback dropped;
    {
        std::lock_guard lock(m_callbackLock);
        dropped = std::move(m_callback);
        m_callback = nullptr;
    }
}

// Both run only while the dispatcher holds the one handle to the event, so
// nothing can reach it from another thread and the callback lock is not taken.
bool Event::isReusable() const
{
    return getFieldsTableRef() < 0 && !m_callback;
}

void Event::reuse(Callback callback, const std::string& name)
{
    m_name = name;
    m_callback = std::move(callback);
    m_running = false;
    m_canceled.store(false, std::memory_order_relaxed);
    m_executed.store(false, std::memory_order_relaxed);
}
