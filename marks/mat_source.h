// Presents an 8-bit grey image to the ZXing reader. Include only where ZXing is used: ZXing's
// headers clash with zbar's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <ZXing/ImageView.h>
#include <opencv2/core.hpp>

class MatSource {
public:
    // A source over a private continuous copy of the image; a three- or four-channel image is
    // converted to grey. Throws std::invalid_argument for an image that is not 8-bit with one,
    // three or four channels.
    static std::shared_ptr<MatSource> create(const cv::Mat& image);

    int getWidth() const { return image_.cols; }
    int getHeight() const { return image_.rows; }

    // The width bytes of row y, in row (made when empty). y outside the image gives an empty row.
    std::vector<uint8_t> getRow(int y, std::vector<uint8_t> row) const;

    // The image row after row, width x height bytes.
    std::vector<uint8_t> getMatrix() const;

    // The view ZXing reads; valid while the source lives.
    ZXing::ImageView view() const;

private:
    explicit MatSource(cv::Mat image) : image_(std::move(image)) {}

    cv::Mat image_;
};
