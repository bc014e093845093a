// Opening a file that comes from outside (a scan) for reading, without ever blocking on it.
//
// open() on a named pipe waits for a writer, for ever when none comes: a pipe given as a scan
// once held a batch in its first read, and not one paper was called back. A device reads without
// end (/dev/zero) or not at all. Only regular files are opened, and the test is made on the
// descriptor that is read afterwards, so that a name changed between the test and the read cannot
// slip a pipe in.
#pragma once

#include <string>

#include <sys/stat.h>

namespace quarn {

class RegularFile {
public:
    // Opens path (a link to a regular file is followed) for reading when it is a regular file.
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // The descriptor (close-on-exec, blocking reads as usual), or -1.
    int fd() const { return fd_; }
    // The file's status as taken from the open descriptor.
    const struct stat& status() const { return status_; }
    // When not open: the file exists but is not a regular file (problem() then says what it is).
    bool not_regular() const { return notRegular_; }
    // When not open: what the file is ("a named pipe", "a character device", "a folder", ...) or
    // why it could not be opened (the system's text).
    const std::string& problem() const { return problem_; }

    // Reads up to size bytes into dest from the current offset, across short reads and
    // interruptions; returns the bytes read (fewer at the end of the file or on an error).
    size_t read_up_to(void* dest, size_t size);

private:
    int fd_ = -1;
    struct stat status_ {};
    bool notRegular_ = false;
    std::string problem_;
};

// What a file of this mode is, in words: "a named pipe", "a character device", "a block device",
// "a socket", "a folder"; "a regular file" or "not a regular file" otherwise.
const char* file_kind(mode_t mode);

}  // namespace quarn
