// Scan files that the reader must refuse without harm: a named pipe with a guard that frees
// whatever waits to open it, and images larger than any scan, made without the memory they would
// take to decode.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

namespace batchtest {

// A named pipe that nothing writes to. Opening it for reading waits for a writer for ever, so a
// guard thread opens it for writing, without blocking, every few milliseconds: that succeeds only
// while something has it open for reading, which the reader under test must never do; the guard
// then closes it at once, the reader meets the end of the file and goes on, and the test fails on
// was_opened() instead of hanging.
class GuardedPipe {
public:
    explicit GuardedPipe(const std::string& path) : path_(path), made_(::mkfifo(path.c_str(), 0600) == 0) {
        if (made_) guard_ = std::thread([this] { free_readers(); });
    }
    ~GuardedPipe() {
        stop_ = true;
        if (guard_.joinable()) guard_.join();
    }
    GuardedPipe(const GuardedPipe&) = delete;
    GuardedPipe& operator=(const GuardedPipe&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }
    // Whether anything opened the pipe for reading.
    bool was_opened() const { return opened_; }

private:
    static constexpr std::chrono::milliseconds kPoll{5};

    void free_readers() {
        while (!stop_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opened_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(kPoll);
        }
    }

    std::string path_;
    bool made_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread guard_;
};

// A valid gray JPEG of width x height pixels of one grey, written row by row: 10,001 x 15,000
// pixels take 1.7 MB and 0.16 s to write and a few kilobytes of memory, where decoding them takes
// 150 MB. False when the file cannot be written.
inline bool write_uniform_jpeg(const std::string& path, unsigned width, unsigned height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(width, 230);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

// The first bytes of a PNG file: its signature and an image header declaring width x height gray
// pixels (with no checksum, so that no decoder goes past it).
inline std::vector<unsigned char> png_header(uint32_t width, uint32_t height) {
    std::vector<unsigned char> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
    for (unsigned char c : {8, 0, 0, 0, 0, 0, 0, 0, 0}) b.push_back(c);  // 8-bit gray; a zero checksum
    return b;
}

}  // namespace batchtest
