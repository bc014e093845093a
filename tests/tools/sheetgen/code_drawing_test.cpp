// The bar code and QR code of a filled page decode with zbar to the texts of the truth, on the
// undistorted page and on a clean scan of it.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <zbar.h>

#include "tools/sheetgen/code_drawing.h"
#include "tools/sheetgen/page_render.h"
#include "tools/sheetgen/sheet_generator.h"

using namespace quarn::sheetgen;

namespace {

// Returns the text of every symbol of the given type found inside the box. Comparing the result
// with a one-element vector therefore also fails when a code is found twice. For a colour image
// cvtColor gives gray a new buffer, so the caller's pixels stay as they are.
std::vector<std::string> zbar_decode(const cv::Mat& image, const Box& box, zbar::zbar_symbol_type_t type) {
    cv::Mat gray = image;
    if (image.channels() == 3) cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    // Clipping to the image avoids the exception OpenCV throws for a region reaching outside. The
    // clone packs the rows without gaps, as zbar expects one byte per pixel and rows that follow
    // directly on each other.
    const cv::Mat region = gray(to_rect(box) & cv::Rect(0, 0, gray.cols, gray.rows)).clone();
    zbar::ImageScanner scanner;
    // ZBAR_NONE addresses all symbologies at once, so everything is switched off first and then
    // the wanted type on. The reverse order would disable that type as well.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(type, zbar::ZBAR_CFG_ENABLE, 1);
    // The zbar image refers to the pixels of region without copying them, so region has to outlive
    // the scan.
    zbar::Image img(static_cast<unsigned>(region.cols), static_cast<unsigned>(region.rows), "Y800", region.data,
                    static_cast<unsigned long>(region.total()));
    scanner.scan(img);
    std::vector<std::string> texts;
    for (auto s = img.symbol_begin(); s != img.symbol_end(); ++s) texts.push_back(s->get_data());
    return texts;
}

struct Case {
    const char* name;
    bool marks;
    uint64_t seed;
};

class CodeDecodeTest : public ::testing::TestWithParam<Case> {};

TEST_P(CodeDecodeTest, BothCodesDecodeToTheirTexts) {
    const Case c = GetParam();
    const SheetGenerator gen(c.marks ? printed_mark_layout(false) : standard_layout());
    const PaperFilling filling = gen.plan_paper(c.seed, 1);
    const PageDesign& page = gen.design().pages[0];
    ASSERT_TRUE(page.hasBarcode && page.hasQrcode);
    // The QR text carries non-ASCII text.
    EXPECT_NE(filling.truth.qrcode.find("姓名"), std::string::npos);
    const cv::Mat filled = gen.filled_page(filling, 0);
    const GeneratedScan clean = gen.scan_page(filled, 0, c.seed, ScanOptions::clean());
    // The same page boxes are used for both images, which relies on the clean scan keeping the
    // page's geometry.
    for (const cv::Mat& image : {filled, clean.image}) {
        EXPECT_EQ(zbar_decode(image, page.barcode, zbar::ZBAR_CODE128), std::vector<std::string>{filling.truth.barcode});
        EXPECT_EQ(zbar_decode(image, page.qrcode, zbar::ZBAR_QRCODE), std::vector<std::string>{filling.truth.qrcode});
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, CodeDecodeTest,
                         ::testing::Values(Case{"anchors_150dpi", false, 11}, Case{"anchors_other_seed", false, 12},
                                           Case{"marks_200dpi", true, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodeDrawingTest, SymbolTooLargeForItsBoxIsRefused) {
    cv::Mat image(100, 100, CV_8UC1, cv::Scalar(255));
    const Box tiny{10, 10, 20, 12};
    EXPECT_FALSE(draw_code128(image, tiny, "QN0123456789"));
    EXPECT_FALSE(draw_qrcode(image, tiny, "a text much too long for a box of twenty pixels"));
    // The comparison gives a mask of the pixels that are no longer white, so even a partly drawn
    // symbol would be counted.
    EXPECT_EQ(cv::countNonZero(image != 255), 0);  // nothing drawn
}

}  // namespace
