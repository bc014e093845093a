// The identification stages of the re-processing entries, where image t is the scan of template
// page t: against that page alone (self entry), or from anchors marked by hand (hand entry).
#include <cmath>
#include <cstdio>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/batch_config.h"
#include "common/atomic_file.h"
#include "common/card_types.h"
#include "common/logger.h"
#include "common/path_util.h"
#include "common/registration_records.h"
#include "common/template_items.h"
#include "common/template_page.h"
#include "registration/er_lcpt2_info.h"
#include "registration/page_matcher.h"

namespace {

// The working size (longer side) of the whole-page match, the last resort of the self entry.
constexpr int kFullMatchLongSide = 1536;
// Share of dark pixels each printed anchor point must show where a registration puts it.
constexpr double kMinAnchorDarkness = 0.3;
constexpr size_t kMinPairs = 3;
constexpr int kMinQuadrants = 3;

using namespace quarn::hand_stage;

// Codes of the self stage.
constexpr int kNotRegistered = -2;
constexpr int kRejected = -1;

// The check images: their quality, colours (BGR), line width and the radius around a cross.
constexpr int kCheckJpegQuality = 50;
const cv::Scalar kPointColour(0, 0, 255);
const cv::Scalar kAreaColour(255, 0, 0);
const cv::Scalar kCrossColour(0, 244, 0);
constexpr int kCheckThickness = 2;
constexpr int kCrossRadius = 20;
// Hand-given boxes beyond this are not drawn (they could not be converted to pixels).
constexpr double kMaxDrawnCoordinate = 1e7;

void require_one_channel(const cv::Mat& img) { CV_Assert(1 == img.channels()); }

// A registration that the outline and anchor-darkness checks both accept.
bool plausible(CPageMatcher& matcher, const cv::Mat& img, const analysis::MatchResult& res,
               const preinfo::PaperTemplateInfo& tp) {
    const cv::Mat inv(2, 3, CV_64F, const_cast<double*>(res.affineInv));
    return matcher.check_affine_matix(inv, img.cols, img.rows, tp.width, tp.height, true, true) &&
           matcher.check_affine_lcpt(img, img, res, kMinAnchorDarkness);
}

bool drawable(double v) { return std::fabs(v) < kMaxDrawnCoordinate; }

bool pixel_rect(const preinfo::CenterBox& b, cv::Rect& r) {
    if (!drawable(b.get_left()) || !drawable(b.get_top()) || !drawable(b.width) || !drawable(b.height)) return false;
    r = cv::Rect(static_cast<int>(b.get_left()), static_cast<int>(b.get_top()), static_cast<int>(b.width),
                 static_cast<int>(b.height));
    return true;
}

void draw_anchors(cv::Mat& img, const analysis::LocationResult& anchors) {
    cv::Rect r;
    for (const preinfo::LocationPoint& p : anchors.vecLocationPoint)
        if (pixel_rect(p.box, r)) cv::rectangle(img, r, kPointColour, kCheckThickness);
    for (const preinfo::LocationArea& a : anchors.vecLocationArea)
        if (pixel_rect(a.box, r)) cv::rectangle(img, r, kAreaColour, kCheckThickness);
    for (const preinfo::LocationCrossPoint& c : anchors.vecLocationCrossPoint)
        if (pixel_rect(c.box, r)) cv::circle(img, r.tl(), kCrossRadius, kCrossColour, kCheckThickness);
}

// "<folder>/<stem>_TT.jpg"; the folder is the batch folder, which the host's save path holds.
void write_check_image(const std::string& folder, const char* stem, int t, cv::Mat img,
                       const analysis::LocationResult& anchors) {
    if (folder.empty() || img.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "%s_%02d.jpg", stem, t);
    const std::string path = join_path(folder, name);
    try {
        draw_anchors(img, anchors);
    } catch (const cv::Exception& e) {
        QLOG(Trace) << path << " not written: " << e.what();
        return;
    }
    std::string error;
    if (quarn::write_image_atomically(path, img, {cv::IMWRITE_JPEG_QUALITY, kCheckJpegQuality},
                                      quarn::Existing::kReplace, &error) != quarn::FileWrite::kWritten)
        QLOG(Trace) << path << " not written: " << error;
}

}  // namespace

