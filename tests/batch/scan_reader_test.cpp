// The scan reader: whole scans as the image library reads them, cut or damaged ones refused, and
// scans without colour told from colour ones.
#include "batch/scan_reader.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "temp_folder.h"
#include "tools/sheetgen/sheet_generator.h"

namespace {

namespace sg = quarn::sheetgen;
using Bytes = std::vector<uchar>;

// One generated colour scan of a filled sheet, as JPEG (the generator's file), PNG and BMP.
struct Scans {
    Bytes jpeg, png, bmp;
    Scans() {
        const sg::SheetGenerator gen(sg::standard_layout());
        const sg::GeneratedPaper paper = gen.make_paper(21, 1, sg::ScanOptions(), false);
        jpeg = paper.scans[0].bytes;
        const cv::Mat image = cv::imdecode(jpeg, cv::IMREAD_COLOR);
        cv::imencode(".png", image, png);
        cv::imencode(".bmp", image, bmp);
    }
};

const Scans& scans() {
    static const Scans s;
    return s;
}

Bytes cut(const Bytes& b, double kept) { return Bytes(b.begin(), b.begin() + static_cast<long>(b.size() * kept)); }

// A stretch of the data inverted at `at` (share of the file), as a bad sector or transfer would.
Bytes damaged(const Bytes& b, double at) {
    Bytes out = b;
    const size_t from = static_cast<size_t>(b.size() * at);
    for (size_t k = from; k < from + 64; ++k) out[k] = static_cast<uchar>(~out[k]);
    return out;
}

Bytes with_tail(const Bytes& b) {
    Bytes out = b;
    for (char c : std::string("trailing bytes after the end-of-image marker")) out.push_back(static_cast<uchar>(c));
    return out;
}

// The end-of-image marker dropped, or padding written before it: every row is still there.
Bytes without_end_marker(const Bytes& b) { return Bytes(b.begin(), b.end() - 2); }

Bytes padded_before_end_marker(const Bytes& b) {
    Bytes out(b.begin(), b.end() - 2);
    out.insert(out.end(), 16, 0);
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

struct Case {
    const char* what;
    const char* name;  // the file's name: the format is told by the content
    std::function<Bytes()> bytes;
    bool readable;
};

TEST(ScanReader, WholeScansAreReadAndCutOrDamagedOnesRefused) {
    const Case cases[] = {
        {"whole JPEG", "s.jpg", [] { return scans().jpeg; }, true},
        {"JPEG with bytes after its end", "s.jpg", [] { return with_tail(scans().jpeg); }, true},
        {"JPEG without its end marker", "s.jpg", [] { return without_end_marker(scans().jpeg); }, true},
        {"JPEG padded before its end marker", "s.jpg", [] { return padded_before_end_marker(scans().jpeg); }, true},
        {"JPEG named .png", "s.png", [] { return scans().jpeg; }, true},
        {"JPEG cut to 20 %", "s.jpg", [] { return cut(scans().jpeg, 0.2); }, false},
        {"JPEG cut to 35 %", "s.jpg", [] { return cut(scans().jpeg, 0.35); }, false},
        {"JPEG cut to 50 %", "s.jpg", [] { return cut(scans().jpeg, 0.5); }, false},
        {"JPEG cut to 95 %", "s.jpg", [] { return cut(scans().jpeg, 0.95); }, false},
        {"JPEG cut to 99.5 %", "s.jpg", [] { return cut(scans().jpeg, 0.995); }, false},
        {"JPEG cut by its end marker and one byte", "s.jpg", [] { return Bytes(scans().jpeg.begin(), scans().jpeg.end() - 3); }, false},
        {"JPEG cut in its header", "s.jpg", [] { return cut(scans().jpeg, 0.001); }, false},
        {"JPEG damaged at 30 %", "s.jpg", [] { return damaged(scans().jpeg, 0.3); }, false},
        {"JPEG damaged at 60 %", "s.jpg", [] { return damaged(scans().jpeg, 0.6); }, false},
        {"JPEG damaged at 90 %", "s.jpg", [] { return damaged(scans().jpeg, 0.9); }, false},
        {"whole PNG", "s.png", [] { return scans().png; }, true},
        {"PNG named .jpg", "s.jpg", [] { return scans().png; }, true},
        {"PNG cut to 35 %", "s.png", [] { return cut(scans().png, 0.35); }, false},
        {"PNG damaged at 60 %", "s.png", [] { return damaged(scans().png, 0.6); }, false},
        {"whole BMP", "s.bmp", [] { return scans().bmp; }, true},
        {"BMP cut to 50 %", "s.bmp", [] { return cut(scans().bmp, 0.5); }, false},
        {"empty file", "s.jpg", [] { return Bytes(); }, false},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        const Bytes bytes = c.bytes();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        for (bool colour : {true, false}) {
            const cv::Mat scan = quarn::read_scan(path, colour);
            EXPECT_EQ(!scan.empty(), c.readable) << c.what << (colour ? " in colour" : " in gray");
            // The steps after reading take an empty scan for gray; an empty one typed as colour
            // (what the image library gives for a file whose data is cut after its header)
            // would fail their one-channel checks.
            if (scan.empty()) {
                EXPECT_EQ(scan.type(), CV_8UC1) << c.what << (colour ? " in colour" : " in gray");
                continue;
            }
            if (!c.readable) continue;
            // A readable scan is exactly what the image library reads.
            const cv::Mat library = cv::imread(path, colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
            ASSERT_EQ(scan.size(), library.size()) << c.what;
            EXPECT_EQ(scan.type(), library.type()) << c.what;
            EXPECT_EQ(cv::norm(scan, library, cv::NORM_INF), 0) << c.what;
        }
        EXPECT_EQ(quarn::jpeg_data_problem(path).empty(), c.readable || bytes.empty() || bytes[0] != 0xFF) << c.what;
    }
}

// Colour is told exactly: one pixel of colour anywhere, a probed row or not, makes a colour scan.
TEST(ScanReader, ScansWithoutColourAreToldFromColourOnes) {
    const cv::Mat colour = cv::imdecode(scans().jpeg, cv::IMREAD_COLOR);
    cv::Mat gray, grayAsColour;
    cv::cvtColor(colour, gray, cv::COLOR_BGR2GRAY);
    cv::cvtColor(gray, grayAsColour, cv::COLOR_GRAY2BGR);
    const auto with_pixel = [&](int y) {
        cv::Mat m = grayAsColour.clone();
        m.at<cv::Vec3b>(y, m.cols - 1)[2] = static_cast<uchar>(m.at<cv::Vec3b>(y, m.cols - 1)[2] ^ 1);
        return m;
    };
    const struct {
        const char* what;
        cv::Mat scan;
        bool noColour;
    } cases[] = {
        {"colour scan", colour, false},
        {"gray scan", gray, true},
        {"gray scan in three channels", grayAsColour, true},
        {"one coloured pixel in the first row", with_pixel(0), false},
        {"one coloured pixel in the last row", with_pixel(colour.rows - 1), false},
        {"one coloured pixel in the middle", with_pixel(colour.rows / 2 + 3), false},
        {"a view of the colour scan", colour(cv::Rect(10, 10, 200, 300)), false},
        {"a view of the gray scan in three channels", grayAsColour(cv::Rect(10, 10, 200, 300)), true},
        {"empty", cv::Mat(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(quarn::holds_no_colour(c.scan), c.noColour) << c.what;

    // A gray JPEG file read in colour, as a colour card type reads it.
    TempFolder dir;
    ASSERT_TRUE(cv::imwrite(dir / "gray.jpg", gray));
    EXPECT_TRUE(quarn::holds_no_colour(quarn::read_scan(dir / "gray.jpg", true)));
}

TEST(ScanReader, MissingFileIsEmpty) {
    TempFolder dir;
    EXPECT_TRUE(quarn::read_scan(dir / "missing.jpg", true).empty());
    EXPECT_TRUE(quarn::jpeg_data_problem(dir / "missing.jpg").empty());
}

}  // namespace
