// Anchor areas found by their print: on the generated document sheet (title line, header block,
// head and total row of a ruled table) every area is found within a scan pixel or so of where the
// truth puts it, in all four orientations, and no area of the other page is taken for it; and an
// area whose print repeats all around it (empty ruled cells) offers too few patches to search for,
// so that it keeps its features. At the rules' edges: the second fit against a known similarity,
// the share of patches that must agree, the first search's reach, the shortest box and the reach
// within which print must not repeat.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "registration/page_geometry.h"
#include "registration/page_matcher.h"
#include "registration/printed_area.h"
#include "tests/registration/generated_sheet.h"

namespace {

// Scan pixels: the patches place an area's centre within a few tenths of a pixel; the features
// placed them within 0.74 on average and 2.4 at worst on these scans.
constexpr double kMaxCentreError = 1.5;
constexpr double kMaxMeanCentreError = 0.5;
constexpr int kCodes[] = {1, 2, 4, 8};

class DocumentSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        quarn::sheetgen::SheetLayout layout = quarn::sheetgen::document_layout();
        layout.colour = false;
        sheet = std::make_unique<quarn::testing::GeneratedSheet>(layout, "printed_area");
        matcher = std::make_unique<CPageMatcher>();
        ASSERT_EQ(matcher->init(sheet->pages, sheet->gen.card_type()), 0);
    }
    static void TearDownTestSuite() {
        matcher.reset();
        sheet.reset();
    }
    static inline std::unique_ptr<quarn::testing::GeneratedSheet> sheet;
    static inline std::unique_ptr<CPageMatcher> matcher;
};

cv::Point2d project(const double* H, double x, double y) {
    const double w = H[6] * x + H[7] * y + H[8];
    return {(H[0] * x + H[1] * y + H[2]) / w, (H[3] * x + H[4] * y + H[5]) / w};
}

// Scan pixels per template pixel, as an attempt takes it: the ratio of the diagonals.
double diagonal_scale(const cv::Mat& scan, const preinfo::PaperTemplateInfo& page) {
    return std::hypot(scan.cols, scan.rows) / std::hypot(page.width, page.height);
}

TEST_F(DocumentSheet, EveryAreaIsFoundByItsPrintWhereTheTruthPutsIt) {
    for (const std::vector<LocationAreaFeatures>& records : matcher->vecAreaFeatures) {
        ASSERT_EQ(records.size(), 4u);
        for (const LocationAreaFeatures& rec : records) EXPECT_TRUE(rec.printed != nullptr);
    }
    quarn::sheetgen::ScanOptions options;
    options.colour = false;
    options.minScale = 0.62;
    options.maxScale = 0.72;
    double sum = 0;
    int found = 0;
    for (int n = 0; n < 4; ++n) {
        const quarn::sheetgen::PaperFilling filling = sheet->gen.plan_paper(3000 + n, n + 1);
        for (int page = 0; page < sheet->gen.page_count(); ++page) {
            options.fixedOrientation = kCodes[(2 * n + page) % 4];
            const quarn::sheetgen::GeneratedScan scan =
                sheet->gen.scan_page(sheet->gen.filled_page(filling, page), page, 4000 + 2 * n + page, options);
            for (int tp = 0; tp < sheet->gen.page_count(); ++tp) {
                const preinfo::PaperTemplateInfo& info = sheet->pages[static_cast<size_t>(tp)];
                const double s = diagonal_scale(scan.image, info);
                for (size_t k = 0; k < 4; ++k) {
                    SCOPED_TRACE("paper " + std::to_string(n) + " scan of page " + std::to_string(page) + " code " +
                                 std::to_string(options.fixedOrientation) + ", area " + std::to_string(k) +
                                 " of page " + std::to_string(tp));
                    std::vector<cv::Point2d> key, value;
                    std::vector<int> label;
                    std::vector<preinfo::LocationArea> areas;
                    matcher->match_lc_area(scan.image, info, matcher->vecAreaFeatures, k, s, options.fixedOrientation,
                                           key, value, label, areas, 10);
                    if (tp != page) {
                        EXPECT_TRUE(key.empty());
                        continue;
                    }
                    ASSERT_EQ(key.size(), 1u);
                    EXPECT_EQ(label[0], 10 + static_cast<int>(k));
                    ASSERT_EQ(areas.size(), 1u);
                    EXPECT_EQ(areas[0].box.centerx, value[0].x);
                    const double error = cv::norm(value[0] - project(scan.truth.templateToScan, key[0].x, key[0].y));
                    EXPECT_LE(error, kMaxCentreError);
                    sum += error;
                    ++found;
                }
            }
        }
    }
    ASSERT_GT(found, 0);
    EXPECT_LE(sum / found, kMaxMeanCentreError);
}

