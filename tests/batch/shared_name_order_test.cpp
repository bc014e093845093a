#include "batch/shared_name_order.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Papers of two scans: 1 and 3 share "b.jpg" (in other folders, one behind a backslash), 2 has
// names of its own. Paper 3 takes its turn only after paper 1; paper 2 never waits.
TEST(SharedNameOrder, PaperWaitsOnlyForEarlierPapersSharingAScanName) {
    const std::vector<std::string> scans = {"x/a.jpg", "x/b.jpg", "x/c.jpg", "x/d.jpg", "y\\b.jpg", "y/e.jpg"};
    SharedNameOrder order(scans, 2);
    std::atomic<bool> thirdIn{false};
    std::thread third([&] {
        const SharedNameOrder::Turn turn(&order, 3);
        thirdIn = true;
    });
    { const SharedNameOrder::Turn turn(&order, 2); }  // would hang the test if it waited
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(thirdIn);
    { const SharedNameOrder::Turn turn(&order, 1); }
    third.join();
    EXPECT_TRUE(thirdIn);
}

TEST(SharedNameOrder, ReleaseEndsEveryWait) {
    SharedNameOrder order({"a.jpg", "a.jpg"}, 1);
    std::thread second([&] { const SharedNameOrder::Turn turn(&order, 2); });
    order.release_all();
    second.join();
    { const SharedNameOrder::Turn none(nullptr, 1); }  // no order: nothing to wait for
}

}  // namespace
