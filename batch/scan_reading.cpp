#include "batch/scan_reading.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/paper_parse.h"
#include "common/logger.h"

namespace quarn {

// An unreadable file gives an empty image; so does one the image library refuses to decode
// (a size past its limit), which it reports by exception.
cv::Mat read_scan(const std::string& path, bool colour) {
    try {
        return cv::imread(path, colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
}

cv::Mat load_scan(CPaperParse& driver, size_t index, const std::string& path, bool colour) {
    cv::Mat imgSrc = read_scan(path, colour);
    if (imgSrc.empty()) QLOG(Trace) << path << " imread empty!";
    driver.vecTotalImages[index] = imgSrc;
    driver.vecImagePaths[index] = path;
    // An unreadable colour scan goes on as an empty gray one and ends unregistered.
    cv::Mat img = imgSrc;
    if (colour && !imgSrc.empty()) cv::cvtColor(imgSrc, img, cv::COLOR_BGR2GRAY);
    return img;
}

}  // namespace quarn
