#include "host/console_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;

namespace quarnhost {

StdoutRedirect::StdoutRedirect(bool toStderr) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int target = toStderr ? ::dup(STDERR_FILENO) : ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && target >= 0) ::dup2(target, STDOUT_FILENO);
    if (target >= 0) ::close(target);
}

StdoutRedirect::~StdoutRedirect() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
}

FdBuf::int_type FdBuf::overflow(int_type c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = static_cast<char>(c);
    return ::write(fd_, &ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize FdBuf::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, s + done, static_cast<size_t>(n - done));
        if (w <= 0) break;
        done += w;
    }
    return done;
}

std::string open_log_file() {
    char exe[4096] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    const std::string logRoot = fs::path(std::string(exe, static_cast<size_t>(n))).parent_path().string() + "/log_dll/";
    boost::system::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        char target[4096] = {0};
        const ssize_t len = ::readlink(it->path().c_str(), target, sizeof target - 1);
        if (len <= 0) continue;
        const fs::path file(std::string(target, static_cast<size_t>(len)));
        if (file.string().compare(0, logRoot.size(), logRoot) == 0 && file.extension() == ".log") return file.string();
    }
    return {};
}

}  // namespace quarnhost
