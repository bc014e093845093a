#include "common/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include "common/regular_file.h"

namespace quarn {

namespace {

// Room left in a file name (255 bytes on the usual file systems) for the temporary name's dot,
// process id, counter and suffix.
constexpr size_t kMaxStemInTemporaryName = 200;
// Temporary names tried before a write gives up: each try takes a new counter value, so only
// stale files of an earlier process with this process's id (or a writer with the same id in
// another pid namespace) can be in the way, and a hundred of those mean a folder nobody cleans.
constexpr int kTemporaryNameAttempts = 100;
constexpr size_t kCopyChunk = 1 << 20;

std::atomic<unsigned long> gTemporaryCounter{0};

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Moves source onto target unless target exists. The exclusive rename does it in one step; on a
// file system without it, a hard link fails just as well on a taken name, and the source name is
// removed once the link stands.
FileWrite move_unless_taken(const std::string& source, const std::string& target, std::string* error) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return FileWrite::kWritten;
    if (errno == EEXIST) return FileWrite::kTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        set_error(error, errno_text("rename failed"));
        return FileWrite::kFailed;
    }
    if (::link(source.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return FileWrite::kTaken;
        set_error(error, errno_text("link failed"));
        return FileWrite::kFailed;
    }
    ::unlink(source.c_str());
    return FileWrite::kWritten;
}

// A file under a fresh temporary name in the folder of its final name, removed unless published.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& finalPath) {
        const size_t slash = finalPath.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
        // A name unique within the process, and the process id against other processes; O_EXCL
        // makes sure that even a stale file of an earlier process with the same id is never
        // written into.
        for (int attempt = 0; attempt < kTemporaryNameAttempts && fd_ < 0; ++attempt) {
            path_ = folder + "." + name.substr(0, kMaxStemInTemporaryName) + "." + std::to_string(::getpid()) +
                    "-" + std::to_string(gTemporaryCounter.fetch_add(1)) + ".part";
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        // Without a file of its own the last name tried is another's (or nobody's): never removed.
        if (fd_ < 0) {
            error_ = errno_text("cannot create a temporary file");
            path_.clear();
        }
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!published_ && !path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool ok() const { return fd_ >= 0 && error_.empty(); }
    const std::string& error() const { return error_; }

    bool append(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (ok() && size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = errno_text("write failed");
                return false;
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
        return ok();
    }

    void fail(const std::string& text) { error_ = text; }

    // Closes the file (some file systems report a failed write only here) and moves it onto
    // finalPath.
    FileWrite publish(const std::string& finalPath, Existing existing) {
        if (!ok()) return FileWrite::kFailed;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            error_ = errno_text("close failed");
            return FileWrite::kFailed;
        }
        if (existing == Existing::kReplace) {
            if (::rename(path_.c_str(), finalPath.c_str()) != 0) {
                error_ = errno_text("rename failed");
                return FileWrite::kFailed;
            }
            published_ = true;
            return FileWrite::kWritten;
        }
        return publish_unless_taken(finalPath);
    }

private:
    FileWrite publish_unless_taken(const std::string& finalPath) {
        const FileWrite outcome = move_unless_taken(path_, finalPath, &error_);
        if (outcome == FileWrite::kWritten) published_ = true;
        return outcome;
    }

    std::string path_;
    std::string error_;
    int fd_ = -1;
    bool published_ = false;
};

FileWrite finish(TemporaryFile& file, const std::string& path, Existing existing, std::string* error) {
    const FileWrite outcome = file.publish(path, existing);
    if (outcome == FileWrite::kFailed) set_error(error, file.error());
    return outcome;
}

std::string extension_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(dot);
}

}  // namespace

FileWrite write_file_atomically(const std::string& path, const void* data, size_t size, Existing existing,
                                std::string* error) {
    TemporaryFile file(path);
    file.append(data, size);
    return finish(file, path, existing, error);
}

FileWrite write_image_atomically(const std::string& path, const cv::Mat& img, const std::vector<int>& params,
                                 Existing existing, std::string* error) {
    if (img.empty()) {
        set_error(error, "empty image");
        return FileWrite::kFailed;
    }
    // One buffer per thread, kept across pages, so that encoding a page maps no new memory.
    thread_local std::vector<uchar> encoded;
    try {
        if (!cv::imencode(extension_of(path), img, encoded, params)) {
            set_error(error, "the image could not be encoded");
            return FileWrite::kFailed;
        }
    } catch (const cv::Exception& e) {
        // The reason goes on one log line; the image library's messages hold line breaks.
        std::string reason = e.what();
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        while (!reason.empty() && reason.back() == ' ') reason.pop_back();
        set_error(error, "the image could not be encoded: " + reason);
        return FileWrite::kFailed;
    }
    return write_file_atomically(path, encoded.data(), encoded.size(), existing, error);
}

FileWrite copy_file_atomically(const std::string& source, const std::string& target, std::string* error) {
    RegularFile in(source);
    if (!in.is_open()) {
        set_error(error, in.not_regular() ? "the source is " + in.problem() + ", not a regular file"
                                          : "cannot open the source: " + in.problem());
        return FileWrite::kFailed;
    }
    TemporaryFile file(target);
    std::vector<char> chunk(kCopyChunk);
    // The size read at the start bounds the copy: a file that grows meanwhile is not followed.
    off_t left = in.status().st_size;
    while (file.ok() && left > 0) {
        const ssize_t n = ::read(in.fd(), chunk.data(), static_cast<size_t>(std::min<off_t>(left, kCopyChunk)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) file.fail(errno_text("read failed"));
        if (n == 0) file.fail("the source ended early");
        if (n <= 0) break;
        file.append(chunk.data(), static_cast<size_t>(n));
        left -= n;
    }
    return finish(file, target, Existing::kKeep, error);
}

FileWrite rename_file_atomically(const std::string& source, const std::string& target, std::string* error) {
    return move_unless_taken(source, target, error);
}

std::string numbered_path(const std::string& path, int k) {
    if (k == 0) return path;
    const std::string extension = extension_of(path);
    return path.substr(0, path.size() - extension.size()) + "_" + std::to_string(k) + extension;
}

}  // namespace quarn
