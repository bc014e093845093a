// Outcome of page identification and registration.
#pragma once

#include <cstdint>
#include <vector>

#include "common/template_items.h"

namespace analysis {

// Registration marks of one page: found on a scan, or given by hand for re-processing.
struct LocationResult {
    std::vector<preinfo::LocationPoint> vecLocationPoint;
    std::vector<preinfo::LocationArea> vecLocationArea;
    std::vector<preinfo::LocationCrossPoint> vecLocationCrossPoint;
};

// Orientation codes: where template point (x, y) of a W x H page lies in the scan.
enum ORIENTATION : int32_t {
    ORIENT_UPRIGHT = 1,  // (x, y)
    ORIENT_CCW = 2,      // quarter turn counter-clockwise: (y, W - 1 - x)
    ORIENT_FLIP = 4,     // upside down: (W - 1 - x, H - 1 - y)
    ORIENT_CW = 8,       // quarter turn clockwise: (H - 1 - y, x)
};

// Registration status codes.
constexpr int32_t kStatusRegistered = 0;
constexpr int32_t kStatusMarksNotFound = 1;
constexpr int32_t kStatusNotMatched = 8;
constexpr int32_t kStatusEmptyImage = 64;

struct MatchResult {
    bool mathed = false;
    int32_t status = kStatusRegistered;
    int32_t matched = 0;
    int32_t total = 0;
    int32_t templateIndex = -1;
    double scale = -1.0;
    int32_t orientation = 0;
    LocationResult location;
    double affine[6] = {0, 0, 0, 0, 0, 0};     // template -> scan, row order
    double affineInv[6] = {0, 0, 0, 0, 0, 0};  // scan -> template, row order
    bool isPerspective = false;
    double perspective[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // scan -> template, row order
};

}  // namespace analysis
