// The host program's anchor file for the hand re-processing of a failed paper: per page, the
// anchors a person marked on the scan, and optionally the same anchors on the template page.
//
//   {"pages": [
//      {"scan":     {"points": [[cx, cy, w, h], ...], "areas": [[cx, cy, w, h], ...],
//                    "crosses": [[cx, cy, sign], ...]},
//       "template": {... the same, in template-page pixels ...}},
//      ...one entry per template page, in template-page order...]}
//
// Boxes are centre x, centre y, width and height; a cross is its centre and its arms (1 up,
// 2 down, 4 left, 8 right, added). Scan sides are in scan pixels. A page without "template" takes
// the template page's own anchor points, areas and crosses; any of the three lists may be left out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quarncore.h"

namespace quarnhost {

// Anchors a side of a page may hold, its points, areas and crosses together; a file with more is
// refused. A page of a real sheet carries a handful (the generated sheets 4 points, up to 4 areas
// and 3 crosses), but the hand entry matches every template-side area by its features: a file
// with 800 copies of one area kept it busy for 4 s, over a minute under the sanitizers.
constexpr size_t kMaxAnchorsPerSide = 64;

struct HandAnchorFile {
    std::vector<analysis::LocationResult> templateSide;  // vecLocationInfoMb
    std::vector<analysis::LocationResult> scanSide;      // vecLocationInfoPt
};

// Reads the file; an empty text on success, else what is wrong with it.
std::string read_hand_anchors(const std::string& path, const std::vector<preinfo::PaperTemplateInfo>& pages,
                              HandAnchorFile& out);

// An anchor file for the template pages: each page's "template" side holds the page's own anchor
// points, areas and crosses, and its "scan" side a copy of them, to be moved to where each anchor
// lies on the scan (or deleted where it cannot be seen). One anchor a line.
std::string anchor_skeleton(const std::vector<preinfo::PaperTemplateInfo>& pages);

// The usage lines that describe the file.
std::string hand_anchors_usage();

}  // namespace quarnhost
