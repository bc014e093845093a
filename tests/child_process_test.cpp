// The tests' child processes start afresh: nothing of the parent's threads reaches them. A fork
// taken while the parent was inside cv::parallel_for_ gave a child whose OpenCV work ran on its
// calling thread alone, for good (OpenCV's "inside a parallel loop" flag came along, the threads
// did not); a fork taken as TBB's workers came and went once left a batch waiting for them forever.
#include "tests/child_process.h"

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

using quarntest::ChildOutput;
using quarntest::ChildProcess;

// The child's loop waits this long for its second stripe to start on another thread: far beyond
// the milliseconds a fresh thread pool takes, also on a loaded machine.
constexpr std::chrono::seconds kMeetLimit{20};
// And the test waits this long for the child, which ends in well under a second when it works.
constexpr std::chrono::seconds kChildLimit{60};
constexpr int kThreadsMet = 0;
constexpr int kThreadsNeverMet = 1;
constexpr int kNoThreadPool = 3;  // an OpenCV built without a parallel framework

// Two stripes of one cv::parallel_for_, each waiting until both have started: they meet only when
// OpenCV runs them on two threads.
int run_two_meeting_stripes(const quarntest::ChildArgs&) {
    cv::setNumThreads(2);
    if (cv::getNumThreads() < 2) return kNoThreadPool;
    std::atomic<int> started{0};
    const auto end = std::chrono::steady_clock::now() + kMeetLimit;
    cv::parallel_for_(
        cv::Range(0, 2),
        [&](const cv::Range&) {
            ++started;
            while (started < 2 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        2);
    return started >= 2 ? kThreadsMet : kThreadsNeverMet;
}

const quarntest::ChildMode kMeetingStripes("two-meeting-stripes", &run_two_meeting_stripes);

// Holds OpenCV's thread pool inside a cv::parallel_for_ until the object goes.
class BusyThreadPool {
public:
    BusyThreadPool()
        : thread_([this] {
              cv::parallel_for_(cv::Range(0, 2), [this](const cv::Range&) {
                  ++inside_;
                  while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              });
          }) {
        while (inside_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BusyThreadPool() {
        release_ = true;
        thread_.join();
    }

private:
    std::atomic<int> inside_{0};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

TEST(ChildProcess, RunsOpenCvsThreadsWhileTheParentIsInsideAParallelLoop) {
    const BusyThreadPool busy;
    ChildProcess child("two-meeting-stripes", {}, ChildOutput::kInherited);
    ASSERT_TRUE(child.started()) << child.start_error();
    const std::optional<int> status = child.wait_for(kChildLimit);
    ASSERT_TRUE(status.has_value()) << "the child hung";
    ASSERT_TRUE(WIFEXITED(*status));
    if (WEXITSTATUS(*status) == kNoThreadPool) GTEST_SKIP() << "this OpenCV runs its loops on one thread";
    EXPECT_EQ(WEXITSTATUS(*status), kThreadsMet) << "the child's loop ran on one thread: it took the parent's pool state";
}

// Prints its arguments on standard output, then a mark on standard error.
int echo_arguments(const quarntest::ChildArgs& args) {
    for (const std::string& a : args) std::printf("[%s]", a.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "|err");
    return 7;
}

const quarntest::ChildMode kEcho("echo", &echo_arguments);

// Arguments reach the child as they are, GoogleTest's flags among them, and both of its outputs
// come back through one pipe.
TEST(ChildProcess, HandsItsArgumentsOverAndItsOutputBack) {
    ChildProcess child("echo", {"a b", "", "--gtest_list_tests"}, ChildOutput::kPipe);
    ASSERT_TRUE(child.started()) << child.start_error();
    EXPECT_EQ(child.read_output(), "[a b][][--gtest_list_tests]|err");
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