// A grid of ruled cells, the row in its middle empty like the others or with a line of print
// from its left end.
constexpr int kCell = 64;
constexpr int kColumns = 28;
constexpr int kRows = 7;
constexpr int kMargin = 60;
const std::string kRowText = "FINAL MARKS OF PAPER TWO, CHECKED BY THE BOARD";
const cv::Rect2d kMiddleRow(kMargin, kMargin + (kRows / 2) * kCell, kColumns * kCell + 3, kCell + 3);

cv::Mat ruled_grid(const std::string& text) {
    cv::Mat img(kRows * kCell + 2 * kMargin, kColumns * kCell + 2 * kMargin, CV_8UC1, cv::Scalar(255));
    for (int r = 0; r <= kRows; ++r)
        cv::rectangle(img, cv::Rect(kMargin, kMargin + r * kCell, kColumns * kCell + 3, 3), 0, cv::FILLED);
    for (int c = 0; c <= kColumns; ++c)
        cv::rectangle(img, cv::Rect(kMargin + c * kCell, kMargin, 3, kRows * kCell + 3), 0, cv::FILLED);
    const int top = kMargin + (kRows / 2) * kCell;
    cv::putText(img, text, cv::Point(kMargin + 20, top + 50), cv::FONT_HERSHEY_TRIPLEX, 1.7, 0, 3, cv::LINE_AA);
    return img;
}

TEST(PrintedArea, PatchesLieOnlyWherePrintDoesNotRepeatAround) {
    const quarn::PrintedArea empty(ruled_grid(""), kMiddleRow);
    const quarn::PrintedArea printed(ruled_grid(kRowText), kMiddleRow);
    // Every stretch of the printed row offers a patch; an empty cell is like the cells a cell
    // away in every direction, well within the search's reach, and too few of them are not.
    EXPECT_GE(printed.patch_points().size(), 12u);
    EXPECT_LT(empty.patch_points().size(), 8u);
    for (const cv::Point2d& p : printed.patch_points()) EXPECT_TRUE(kMiddleRow.contains(p));
}

// A row is found by its print from 8 patches on: print across 20 characters of the row gives 7,
// across 22 it gives 8.
TEST(PrintedArea, AnAreaIsFoundByItsPrintFromEightPatchesOn) {
    const struct {
        size_t characters;
        size_t patches;
        bool printed;
    } cases[] = {{20, 7, false}, {22, 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.characters) + " characters");
        const cv::Mat grid = ruled_grid(kRowText.substr(0, c.characters));
        EXPECT_EQ(quarn::PrintedArea(grid, kMiddleRow).patch_points().size(), c.patches);
        EXPECT_EQ(quarn::make_printed_area(grid, kMiddleRow) != nullptr, c.printed);
    }
}


// A scan of known similarity, and each printed area's window and prediction as the page matcher
// makes them (CPageMatcher::area_window, match_printed_area): the window is the area's box where
// the page's scale alone puts it, as large as the scan shows it and widened by 50 scan pixels on
// each side; the prediction is the template-window-to-scan-window affine of that scale.
struct PrintedWindow {
    cv::Rect window;
    cv::Mat predicted;
};

