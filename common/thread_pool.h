// A fixed set of worker threads serving one first-in-first-out queue of tasks. Each task's result
// (int for every use in the library) comes back through a future. Destroying the pool runs every
// task still queued, then joins the workers. A task logs where the thread that queued it logs: into
// that thread's log capture, when it has one.
#pragma once

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/logger.h"

class ThreadPool {
public:
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ThreadPool(ThreadPool&&) = delete;
    ThreadPool& operator=(ThreadPool&&) = delete;

    // Binds the callable to its arguments (by value; pass std::ref for a reference) and queues it.
    // An exception of the task is raised again by get on the returned future.
    // Throws std::runtime_error("enqueue on stopped ThreadPool") once the pool is being destroyed.
    template <class F, class... Args>
    auto enqueue(F&& f, Args&&... args) -> std::future<std::invoke_result_t<F, Args...>>;

private:
    void worker_loop();
    void stop_and_join();

    std::vector<std::thread> workers;
    std::queue<std::function<void()>> tasks;
    std::mutex queueMutex;
    std::condition_variable condition;
    bool stop = false;
};

inline ThreadPool::ThreadPool(unsigned threads) {
    workers.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i) workers.emplace_back([this] { worker_loop(); });
    } catch (...) {
        // A thread that could not be started: end the ones that were, or their destruction aborts.
        stop_and_join();
        throw;
    }
}

inline ThreadPool::~ThreadPool() { stop_and_join(); }

inline void ThreadPool::stop_and_join() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stop = true;
    }
    condition.notify_all();
    for (std::thread& worker : workers) worker.join();
}

inline void ThreadPool::worker_loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            condition.wait(lock, [this] { return stop || !tasks.empty(); });
            // Queued tasks still run after stop: a worker leaves only an empty queue.
            if (stop && tasks.empty()) return;
            task = std::move(tasks.front());
            tasks.pop();
        }
        task();
    }
}

template <class F, class... Args>
auto ThreadPool::enqueue(F&& f, Args&&... args) -> std::future<std::invoke_result_t<F, Args...>> {
    using Result = std::invoke_result_t<F, Args...>;
    auto task = std::make_shared<std::packaged_task<Result()>>(
        std::bind(std::forward<F>(f), std::forward<Args>(args)...));
    std::future<Result> result = task->get_future();
    quarn::LogCapture* capture = quarn::current_log_capture();
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (stop) throw std::runtime_error("enqueue on stopped ThreadPool");
        tasks.emplace([task, capture] {
            const quarn::LogCaptureScope scope(capture);
            (*task)();
        });
    }
    condition.notify_one();
    return result;
}
