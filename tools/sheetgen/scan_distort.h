// The scanner: turns a flat page image into a scan with a known transform.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "tools/sheetgen/rng.h"

namespace quarn::sheetgen {

// Ranges of the distortions; every scan draws its own values from them.
struct ScanOptions {
    bool quarterTurns = true;  // any of the four orientations, else upright only
    int fixedOrientation = 0;  // 1, 2, 4 or 8 forces that orientation; 0 leaves it to quarterTurns
    double maxRotationDeg = 2.0;
    double minScale = 0.8;
    double maxScale = 1.25;
    double maxShiftPx = 20;       // of the page inside the scan, in scan pixels
    double maxPerspective = 0.004;  // corner displacement as a share of the scan size
    double maxBlurSigma = 1.0;
    double maxNoiseSigma = 6.0;
    int minJpegQuality = 50;
    int maxJpegQuality = 95;
    bool colour = true;  // colour JPEG, else gray

    // Scans as a sheet feeder gives them: upright, turned by up to 1 degree and shifted, at
    // `scale` scan pixels per template pixel give or take 2 %.
    static ScanOptions sheet_feeder(double scale) {
        ScanOptions o;
        o.quarterTurns = false;
        o.maxRotationDeg = 1.0;
        o.minScale = scale * 0.98;
        o.maxScale = scale * 1.02;
        return o;
    }

    // No distortion at all: upright, scale 1, no blur or noise, JPEG quality 95.
    static ScanOptions clean() {
        ScanOptions o;
        o.quarterTurns = false;
        o.maxRotationDeg = 0;
        o.minScale = o.maxScale = 1.0;
        o.maxShiftPx = 0;
        o.maxPerspective = 0;
        o.maxBlurSigma = 0;
        o.maxNoiseSigma = 0;
        o.minJpegQuality = o.maxJpegQuality = 95;
        return o;
    }
};

struct ScanParams {
    int orientation = 1;  // 1 upright, 2 turned counter-clockwise, 4 upside down, 8 clockwise
    double rotationDeg = 0;
    double scale = 1;
    double shiftX = 0;
    double shiftY = 0;
    double corners[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // perspective displacement of the four corners, scan pixels
    double blurSigma = 0;
    double noiseSigma = 0;
    int jpegQuality = 95;
    uint64_t noiseSeed = 1;
    bool colour = true;
};

ScanParams draw_scan_params(Rng& rng, const ScanOptions& options);

struct ScanImage {
    std::vector<uchar> jpeg;  // the scan file's bytes
    cv::Mat image;            // the JPEG decoded again, as the library reads it (BGR or gray)
    cv::Matx33d templateToScan;
    cv::Matx33d scanToTemplate;
};

// Scans `page` (gray or BGR). The transforms relate template-page pixels of `page` to scan pixels.
ScanImage make_scan(const cv::Mat& page, const ScanParams& params);

// The template-to-scan transform that make_scan uses for a page of the given size.
cv::Matx33d scan_transform(int width, int height, const ScanParams& params, cv::Size& scanSize);

}  // namespace quarn::sheetgen
