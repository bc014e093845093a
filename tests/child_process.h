// Child processes of the tests: a test that needs a process of its own (to set a file-size limit,
// to drop to an unprivileged user, to be frozen or killed) starts its test program afresh in a
// child mode, by posix_spawn. The child is never a bare fork of the test: a fork inherits the state
// of OpenCV's thread pool without its threads, and a forked batch once sat for 15 minutes in
// cv::resize -> cv::parallel_for_ -> a TBB wait for workers that were never there.
//
// A test program declares its child modes at namespace scope:
//
//   const quarntest::ChildMode kWriteChild("write-under-limit", [](const quarntest::ChildArgs& args) { ... });
//
// and starts one with ChildProcess("write-under-limit", {folder}, ChildOutput::kInherited); the
// program's main (tests/test_main.cpp) runs the mode instead of the tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quarntest {

using ChildArgs = std::vector<std::string>;
// A child mode's body: its return value is the child's exit code.
using ChildMain = int (*)(const ChildArgs& args);

// Registers a child mode of this test program under `name`.
class ChildMode {
public:
    ChildMode(const char* name, ChildMain main);
};

// Runs the child mode that argv names ("<program> --child=<name> <args>..."), if any, and returns
// its exit code; nullopt when argv names none (the tests run); 2 for a mode not registered.
std::optional<int> run_child_mode(int argc, char** argv);

// The running program's own file (/proc/self/exe).
std::string this_program();

// Where the child's standard output and standard error go.
enum class ChildOutput {
    kInherited,  // the test's own
    kPipe,       // a pipe, read with read_output()
    kDiscarded,  // /dev/null
};

// One child process; a child still running when the object goes (a test that stopped at a failed
// assertion) is killed and reaped, so that no child outlives its test.
class ChildProcess {
public:
    // Starts `program` (this test program when empty) as "<program> --child=<mode> <args>...".
    ChildProcess(const std::string& mode, const ChildArgs& args, ChildOutput output, const std::string& program = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The error of a start that failed.
    const std::string& start_error() const { return startError_; }

    // Everything the child writes to the pipe until it closes it (ends).
    std::string read_output();
    // waitpid on the child with `options` (0 or WUNTRACED) and returns the status; once the child
    // has ended (and is reaped, so that its number is no longer signalled) the status of its end.
    int wait(int options = 0);
    // The status of the child's end, or nullopt when it is still running after `limit`.
    std::optional<int> wait_for(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;  // of the child's end, once reaped
    int output_ = -1;  // read end of the pipe
    std::string startError_;
};

}  // namespace quarntest
