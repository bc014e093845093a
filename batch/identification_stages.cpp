// The identification stages of the batch entry, in the order it runs them: printed marks (or the
// fixed failure that sends other card types on), anchors, anchors with self-found text blocks.
#include <opencv2/core.hpp>

#include "batch/batch_config.h"
#include "common/card_types.h"
#include "common/logger.h"
#include "common/registration_records.h"
#include "registration/page_matcher.h"

namespace {

void require_one_channel(const cv::Mat& img) { CV_Assert(1 == img.channels()); }

}  // namespace

int BatchConfig::get_page_id(cv::Mat& img, analysis::MatchResult& res, analysis::LocationResult& lcRes) {
    return get_page_id(pageMatcher, img, res, lcRes);
}

int BatchConfig::do_page_match(cv::Mat& img, analysis::MatchResult& res) { return do_page_match(pageMatcher, img, res); }

int BatchConfig::do_page_full_match(cv::Mat& img, analysis::MatchResult& res) {
    return do_page_full_match(pageMatcher, img, res);
}

int BatchConfig::get_page_id(CPageMatcher& matcher, cv::Mat& img, analysis::MatchResult& res,
                             analysis::LocationResult& lcRes) const {
    require_one_channel(img);
    QLOG(Debug) << "BatchConfig::get_page_id" << " get in!";
    if (card_has(cardType, CARD_PRINTED_MARKS)) {
        QLOG(Info) << " -1 : img error -2: top lost -3：bottom lost -4: vec_lcpts error ";
        const int code = matcher.olc_identify(img, res, lcRes.vecLocationPoint);
        QLOG(Debug) << "BatchConfig::get_page_id" << " return " << code;
        // The outcome travels in the record; these card types have no features for stages 2 and 3.
        QLOG(Debug) << "BatchConfig::get_page_id" << " return " << 0;
        return 0;
    }
    QLOG(Info) << " CImgEvidence page split Failed!  ";
    res.status = analysis::kStatusNotMatched;
    QLOG(Debug) << "BatchConfig::get_page_id" << " return " << -1;
    return -1;
}

// Stages 2 and 3 differ only in the full flag; each logs under its own name.
int BatchConfig::do_page_match(CPageMatcher& matcher, cv::Mat& img, analysis::MatchResult& res) const {
    QLOG(Debug) << "BatchConfig::do_page_match" << " get in!";
    require_one_channel(img);
    const int code = matcher.thread_identify(img, res, false) == 0 ? 0 : -1;
    QLOG(Debug) << "BatchConfig::do_page_match" << " return " << code;
    return code;
}

int BatchConfig::do_page_full_match(CPageMatcher& matcher, cv::Mat& img, analysis::MatchResult& res) const {
    QLOG(Debug) << "BatchConfig::do_page_full_match" << " get in!";
    require_one_channel(img);
    const int code = matcher.thread_identify(img, res, true) == 0 ? 0 : -1;
    QLOG(Debug) << "BatchConfig::do_page_full_match" << " return " << code;
    return code;
}
