// Identification of printed-mark sheets from their marks alone: the row of three along the page's
// top edge tells the orientation and, by its spacing, the template page; the two marks along the
// bottom edge complete the transform. No template image is used.
#include <algorithm>
#include <cmath>
#include <exception>

#include "common/logger.h"
#include "common/opencv_util.h"
#include "registration/olc_mark_search.h"
#include "registration/page_matcher.h"

namespace {

// The first search thresholds each strip this far below its mean grey value (the paper's white
// dominates the mean); its last pass uses a fixed threshold for faint or grey-heavy strips.
constexpr int kStripThreshOffset = 30;
constexpr int kFixedThresh = 170;
constexpr int kPasses = 3;
// Fall-back regions reach this far on each side of a template mark's expected position.
constexpr int kFallbackNear = 301;
constexpr int kFallbackFar = 300;
// A recorded candidate size replaces the expected one only when its aspect ratio is this close.
constexpr float kMaxRatioDifference = 1.0f;

cv::Rect mark_box(const preinfo::LocationPoint& p) {
    return cv::Rect(static_cast<int>(p.box.get_left()), static_cast<int>(p.box.get_top()),
                    static_cast<int>(p.box.width), static_cast<int>(p.box.height));
}

// The marks of every template page, the template size (of the last page) and the marks the
// search looks for: page 0's, plus the last page's in the middle half of its width.
struct TemplateMarks {
    std::vector<std::vector<cv::Rect>> perPage;
    cv::Size size;
    std::vector<cv::Rect> sought;
};

TemplateMarks template_marks(const std::vector<preinfo::PaperTemplateInfo>& pages) {
    TemplateMarks t;
    for (const preinfo::PaperTemplateInfo& page : pages) {
        std::vector<cv::Rect> boxes;
        for (const preinfo::LocationPoint& p : page.vecLocationPoint) boxes.push_back(mark_box(p));
        t.perPage.push_back(boxes);
        t.size = cv::Size(page.width, page.height);
    }
    if (t.perPage.empty()) return t;
    t.sought = t.perPage.front();
    if (t.perPage.size() > 1) {
        const int W = t.size.width;
        for (const cv::Rect& r : t.perPage.back()) {
            if (W / 4 <= r.x && r.x <= 3 * W / 4) t.sought.push_back(r);
        }
    }
    return t;
}

int orientation_of_band(int band) {
    static const int kCodes[] = {analysis::ORIENT_UPRIGHT, analysis::ORIENT_FLIP, analysis::ORIENT_CCW,
                                 analysis::ORIENT_CW};
    return band >= 0 && band < 4 ? kCodes[band] : 0;
}

void append_found(analysis::MatchResult& out, const std::vector<cv::Rect>& tops,
                  const std::vector<cv::Rect>& bottoms) {
    for (const auto* list : {&tops, &bottoms}) {
        for (const cv::Rect& r : *list) {
            preinfo::LocationPoint p;
            p.box.centerx = r.x + r.width / 2.0;
            p.box.centery = r.y + r.height / 2.0;
            p.box.width = r.width;
            p.box.height = r.height;
            out.location.vecLocationPoint.push_back(p);
        }
    }
}

// Splits five marks given on the scan into the top and the bottom row and writes the orientation
// they show. Returns false (nothing written) when they all fall into one half of the scan, which
// leaves no bottom mark for a transform.
bool use_given_marks(const std::vector<preinfo::LocationPoint>& given, const cv::Size& templateSize,
                     const cv::Mat& img, std::vector<cv::Rect>& tops, std::vector<cv::Rect>& bottoms,
                     analysis::MatchResult& out) {
    const bool same = (templateSize.width > templateSize.height) == (img.cols > img.rows);
    std::vector<cv::Rect> upper, lower;
    for (const preinfo::LocationPoint& p : given) {
        const cv::Rect r = mark_box(p);
        const bool first = same ? r.y < img.rows / 2 : r.x < img.cols / 2;
        (first ? upper : lower).push_back(r);
    }
    if (upper.empty() || lower.empty()) return false;
    const bool moreTops = upper.size() > lower.size();
    if (same) {
        out.orientation = moreTops ? analysis::ORIENT_UPRIGHT : analysis::ORIENT_FLIP;
    } else {
        out.orientation = moreTops ? analysis::ORIENT_CCW : analysis::ORIENT_CW;
    }
    if (upper.size() < lower.size()) std::swap(upper, lower);
    tops = upper;
    bottoms = lower;
    return true;
}

// First search, one attempt: the row of three in one strip and the two bottom marks opposite it.
// Returns true with both lists filled. band is set whenever a row of three passed the test.
bool search_strip(const cv::Mat& img, const quarn::StripGeometry& g, int pass, int strip,
                  std::vector<cv::Size>& sizes, std::vector<cv::Rect>& tops, std::vector<cv::Rect>& bottoms,
                  int& band) {
    const cv::Rect& area = g.strips[strip];
    const cv::Mat region = img(area);
    const int thresh = pass < 2 ? mean_gray(region) - kStripThreshOffset : kFixedThresh;
    cv::Mat bin;
    std::vector<cv::Rect> candidates;
    for (const cv::Rect& box : quarn::extract_mark_candidates(region, thresh, pass != 1, g.markSize, bin)) {
        sizes.push_back(box.size());
        if (!is_duplicate_rect(candidates, box)) candidates.push_back(box);
    }
    if (candidates.size() < 3) return false;
    quarn::sort_along_strip(candidates, g.turned);
    std::vector<cv::Rect> row;
    const int extent = g.turned ? img.rows : img.cols;
    if (!quarn::three_in_a_row(candidates, g.turned, extent, g.templateSpread, row)) return false;
    for (cv::Rect& r : row) r += area.tl();

    band = strip + (g.turned ? 2 : 0);
    std::vector<cv::Rect> found;
    find_lcpt_in_rois(img, found, quarn::bottom_regions(band, row.front(), row.back(), g.depth, img.cols, img.rows),
                      quarn::mean_mark_size(row), g.turned, thresh);
    if (found.size() != 2) return false;
    tops.insert(tops.end(), row.begin(), row.end());
    bottoms.insert(bottoms.end(), found.begin(), found.end());
    return true;
}

// The fall-back's regions around the expected positions of the upper template marks: [0] in
// strip 0, [1] in strip 1 (point-mirrored), each clamped into the scan.
void fallback_regions(const cv::Mat& img, const quarn::StripGeometry& g, std::vector<cv::Rect> (&regions)[2]) {
    const int C = img.cols, R = img.rows, E = g.depth;
    const float F = g.scale;
    for (const cv::Rect& t : g.upper) {
        const cv::Rect r(static_cast<int>(static_cast<float>(t.x) * F), static_cast<int>(static_cast<float>(t.y) * F),
                         static_cast<int>(static_cast<float>(t.width) * F),
                         static_cast<int>(static_cast<float>(t.height) * F));
        cv::Rect a, b;
        if (!g.turned) {
            const int x0 = std::max(r.x - kFallbackNear, 0);
            a = cv::Rect(x0, 0, r.x + r.width + kFallbackFar - x0, E);
            const int x1 = std::max(C - r.x - r.width - kFallbackNear, 0);
            b = cv::Rect(x1, R - E - 1, C - r.x + kFallbackFar - x1, E);
        } else {
            const int y1 = std::max(R - r.x - r.width - kFallbackNear, 0);
            a = cv::Rect(0, y1, E, R - r.x + kFallbackFar - y1);
            const int y0 = std::max(r.x - kFallbackNear, 0);
            b = cv::Rect(std::max(C - E - 1, 0), y0, E, r.x + r.width + kFallbackFar - y0);
        }
        regions[0].push_back(clamp_rect_to_mat(img, a));
        regions[1].push_back(clamp_rect_to_mat(img, b));
    }
}

// The expected size, or the recorded candidate size nearest its aspect ratio when the first
// search recorded at least three.
cv::Size fallback_size(const cv::Size& expected, const std::vector<cv::Size>& sizes) {
    if (sizes.size() < 3 || expected.height == 0) return expected;
    const float want = static_cast<float>(expected.width) / static_cast<float>(expected.height);
    float best = kMaxRatioDifference;
    cv::Size chosen = expected;
    for (const cv::Size& s : sizes) {
        if (s.height == 0) continue;
        const float diff = std::fabs(static_cast<float>(s.width) / static_cast<float>(s.height) - want);
        if (diff < best) {
            best = diff;
            chosen = s;
        }
    }
    return chosen;
}

// Fall-back search in small regions around the expected mark positions. Unlike the first search
// it keeps a row of three with fewer than two bottom marks. Returns 0 with three tops and two
// bottoms, else 1.
int fallback_search(const cv::Mat& img, const quarn::StripGeometry& g, const std::vector<cv::Size>& sizes,
                    std::vector<cv::Rect>& tops, std::vector<cv::Rect>& bottoms, int& band) {
    std::vector<cv::Rect> regions[2];
    fallback_regions(img, g, regions);
    const cv::Size size = fallback_size(g.markSize, sizes);
    const int thresh = mean_gray(img(g.strips[1])) - kStripThreshOffset;
    const int extent = g.turned ? img.rows : img.cols;

    std::vector<cv::Rect> candidates, spare;
    for (int b = 0; b < 2; ++b) {
        find_lcpt_in_rois(img, candidates, regions[b], size, g.turned, thresh);
        if (candidates.size() < 3) {
            if (b == 0) spare = candidates;
            continue;
        }
        std::vector<cv::Rect> row;
        if (!quarn::three_in_a_row(candidates, g.turned, extent, g.templateSpread, row)) continue;
        band = b + (g.turned ? 2 : 0);
        std::vector<cv::Rect> found;
        find_lcpt_in_rois(img, found,
                          quarn::bottom_regions(band, row.front(), row.back(), g.depth, img.cols, img.rows),
                          quarn::mean_mark_size(row), g.turned, thresh);
        tops = row;
        bottoms = found;
        if (bottoms.size() == 2) return 0;
    }
    if (tops.empty() && bottoms.empty()) {
        tops = candidates;
        bottoms = spare;
    }
    return 1;
}

}  // namespace

