// Papers that an ordinary batch cannot register, for the re-processing of failed papers: the
// registration marks hidden, a heavy tilt, or the corners of the scan cut off; and the anchors a
// person would mark on such scans, from the ground truth with a little hand error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/registration_records.h"
#include "common/template_page.h"
#include "tools/sheetgen/sheet_generator.h"

namespace quarn::sheetgen {

// What was done to a paper's scans. Values of 0 (false) leave that part of the scan as drawn.
struct DamageOptions {
    bool hideMarks = false;    // anchor squares, anchor areas and cross marks covered with paper white
    double tiltDeg = 0;        // the page's rotation, either way, in place of the drawn one
    double bedMargin = 0;      // the page lies on a larger bed: its margin, share of the page's shorter side
    double cornerShare = 0;    // corners cut off: legs of the triangles, share of the scan's shorter side
};

// The damages the tests and the sheetgen program use.
// Each is a page tilted by 10 degrees on a bed with a wide margin, which the batch entry cannot
// register; the first and last also lose the printed anchors that would confirm a registration.
enum class Damage {
    HiddenMarks,     // and the registration marks hidden
    HeavyTilt,       // only
    CroppedCorners,  // and the scan's corners, with the anchors near them, cut off
};

const char* damage_name(Damage damage);
DamageOptions damage_options(Damage damage);

// The filled page with every registration mark of template page `page` painted over in white.
cv::Mat hide_registration_marks(const SheetDesign& design, const cv::Mat& filledPage, int page);

// A scan of the page lying on a scanner bed larger than itself by a margin on every side (a share
// of the page's shorter side), as when the whole bed is scanned; a tilted page stays whole in the
// scan. The truth relates template-page pixels to scan pixels as for any scan.
GeneratedScan scan_on_larger_bed(const SheetGenerator& gen, const cv::Mat& page, int templatePage,
                                 const ScanParams& params, double marginShare);

// The scan with its four corners cut off along their diagonals (scanner white) and encoded
// again at its JPEG quality; the transform of the truth still holds.
GeneratedScan crop_scan_corners(const GeneratedScan& scan, double cornerShare);

// A paper whose every scan shows the damage, its scans in template-page order and upright (the
// other distortions drawn from `options`), as a failed paper is handed to re-processing.
GeneratedPaper make_damaged_paper(const SheetGenerator& gen, uint64_t seed, int paperNumber,
                                  const DamageOptions& damage, const ScanOptions& options,
                                  const FillOptions& fill = FillOptions());

// The anchors of one scan as a person marks them: the template page's anchor points, anchor areas
// and cross marks, and where the scan shows each of them (from its true transform), every centre
// off by up to maxErrorPx scan pixels in either direction and rounded to a whole pixel.
struct HandAnchors {
    analysis::LocationResult templateSide;
    analysis::LocationResult scanSide;
};

HandAnchors hand_marked_anchors(const preinfo::PaperTemplateInfo& page, const ScanTruth& truth, uint64_t seed,
                                double maxErrorPx);

// The anchors of a paper's scans as the host program's anchor file: {"pages": [{"template": ...,
// "scan": ...}, ...]}, each side {"points": [[cx, cy, w, h], ...], "areas": [...], "crosses":
// [[cx, cy, sign], ...]}; without the template sides when `withTemplate` is false.
std::string hand_anchors_json(const std::vector<HandAnchors>& pages, bool withTemplate);

}  // namespace quarn::sheetgen
