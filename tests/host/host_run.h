// Running the host program as a user does, from the programs' folder, in the host tests.
#pragma once

#include <sys/wait.h>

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

}  // namespace quarnhost_test
