#include "registration/page_matcher.h"

#include <cmath>

namespace {
// Grey levels below this count as dark in the anchor-point search.
constexpr int kLutThresh = 170;
}  // namespace

CPageMatcher::CPageMatcher() : nLutThresh(kLutThresh), crossDetector_(cross_mark_detector())
{
    matLut.create(1, 256, CV_8UC1);
    unsigned char* lut = matLut.ptr<unsigned char>(0);
    for (int i = 0; i < 256; ++i) lut[i] = i < nLutThresh ? 255 : 0;
}

CPageMatcher::~CPageMatcher() = default;

cv::Point2f CPageMatcher::map_point(const cv::Mat& A, const cv::Point2f& pt) const
{
    return ::map_point(A, pt);
}

double CPageMatcher::point_distance(const cv::Point2f& a, const cv::Point2f& b) const
{
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

const std::vector<LocationAreaFeatures>& CPageMatcher::page_features(
    const std::vector<std::vector<LocationAreaFeatures>>& all, int pageIndex) const
{
    static const std::vector<LocationAreaFeatures> kNone;
    // The lists are appended in template-list order, so the entry of a page sits at the page's
    // position, which need not equal its page index; a short list (flag 16 or 1, a failed init)
    // has no entry for the later pages.
    for (size_t pos = 0; pos < vecTpPages.size(); ++pos) {
        if (vecTpPages[pos].index != pageIndex) continue;
        return pos < all.size() ? all[pos] : kNone;
    }
    return kNone;
}
