// A small printed page drawn with OpenCV for the registration tests: anchor squares near the
// corners, anchor areas and text lines of seeded random words, and cross marks; and its scan
// under a known quarter turn, scale, small rotation and shift.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/template_page.h"

namespace quarn::test {

struct SyntheticPage {
    preinfo::PaperTemplateInfo info;  // items in template pixels; pageName not set
    cv::Mat image;                    // 8-bit grey
};

// Template page of width x height pixels, contents from seed.
SyntheticPage make_synthetic_page(int width, int height, uint64_t seed);

struct SyntheticScan {
    cv::Mat image;          // 8-bit grey
    cv::Matx23d toScan;     // template -> scan, the truth
};

// The page turned by orientation code (1, 2, 4, 8), scaled by scale, turned further by deg
// degrees about the scan centre and shifted by (dx, dy) scan pixels.
SyntheticScan make_synthetic_scan(const SyntheticPage& page, int orientation, double scale, double deg,
                                  double dx, double dy);

cv::Point2d apply(const cv::Matx23d& A, cv::Point2d p);

// Lines of seeded random capital words filling box.
void draw_words(cv::Mat& img, const cv::Rect& box, cv::RNG& rng, double fontScale);

}  // namespace quarn::test
