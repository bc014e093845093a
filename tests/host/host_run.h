// Running the host program as a user does, from the programs' folder, in the host tests.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "common/module_dir.h"

namespace quarnhost_test {

struct HostRun {
    int status;
    std::vector<std::string> lines;
};

enum class Stderr { Dropped, Kept };

// Runs the host program of the programs' folder (the test's working folder), or the given copy of
// it; its standard error is dropped or taken in with standard output.
inline HostRun run_host(const std::string& args, Stderr stderrLines = Stderr::Dropped,
                        const std::string& program = tvk::get_module_dir() + "quarnhost") {
    HostRun r{-1, {}};
    const char* redirect = stderrLines == Stderr::Kept ? " 2>&1" : " 2>/dev/null";
    FILE* pipe = ::popen((program + " " + args + redirect).c_str(), "r");
    if (!pipe) return r;
    char buf[1 << 16];
    std::string all;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) all.append(buf, n);
    const int st = ::pclose(pipe);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1) r.lines.push_back(all.substr(at, nl - at));
    return r;
}

struct LimitedRun {
    bool exited = false;  // ended by itself, not by a signal
    int status = -1;      // its exit status when it exited
    int signal = 0;       // the signal that ended it otherwise
    std::vector<std::string> lines;  // standard output and standard error, in the order written
};

// Runs `program` with `args` as a fresh process (fork, then exec at once: nothing of the test's
// threads is inherited) in which no file may grow past `fileSize` bytes (RLIMIT_FSIZE, which exec
// keeps), with SIGXFSZ at its default action whatever the test's own is, as a shell under
// `ulimit -f` starts a program. Its output comes through a pipe, which the limit does not touch;
// with `stdoutFile`, its standard output goes to that file instead, under the limit.
inline LimitedRun run_under_file_limit(const std::string& program, const std::vector<std::string>& args,
                                       rlim_t fileSize, const std::string& stdoutFile = std::string()) {
    LimitedRun r;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        const int out = stdoutFile.empty() ? fds[1] : ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) ::_exit(125);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGXFSZ, &dfl, nullptr);
        sigset_t set;
        ::sigemptyset(&set);
        ::sigaddset(&set, SIGXFSZ);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileSize;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return r;
    }
    std::string all;
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n > 0) all.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(fds[0]);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.exited = WIFEXITED(st);
    r.status = r.exited ? WEXITSTATUS(st) : -1;
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1) r.lines.push_back(all.substr(at, nl - at));
    return r;
}

}  // namespace quarnhost_test
