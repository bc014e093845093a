// The image size a scan file's header declares, and the limits a scan is held to.
#include "batch/scan_size.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace {

using Bytes = std::vector<uchar>;

// A colour picture with some detail, so that no encoder takes a shortcut for a flat one.
cv::Mat picture(int width, int height, int type = CV_8UC3) {
    cv::Mat m(height, width, CV_8UC3);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::Mat out;
    if (CV_MAT_CN(type) == 1) {
        cv::extractChannel(m, out, 0);
    } else if (CV_MAT_CN(type) == 4) {
        cv::Mat alpha(height, width, CV_8UC1, cv::Scalar(128));
        cv::merge(std::vector<cv::Mat>{m, alpha}, out);
    } else {
        out = m;
    }
    if (CV_MAT_DEPTH(type) == CV_32F) out.convertTo(out, type, 1 / 255.0);
    if (CV_MAT_DEPTH(type) == CV_16U) out.convertTo(out, type, 257);
    return out;
}

quarn::ImageSize declared(const Bytes& b) { return quarn::declared_image_size(b.data(), b.size()); }

// The code stream inside a JPEG 2000 file: the content of its "jp2c" box.
Bytes code_stream_of(const Bytes& jp2) {
    const std::string text(jp2.begin(), jp2.end());
    const size_t at = text.find("jp2c");
    return at == std::string::npos ? Bytes() : Bytes(jp2.begin() + static_cast<long>(at) + 4, jp2.end());
}

void put(Bytes& b, size_t at, uint64_t value, size_t count, bool bigEndian) {
    if (b.size() < at + count) b.resize(at + count);
    for (size_t k = 0; k < count; ++k) {
        const size_t shift = 8 * (bigEndian ? count - 1 - k : k);
        b[at + k] = static_cast<uchar>(value >> shift);
    }
}

// A TIFF file's header and first directory, with ImageWidth as a LONG and ImageLength as a SHORT.
Bytes tiff_header(bool bigEndian, bool bigTiff, uint32_t width, uint16_t height) {
    const uchar order = bigEndian ? 'M' : 'I';
    const size_t offsetBytes = bigTiff ? 8 : 4, countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12;
    const size_t directory = 16;
    Bytes b = {order, order};
    put(b, 2, bigTiff ? 43 : 42, 2, bigEndian);
    if (bigTiff) put(b, 4, 8, 2, bigEndian);  // the size of an offset, then two zero bytes
    put(b, bigTiff ? 8 : 4, directory, offsetBytes, bigEndian);
    put(b, directory, 2, countBytes, bigEndian);
    const struct {
        uint64_t tag, type, value;
        size_t valueBytes;
    } entries[] = {{256, 4, width, 4}, {257, 3, height, 2}};
    size_t at = directory + countBytes;
    for (const auto& e : entries) {
        put(b, at, e.tag, 2, bigEndian);
        put(b, at + 2, e.type, 2, bigEndian);
        put(b, at + 4, 1, offsetBytes, bigEndian);  // one value
        put(b, at + 4 + offsetBytes, e.value, e.valueBytes, bigEndian);
        at += entryBytes;
    }
    put(b, at, 0, offsetBytes, bigEndian);  // no further directory
    return b;
}

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every format the image library writes is sized as the library then decodes it.
TEST(ScanSize, HeadersDeclareTheSizeTheImageLibraryDecodes) {
    const struct {
        const char* ext;
        int type;
        std::vector<int> params;
    } formats[] = {
        {".jpg", CV_8UC3, {}},
        {".jpg", CV_8UC1, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
        {".png", CV_8UC3, {}},
        {".png", CV_16UC1, {}},
        {".bmp", CV_8UC3, {}},
        {".bmp", CV_8UC1, {}},
        {".tiff", CV_8UC3, {}},
        {".tiff", CV_8UC1, {}},
        {".webp", CV_8UC3, {cv::IMWRITE_WEBP_QUALITY, 80}},   // lossy: a "VP8 " frame
        {".webp", CV_8UC3, {cv::IMWRITE_WEBP_QUALITY, 101}},  // lossless: "VP8L"
        {".webp", CV_8UC4, {cv::IMWRITE_WEBP_QUALITY, 80}},   // lossy with alpha: "VP8X"
        {".jp2", CV_8UC3, {}},
        {".exr", CV_32FC3, {}},
        {".pgm", CV_8UC1, {}},
        {".ppm", CV_8UC3, {}},
        {".pbm", CV_8UC1, {}},
        {".pgm", CV_8UC1, {cv::IMWRITE_PXM_BINARY, 0}},
        {".pam", CV_8UC3, {}},
        {".pfm", CV_32FC3, {}},
        {".ras", CV_8UC3, {}},
        {".hdr", CV_32FC3, {}},
    };
    for (const auto& f : formats) {
        // JPEG 2000's encoder wants room for its resolution levels.
        const cv::Mat image = std::string(f.ext) == ".jp2" ? picture(97, 71, f.type) : picture(37, 23, f.type);
        Bytes bytes;
        ASSERT_TRUE(cv::imencode(f.ext, image, bytes, f.params)) << f.ext;
        std::vector<Bytes> files = {bytes};
        if (std::string(f.ext) == ".jp2") files.push_back(code_stream_of(bytes));
        for (const Bytes& file : files) {
            const cv::Mat decoded = cv::imdecode(file, cv::IMREAD_UNCHANGED);
            ASSERT_EQ(decoded.size(), image.size()) << f.ext;
            const quarn::ImageSize size = declared(file);
            EXPECT_EQ(size.width, static_cast<uint64_t>(image.cols)) << f.ext << " " << f.type;
            EXPECT_EQ(size.height, static_cast<uint64_t>(image.rows)) << f.ext << " " << f.type;
        }
    }
}

// Forms the image library's writer does not make: a top-down or old-style BMP, a big-endian TIFF
// and BigTIFF, a PNM with comments, a Radiance header with more lines.
TEST(ScanSize, HeadersOfOtherFormsDeclareTheirSize) {
    Bytes bmp;
    ASSERT_TRUE(cv::imencode(".bmp", picture(37, 23), bmp));
    Bytes topDown = bmp;
    put(topDown, 22, static_cast<uint32_t>(-23), 4, false);
    ASSERT_EQ(cv::imdecode(topDown, cv::IMREAD_UNCHANGED).size(), cv::Size(37, 23));
    Bytes os2 = {'B', 'M'};
    put(os2, 14, 12, 4, false);
    put(os2, 18, 37, 2, false);
    put(os2, 20, 23, 2, false);
    Bytes pgm = text_bytes("P5\n# scanned at 300 dpi\n37 # width\n23\n255\n");
    pgm.resize(pgm.size() + 37 * 23, 200);
    ASSERT_EQ(cv::imdecode(pgm, cv::IMREAD_UNCHANGED).size(), cv::Size(37, 23));
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"top-down BMP", topDown},
        {"OS/2 BMP", os2},
        {"big-endian TIFF", tiff_header(true, false, 37, 23)},
        {"little-endian BigTIFF", tiff_header(false, true, 37, 23)},
        {"big-endian BigTIFF", tiff_header(true, true, 37, 23)},
        {"PGM with comments", pgm},
        {"PAM", text_bytes("P7\n# comment\nWIDTH 37\nHEIGHT 23\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n")},
        {"Radiance", text_bytes("#?RGBE\nGAMMA=1.0\nFORMAT=32-bit_rle_rgbe\n\n-Y 23 +X 37\n")},
    };
    for (const auto& c : cases) {
        const quarn::ImageSize size = declared(c.bytes);
        EXPECT_EQ(size.width, 37u) << c.what;
        EXPECT_EQ(size.height, 23u) << c.what;
    }
}