int BatchConfig::do_page_match_eapi(cv::Mat& img, analysis::MatchResult& res, const int& t) {
    QLOG(Debug) << "BatchConfig::do_page_match_eapi" << " get in!";
    res.templateIndex = t;
    res.orientation = analysis::ORIENT_UPRIGHT;
    if (card_has(cardType, CARD_PRINTED_MARKS)) {
        QLOG(Info) << " -1 : img error -2: top lost -3：bottom lost -4: vec_lcpts error ";
        analysis::LocationResult found;
        return pageMatcher.olc_identify(img, res, found.vecLocationPoint);
    }
    require_one_channel(img);
    const bool known = t >= 0 && static_cast<size_t>(t) < templates->size();
    int code = kNotRegistered;
    for (int a = 0; a < 2 && code != 0; ++a) {
        code = pageMatcher.identifi_with_angle(img, res.templateIndex, res.orientation, res, a == 1);
        if (code != 0) {
            QLOG(Info) << " identifi_with_angle full=" << a << " failed!";
        } else if (!known || !plausible(pageMatcher, img, res, (*templates)[static_cast<size_t>(t)])) {
            QLOG(Info) << " identifi_with_angle Succ. But check_affine_matix Failed full = " << a << "!";
            code = kNotRegistered;
        }
    }
    // An unreadable scan has no features to match; the image library would refuse the empty image.
    if (code != 0 && known && !img.empty()) {
        code = pageMatcher.template_full_feature_mathch(img, static_cast<unsigned>(t), res, kFullMatchLongSide);
        if (code == 0 && !plausible(pageMatcher, img, res, (*templates)[static_cast<size_t>(t)])) code = kRejected;
    }
    if (code != 0) {
        // A result that the checks rejected does not count as registered.
        res.status = analysis::kStatusNotMatched;
        res.mathed = false;
        QLOG(Debug) << "BatchConfig::do_page_match_eapi" << " return " << kNotRegistered;
        return kNotRegistered;
    }
    QLOG(Debug) << "BatchConfig::do_page_match_eapi" << " return " << 0;
    return 0;
}

int BatchConfig::do_page_match_eapi_hand(cv::Mat& img, analysis::MatchResult& res,
                                         std::vector<analysis::LocationResult>& vecLocationInfoMb,
                                         const std::vector<analysis::LocationResult>& vecLocationInfoPt,
                                         const int& t) {
    QLOG(Debug) << "BatchConfig::do_page_match_eapi_hand" << " get in!";
    const bool known = t >= 0 && static_cast<size_t>(t) < templates->size();
    const preinfo::PaperTemplateInfo* tp = known ? &(*templates)[static_cast<size_t>(t)] : nullptr;
    cv::Mat imgMb;
    if (tp && card_has(cardType, CARD_PRINTED_MARKS)) {
        // These card types load no template images; only the page's size matters here. It is made
        // white so that nothing unset is ever read.
        if (tp->width > 0 && tp->height > 0) imgMb = cv::Mat(tp->height, tp->width, img.type(), cv::Scalar::all(255));
    } else if (tp) {
        imgMb = cv::imread(tp->pageName, cv::IMREAD_GRAYSCALE);
    }
    if (imgMb.empty()) {
        QLOG(Trace) << "imread(mb_path).empty()";
        return kNoTemplateOrEntry;
    }
    const size_t page = static_cast<size_t>(t);
    if (page >= vecLocationInfoPt.size() || page >= vecLocationInfoMb.size()) {
        QLOG(Trace) << "vecLocationInfoPt.size != vecLocationInfoMb.size";
        return kNoTemplateOrEntry;
    }
    const analysis::LocationResult& mb = vecLocationInfoMb[page];
    const analysis::LocationResult& pt = vecLocationInfoPt[page];
    if (cardType == CARD_NONE) {
        write_check_image(outputDir, "mb", t, cv::imread(tp->pageName, cv::IMREAD_COLOR), mb);
        cv::Mat scan;
        if (!img.empty()) cv::cvtColor(img, scan, cv::COLOR_GRAY2BGR);
        write_check_image(outputDir, "pt", t, scan, pt);
    }

    ErLcpt2Info erInfo;
    if (pageMatcher.get_usable_points(imgMb, img, mb, pt, erInfo) != 0) {
        QLOG(Trace) << "pageMatcher.get_usable_points return -1";
        return kPairsFailed;
    }
    if (erInfo.vecCups.size() < kMinPairs || erInfo.vecCupsAll.size() < kMinPairs) {
        QLOG(Trace) << "pageMatcher.get_usable_points cups < 3!";
        return kTooFewPairs;
    }
    if (erInfo.nQuadrants < kMinQuadrants) {
        QLOG(Trace) << "pageMatcher.get_usable_points total XS < 3!";
        return kTooFewQuadrants;
    }
    int code = pageMatcher.get_affine_matix(erInfo, res, t);
    if (code == 0 && !plausible(pageMatcher, img, res, *tp)) {
        QLOG(Info) << " get_affine_matix Succ. But check_affine_matix Failed !";
        code = kRejected;
    }
    // The exact transform from the pairs, taken as they were marked.
    if (code != 0) code = pageMatcher.get_transform_by_cups(erInfo, res, t) == 0 ? kRegistered : kNoTemplateOrEntry;
    QLOG(Debug) << "BatchConfig::do_page_match_eapi_hand" << " return " << code;
    return code;
}
