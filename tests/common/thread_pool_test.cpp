/*
 * Exercises ThreadPool through the futures that enqueue returns: order, destruction with work
 * still queued, exceptions, reference arguments and enqueueing after the stop. Several tests put
 * the pool in an inner block, so that its destructor has finished before they look at the results.
 * Locals that tasks capture by reference are declared before the pool and so outlive it.
 */
#include "common/thread_pool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ThreadPool, OneWorkerRunsTasksInEnqueueOrder) {
    // Needs no lock: the single worker is the only writer, and the pool is gone before the
    // comparison reads it.
    std::vector<int> order;
    std::vector<std::future<int>> results;
    {
        ThreadPool pool(1);
        for (int i = 0; i < 50; ++i)
            results.push_back(pool.enqueue([&order](int v) {
                order.push_back(v);
                return v * 2;
            }, i));
        for (int i = 0; i < 50; ++i) EXPECT_EQ(results[i].get(), i * 2);
    }
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(ThreadPool, DestructionRunsTheQueuedTasks) {
    std::atomic<int> ran{0};
    std::vector<std::future<int>> results;
    {
        ThreadPool pool(2);
        for (int i = 0; i < 20; ++i)
            results.push_back(pool.enqueue([&ran] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return ++ran;
            }));
    }
    EXPECT_EQ(ran.load(), 20);
    // A zero wait only asks whether the result is there, so a task dropped or still running would
    // show.
    for (auto& r : results) EXPECT_EQ(r.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST(ThreadPool, ThrowingTaskRethrowsThroughItsFutureAndLaterTasksRun) {
    ThreadPool pool(1);
    auto bad = pool.enqueue([]() -> int { throw std::invalid_argument("bad cell"); });
    // With one worker, this runs only if the thread survived the exception before it.
    auto good = pool.enqueue([] { return 7; });
    EXPECT_THROW(bad.get(), std::invalid_argument);
    EXPECT_EQ(good.get(), 7);
}

TEST(ThreadPool, ReferenceWrapperBindsByReference) {
    int slot = 0;
    ThreadPool pool(3);
    auto done = pool.enqueue([](int& target, int value) { return target = value; }, std::ref(slot), 5);
    EXPECT_EQ(done.get(), 5);
    EXPECT_EQ(slot, 5);
}

// The stop flag is set only by the destructor, so a task that keeps enqueueing into its own pool
// meets the stopped pool once the owner destroys it.
TEST(ThreadPool, EnqueueOnStoppedPoolThrows) {
    std::string message;
    std::promise<void> started;
    {
        ThreadPool pool(1);
        ThreadPool* self = &pool;
        pool.enqueue([self, &message, &started] {
            started.set_value();
            for (;;) {
                try {
                    self->enqueue([] { return 0; });
                } catch (const std::runtime_error& e) {
                    message = e.what();
                    return 0;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Makes sure the task is already looping when the destructor starts; its only way out is
        // then the exception from enqueue.
        started.get_future().wait();
    }
    EXPECT_EQ(message, "enqueue on stopped ThreadPool");
}

}  // namespace
