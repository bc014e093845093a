// The template -> scan pairs of every anchor kind of one template page, collected the way the
// identification collects them, and the closest pair of each anchor label.
#pragma once

#include <algorithm>
#include <map>
#include <vector>

#include <opencv2/core.hpp>

#include "common/registration_records.h"
#include "common/template_page.h"
#include "registration/page_matcher.h"

namespace quarn::testing {

struct Pairs {
    std::vector<cv::Point2d> key, value;
    std::vector<int> label;
};

// The label each kind's first anchor gets.
struct LabelBases {
    int points, areas, blocks, crosses;
};

struct AnchorPairs {
    Pairs points, areas, blocks, crosses;
    analysis::LocationResult found;
    size_t areasFound = 0;  // entries of found.vecLocationArea before the text blocks were added
};

// Anchor points, anchor areas, text blocks and crosses of page `tp`, in that order.
inline AnchorPairs collect_anchor_pairs(CPageMatcher& m, const cv::Mat& gray, const preinfo::PaperTemplateInfo& tp,
                                        double scale, int orientation, const LabelBases& base) {
    AnchorPairs r;
    m.match_lc_points(gray, tp, scale, orientation, r.points.key, r.points.value, r.points.label,
                      r.found.vecLocationPoint, base.points);
    m.match_lc_areas(gray, tp, m.vecAreaFeatures, scale, orientation, r.areas.key, r.areas.value, r.areas.label,
                     r.found.vecLocationArea, base.areas);
    r.areasFound = r.found.vecLocationArea.size();
    m.match_text_blocks(gray, tp, m.vecBlockFeatures, scale, orientation, r.blocks.key, r.blocks.value,
                        r.blocks.label, r.found.vecLocationArea, base.blocks);
    m.match_location_crosses(gray, tp, scale, orientation, r.crosses.key, r.crosses.value, r.crosses.label,
                             r.found.vecLocationCrossPoint, base.crosses);
    return r;
}

// Label -> the smallest error(key, value) among the pairs of that label.
template <typename Error>
std::map<int, double> best_error_per_label(const Pairs& p, Error error) {
    std::map<int, double> best;
    for (size_t i = 0; i < p.key.size(); ++i) {
        const double e = error(p.key[i], p.value[i]);
        const auto it = best.find(p.label[i]);
        if (it == best.end()) {
            best.emplace(p.label[i], e);
        } else {
            it->second = std::min(it->second, e);
        }
    }
    return best;
}

}  // namespace quarn::testing
