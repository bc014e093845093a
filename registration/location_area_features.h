// Image features of one template window (an anchor area or a self-found text block).
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "common/template_items.h"
#include "registration/descriptor_index.h"

namespace quarn {
class PrintedArea;
}

struct LocationAreaFeatures {
    preinfo::LocationArea lcArea;         // box and identifier of the source item
    std::vector<cv::KeyPoint> vecKeyPts;  // in window coordinates
    cv::Mat matDescriptors;               // one row per keypoint, owned copy
    cv::Point ptOrigin{0, 0};             // top-left corner of the window in the template image
    // The search over matDescriptors, trained when the features were computed and shared, never
    // written, by every copy of the record; empty for a record made by hand, which is then
    // matched by a matcher trained at each match.
    std::shared_ptr<const quarn::DescriptorIndex> index;
    // For an anchor area with much print, what finds it by its print instead (registration/
    // printed_area.h), shared by every copy; such a record has no keypoints, descriptors or index.
    // Empty for the others.
    std::shared_ptr<const quarn::PrintedArea> printed;
};
