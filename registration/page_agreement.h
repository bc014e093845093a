// How well a scan, carried onto a template page by a registration, agrees with the template page
// image: the measure that settles a tie between registrations that match equally many anchors
// (an upside-down scan of a sheet whose only anchors are four equal corner marks matches them all
// upright as well as upside down). The comparison runs on reduced pages, where the printed
// content differs plainly between a right and a wrong registration while a pixel or two of
// registration error does not show.
#pragma once

#include <opencv2/core.hpp>

namespace quarn {

// The reduced (and blurred, single-precision) grey template page that AgreementScan compares
// with; empty for an empty image.
cv::Mat agreement_image(const cv::Mat& templateGray);

// The scan of one identification, reduced once for every registration compared on it.
class AgreementScan {
public:
    explicit AgreementScan(const cv::Mat& gray) : gray_(gray) {}

    // Zero-mean normalised correlation, from -1 to 1, of the reduced template page (from
    // agreement_image) with the scan warped onto it by scanToTemplate (row by row, scan pixels to
    // template pixels of a page of templateSize), over the pixels where the scan adds no ink; 0
    // when either holds no contrast there.
    double agreement(const cv::Mat& reducedTemplate, cv::Size templateSize, const double (&scanToTemplate)[6]);

private:
    const cv::Mat& reduced();

    cv::Mat gray_;
    cv::Mat reduced_;
    double factor_ = 0;  // reduced scan pixels per scan pixel
};

}  // namespace quarn
