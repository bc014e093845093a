// Image features of one template window (an anchor area or a self-found text block).
#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "common/template_items.h"

struct LocationAreaFeatures {
    preinfo::LocationArea lcArea;         // box and identifier of the source item
    std::vector<cv::KeyPoint> vecKeyPts;  // in window coordinates
    cv::Mat matDescriptors;               // one row per keypoint, owned copy
    cv::Point ptOrigin{0, 0};             // top-left corner of the window in the template image
};
