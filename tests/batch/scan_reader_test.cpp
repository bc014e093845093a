// The scan reader: whole scans as the image library reads them, cut or damaged ones refused, files
// that are no regular files and scans larger than the limit refused unread, and scans without
// colour told from colour ones.
#include "batch/scan_reader.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/scan_size.h"
#include "common/logger.h"
#include "odd_scans.h"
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

// The library's lines while alive go to a file of their own.
class LoggedLines {
public:
    explicit LoggedLines(const std::string& path) : path_(path) { quarn::install_log_sinks({quarn::make_file_sink(path)}); }
    ~LoggedLines() { quarn::install_log_sinks({quarn::make_console_sink()}); }
    std::string text() const {
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

// Whether one line of the text carries both parts.
bool has_line(const std::string& text, const std::string& a, const std::string& b) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    return false;
}

void write_file(const std::string& path, const std::vector<uchar>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// A listening-free socket bound at path; -1 when the path is too long for one.
int bind_socket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A named pipe once held a batch in its first read for ever. Neither reading nor checking a file
// that is not a regular one opens it: each is refused at once with a Warn line that names it and
// says what it is, whatever a link to it is called.
TEST(ScanReader, FilesThatAreNotRegularAreRefusedUnopened) {
    namespace fs = boost::filesystem;
    TempFolder dir;
    batchtest::GuardedPipe pipe(dir / "pipe.jpg");
    ASSERT_TRUE(pipe.made());
    fs::create_symlink(pipe.path(), dir / "pipe-link.jpg");
    fs::create_symlink("/dev/zero", dir / "zero.jpg");
    fs::create_directory(dir / "folder.jpg");
    struct Case {
        const char* what;
        std::string path;
        const char* kind;
    };
    std::vector<Case> cases = {
        {"named pipe", pipe.path(), "a named pipe"},
        {"link to a named pipe", dir / "pipe-link.jpg", "a named pipe"},
        {"/dev/zero", "/dev/zero", "a character device"},
        {"/dev/null", "/dev/null", "a character device"},
        {"link to /dev/zero", dir / "zero.jpg", "a character device"},
        {"folder", dir / "folder.jpg", "a folder"},
    };
    const int socket = bind_socket(dir / "socket.jpg");
    if (socket >= 0) cases.push_back({"socket", dir / "socket.jpg", "a socket"});

    LoggedLines log(dir / "reader.log");
    for (const Case& c : cases) {
        for (bool colour : {true, false}) {
            const cv::Mat scan = quarn::read_scan(c.path, colour);
            EXPECT_TRUE(scan.empty()) << c.what;
            EXPECT_EQ(scan.type(), CV_8UC1) << c.what;
        }
        EXPECT_EQ(quarn::jpeg_data_problem(c.path), "") << c.what;
    }
    EXPECT_FALSE(pipe.was_opened()) << "the reader opened the named pipe and waited for a writer";
    const std::string text = log.text();
    for (const Case& c : cases)
        EXPECT_TRUE(has_line(text, "[Warn] [read_scan:", "] " + c.path + " is " + c.kind + ", not a regular file: not read"))
            << c.what << " in:\n" << text;
    if (socket >= 0) ::close(socket);
}

// The refusal's line names the file and the size its header declares.
std::string size_refusal(const std::string& path, uint64_t width, uint64_t height) {
    return "] " + path + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than a scan may be (";
}

// A scan larger than the limit is refused from its header before a pixel is decoded: valid files
// one pixel past a side (which the image library reads), a valid JPEG one column past the pixel
// count, headers at and past the limit. A file longer than any scan within the limit is refused
// unread. A scan exactly at the limits is read.
TEST(ScanReader, ScansLargerThanTheLimitAreRefusedBeforeTheyAreDecoded) {
    TempFolder dir;
    const int side = static_cast<int>(quarn::kMaxScanSide);
    struct Case {
        std::string name;
        int width, height;
        bool read;
    };
    std::vector<Case> valid;
    for (const char* ext : {".png", ".jpg", ".bmp", ".tiff"}) {
        valid.push_back({std::string("side") + ext, side, 2, true});
        valid.push_back({std::string("wide") + ext, side + 1, 2, false});
        valid.push_back({std::string("tall") + ext, 2, side + 1, false});
    }
    for (const Case& c : valid) {
        const cv::Mat image(c.height, c.width, CV_8UC1, cv::Scalar(200));
        ASSERT_TRUE(cv::imwrite(dir / c.name, image)) << c.name;
        ASSERT_EQ(cv::imread(dir / c.name, cv::IMREAD_GRAYSCALE).size(), image.size()) << c.name;
    }
    // 150,015,000 pixels, whose decoding would take 150 MB in gray and 450 MB in colour.
    const unsigned pastWidth = static_cast<unsigned>(quarn::kMaxScanPixels / 15000 + 1);
    ASSERT_TRUE(batchtest::write_uniform_jpeg(dir / "past-pixels.jpg", pastWidth, 15000));
    write_file(dir / "at-pixels.png", batchtest::png_header(10000, 15000));
    write_file(dir / "past-pixels.png", batchtest::png_header(10001, 15000));
    write_file(dir / "past-side.png", batchtest::png_header(side + 1, 1));
    // A small valid scan and then a hole up to one byte more than the longest scan file: the file
    // takes no room on the disk, and reading it would take 1 GB.
    {
        std::vector<uchar> png;
        cv::imencode(".png", cv::Mat(20, 30, CV_8UC1, cv::Scalar(90)), png);
        write_file(dir / "long.png", png);
        ASSERT_EQ(::truncate((dir / "long.png").c_str(), static_cast<off_t>(quarn::kMaxScanFileBytes + 1)), 0);
    }

    LoggedLines log(dir / "reader.log");
    for (const Case& c : valid) {
        const cv::Mat scan = quarn::read_scan(dir / c.name, false);
        EXPECT_EQ(scan.empty(), !c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(scan.size(), cv::Size(c.width, c.height)) << c.name;
        }
    }
    for (const char* name : {"at-pixels.png", "past-pixels.png", "past-side.png"})
        for (bool colour : {false, true}) EXPECT_TRUE(quarn::read_scan(dir / name, colour).empty()) << name;
    // In gray only: should the limits ever fail, these cost 150 MB and 1 GB, not more.
    for (const char* name : {"past-pixels.jpg", "long.png"}) EXPECT_TRUE(quarn::read_scan(dir / name, false).empty()) << name;

    const std::string text = log.text();
    for (const Case& c : valid)
        EXPECT_EQ(has_line(text, "[Warn] [read_scan:", size_refusal(dir / c.name, c.width, c.height)), !c.read)
            << c.name << " in:\n" << text;
    EXPECT_TRUE(has_line(text, "[Warn]", size_refusal(dir / "past-pixels.jpg", pastWidth, 15000))) << text;
    EXPECT_TRUE(has_line(text, "[Warn]", size_refusal(dir / "past-pixels.png", 10001, 15000))) << text;
    EXPECT_TRUE(has_line(text, "[Warn]", size_refusal(dir / "past-side.png", side + 1, 1))) << text;
    // At the limit the header passes; the image library then stops at its missing checksum.
    EXPECT_FALSE(has_line(text, "[Warn]", dir / "at-pixels.png")) << text;
    EXPECT_TRUE(has_line(text, "[Warn] [read_scan:",
                         "] " + (dir / "long.png") + " holds " + std::to_string(quarn::kMaxScanFileBytes + 1) +
                             " bytes, more than a scan of at most " + std::to_string(quarn::kMaxScanPixels) +
                             " pixels can: not read"))
        << text;
}

TEST(ScanReader, MissingFileIsEmpty) {
    TempFolder dir;
    EXPECT_TRUE(quarn::read_scan(dir / "missing.jpg", true).empty());
    EXPECT_TRUE(quarn::jpeg_data_problem(dir / "missing.jpg").empty());
}

}  // namespace
