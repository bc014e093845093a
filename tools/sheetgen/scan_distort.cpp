/*
 * Simulates a scanner on a flat page image, with all randomness drawn up front. Distortion values
 * are first taken from the caller's generator, and scanning then depends only on the page and
 * those values, so equal parameters repeat the same geometry and noise. One matrix both warps the
 * pixels and is returned with its inverse, so the reported transforms match the image. Blur, noise
 * and JPEG loss follow the warp and leave the geometry alone.
 */
#include "tools/sheetgen/scan_distort.h"

#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace quarn::sheetgen {

namespace {

constexpr double kScannerWhite = 250;  // the lid of the scanner, seen around a shifted page

// Upright frame to scan frame for an orientation code; the page's top edge ends up at the scan's
// top (1), left (2), bottom (4) or right (8).
cv::Matx33d quarter_turn(int code, int w, int h) {
    // Uses w - 1 and h - 1 because pixels count from 0: with w = 800 and code 2, x = 0 lands on
    // row 799 and x = 799 on row 0.
    switch (code) {
        case 2: return cv::Matx33d(0, 1, 0, -1, 0, w - 1.0, 0, 0, 1);
        case 4: return cv::Matx33d(-1, 0, w - 1.0, 0, -1, h - 1.0, 0, 0, 1);
        case 8: return cv::Matx33d(0, -1, h - 1.0, 1, 0, 0, 0, 0, 1);
        default: return cv::Matx33d::eye();
    }
}

}  // namespace

ScanParams draw_scan_params(Rng& rng, const ScanOptions& o) {
    static const int kCodes[] = {1, 2, 4, 8};
    ScanParams p;
    p.orientation = o.quarterTurns ? kCodes[rng.uniform_int(0, 3)] : 1;
    // Overrides after the draw above, so forcing an orientation does not shift the random values
    // that follow.
    if (o.fixedOrientation != 0) p.orientation = o.fixedOrientation;
    p.rotationDeg = rng.uniform(-o.maxRotationDeg, o.maxRotationDeg);
    p.scale = rng.uniform(o.minScale, o.maxScale);
    p.shiftX = rng.uniform(-o.maxShiftPx, o.maxShiftPx);
    p.shiftY = rng.uniform(-o.maxShiftPx, o.maxShiftPx);
    for (double& c : p.corners) c = rng.uniform(-o.maxPerspective, o.maxPerspective);
    p.blurSigma = rng.uniform(0, o.maxBlurSigma);
    p.noiseSigma = rng.uniform(0, o.maxNoiseSigma);
    p.jpegQuality = rng.uniform_int(o.minJpegQuality, o.maxJpegQuality);
    // Setting the low bit keeps the seed from being zero.
    p.noiseSeed = rng.next() | 1;
    p.colour = o.colour;
    return p;
}

cv::Matx33d scan_transform(int width, int height, const ScanParams& p, cv::Size& scanSize) {
    const int wu = static_cast<int>(std::lround(width * p.scale));
    const int hu = static_cast<int>(std::lround(height * p.scale));
    // Similarity about the page centre, then the corners pushed a little for the perspective.
    const double a = p.rotationDeg * CV_PI / 180;
    const double c = std::cos(a) * p.scale;
    const double s = std::sin(a) * p.scale;
    const cv::Point2d from(width / 2.0, height / 2.0);
    const cv::Point2d to(wu / 2.0 + p.shiftX, hu / 2.0 + p.shiftY);
    const cv::Point2f src[4] = {{0, 0}, {static_cast<float>(width), 0},
                                {static_cast<float>(width), static_cast<float>(height)}, {0, static_cast<float>(height)}};
    cv::Point2f dst[4];
    for (int i = 0; i < 4; ++i) {
        const double dx = src[i].x - from.x;
        const double dy = src[i].y - from.y;
        // c and s already include the scale. The corner values are fractions of the upright scan
        // size: 0.004 at wu = 800 moves a corner 3.2 pixels.
        dst[i].x = static_cast<float>(to.x + c * dx - s * dy + p.corners[2 * i] * wu);
        dst[i].y = static_cast<float>(to.y + s * dx + c * dy + p.corners[2 * i + 1] * hu);
    }
    const cv::Matx33d persp(cv::getPerspectiveTransform(src, dst));
    const bool turned = p.orientation == 2 || p.orientation == 8;
    scanSize = turned ? cv::Size(hu, wu) : cv::Size(wu, hu);
    // The perspective applies first, in the upright wu by hu frame, which is why the turn takes
    // the unswapped sizes.
    return quarter_turn(p.orientation, wu, hu) * persp;
}

ScanImage make_scan(const cv::Mat& page, const ScanParams& p) {
    ScanImage out;
    cv::Size size;
    out.templateToScan = scan_transform(page.cols, page.rows, p, size);
    cv::Matx33d inv = out.templateToScan.inv();
    // A homography is defined only up to a factor; this fixes its last element at 1.
    inv *= 1.0 / inv(2, 2);
    out.scanToTemplate = inv;
    cv::Mat src = page;
    if (!p.colour && page.channels() == 3) cv::cvtColor(page, src, cv::COLOR_BGR2GRAY);
    if (p.colour && page.channels() == 1) cv::cvtColor(page, src, cv::COLOR_GRAY2BGR);
    cv::Mat scan;
    // Takes the forward matrix, since OpenCV inverts it itself without WARP_INVERSE_MAP.
    cv::warpPerspective(src, scan, cv::Mat(out.templateToScan), size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar::all(kScannerWhite));
    if (p.blurSigma > 0.05) cv::GaussianBlur(scan, scan, cv::Size(0, 0), p.blurSigma);
    if (p.noiseSigma > 0.05) {
        // Gray sensor noise, the same on every channel; cv::RNG with a fixed seed is repeatable.
        cv::Mat noise(scan.rows, scan.cols, CV_16SC1);
        cv::RNG rng(p.noiseSeed);
        rng.fill(noise, cv::RNG::NORMAL, 0, p.noiseSigma);
        cv::Mat wide;
        // Signed 16 bits hold sums outside 0 to 255 until the conversion back saturates them: 250
        // + 10 becomes 255, 3 - 8 becomes 0.
        scan.convertTo(wide, CV_16S);
        if (scan.channels() == 3) {
            const cv::Mat planes[3] = {noise, noise, noise};
            cv::merge(planes, 3, noise);
        }
        wide += noise;
        wide.convertTo(scan, CV_8U);
    }
    cv::imencode(".jpg", scan, out.jpeg, {cv::IMWRITE_JPEG_QUALITY, p.jpegQuality});
    out.image = cv::imdecode(out.jpeg, p.colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    return out;
}

}  // namespace quarn::sheetgen
