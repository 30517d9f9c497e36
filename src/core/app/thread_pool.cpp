/*
 * Runs queued tasks on a fixed set of threads. Submitted work goes through enqueue, which pushes
 * under the mutex and wakes one worker; workerLoop pops, runs the task unlocked and signals m_idle
 * once nothing is queued or running. The destructor waits for that idle state before it sets
 * m_stopping and joins.
 */
#include "core/app/thread_pool.h"

#include <exception>
#include <stdexcept>

#include "core/app/logger.h"

namespace {
thread_local const ThreadPool* t_pool = nullptr;
}

ThreadPool::ThreadPool(std::size_t threadCount)
{
    m_workers.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i)
        m_workers.emplace_back([this] { workerLoop(); });
}

ThreadPool::~ThreadPool()
{
    wait();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_taskAvailable.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

void ThreadPool::detach(std::function<void()> task)
{
    enqueue([task = std::move(task)] {
        // An exception leaving a thread's function would end the process, so it stops here.
        try {
            task();
        } catch (const std::exception& e) {
            g_logger.error("thread pool task failed: {}", e.what());
        } catch (...) {
            g_logger.error("thread pool task failed with an unknown exception");
        }
    });
}

void ThreadPool::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_taskAvailable.notify_one();
}

void ThreadPool::wait()
{
    // A worker waiting for the pool to go idle would wait for itself.
    if (isWorkerThread())
        throw std::logic_error("ThreadPool::wait called from one of the pool's own workers");
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && m_running == 0; });
}

bool ThreadPool::isWorkerThread() const
{
    return t_pool == this;
}

void ThreadPool::workerLoop()
{
    t_pool = this;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_taskAvailable.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_tasks.empty())
            return;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Counted under the same lock as the pop, so wait() never sees an empty queue while a task
        // is in hand.
        ++m_running;
        lock.unlock();
        task();
        // Destroys the task's captures outside the lock and before m_running falls, so wait()
        // returns after they are gone.
        task = nullptr;
        lock.lock();
        --m_running;
        if (m_tasks.empty() && m_running == 0)
            m_idle.notify_all();
    }
}
