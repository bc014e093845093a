// What the host tells of a scan from its first bytes: never that a file the image library decodes
// is unreadable, and why for a file it cannot decode.
#include "host/scan_signature.h"

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../batch/temp_folder.h"

namespace {

void write_bytes(const std::string& path, const std::vector<uchar>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Every format this build of the image library writes, in a file named like a JPEG scan: the
// decoder is chosen by the bytes, so the name must not matter either.
TEST(ScanSignature, NoFileTheImageLibraryDecodesIsCalledUnreadable) {
    TempFolder dir;
    cv::Mat page(40, 60, CV_8UC3, cv::Scalar(200, 120, 40));
    cv::Mat pageFloat, pageGray;
    page.convertTo(pageFloat, CV_32FC3, 1.0 / 255);
    cv::cvtColor(page, pageGray, cv::COLOR_BGR2GRAY);
    const char* formats[] = {".jpg", ".png", ".tif", ".bmp", ".webp", ".jp2", ".pbm", ".pgm",
                             ".ppm", ".pam", ".pfm", ".sr",  ".ras", ".exr", ".hdr"};
    int written = 0;
    for (const char* ext : formats) {
        std::vector<uchar> bytes;
        const std::string e = ext;
        const cv::Mat& image = e == ".pfm" || e == ".exr" || e == ".hdr" ? pageFloat
                               : e == ".pbm" || e == ".pgm"              ? pageGray
                                                                         : page;
        try {
            if (!cv::imencode(ext, image, bytes) || bytes.empty()) continue;
        } catch (const cv::Exception&) {
            continue;  // a format this build does not write
        }
        const std::string path = dir / (std::string("scan") + ext + ".jpg");
        write_bytes(path, bytes);
        if (cv::imread(path, cv::IMREAD_COLOR).empty()) continue;  // nor read
        ++written;
        EXPECT_EQ(quarnhost::undecodable_scan_reason(path), "") << ext;
    }
    EXPECT_GE(written, 7);  // at least JPEG, PNG, TIFF, BMP and the Netpbm formats
}

TEST(ScanSignature, SaysWhyAFileCannotBeDecoded) {
    TempFolder dir;
    std::ofstream(dir / "text.jpg") << "scanned on the second floor\n";
    std::ofstream(dir / "empty.jpg");
    std::ofstream(dir / "short.jpg") << "P";
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);  // opened for reading, it would wait
    struct Case {
        std::string name;
        std::string reason;
    };
    const Case cases[] = {
        {"text.jpg", "not an image: its first bytes match no image format"},
        {"short.jpg", "not an image: its first bytes match no image format"},
        {"empty.jpg", "an empty file"},
        {"pipe.jpg", "not a regular file"},
        {"", "not a regular file"},  // the folder itself
        {"none.jpg", "cannot be opened (No such file or directory)"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        EXPECT_EQ(quarnhost::undecodable_scan_reason(path), c.reason) << c.name;
        if (c.name != "pipe.jpg") {
            EXPECT_TRUE(cv::imread(path).empty()) << c.name;
        }
    }
}

}  // namespace