PrintedWindow printed_window(const LocationAreaFeatures& rec, const preinfo::PaperTemplateInfo& page, double scale,
                             int orientation, const cv::Size& scanSize) {
    constexpr double kWidening = 100;
    const preinfo::CenterBox& b = rec.lcArea.box;
    const cv::Point2d c = quarn::expected_scan_point(b.centerx, b.centery, page.width, page.height, scale, orientation);
    double halfW = (b.width * scale + kWidening) / 2;
    double halfH = (b.height * scale + kWidening) / 2;
    if (quarn::is_turned(orientation)) std::swap(halfW, halfH);
    PrintedWindow w;
    w.window = cv::Rect(static_cast<int>(c.x - halfW), static_cast<int>(c.y - halfH), static_cast<int>(2 * halfW),
                        static_cast<int>(2 * halfH)) &
               cv::Rect(cv::Point(0, 0), scanSize);
    auto at = [&](double x, double y) {
        return quarn::expected_scan_point(rec.ptOrigin.x + x, rec.ptOrigin.y + y, page.width, page.height, scale,
                                          orientation) -
               cv::Point2d(w.window.tl());
    };
    const cv::Point2d o = at(0, 0);
    const cv::Point2d ex = at(1, 0) - o;
    const cv::Point2d ey = at(0, 1) - o;
    w.predicted = (cv::Mat_<double>(2, 3) << ex.x, ey.x, o.x, ex.y, ey.y, o.y);
    return w;
}

// A clean scan of a page: a similarity (no perspective), a little blur, noise and JPEG.
quarn::sheetgen::GeneratedScan similarity_scan(const quarn::testing::GeneratedSheet& sheet, int page, int orientation,
                                               double rotationDeg, double scale, uint64_t seed) {
    quarn::sheetgen::ScanParams params;
    params.orientation = orientation;
    params.rotationDeg = rotationDeg;
    params.scale = scale;
    params.shiftX = 12;
    params.shiftY = -9;
    params.blurSigma = 0.7;
    params.noiseSigma = 3;
    params.jpegQuality = 90;
    params.noiseSeed = seed;
    params.colour = false;
    return sheet.gen.scan_page_with(sheet.gen.template_image(page), page, params);
}

// The four corners of a box.
std::vector<cv::Point2d> corners_of(const cv::Rect2d& b) {
    return {b.tl(), cv::Point2d(b.x + b.width, b.y), b.br(), cv::Point2d(b.x, b.y + b.height)};
}

// Where a 2 x 3 affine puts a point.
cv::Point2d affine_point(const cv::Mat& a, const cv::Point2d& p) {
    return {a.at<double>(0, 0) * p.x + a.at<double>(0, 1) * p.y + a.at<double>(0, 2),
            a.at<double>(1, 0) * p.x + a.at<double>(1, 1) * p.y + a.at<double>(1, 2)};
}

// The second fit, at the scan's resolution, against the known transform: on these scans it puts
// every corner of every area's box within 0.23 scan pixels of the truth, 0.06 on average (upright
// and turned, two rotations and scales); a fit without its sub-pixel peaks is off by up to half a
// pixel.
constexpr double kMaxCornerError = 0.3;
constexpr double kMaxMeanCornerError = 0.08;

