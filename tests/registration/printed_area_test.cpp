// Anchor areas found by their print: on the generated document sheet (title line, header block,
// head and total row of a ruled table) every area is found within a scan pixel or so of where the
// truth puts it, in all four orientations, and no area of the other page is taken for it; and an
// area whose print repeats all around it (empty ruled cells) offers too few patches to search for,
// so that it keeps its features.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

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

}  // namespace
