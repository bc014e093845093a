/*
 * Makes papers whose scans have covered marks, a strong tilt or cut corners, along with the
 * anchors a person would mark on them. The order of the steps matters: marks are covered on the
 * page before scanning, tilt and the larger bed belong to the scanning, and corners are cut from
 * the finished scan. The truth's templateToScan matrix, corrected for the bed margin, ties it
 * together, as hand_marked_anchors uses it to carry the template's anchors onto the scan.
 */
#include "tools/sheetgen/damaged_scans.h"

#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/sheetgen/json_writer.h"
#include "tools/sheetgen/page_render.h"
#include "tools/sheetgen/rng.h"

namespace quarn::sheetgen {

namespace {

constexpr double kScannerWhite = 250;
// Covers reach this far past a mark, so that its blurred edge goes too.
constexpr int kCoverMargin = 3;

cv::Rect grown(const cv::Rect& r, int by) { return cv::Rect(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by); }

void cover(cv::Mat& img, const cv::Rect& r) {
    // Clipped because a grown rectangle can reach past the page edge, and taking a region outside
    // the image would throw.
    const cv::Rect on = r & cv::Rect(0, 0, img.cols, img.rows);
    if (on.area() > 0) img(on).setTo(cv::Scalar::all(255));
}

// Applies the row-major 3 x 3 matrix with its perspective divide. The matrix {1, 0, 10, 0, 1, 20,
// 0, 0, 1} takes (5, 5) to (15, 25).
cv::Point2d to_scan(const ScanTruth& truth, double x, double y) {
    const double* t = truth.templateToScan;
    const double w = t[6] * x + t[7] * y + t[8];
    return {(t[0] * x + t[1] * y + t[2]) / w, (t[3] * x + t[4] * y + t[5]) / w};
}

// The truth of a page scanned lying at (mx, my) on a larger bed: template pixels are bed pixels
// shifted by the margins.
void shift_truth(ScanTruth& truth, double mx, double my) {
    const cv::Matx33d shift(1, 0, mx, 0, 1, my, 0, 0, 1);
    // The shift stands on the right so that it acts first: with margins of 100, template point (0,
    // 0) becomes bed point (100, 100), which is then carried to the scan. In the other order the
    // margin would be added after the tilt, in scan pixels.
    const cv::Matx33d toScan = cv::Matx33d(truth.templateToScan) * shift;
    cv::Matx33d toTemplate = toScan.inv();
    // A perspective matrix is only defined up to a factor; this scales the inverse so that its
    // last element is 1.
    toTemplate *= 1.0 / toTemplate(2, 2);
    for (int i = 0; i < 9; ++i) {
        truth.templateToScan[i] = toScan.val[i];
        truth.scanToTemplate[i] = toTemplate.val[i];
    }
}

// Moves each anchor to its place on the scan, with an error of up to `err` pixels per axis before
// rounding. Each item takes two draws from the shared generator, so the order of items and calls
// decides which error each one gets.
template <class Item>
std::vector<Item> marked_on_scan(const std::vector<Item>& items, const ScanTruth& truth, Rng& rng, double err) {
    std::vector<Item> out;
    for (const Item& item : items) {
        // The copy keeps the fields besides the box, such as a cross's sign, which put_side writes
        // out.
        Item m = item;
        const cv::Point2d c = to_scan(truth, item.box.centerx, item.box.centery);
        // A person marks whole pixels.
        m.box.centerx = std::round(c.x + rng.uniform(-err, err));
        m.box.centery = std::round(c.y + rng.uniform(-err, err));
        // Sizes are scaled but not turned, so the marked box stays upright on a tilted scan: a
        // width of 30 at scale 0.5 becomes 15.
        m.box.width = std::round(item.box.width * truth.scale);
        m.box.height = std::round(item.box.height * truth.scale);
        out.push_back(m);
    }
    return out;
}

template <class Item>
void put_boxes(JsonWriter& w, const char* key, const std::vector<Item>& items) {
    put_array(w, key, items, [&](const Item& item) {
        // Single-line format is meant for this inner array only, and is reset after it so that the
        // rest keeps the default layout.
        w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
        w.StartArray();
        for (double v : {item.box.centerx, item.box.centery, item.box.width, item.box.height}) w.Double(v);
        w.EndArray();
        w.SetFormatOptions(rapidjson::kFormatDefault);
    });
}

void put_side(JsonWriter& w, const char* key, const analysis::LocationResult& side) {
    w.Key(key);
    w.StartObject();
    put_boxes(w, "points", side.vecLocationPoint);
    put_boxes(w, "areas", side.vecLocationArea);
    put_array(w, "crosses", side.vecLocationCrossPoint, [&](const preinfo::LocationCrossPoint& c) {
        w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
        w.StartArray();
        w.Double(c.box.centerx);
        w.Double(c.box.centery);
        w.Int(c.sign);
        w.EndArray();
        w.SetFormatOptions(rapidjson::kFormatDefault);
    });
    w.EndObject();
}

}  // namespace

const char* damage_name(Damage damage) {
    switch (damage) {
        case Damage::HiddenMarks: return "hidden marks";
        case Damage::HeavyTilt: return "heavy tilt";
        case Damage::CroppedCorners: return "cropped corners";
    }
    return "";
}

DamageOptions damage_options(Damage damage) {
    // Measured on the standard sheet: its self-found text blocks register a page whose marks are
    // hidden or whose corners are cut off, and a page tilted by 10 degrees that fills the scan;
    // a page tilted so on a bed with a wide margin defeats every anchor window.
    DamageOptions d;
    // Tilt and bed margin apply to all three kinds; HeavyTilt has nothing beyond them.
    d.tiltDeg = 10;
    d.bedMargin = 0.15;
    if (damage == Damage::HiddenMarks) d.hideMarks = true;
    if (damage == Damage::CroppedCorners) d.cornerShare = 0.35;
    return d;
}

cv::Mat hide_registration_marks(const SheetDesign& design, const cv::Mat& filledPage, int page) {
    const PageDesign& p = design.pages.at(static_cast<size_t>(page));
    // A cv::Mat copy shares its pixels, so without the clone the covers would be painted into the
    // caller's page.
    cv::Mat out = filledPage.clone();
    for (const Box& a : p.anchors) cover(out, grown(to_rect(a), kCoverMargin));
    for (const AnchorArea& a : p.anchorAreas) cover(out, grown(to_rect(a.box), kCoverMargin));
    for (const CrossMark& c : p.crosses) {
        // Half the side of the covered square: an arm of 20 and a stroke of 3 give 20 + 3 + 3 =
        // 26, so a square of 52 pixels around the centre.
        const int reach = static_cast<int>(c.arm + c.stroke) + kCoverMargin;
        cover(out, cv::Rect(static_cast<int>(c.cx) - reach, static_cast<int>(c.cy) - reach, 2 * reach, 2 * reach));
    }
    return out;
}

GeneratedScan crop_scan_corners(const GeneratedScan& scan, double cornerShare) {
    GeneratedScan out = scan;
    // A scan without a decoded image is returned as it came, bytes included.
    if (scan.image.empty()) return out;
    cv::Mat img = scan.image.clone();
    // Measured on the shorter side: a share of 0.35 on a 1000 x 1400 scan cuts legs of 350 pixels.
    // Up to a share of 0.5 the four triangles do not overlap.
    const int leg = static_cast<int>(cornerShare * std::min(img.cols, img.rows));
    const int w = img.cols;
    const int h = img.rows;
    const std::vector<std::vector<cv::Point>> corners = {
        {{0, 0}, {leg, 0}, {0, leg}},
        {{w, 0}, {w - leg, 0}, {w, leg}},
        {{0, h}, {leg, h}, {0, h - leg}},
        {{w, h}, {w - leg, h}, {w, h - leg}},
    };
    cv::fillPoly(img, corners, cv::Scalar::all(kScannerWhite));
    cv::imencode(".jpg", img, out.bytes, {cv::IMWRITE_JPEG_QUALITY, scan.truth.jpegQuality});
    // Decoded again from the new bytes so that image and file content agree, including the loss of
    // this second JPEG pass. The cut moves no pixels, so the truth's matrices still hold.
    out.image = cv::imdecode(out.bytes, img.channels() == 3 ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    return out;
}

GeneratedScan scan_on_larger_bed(const SheetGenerator& gen, const cv::Mat& page, int templatePage,
                                 const ScanParams& params, double marginShare) {
    // A share of 0.15 on a 1000 x 1400 page gives 150 pixels per side, hence a bed of 1300 x 1700.
    const int margin = static_cast<int>(marginShare * std::min(page.cols, page.rows));
    cv::Mat bed(page.rows + 2 * margin, page.cols + 2 * margin, page.type(), cv::Scalar::all(kScannerWhite));
    page.copyTo(bed(cv::Rect(margin, margin, page.cols, page.rows)));
    GeneratedScan scan = gen.scan_page_with(bed, templatePage, params);
    // The scan was made from the bed, so its matrices speak of bed pixels until this call makes
    // them take template pixels.
    shift_truth(scan.truth, margin, margin);
    return scan;
}

GeneratedPaper make_damaged_paper(const SheetGenerator& gen, uint64_t seed, int paperNumber,
                                  const DamageOptions& damage, const ScanOptions& options, const FillOptions& fill) {
    GeneratedPaper paper;
    const PaperFilling filling = gen.plan_paper(mix_seed(seed, 1), paperNumber, fill);
    paper.truth = filling.truth;
    ScanOptions upright = options;
    // Quarter turns are off and the orientation is fixed for every page, whatever the caller's
    // options say.
    upright.quarterTurns = false;
    upright.fixedOrientation = 1;
    for (int p = 0; p < gen.page_count(); ++p) {
        cv::Mat page = gen.filled_page(filling, p);
        if (damage.hideMarks) page = hide_registration_marks(gen.design(), page, p);
        paper.filledPages.push_back(page);
        // Each page has its own generator, so the extra draw for the tilt's sign does not disturb
        // the pages after it.
        Rng rng(mix_seed(seed, 10 + static_cast<uint64_t>(p)));
        ScanParams params = draw_scan_params(rng, upright);
        // Replaces only the rotation that was drawn and keeps the other parameters. A tilt of 10
        // becomes +10 or -10 with equal chance.
        if (damage.tiltDeg != 0) params.rotationDeg = rng.chance(0.5) ? damage.tiltDeg : -damage.tiltDeg;
        GeneratedScan scan = damage.bedMargin > 0 ? scan_on_larger_bed(gen, page, p, params, damage.bedMargin)
                                                  : gen.scan_page_with(page, p, params);
        // Comes last because the triangles are placed at the corners of the scan image, not of the
        // tilted page within it.
        if (damage.cornerShare > 0) scan = crop_scan_corners(scan, damage.cornerShare);
        scan.truth.paper = paperNumber;
        paper.scans.push_back(std::move(scan));
    }
    return paper;
}

HandAnchors hand_marked_anchors(const preinfo::PaperTemplateInfo& page, const ScanTruth& truth, uint64_t seed,
                                double maxErrorPx) {
    Rng rng(seed);
    HandAnchors a;
    a.templateSide.vecLocationPoint = page.vecLocationPoint;
    a.templateSide.vecLocationArea = page.vecLocationArea;
    a.templateSide.vecLocationCrossPoint = page.vecLocationCrossPoint;
    // The three calls share one generator, so reordering them would change the marked positions
    // for a given seed.
    a.scanSide.vecLocationPoint = marked_on_scan(page.vecLocationPoint, truth, rng, maxErrorPx);
    a.scanSide.vecLocationArea = marked_on_scan(page.vecLocationArea, truth, rng, maxErrorPx);
    a.scanSide.vecLocationCrossPoint = marked_on_scan(page.vecLocationCrossPoint, truth, rng, maxErrorPx);
    return a;
}

// Entries carry no page number: an entry's place in the array is what links it to its scan, so
// `pages` must be in scan order.
std::string hand_anchors_json(const std::vector<HandAnchors>& pages, bool withTemplate) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    put_array(w, "pages", pages, [&](const HandAnchors& a) {
        w.StartObject();
        if (withTemplate) put_side(w, "template", a.templateSide);
        put_side(w, "scan", a.scanSide);
        w.EndObject();
    });
    w.EndObject();
    return finished_document(buffer);
}

}  // namespace quarn::sheetgen
