/*
 * Encodes a text with ZXing at one pixel per module, then repaints the bit matrix as filled
 * rectangles inside a code box. The two drawing functions differ in symbol format, quiet zone and
 * layout, and share paint_modules for fitting and painting. False covers both a text the encoder
 * rejects and a box that is too small.
 */
#include "tools/sheetgen/code_drawing.h"

#include <algorithm>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <opencv2/imgproc.hpp>

namespace quarn::sheetgen {

namespace {

constexpr int kBarQuietModules = 10;
constexpr int kQrQuietModules = 4;

// Paints the modules of `bits` (one bit per module) at `module` pixels each, centred in `box`;
// 1-D symbols are stretched over the box height minus the quiet margin.
bool paint_modules(cv::Mat& image, const Box& box, const ZXing::BitMatrix& bits, int quiet, bool linear) {
    const int cols = bits.width();
    const int rows = linear ? 1 : bits.height();
    // Rounded down so that the symbol and its quiet zone stay inside the box: 100 modules with a
    // quiet zone of 10 in a box 300 wide give 300 / 120 = 2.5, so 2 pixels each. For a linear
    // symbol the 1e9 takes the height out of the choice.
    const int module = static_cast<int>(std::min(box.w / (cols + 2 * quiet), linear ? 1e9 : box.h / (rows + 2 * quiet)));
    if (module < 1 || cols == 0) return false;
    const int symbolW = cols * module;
    // A box 60 high with 3-pixel modules keeps max(4, 6) = 6 pixels free above and below, leaving
    // bars 48 high.
    const int symbolH = linear ? static_cast<int>(box.h) - 2 * std::max(4, module * 2) : rows * module;
    // Both size checks come before any painting, so a false return from here leaves the image
    // unchanged.
    if (symbolH < 8) return false;
    const int x0 = static_cast<int>(box.x + (box.w - symbolW) / 2);
    const int y0 = static_cast<int>(box.y + (box.h - symbolH) / 2);
    const cv::Scalar ink = image.channels() == 3 ? cv::Scalar(0, 0, 0) : cv::Scalar(0);
    const cv::Scalar paper = image.channels() == 3 ? cv::Scalar(255, 255, 255) : cv::Scalar(255);
    const cv::Rect clear(static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.w), static_cast<int>(box.h));
    // The whole box is cleared, not just the symbol's area, so nothing printed earlier remains in
    // the quiet zone.
    cv::rectangle(image, clear & cv::Rect(0, 0, image.cols, image.rows), paper, cv::FILLED);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (!bits.get(c, linear ? 0 : r)) continue;
            const cv::Rect cell(x0 + c * module, linear ? y0 : y0 + r * module, module, linear ? symbolH : module);
            cv::rectangle(image, cell & cv::Rect(0, 0, image.cols, image.rows), ink, cv::FILLED);
        }
    }
    return true;
}

}  // namespace

bool draw_code128(cv::Mat& image, const Box& box, const std::string& text) {
    try {
        // Width 1 asks for the narrowest rendering: one pixel per module.
        const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(0).encode(text, 1, 1);
        return paint_modules(image, box, bits, kBarQuietModules, true);
    } catch (const std::exception&) {
        return false;
    }
}

bool draw_qrcode(cv::Mat& image, const Box& box, const std::string& text) {
    try {
        // Margin 0 drops the writer's own quiet zone, since paint_modules already reserves one.
        const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                          .setEncoding(ZXing::CharacterSet::UTF8)
                                          .setMargin(0)
                                          .encode(text, 1, 1);
        return paint_modules(image, box, bits, kQrQuietModules, false);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace quarn::sheetgen
