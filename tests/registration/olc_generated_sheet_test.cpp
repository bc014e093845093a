// Identification from printed marks on generated sheets of card types 5 (colour) and 9 (gray):
// filled pages scanned with the generator's distortions, in every orientation, checked against
// the generator's ground truth.
#include <cmath>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "registration/page_matcher.h"
#include "tools/sheetgen/sheet_generator.h"

namespace {

using quarn::sheetgen::ScanOptions;
using quarn::sheetgen::SheetGenerator;

constexpr double kMaxCornerError = 2.0;

const SheetGenerator& generator(bool colour) {
    static const SheetGenerator gray(quarn::sheetgen::printed_mark_layout(false));
    static const SheetGenerator col(quarn::sheetgen::printed_mark_layout(true));
    return colour ? col : gray;
}

cv::Mat gray_of(const cv::Mat& img) {
    if (img.channels() == 1) return img;
    cv::Mat g;
    cv::cvtColor(img, g, cv::COLOR_BGR2GRAY);
    return g;
}

cv::Point2d map3(const double* m, const cv::Point2d& p) {
    const double w = m[6] * p.x + m[7] * p.y + m[8];
    return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}

// Largest distance in template pixels between a page corner and where the result maps the scan
// position of that corner.
double corner_error(const analysis::MatchResult& r, const quarn::sheetgen::ScanTruth& truth, int W, int H) {
    double affine[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::copy(r.affineInv, r.affineInv + 6, affine);
    const double* toTemplate = r.isPerspective ? r.perspective : affine;
    double worst = 0;
    for (const cv::Point2d c : {cv::Point2d(0, 0), cv::Point2d(W - 1, 0), cv::Point2d(W - 1, H - 1),
                                cv::Point2d(0, H - 1)}) {
        const cv::Point2d back = map3(toTemplate, map3(truth.templateToScan, c));
        worst = std::max(worst, std::hypot(back.x - c.x, back.y - c.y));
    }
    return worst;
}

ScanOptions upright() {
    ScanOptions o = ScanOptions::clean();
    o.colour = false;
    return o;
}

ScanOptions turned() {
    ScanOptions o = upright();
    o.quarterTurns = true;
    return o;
}

ScanOptions rotated() {
    ScanOptions o = turned();
    o.maxRotationDeg = 2.0;
    o.minScale = 0.8;
    o.maxScale = 1.25;
    o.maxShiftPx = 20;
    return o;
}

ScanOptions keystoned() {
    ScanOptions o = rotated();
    o.maxPerspective = 0.004;
    return o;
}

ScanOptions noisy() {
    ScanOptions o = keystoned();
    o.maxBlurSigma = 1.0;
    o.maxNoiseSigma = 8.0;
    o.minJpegQuality = 50;
    o.maxJpegQuality = 80;
    return o;
}

// What is done to the printed page before it is scanned.
enum class Print { Plain, HiddenBottomMark, Distractor };

struct SheetCase {
    const char* name;
    bool colour;
    ScanOptions options;
    int orientation;
    double contrast;  // below 1 fades the printed page
    Print print;
    uint64_t seed;
};

cv::Rect mark_box(const preinfo::PaperTemplateInfo& page, size_t i) {
    const preinfo::CenterBox& b = page.vecLocationPoint.at(i).box;
    return cv::Rect(static_cast<int>(b.get_left()), static_cast<int>(b.get_top()), static_cast<int>(b.width),
                    static_cast<int>(b.height));
}

void prepare(cv::Mat& printed, const preinfo::PaperTemplateInfo& page, const SheetCase& c) {
    if (c.contrast != 1.0) printed.convertTo(printed, -1, c.contrast, 255.0 * (1.0 - c.contrast));
    const cv::Rect bottomLeft = mark_box(page, 3);
    const cv::Scalar paper = printed.channels() == 3 ? cv::Scalar(255, 255, 255) : cv::Scalar(255);
    const cv::Scalar ink = printed.channels() == 3 ? cv::Scalar(20, 20, 20) : cv::Scalar(20);
    if (c.print == Print::HiddenBottomMark) cv::rectangle(printed, bottomLeft, paper, cv::FILLED);
    if (c.print == Print::Distractor) {
        // Squarer than a mark, beside the bottom-left mark and off the line of the bottom row.
        const cv::Rect box(bottomLeft.x + 100, bottomLeft.y - 70, bottomLeft.height * 3 / 2, bottomLeft.height + 2);
        cv::rectangle(printed, box, ink, cv::FILLED);
    }
}

quarn::sheetgen::GeneratedScan scan_of(const SheetGenerator& gen, const quarn::sheetgen::PaperFilling& filling,
                                      const preinfo::PaperTemplateInfo& tp, const SheetCase& c) {
    cv::Mat printed = gen.filled_page(filling, tp.index).clone();
    prepare(printed, tp, c);
    ScanOptions options = c.options;
    options.colour = c.colour;
    quarn::sheetgen::Rng rng(c.seed * 10 + static_cast<uint64_t>(tp.index));
    quarn::sheetgen::ScanParams params = quarn::sheetgen::draw_scan_params(rng, options);
    params.orientation = c.orientation;
    return gen.scan_page_with(printed, tp.index, params);
}

class GeneratedSheet : public ::testing::TestWithParam<SheetCase> {};

TEST_P(GeneratedSheet, EveryPageIdentifiedAndRegistered) {
    const SheetCase& c = GetParam();
    const SheetGenerator& gen = generator(c.colour);
    ASSERT_EQ(gen.card_type(), c.colour ? 5 : 9);
    const auto model = gen.template_model();
    CPageMatcher matcher;
    ASSERT_EQ(matcher.init(model.pages, gen.card_type()), 0);

    const auto filling = gen.plan_paper(c.seed, 1);
    // Page 0 carries its QR code where page 1's middle mark would be; see HiddenBottomMarkBesideACode.
    for (int page = c.print == Print::HiddenBottomMark ? 1 : 0; page < gen.page_count(); ++page) {
        const preinfo::PaperTemplateInfo& tp = model.pages[static_cast<size_t>(page)];
        const auto scan = scan_of(gen, filling, tp, c);
        analysis::MatchResult r;
        ASSERT_EQ(matcher.olc_identify(gray_of(scan.image), r, {}), 0) << "page " << page;
        EXPECT_EQ(r.templateIndex, page);
        EXPECT_EQ(r.orientation, c.orientation) << "page " << page;
        // A hidden bottom mark leaves the row of three and one bottom mark: an affine.
        EXPECT_EQ(r.isPerspective, c.print != Print::HiddenBottomMark);
        EXPECT_LE(corner_error(r, scan.truth, tp.width, tp.height), kMaxCornerError) << "page " << page;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scans, GeneratedSheet,
    ::testing::Values(SheetCase{"GrayUpright", false, upright(), 1, 1.0, Print::Plain, 1},
                      SheetCase{"ColourUpright", true, upright(), 1, 1.0, Print::Plain, 2},
                      SheetCase{"GrayTopLeft", false, upright(), 2, 1.0, Print::Plain, 3},
                      SheetCase{"ColourUpsideDown", true, upright(), 4, 1.0, Print::Plain, 4},
                      SheetCase{"GrayTopRight", false, upright(), 8, 1.0, Print::Plain, 5},
                      SheetCase{"GrayRotatedUpsideDown", false, rotated(), 4, 1.0, Print::Plain, 6},
                      SheetCase{"ColourRotatedTopLeft", true, rotated(), 2, 1.0, Print::Plain, 7},
                      SheetCase{"ColourRotatedTopRight", true, rotated(), 8, 1.0, Print::Plain, 8},
                      SheetCase{"GrayKeystonedTopLeft", false, keystoned(), 2, 1.0, Print::Plain, 9},
                      SheetCase{"ColourKeystoned", true, keystoned(), 1, 1.0, Print::Plain, 10},
                      SheetCase{"GrayFaint", false, rotated(), 1, 0.5, Print::Plain, 11},
                      SheetCase{"ColourFaintTopRight", true, keystoned(), 8, 0.55, Print::Plain, 12},
                      SheetCase{"GrayNoisyUpsideDown", false, noisy(), 4, 1.0, Print::Plain, 13},
                      SheetCase{"ColourNoisy", true, noisy(), 1, 1.0, Print::Plain, 14},
                      SheetCase{"GrayHiddenBottomMark", false, rotated(), 1, 1.0, Print::HiddenBottomMark, 15},
                      SheetCase{"ColourHiddenBottomMarkTurned", true, rotated(), 8, 1.0, Print::HiddenBottomMark, 16},
                      SheetCase{"GrayDistractor", false, rotated(), 4, 1.0, Print::Distractor, 17},
                      SheetCase{"ColourDistractor", true, rotated(), 1, 1.0, Print::Distractor, 18}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// The fall-back also searches where the other page's middle mark would be. On page 0 that region
// holds the QR code, whose darkest window fails the neighbour test and ends the fall-back's search
// of the top strip: the scan is refused with a code, not registered wrongly.
TEST(GeneratedSheetLimits, HiddenBottomMarkBesideACode) {
    const SheetGenerator& gen = generator(false);
    const auto model = gen.template_model();
    CPageMatcher matcher;
    matcher.init(model.pages, gen.card_type());
    const SheetCase c{"", false, upright(), 1, 1.0, Print::HiddenBottomMark, 21};
    const auto scan = scan_of(gen, gen.plan_paper(c.seed, 1), model.pages[0], c);
    analysis::MatchResult r;
    EXPECT_EQ(matcher.olc_identify(scan.image, r, {}), -2);
    EXPECT_EQ(r.status, analysis::kStatusMarksNotFound);
    EXPECT_FALSE(r.mathed);
}

}  // namespace
