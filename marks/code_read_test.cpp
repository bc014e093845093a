// Code reader: the console and window diagnostic behind api_mat_test.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include "marks/code_reader.h"

namespace {

// OpenCV's window backend here is Qt, which aborts the process instead of throwing when there is
// no display; without one the window step fails as an ordinary error instead.
void require_display() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        throw std::runtime_error("no display for the window \"code read test\"");
}

}  // namespace

int code_read_test(const std::string& path) {
    try {
        std::cout << path << std::endl;
        const cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
        std::cout << path << std::endl;
        std::cout << "img size : (" << image.rows << "," << image.cols << ")" << std::endl;

        const std::string text = decode_by_zxing(image, kZxingQrCode);
        std::cout << "中文 zxing code res is : " << text << std::endl;
        std::printf("中文 zxing code res is : %s\r\n", text.c_str());
        std::fflush(stdout);

        const std::vector<std::string> texts = decode_by_zbar(image, kZbarQrCode);
        if (texts.empty())
            std::cout << "中文 zbar code res is null " << std::endl;
        else
            std::cout << "zbar code res is : " << texts.front() << std::endl;
        std::cout << "中文 zbar " << std::endl;

        require_display();
        cv::imshow("code read test", image);
        cv::waitKey(0);
    } catch (const std::exception& e) {
        std::cout << "catch error!" << std::endl;
        std::cout << e.what() << std::endl;
    }
    return 0;
}
