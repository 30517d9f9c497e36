/*
 * Keeps a callback until it has run or been canceled, then drops it. execute() and cancel() meet
 * in releaseCallback(), which holds back while m_running says the call is still in progress.
 */
#include "core/event.h"

Event::~Event() = default;

Event::Event(Event&& other) noexcept :
    m_name(std::move(other.m_name)), m_callback(std::move(other.m_callback)), m_canceled(other.m_canceled.load()),
    m_executed(other.m_executed.load())
{
}

Event& Event::operator=(Event&& other) noexcept
{
    m_name = std::move(other.m_name);
    m_callback = std::move(other.m_callback);
    m_canceled = other.m_canceled.load();
    m_executed = other.m_executed.load();
    return *this;
}

void Event::execute()
{
    if (!isCanceled() && !isExecuted()) {
        // An event without a callback returns early and never counts as executed.
        if (!m_callback)
            return;
        invokeCallback();
        m_executed = true;
    }
    releaseCallback();
}

void Event::cancel()
{
    m_canceled = true;
    releaseCallback();
}

void Event::invokeCallback()
{
    m_running = true;
    struct Reset
    {
        // Clears the flag when the callback throws, too.
        bool& running;
        ~Reset() { running = false; }
    } reset{m_running};
    m_callback();
}

void Event::releaseCallback()
{
    // Never destroy a callback while it runs: the caller releases it afterwards.
    if (!m_running)
        m_callback = nullptr;
}
