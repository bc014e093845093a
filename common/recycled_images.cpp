#include "common/recycled_images.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quarn {

namespace {

// Smaller buffers come from the allocator's heap and cost no mapping.
constexpr size_t kMinKeptBytes = size_t(1) << 20;
// Buffers are made in sizes a sixteenth of their leading power of two apart (at most 6 % more
// than asked for), so that the scans of a batch, which differ by a few rows and columns, share
// sizes.
constexpr int kSizeStepsPerOctave = 16;
// A kept buffer serves an image up to a quarter smaller than itself: the scans of a batch differ
// by a few per cent, and a buffer that waits for an image of just its size holds memory meanwhile.
constexpr size_t kMaxSpareShare = 4;
// A kept buffer not taken again within this many later allocations is unmapped: its size is no
// longer asked for. Every kept buffer was in use a moment before, so what the keeper holds never
// goes far past what the call had in use.
constexpr uint64_t kMaxKeptAge = 64;
constexpr size_t kMaxKeptTotal = size_t(512) << 20;
// glibc maps every allocation above a threshold afresh and unmaps it when it is freed, and
// raises the threshold to the size of a mapped buffer freed, up to this size. The working buffers
// that OpenCV makes for itself (a window's scale space, some MB each) then come from its heap and
// are reused; if no large buffer were ever freed to glibc they would be mapped for every window.
// So a buffer larger than any given back so far comes from glibc and goes back to it; the others
// are mapped by the keeper, so that none of them stays behind in one of glibc's per-thread heaps
// once it is no longer used.
constexpr size_t kGlibcMaxMappingThreshold = size_t(32) << 20;
// UMatData::allocatorFlags_ of a buffer that came from glibc.
constexpr int kFromGlibc = 1;

size_t size_class(size_t bytes) {
    size_t octave = 1;
    while (octave * 2 <= bytes) octave *= 2;
    const size_t step = std::max<size_t>(1, octave / kSizeStepsPerOctave);
    return (bytes + step - 1) / step * step;
}

uchar* map_buffer(size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) CV_Error(cv::Error::StsNoMem, "recycled image buffer: out of memory");
    return static_cast<uchar*>(p);
}

void unmap_buffer(uchar* data, size_t size) { ::munmap(data, size); }

// Made once and never destroyed, so that a Mat released at any time after a call (or at exit)
// still finds its allocator.
class Keeper : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data0 && step[i] != cv::Mat::AUTO_STEP) {
                    total = step[i];
                } else {
                    step[i] = total;
                }
            }
            total *= static_cast<size_t>(sizes[i]);
        }
        cv::UMatData* u = new cv::UMatData(this);
        u->size = total;
        if (data0) {
            u->data = u->origdata = static_cast<uchar*>(data0);
            u->flags |= cv::UMatData::USER_ALLOCATED;
            return u;
        }
        uchar* data = nullptr;
        if (total >= kMinKeptBytes) {
            u->size = size_class(total);
            bool fromGlibc = false;
            data = take(u->size, fromGlibc);
            if (!data && !fromGlibc) data = map_buffer(u->size);
            u->allocatorFlags_ = fromGlibc ? kFromGlibc : 0;
        }
        if (!data) data = static_cast<uchar*>(cv::fastMalloc(u->size));
        u->data = u->origdata = data;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override {
        if (!u) return;
        CV_Assert(u->urefcount == 0);
        CV_Assert(u->refcount == 0);
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            if (u->size < kMinKeptBytes || u->allocatorFlags_ == kFromGlibc) {
                cv::fastFree(u->origdata);
            } else if (!keep(u->origdata, u->size)) {
                unmap_buffer(u->origdata, u->size);
            }
            u->origdata = nullptr;
        }
        delete u;
    }

    void open() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++scopes_;
    }

    void close() const {
        std::vector<Buffer> freed;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (--scopes_ > 0) return;
            freed.swap(kept_);
            keptBytes_ = 0;
        }
        for (const Buffer& b : freed) unmap_buffer(b.data, b.size);
    }

    size_t kept() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return kept_.size();
    }

    size_t kept_bytes() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return keptBytes_;
    }

private:
    struct Buffer {
        uchar* data;
        size_t size;
        uint64_t since;  // allocations counted when it was kept
    };

    // The smallest kept buffer that holds `size` bytes and is not more than a quarter larger (the
    // most recently kept of equals), its size written back. Null when there is none; then
    // fromGlibc tells whether the buffer is to come from glibc (larger than any given back to it).
    uchar* take(size_t& size, bool& fromGlibc) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++allocations_;
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->size < size || it->size > size + size / kMaxSpareShare) continue;
            if (best == kept_.end() || it->size <= best->size) best = it;
        }
        if (best == kept_.end()) {
            fromGlibc = size > largestToGlibc_ && size <= kGlibcMaxMappingThreshold;
            if (fromGlibc) largestToGlibc_ = size;
            return nullptr;
        }
        uchar* data = best->data;
        size = best->size;
        keptBytes_ -= best->size;
        kept_.erase(best);
        return data;
    }

    // Keeps the buffer while a call runs, unmapping kept ones no longer asked for and the oldest
    // past the limit. False when no call runs: the caller unmaps it.
    bool keep(uchar* data, size_t size) const {
        std::vector<Buffer> freed;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (scopes_ == 0) return false;
            kept_.push_back({data, size, allocations_});
            keptBytes_ += size;
            while (!kept_.empty() && (keptBytes_ > kMaxKeptTotal || allocations_ - kept_.front().since > kMaxKeptAge)) {
                freed.push_back(kept_.front());
                keptBytes_ -= kept_.front().size;
                kept_.erase(kept_.begin());
            }
        }
        for (const Buffer& b : freed) unmap_buffer(b.data, b.size);
        return true;
    }

    mutable std::mutex mutex_;
    mutable int scopes_ = 0;
    mutable std::vector<Buffer> kept_;  // oldest first
    mutable size_t keptBytes_ = 0;
    mutable uint64_t allocations_ = 0;    // of buffers large enough to keep
    mutable size_t largestToGlibc_ = 0;  // the largest buffer size taken from glibc, for the process
};

const Keeper& keeper() {
    static const Keeper* const instance = new Keeper();
    return *instance;
}

}  // namespace

cv::Mat recycled_image() {
    cv::Mat m;
    m.allocator = const_cast<Keeper*>(&keeper());
    return m;
}

RecycledImagesScope::RecycledImagesScope() { keeper().open(); }

RecycledImagesScope::~RecycledImagesScope() { keeper().close(); }

size_t recycled_images_kept() { return keeper().kept(); }

size_t recycled_bytes_kept() { return keeper().kept_bytes(); }

}  // namespace quarn
