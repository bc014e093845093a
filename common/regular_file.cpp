#include "common/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quarn {

const char* file_kind(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "not a regular file";
}

RegularFile::RegularFile(const std::string& path) {
    // Looked at by name first, so that a device given as a scan is not even opened: opening or
    // closing one can act (a watchdog starts its timer, a tape drive rewinds).
    struct stat byName {};
    if (::stat(path.c_str(), &byName) != 0) {
        problem_ = std::strerror(errno);
        return;
    }
    if (!S_ISREG(byName.st_mode)) {
        notRegular_ = true;
        problem_ = file_kind(byName.st_mode);
        return;
    }
    // The name may have been changed meanwhile: without blocking, a pipe put there opens at once
    // and is told by the descriptor's own status below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem_ = std::strerror(errno);
        return;
    }
    if (::fstat(fd, &status_) != 0) {
        problem_ = std::strerror(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(status_.st_mode)) {
        notRegular_ = true;
        problem_ = file_kind(status_.st_mode);
        ::close(fd);
        return;
    }
    // Reads of a regular file never wait for a writer; blocking mode again all the same, so that
    // a file system that passes the flag on (some network and user-space ones) reads as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

size_t RegularFile::read_up_to(void* dest, size_t size) {
    char* out = static_cast<char*>(dest);
    size_t done = 0;
    while (fd_ >= 0 && done < size) {
        const ssize_t n = ::read(fd_, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace quarn
