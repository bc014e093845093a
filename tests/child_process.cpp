/*
 * Starts child processes with posix_spawn, collects their output and reaps them. ChildMode objects
 * fill a registry by name while the program initialises; in the child, run_child_mode looks up the
 * name from the first argument and runs its function. In the parent, the constructor spawns,
 * read_output drains the pipe, and wait, wait_for and the destructor share pid_, reaped_ and
 * status_, so that an ended child is reaped once. With a pipe, call read_output before waiting: a
 * child that has filled the pipe blocks until somebody reads.
 */
#include "tests/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

extern char** environ;

namespace quarntest {

namespace {

constexpr const char* kModeFlag = "--child=";
constexpr int kUnknownMode = 2;
// How often wait_for looks whether the child has ended: short against the seconds it waits.
constexpr std::chrono::milliseconds kWaitStep{10};

// The map is built on the first call, so ChildMode objects in any source file can register during
// static initialisation, whatever order the files are initialised in.
std::map<std::string, ChildMain>& modes() {
    static std::map<std::string, ChildMain> registered;
    return registered;
}

// posix_spawn's file actions, released with the object.
class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

// A second mode under the same name replaces the first.
ChildMode::ChildMode(const char* name, ChildMain main) { modes()[name] = main; }

std::optional<int> run_child_mode(int argc, char** argv) {
    const size_t flagSize = std::strlen(kModeFlag);
    if (argc < 2 || std::strncmp(argv[1], kModeFlag, flagSize) != 0) return std::nullopt;
    // The flag is 8 characters long, so "--child=echo" looks up "echo".
    const auto mode = modes().find(argv[1] + flagSize);
    if (mode == modes().end()) {
        std::fprintf(stderr, "%s: no child mode %s\n", argv[0], argv[1] + flagSize);
        return kUnknownMode;
    }
    return mode->second(ChildArgs(argv + 2, argv + argc));
}

std::string this_program() {
    boost::system::error_code ec;
    return boost::filesystem::read_symlink("/proc/self/exe", ec).string();
}

ChildProcess::ChildProcess(const std::string& mode, const ChildArgs& args, ChildOutput output,
                           const std::string& program) {
    const std::string file = program.empty() ? this_program() : program;
    std::vector<std::string> texts{file, kModeFlag + mode};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into texts, which must stay unchanged until the spawn; an empty argument
    // still yields a valid pointer, to its terminating zero.
    for (std::string& t : texts) argv.push_back(&t[0]);
    argv.push_back(nullptr);

    FileActions actions;
    // Both ends stay -1 without a pipe; the closing code and read_output take that as nothing to
    // do.
    int pipeEnds[2] = {-1, -1};
    if (output == ChildOutput::kPipe) {
        // Close-on-exec, so that no other child started meanwhile holds the pipe open.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            startError_ = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        ::posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[1], STDERR_FILENO);
    }
    if (output == ChildOutput::kDiscarded) {
        ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
    }
    // What the test printed so far comes before what the child prints.
    std::fflush(stdout);
    std::fflush(stderr);
    // posix_spawn returns the error number itself, so the message is made from that and not from
    // errno.
    const int error = ::posix_spawn(&pid_, file.c_str(), actions.get(), nullptr, argv.data(), environ);
    // The parent must give up its copy of the write end, or read_output would never see the end of
    // the output.
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    output_ = pipeEnds[0];
    if (error != 0) {
        // started(), the waits and the destructor all go by pid_ > 0, so a failed start must not
        // leave another value here.
        pid_ = -1;
        startError_ = "posix_spawn " + file + ": " + std::strerror(error);
    }
}

ChildProcess::~ChildProcess() {
    if (output_ >= 0) ::close(output_);
    // Once reaped, the process number may belong to another process, which must not be killed.
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string ChildProcess::read_output() {
    std::string text;
    if (output_ < 0) return text;
    char buf[4096];
    // Zero bytes mean that all write ends are closed. An interrupted read is tried again; another
    // error ends the loop with the text read so far.
    for (ssize_t n; (n = ::read(output_, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(output_);
    // A further call finds no pipe and returns an empty text.
    output_ = -1;
    return text;
}

int ChildProcess::wait(int options) {
    if (pid_ <= 0 || reaped_) return status_;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, options)) < 0 && errno == EINTR) {
    }
    if (got != pid_) return status_;
    // Under WUNTRACED the status may be that of a child merely stopped. It is returned but not
    // kept, so a later call can still collect the end.
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
        reaped_ = true;
        status_ = status;
    }
    return status;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && !reaped_) {
        int status = 0;
        // The child is looked at before the clock, so even a limit of 0 finds one that has already
        // ended.
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
            reaped_ = true;
            status_ = status;
        } else if ((got < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(kWaitStep);
        }
    }
    // Reached without a reaped child only when none was started.
    if (!reaped_) return std::nullopt;
    return status_;
}

}  // namespace quarntest