// What no header says, or says only in part, is unknown, never a guess; so are the sizes of a
// header cut short.
TEST(ScanSize, CutOrUnknownHeadersDeclareNoSize) {
    Bytes png, jpg, tiff;
    ASSERT_TRUE(cv::imencode(".png", picture(37, 23), png));
    ASSERT_TRUE(cv::imencode(".jpg", picture(37, 23), jpg));
    ASSERT_TRUE(cv::imencode(".tiff", picture(37, 23), tiff));
    Bytes dicom(128, 0);
    for (char c : std::string("DICM")) dicom.push_back(static_cast<uchar>(c));
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", text_bytes("this is not an image\n")},
        {"DICOM", dicom},
        {"PNG cut in its header", Bytes(png.begin(), png.begin() + 20)},
        {"JPEG cut before its frame header", Bytes(jpg.begin(), jpg.begin() + 30)},
        {"TIFF cut before its directory", Bytes(tiff.begin(), tiff.begin() + 8)},
        {"TIFF directory past the end", Bytes{'I', 'I', 42, 0, 0xff, 0xff, 0, 0}},
        {"PGM without its height", text_bytes("P5\n37\n")},
        {"PGM with a word for its width", text_bytes("P5\nwide 23\n255\n")},
        {"Radiance without its resolution", text_bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n")},
        {"Radiance in another orientation", text_bytes("#?RADIANCE\n\n+X 37 -Y 23\n")},
    };
    for (const auto& c : cases) EXPECT_FALSE(declared(c.bytes).known()) << c.what;
}

// Exactly at a limit a scan is read; one pixel more along a side is refused.
TEST(ScanSize, LimitsHoldAtTheirEdges) {
    const uint64_t side = quarn::kMaxScanSide;
    const uint64_t pixels = quarn::kMaxScanPixels;
    const struct {
        uint64_t width, height;
        bool within;
    } cases[] = {
        {side, 1, true},
        {side + 1, 1, false},
        {1, side, true},
        {1, side + 1, false},
        {10000, pixels / 10000, true},  // exactly the pixel limit
        {10001, pixels / 10000, false},
        {pixels / 10000, 10001, false},
        {side, pixels / side, true},
        {side, pixels / side + 1, false},
        {7016, 9921, true},  // an A3 page at 600 dpi
        {30000, 30000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quarn::within_scan_limits({c.width, c.height}), c.within) << c.width << " x " << c.height;
}

}  // namespace
