// Weak fall-backs for matcher operations declared but not merged yet; the real definitions
// replace them once their files are in the build (and this file goes).
#include "registration/page_matcher.h"

__attribute__((weak)) int CPageMatcher::olc_identify(const cv::Mat&, analysis::MatchResult& out,
                                                     const std::vector<preinfo::LocationPoint>&) {
    out.status = analysis::kStatusMarksNotFound;
    return -2;
}

// Anchor correspondences: no pairs, so anchor-based identification finds no page.
__attribute__((weak)) int CPageMatcher::match_lc_points(const cv::Mat&, const preinfo::PaperTemplateInfo&, double, int,
                                                        std::vector<cv::Point2d>&, std::vector<cv::Point2d>&,
                                                        std::vector<int>&, std::vector<preinfo::LocationPoint>&, int) {
    return 0;
}

__attribute__((weak)) int CPageMatcher::match_lc_areas(const cv::Mat&, const preinfo::PaperTemplateInfo&,
                                                       const std::vector<std::vector<LocationAreaFeatures>>&, double,
                                                       int, std::vector<cv::Point2d>&, std::vector<cv::Point2d>&,
                                                       std::vector<int>&, std::vector<preinfo::LocationArea>&, int) {
    return 0;
}

__attribute__((weak)) int CPageMatcher::match_text_blocks(const cv::Mat&, const preinfo::PaperTemplateInfo&,
                                                          const std::vector<std::vector<LocationAreaFeatures>>&,
                                                          double, int, std::vector<cv::Point2d>&,
                                                          std::vector<cv::Point2d>&, std::vector<int>&,
                                                          std::vector<preinfo::LocationArea>&, int) {
    return 0;
}
