// Weak fall-backs for matcher operations declared but not merged yet; the real definitions
// replace them once their files are in the build (and this file goes).
#include "registration/page_matcher.h"

__attribute__((weak)) int CPageMatcher::olc_identify(const cv::Mat&, analysis::MatchResult& out,
                                                     const std::vector<preinfo::LocationPoint>&) {
    out.status = analysis::kStatusMarksNotFound;
    return -2;
}