TEST_F(DocumentSheet, TheSecondFitPutsTheBoxCornersWithinThreeTenthsOfAPixel) {
    const struct {
        int orientation;
        double rotationDeg;
        double scale;
    } scans[] = {{1, 1.5, 0.69}, {1, -1.2, 0.64}, {8, 1.5, 0.69}, {8, -1.2, 0.64}};
    double sum = 0;
    int corners = 0;
    for (size_t v = 0; v < std::size(scans); ++v) {
        for (int page = 0; page < sheet->gen.page_count(); ++page) {
            const quarn::sheetgen::GeneratedScan scan = similarity_scan(
                *sheet, page, scans[v].orientation, scans[v].rotationDeg, scans[v].scale, 7 + v);
            const preinfo::PaperTemplateInfo& info = sheet->pages[static_cast<size_t>(page)];
            const double s = diagonal_scale(scan.image, info);
            for (const LocationAreaFeatures& rec : matcher->vecAreaFeatures[static_cast<size_t>(page)]) {
                SCOPED_TRACE("scan " + std::to_string(v) + " page " + std::to_string(page) + " area " +
                             std::to_string(rec.lcArea.nID));
                const PrintedWindow w = printed_window(rec, info, s, scans[v].orientation, scan.image.size());
                cv::Mat fitted;
                int agreeing = 0;
                ASSERT_TRUE(quarn::locate_printed_area(scan.image(w.window), *rec.printed, w.predicted, s, fitted,
                                                       agreeing));
                for (const cv::Point2d& c : corners_of(rec.printed->box())) {
                    const cv::Point2d truth = project(scan.truth.templateToScan, rec.ptOrigin.x + c.x,
                                                      rec.ptOrigin.y + c.y) - cv::Point2d(w.window.tl());
                    const double error = cv::norm(affine_point(fitted, c) - truth);
                    EXPECT_LE(error, kMaxCornerError);
                    sum += error;
                    ++corners;
                }
            }
        }
    }
    ASSERT_GT(corners, 0);
    EXPECT_LE(sum / corners, kMaxMeanCornerError);
}

// The second fit takes an area where more than half the patches searched agree. The scan is
// blanked to the right of the middle between two patches (ordered by where the truth puts them,
// at least 78 scan pixels apart, so that no search of the one reaches the other); the patches
// there find nothing. Of 16 patches, 9 kept agree and the area is found, 8 are half and it is not;
// of 15, the 9 kept give 8 that agree (one of them agrees nowhere on this scan) and it is found.
TEST_F(DocumentSheet, AnAreaIsTakenWhereMoreThanHalfItsPatchesAgree) {
    const struct {
        size_t area;
        size_t patches;
        size_t kept;       // patches left of the blank
        int agreeing;      // -1: not found
    } cases[] = {{0, 16, 9, 9}, {0, 16, 8, -1}, {3, 15, 9, 8}};
    const int page = 0;
    const quarn::sheetgen::GeneratedScan scan = similarity_scan(*sheet, page, 1, 1.5, 0.69, 7);
    const preinfo::PaperTemplateInfo& info = sheet->pages[page];
    const double s = diagonal_scale(scan.image, info);
    for (const auto& c : cases) {
        SCOPED_TRACE("area " + std::to_string(c.area) + ", " + std::to_string(c.kept) + " patches kept");
        const LocationAreaFeatures& rec = matcher->vecAreaFeatures[page][c.area];
        ASSERT_EQ(rec.printed->patch_points().size(), c.patches);
        const PrintedWindow w = printed_window(rec, info, s, 1, scan.image.size());
        std::vector<double> xs;
        for (const cv::Point2d& p : rec.printed->patch_points())
            xs.push_back(project(scan.truth.templateToScan, rec.ptOrigin.x + p.x, rec.ptOrigin.y + p.y).x - w.window.x);
        std::sort(xs.begin(), xs.end());
        ASSERT_GE(xs[c.kept] - xs[c.kept - 1], 78.0);
        cv::Mat window = scan.image(w.window).clone();
        const int blank = static_cast<int>((xs[c.kept - 1] + xs[c.kept]) / 2);
        window.colRange(blank, window.cols).setTo(255);
        cv::Mat fitted;
        int agreeing = 0;
        EXPECT_EQ(quarn::locate_printed_area(window, *rec.printed, w.predicted, s, fitted, agreeing), c.agreeing > 0);
        if (c.agreeing > 0) {
            EXPECT_EQ(agreeing, c.agreeing);
        }
    }
}

