#include "registration/page_agreement.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace quarn {

namespace {

// Longer side of the reduced pages, and the blur of both before they are compared. At 128 pixels
// one reduced pixel is about 2.3 mm of an A4 page: lines of print, blocks of bubbles and boxes
// still show, and after the blur a registration error of a few template pixels or a slight bend
// of the paper does not. Measured on scans of the generated corner-mark sheet (both pages, all
// four orientations, 20 papers): the right registration agreed by at least 0.34 more than the
// other page and by at least 0.73 more than the other orientation; at 256 pixels without the
// blur the margins were 0.01 and 0.09.
constexpr int kReducedLongSide = 128;
constexpr double kBlurSigma = 2.0;
// A scan pixel darker than the template by more than this is something the scan adds to the
// printed page (pencil, handwriting, a stamp, a code the template leaves blank) and is left out:
// it differs from the template under every registration alike and would only dilute the measure.
constexpr double kAddedInk = 40;
// What the warp puts where the scan does not reach: blank paper.
constexpr double kPaperWhite = 255;

cv::Size reduced_size(int cols, int rows) {
    const int longSide = std::max(cols, rows);
    if (longSide <= kReducedLongSide) return {cols, rows};
    return {std::max(1, cols * kReducedLongSide / longSide), std::max(1, rows * kReducedLongSide / longSide)};
}

cv::Mat blurred(const cv::Mat& image) {
    cv::Mat f;
    image.convertTo(f, CV_32F);
    cv::GaussianBlur(f, f, cv::Size(), kBlurSigma);
    return f;
}

// Zero-mean normalised correlation over the pixels where the scan adds no ink.
double masked_correlation(const cv::Mat& scan, const cv::Mat& tpl) {
    const cv::Mat mask = scan >= tpl - kAddedInk;
    const double ms = cv::mean(scan, mask)[0];
    const double mt = cv::mean(tpl, mask)[0];
    cv::Mat a = scan - ms;
    cv::Mat b = tpl - mt;
    a.setTo(0, ~mask);
    b.setTo(0, ~mask);
    const double norms = cv::norm(a) * cv::norm(b);
    if (!(norms > 0)) return 0;
    return a.dot(b) / norms;
}

}  // namespace

cv::Mat agreement_image(const cv::Mat& templateGray) {
    if (templateGray.empty()) return {};
    cv::Mat reduced;
    cv::resize(templateGray, reduced, reduced_size(templateGray.cols, templateGray.rows), 0, 0, cv::INTER_AREA);
    return blurred(reduced);
}

const cv::Mat& AgreementScan::reduced() {
    if (reduced_.empty() && !gray_.empty()) {
        const cv::Size size = reduced_size(gray_.cols, gray_.rows);
        cv::resize(gray_, reduced_, size, 0, 0, cv::INTER_AREA);
        factor_ = static_cast<double>(size.width) / gray_.cols;
    }
    return reduced_;
}

double AgreementScan::agreement(const cv::Mat& reducedTemplate, cv::Size templateSize,
                                const double (&scanToTemplate)[6]) {
    const cv::Mat& scan = reduced();
    if (scan.empty() || reducedTemplate.empty() || templateSize.width <= 0 || templateSize.height <= 0) return 0;
    // Reduced scan pixels to scan pixels, the registration, then template pixels to reduced ones.
    const double kx = static_cast<double>(reducedTemplate.cols) / templateSize.width;
    const double ky = static_cast<double>(reducedTemplate.rows) / templateSize.height;
    const double* a = scanToTemplate;
    const cv::Matx23d m(kx * a[0] / factor_, kx * a[1] / factor_, kx * a[2],
                        ky * a[3] / factor_, ky * a[4] / factor_, ky * a[5]);
    cv::Mat warped;
    cv::warpAffine(scan, warped, m, reducedTemplate.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(kPaperWhite));
    return masked_correlation(blurred(warped), reducedTemplate);
}

}  // namespace quarn
