// OpenCV's FLANN matcher builds its randomised k-d trees from the calling thread's cv::theRNG(),
// so the same descriptors matched after other work can give other nearest neighbours, and with
// them another transform. Matching inside a FixedRngScope starts from one fixed state every time
// and gives the thread its previous state back afterwards, so that the same scan always
// registers the same way and a host's own use of cv::theRNG() is left as it was.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace quarn {

class FixedRngScope {
public:
    FixedRngScope() : saved_(cv::theRNG()) { cv::theRNG() = cv::RNG(kSeed); }
    ~FixedRngScope() { cv::theRNG() = saved_; }
    FixedRngScope(const FixedRngScope&) = delete;
    FixedRngScope& operator=(const FixedRngScope&) = delete;

private:
    // OpenCV's own default state, so that matching behaves as in a fresh thread.
    static constexpr uint64_t kSeed = 0xffffffffULL;
    cv::RNG saved_;
};

}  // namespace quarn
