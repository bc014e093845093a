#include "host/page_images.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <opencv2/imgcodecs.hpp>

namespace quarnhost {

PageImage read_page_image(const std::string& path) {
    PageImage image;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        image.fault = std::strerror(errno);
        return image;
    }
    if (S_ISDIR(info.st_mode)) {
        image.fault = "it is a folder";
        return image;
    }
    // As the page matcher reads it, so that the size is the one its boxes are found on.
    const cv::Mat gray = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (gray.empty()) {
        image.fault = "it is no image the library can decode";
        return image;
    }
    image.width = gray.cols;
    image.height = gray.rows;
    return image;
}

}  // namespace quarnhost