int CPageMatcher::olc_location_anchor_points(const cv::Mat& img, const std::vector<cv::Rect>& vecLcptT,
                                             const cv::Size& mbSize, std::vector<cv::Rect>& tops,
                                             std::vector<cv::Rect>& bottoms, int& band) {
    if (img.empty() || img.type() != CV_8UC1) return -2;
    const quarn::StripGeometry g = quarn::strip_geometry(vecLcptT, mbSize, img.cols, img.rows);
    if (!g.valid) return -1;

    std::vector<cv::Size> sizes;  // of every accepted candidate of the first search
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int strip = 0; strip < 2; ++strip) {
            try {
                if (search_strip(img, g, pass, strip, sizes, tops, bottoms, band)) return 0;
            } catch (const std::exception&) {
                // A failed attempt ends here; the next pass or strip may still find the marks.
            }
        }
    }
    return fallback_search(img, g, sizes, tops, bottoms, band);
}

int CPageMatcher::olc_identify(const cv::Mat& img, analysis::MatchResult& out,
                               const std::vector<preinfo::LocationPoint>& givenMarks) {
    QLOG(Debug) << "CPageMatcher::olc_identify" << " get in!";
    if (img.empty()) {
        out.status = analysis::kStatusEmptyImage;
        QLOG(Trace) << " img.empty() ";
        return -1;
    }

    const TemplateMarks marks = template_marks(vecTpPages);
    std::vector<cv::Rect> vecTops, vecBottoms;
    int band = -1;
    olc_location_anchor_points(img, marks.sought, marks.size, vecTops, vecBottoms, band);

    int code = 0;
    if (band == -1) {
        out.status = analysis::kStatusMarksNotFound;
        QLOG(Info) << " olc_location_anchor_points return -1 ";
        code = -4;
    } else {
        out.orientation = orientation_of_band(band);
        if (vecTops.size() != 3) {
            QLOG(Info) << " vectops.size != 3 ";
            out.status = analysis::kStatusMarksNotFound;
            code = -2;
        } else if (vecBottoms.empty()) {
            QLOG(Info) << " vecBottoms.size == 0 ";
            out.status = analysis::kStatusMarksNotFound;
            code = -3;
        }
    }
    if (code != 0 && givenMarks.size() == 5 &&
        use_given_marks(givenMarks, marks.size, img, vecTops, vecBottoms, out)) {
        code = 0;
    }
    if (code != 0) {
        append_found(out, vecTops, vecBottoms);
    } else {
        choose_olc_template(vecTops, vecBottoms, out);
        if (static_cast<unsigned>(out.templateIndex) >= vecTpPages.size()) {
            code = -2;
        } else {
            const std::vector<cv::Rect>& pageMarks = marks.perPage[static_cast<size_t>(out.templateIndex)];
            const int rc = vecBottoms.size() == 2
                               ? olc_perspective_from_marks(img, marks.size, pageMarks, vecTops, vecBottoms, out)
                               : olc_affine_from_marks(img, marks.size, pageMarks, vecTops, vecBottoms, out);
            if (rc != 0) code = -2;
        }
        if (code == 0) {
            out.status = analysis::kStatusRegistered;
            append_found(out, vecTops, vecBottoms);
        } else {
            out.status = analysis::kStatusMarksNotFound;
        }
    }
    QLOG(Debug) << "CPageMatcher::olc_identify" << " return " << code;
    return code;
}
