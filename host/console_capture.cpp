/*
 * Points standard output elsewhere for the lifetime of an object, while a stream buffer can still
 * write to the saved descriptor.
 */
#include "host/console_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace quarnhost {

StdoutRedirect::StdoutRedirect(bool toStderr) {
    // Text still buffered by stdio must leave before the switch, or it would come out at the new
    // target.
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

// A partial write continues where it stopped; returning less than n makes the stream fail.
std::streamsize FdBuf::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, s + done, static_cast<size_t>(n - done));
        if (w <= 0) break;
        done += w;
    }
    return done;
}

}  // namespace quarnhost
