#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// A fixed set of worker threads taking tasks in submission order. The workers
// start at once; destroying the pool waits for every queued task, then joins.
class ThreadPool
{
public:
    explicit ThreadPool(std::size_t threadCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    std::size_t getThreadCount() const { return m_workers.size(); }

    // Runs the task on a worker; nobody waits for it. An exception it throws is
    // logged and goes no further.
    void detach(std::function<void()> task);

    // Runs the task on a worker; the future gives its result or its exception.
    template<typename F, typename R = std::invoke_result_t<std::decay_t<F>>>
    std::future<R> submit(F&& task)
    {
        auto packaged = std::make_shared<std::packaged_task<R()>>(std::forward<F>(task));
        std::future<R> future = packaged->get_future();
        enqueue([packaged] { (*packaged)(); });
        return future;
    }

    // Blocks until every task queued so far, and every task those queue, has run.
    // Must not be called from one of the pool's own workers (it throws).
    void wait();

    // True on one of this pool's workers.
    bool isWorkerThread() const;

private:
    void enqueue(std::function<void()> task);
    void workerLoop();

    std::vector<std::thread> m_workers;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_running = 0;
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_taskAvailable;
    std::condition_variable m_idle;
};