// The first search reaches a little past the window's margin of 50 scan pixels: with the window
// about where the truth shows the area, a prediction 58 scan pixels off, across or along, still
// finds every area.
TEST_F(DocumentSheet, TheFirstSearchReachesPastTheWindowsMargin) {
    constexpr double kOff = 58;
    const int page = 0;
    const quarn::sheetgen::GeneratedScan scan = similarity_scan(*sheet, page, 1, 1.5, 0.69, 7);
    const preinfo::PaperTemplateInfo& info = sheet->pages[page];
    const double s = diagonal_scale(scan.image, info);
    const double* H = scan.truth.templateToScan;
    for (const LocationAreaFeatures& rec : matcher->vecAreaFeatures[page]) {
        std::vector<cv::Point2f> corners;
        for (const cv::Point2d& c : corners_of(rec.printed->box())) {
            const cv::Point2d t = project(H, rec.ptOrigin.x + c.x, rec.ptOrigin.y + c.y);
            corners.emplace_back(static_cast<float>(t.x), static_cast<float>(t.y));
        }
        const cv::Rect shown = cv::boundingRect(corners);
        const cv::Rect window = cv::Rect(shown.x - 50, shown.y - 50, shown.width + 100, shown.height + 100) &
                                cv::Rect(cv::Point(0, 0), scan.image.size());
        // The truth from template-window to scan-window pixels (a similarity: no perspective).
        const cv::Point2d o = project(H, rec.ptOrigin.x, rec.ptOrigin.y) - cv::Point2d(window.tl());
        const cv::Mat truth = (cv::Mat_<double>(2, 3) << H[0], H[1], o.x, H[3], H[4], o.y);
        for (int axis = 0; axis < 2; ++axis) {
            SCOPED_TRACE("area " + std::to_string(rec.lcArea.nID) + (axis ? ", down" : ", across"));
            cv::Mat predicted = truth.clone();
            predicted.at<double>(axis, 2) += kOff;
            cv::Mat fitted;
            int agreeing = 0;
            EXPECT_TRUE(quarn::locate_printed_area(scan.image(window), *rec.printed, predicted, s, fitted, agreeing));
        }
    }
}

// A box is long enough for its print to be searched from 416 template pixels on (8 patches of
// 104 at half overlap): a printed row of 415 offers as many patches as one of 416 but is too short.
TEST(PrintedArea, ABoxIsLongEnoughFrom416PixelsOn) {
    const cv::Mat grid = ruled_grid(kRowText);
    for (const double length : {415.0, 416.0}) {
        SCOPED_TRACE(length);
        const cv::Rect2d box(kMiddleRow.x, kMiddleRow.y, length, kMiddleRow.height);
        EXPECT_GE(quarn::PrintedArea(grid, box).patch_points().size(), 8u);
        EXPECT_EQ(quarn::make_printed_area(grid, box) != nullptr, length >= 416);
    }
}

// A patch must be unlike the print around it as far as the first search reaches, 15 pixels of the
// level patches are chosen on (120 template pixels): print that repeats every 120 pixels along a
// row offers almost no patch; repeating every 128 pixels, beyond that reach, it offers one in every
// stretch.
TEST(PrintedArea, PrintRepeatedWithinTheSearchsReachOffersNoPatches) {
    const struct {
        int period;
        bool patches;
    } cases[] = {{120, false}, {128, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        cv::Mat tile(100, c.period, CV_8UC1, cv::Scalar(255));
        cv::RNG rng(5);
        for (int k = 0; k < 7; ++k)
            cv::circle(tile, cv::Point(rng.uniform(8, c.period - 8), rng.uniform(15, 85)), rng.uniform(4, 12),
                       cv::Scalar(0), cv::FILLED, cv::LINE_AA);
        cv::Mat img(300, 1400, CV_8UC1, cv::Scalar(255));
        for (int x = 40; x + c.period <= 1360; x += c.period) tile.copyTo(img(cv::Rect(x, 100, c.period, 100)));
        const size_t patches = quarn::PrintedArea(img, cv::Rect2d(40, 100, 1320, 100)).patch_points().size();
        if (c.patches) {
            EXPECT_EQ(patches, 16u);
        } else {
            EXPECT_LE(patches, 1u);
        }
    }
}

}  // namespace
