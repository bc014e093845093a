// Code boxes for the code-reader tests, drawn by the sheet generator.
#pragma once

#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/sheetgen/code_drawing.h"

namespace quarn::test {

// A white box of side `side` pixels holding a QR code (with its quiet zone) of `text`.
inline cv::Mat draw_qr(const std::string& text, int side = 120) {
    cv::Mat img(side, side, CV_8UC1, cv::Scalar(255));
    sheetgen::draw_qrcode(img, sheetgen::Box{0, 0, double(side), double(side)}, text);
    return img;
}

// A white box of width x height pixels holding a Code 128 symbol of `text`.
inline cv::Mat draw_code128(const std::string& text, int width = 400, int height = 70) {
    cv::Mat img(height, width, CV_8UC1, cv::Scalar(255));
    sheetgen::draw_code128(img, sheetgen::Box{0, 0, double(width), double(height)}, text);
    return img;
}

// A QR code printed with one-pixel modules: zbar finds no symbol in it (not even after the stretch
// and the threshold sweep), ZXing still decodes it.
inline cv::Mat zbar_unreadable_qr(const std::string& text) {
    return draw_qr(text, 30);
}

}  // namespace quarn::test
