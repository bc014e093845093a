// Template-to-scan point pairs built from anchors given by hand for one page.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

struct ErLcpt2Info {
    struct Cups {
        cv::Point2d mbPoint{0, 0};  // template-page pixels
        cv::Point2d ptPoint{0, 0};  // scan pixels
    };

    std::vector<cv::Point2d> vecMbPoints;  // template-side positions in the order collected
    std::vector<cv::Point2d> vecPtPoints;  // scan-side positions
    std::vector<Cups> vecCups;             // one accepted partner per template anchor
    std::vector<Cups> vecCupsAll;          // every nearer candidate met while searching
    int32_t nQuadrants = 0;                // image quadrants covered by vecCupsAll's template sides
};
