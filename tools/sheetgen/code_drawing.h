// Bar code (Code 128) and QR code drawing into a code box, with zxing-cpp's writer.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "tools/sheetgen/sheet_design.h"

namespace quarn::sheetgen {

// Draws `text` (ASCII) as a Code 128 symbol centred in `box` with whole-pixel modules and a quiet
// zone of ten modules. Returns false when the symbol does not fit the box.
bool draw_code128(cv::Mat& image, const Box& box, const std::string& text);

// Draws `text` (UTF-8, non-ASCII allowed) as a QR code centred in `box` with a quiet zone of four
// modules. Returns false when the symbol does not fit the box.
bool draw_qrcode(cv::Mat& image, const Box& box, const std::string& text);

}  // namespace quarn::sheetgen
