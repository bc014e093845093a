// Code reader: the ZXing decode and its image adapter. ZXing's headers stay in this file (their
// macros clash with zbar's).
#include <exception>
#include <stdexcept>

// Result::text() in UTF-8 (zxing-cpp 1.4 returns a wide string without it).
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>
#include <opencv2/imgproc.hpp>

#include "marks/code_reader.h"
#include "marks/mat_source.h"

std::shared_ptr<MatSource> MatSource::create(const cv::Mat& image) {
    if (image.depth() != CV_8U)
        throw std::invalid_argument("MatSource needs an 8-bit image");
    cv::Mat gray;
    switch (image.channels()) {
    case 1:
        // Cloning gives continuous rows that the caller cannot change or free; a sub-rectangle of
        // a page would otherwise keep the page's stride, which view does not pass on.
        gray = image.clone();
        break;
    case 3:
        cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
        break;
    case 4:
        cv::cvtColor(image, gray, cv::COLOR_BGRA2GRAY);
        break;
    default:
        throw std::invalid_argument("MatSource needs one, three or four channels");
    }
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<MatSource>(new MatSource(std::move(gray)));
}

std::vector<uint8_t> MatSource::getRow(int y, std::vector<uint8_t> row) const {
    if (y < 0 || y >= image_.rows)
        return {};
    const uint8_t* p = image_.ptr<uint8_t>(y);
    // row was taken by value, so a caller that moves its old buffer in gets the allocation reused
    // when it is large enough.
    row.assign(p, p + image_.cols);
    return row;
}

std::vector<uint8_t> MatSource::getMatrix() const {
    // total() counts pixels, which equals bytes only for the one-channel, 8-bit, continuous image
    // that create builds.
    return std::vector<uint8_t>(image_.data, image_.data + image_.total());
}

ZXing::ImageView MatSource::view() const {
    return ZXing::ImageView(image_.data, image_.cols, image_.rows, ZXing::ImageFormat::Lum);
}

std::string decode_by_zxing(const cv::Mat& region, int hint) {
    std::string text;
    ZXing::BarcodeFormat format;
    if (hint == kZxingCode128)
        format = ZXing::BarcodeFormat::Code128;
    else if (hint == kZxingQrCode)
        format = ZXing::BarcodeFormat::QRCode;
    else
        return text;
    if (region.empty())
        return text;
    try {
        // The view borrows the pixels, so source must stay alive until ReadBarcode returns. An
        // unsupported depth or channel count throws here and ends as an empty text.
        const std::shared_ptr<MatSource> source = MatSource::create(region);
        ZXing::DecodeHints hints;
        hints.setFormats(format);
        hints.setBinarizer(ZXing::Binarizer::GlobalHistogram);
        hints.setTryHarder(false);
        hints.setTryRotate(false);
        hints.setTryDownscale(false);
        const ZXing::Result result = ZXing::ReadBarcode(source->view(), hints);
        if (!result.isValid())
            return text;
        const std::string utf8 = result.text();
        std::string converted;
        // The conversion writes to a separate string, so text stays empty when it fails, whatever
        // was left in converted.
        if (quarn::code_text_to_gb2312(utf8.data(), utf8.size(), converted))
            text = converted;
    } catch (const std::exception&) {
        // A failed decode leaves the text empty.
    }
    return text;
}
