// Large image buffers of a batch kept for the next paper instead of being given back.
//
// A paper's large images (its scans, their grey copies, the warped page and its grey copy) are
// some megabytes each: glibc maps a buffer that large afresh for every allocation and unmaps it
// when it is freed, so every scan would cost its buffers' pages again, some 13,000 page faults a
// page on a 300-dpi colour sheet. A Mat made by recycled_image() takes its buffer from this
// library's own keeper: while a batch call runs (a RecycledImagesScope is alive) a freed buffer
// waits there for the next image of about its size, on whatever thread that image is made, and
// when the last call ends the kept buffers are unmapped. The keeper maps its buffers itself, so
// that none stays behind in glibc's per-thread heaps, except a buffer larger than any before it,
// which it takes from glibc and gives back (what lets glibc keep OpenCV's own working buffers in
// its heap, recycled_images.cpp). Only Mats made this way take part: the host's images, OpenCV's
// own and the process's allocator settings are left as they are.
#pragma once

#include <opencv2/core.hpp>

namespace quarn {

// An empty Mat whose buffer, once an OpenCV function gives it one (create, or any output), comes
// from the keeper and goes back to it when the last Mat that shares it lets go. Buffers below
// about a megabyte are the process allocator's as usual.
cv::Mat recycled_image();

// Marks a batch call: while one is alive freed buffers are kept; when the last one ends they are
// freed. Scopes may nest and overlap on several threads.
class RecycledImagesScope {
public:
    RecycledImagesScope();
    ~RecycledImagesScope();
    RecycledImagesScope(const RecycledImagesScope&) = delete;
    RecycledImagesScope& operator=(const RecycledImagesScope&) = delete;
};

// The keeper's buffers and bytes held for reuse now (for tests and benches).
size_t recycled_images_kept();
size_t recycled_bytes_kept();

}  // namespace quarn
