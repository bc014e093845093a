// Code symbols for the code-reader tests, drawn with ZXing's writer.
#pragma once

#include <string>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace quarn::test {

// Black modules on white, `module` pixels each, with a quiet zone of `margin` modules.
inline cv::Mat draw_symbol(ZXing::BarcodeFormat format, const std::string& text, int module, int height, int margin) {
    ZXing::MultiFormatWriter writer(format);
    writer.setEncoding(ZXing::CharacterSet::UTF8).setMargin(0);
    const ZXing::BitMatrix bits = writer.encode(text, 0, 0);
    const int h = format == ZXing::BarcodeFormat::QRCode ? bits.height() * module : height;
    cv::Mat img(h + 2 * margin * module, bits.width() * module + 2 * margin * module, CV_8UC1, cv::Scalar(255));
    for (int x = 0; x < bits.width(); ++x) {
        for (int y = 0; y < bits.height(); ++y) {
            if (!bits.get(x, y))
                continue;
            const int top = margin * module + (format == ZXing::BarcodeFormat::QRCode ? y * module : 0);
            const int rows = format == ZXing::BarcodeFormat::QRCode ? module : height;
            img(cv::Rect(margin * module + x * module, top, module, rows)).setTo(0);
        }
    }
    return img;
}

inline cv::Mat draw_qr(const std::string& text, int module) {
    return draw_symbol(ZXing::BarcodeFormat::QRCode, text, module, 0, 4);
}

inline cv::Mat draw_code128(const std::string& text, int module, int height) {
    return draw_symbol(ZXing::BarcodeFormat::Code128, text, module, height, 10);
}

// An out-of-focus QR code of 3-pixel modules: zbar finds no symbol in it (not even after the
// stretch and the threshold sweep), ZXing still decodes it.
inline cv::Mat zbar_unreadable_qr(const std::string& text) {
    cv::Mat blurred;
    cv::GaussianBlur(draw_qr(text, 3), blurred, cv::Size(0, 0), 1.5);
    return blurred;
}

}  // namespace quarn::test
