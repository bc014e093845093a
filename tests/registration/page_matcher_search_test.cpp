// The default search leaves attempts off, an anchor area's window at a time where a sheet has
// nothing else; the plain search runs every attempt to its end. On generated scans in all four
// orientations, pages shuffled, scans of nothing on the sheet, the sheet whose only anchors are
// four equal corner squares, a 300-dpi sheet registered by its anchor areas alone and a 300-dpi
// document sheet whose anchor areas are its printed title, header and table rows, both must
// give the same code, page, orientation and counts, and transforms within half a template pixel
// at the page corners. Each matcher is a copy of one prepared matcher.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "registration/page_matcher.h"
#include "tests/registration/generated_sheet.h"

namespace {

using quarn::sheetgen::ScanCase;
using quarn::testing::GeneratedSheet;

constexpr double kMaxCornerDifference = 0.5;  // template pixels

// The sanitizer build runs a few scans of each kind.
#ifdef QUARN_FEW_SCANS
constexpr int kPaperShare = 8;
#else
constexpr int kPaperShare = 1;
#endif

enum class Sheet { Standard, CornerMarks, HighResolution, AreasOnly, Document };

struct SearchCase {
    const char* name;
    Sheet sheet;
    int papers;  // two scans each, pages shuffled; divided by kPaperShare in the sanitizer build
    int badScans;  // blank scans and scans of another sheet, each
    bool full;
    uint64_t seed;
};

quarn::sheetgen::SheetLayout layout_of(Sheet sheet) {
    switch (sheet) {
        case Sheet::CornerMarks: return quarn::sheetgen::corner_mark_layout(false);
        case Sheet::AreasOnly: {
            // Four anchor areas a page and nothing else, as many document sheets are printed.
            quarn::sheetgen::SheetLayout layout = quarn::sheetgen::anchor_area_layout();
            layout.colour = false;
            return layout;
        }
        case Sheet::Document: {
            quarn::sheetgen::SheetLayout layout = quarn::sheetgen::document_layout();
            layout.colour = false;
            return layout;
        }
        case Sheet::HighResolution: {
            // A 300-dpi template read from scans of about 200 dpi: the windows shrink most here.
            quarn::sheetgen::SheetLayout layout = quarn::sheetgen::standard_layout();
            layout.dpi = 300;
            layout.colour = false;
            return layout;
        }
        default: return quarn::sheetgen::standard_layout();
    }
}

quarn::sheetgen::ScanOptions options_of(Sheet sheet) {
    quarn::sheetgen::ScanOptions o;
    if (sheet == Sheet::HighResolution || sheet == Sheet::AreasOnly || sheet == Sheet::Document) {
        o.minScale = 0.62;
        o.maxScale = 0.72;
    }
    o.colour = sheet == Sheet::Standard;
    return o;
}

// Largest distance, in template pixels, at the page corners between the plain registration and
// the default one: each corner carried into the scan by the first and back by the second.
double corner_difference(const analysis::MatchResult& plain, const analysis::MatchResult& fast, int width, int height) {
    double worst = 0;
    for (const cv::Point2d& p : quarn::testing::page_corners(width, height)) {
        const double* a = plain.affine;
        const double* b = fast.affineInv;
        const cv::Point2d q(a[0] * p.x + a[1] * p.y + a[2], a[3] * p.x + a[4] * p.y + a[5]);
        const cv::Point2d back(b[0] * q.x + b[1] * q.y + b[2], b[3] * q.x + b[4] * q.y + b[5]);
        worst = std::max(worst, cv::norm(back - p));
    }
    return worst;
}

class SearchAgreement : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchAgreement, DefaultSearchChoosesAsThePlainSearch) {
    const SearchCase& c = GetParam();
    const GeneratedSheet sheet(layout_of(c.sheet), std::string("search_") + c.name);
    CPageMatcher prepared;
    ASSERT_EQ(prepared.init(sheet.pages, sheet.gen.card_type()), 0);
    CPageMatcher fast(prepared);
    CPageMatcher plain(prepared);
    plain.exhaustiveSearch = true;
    ASSERT_FALSE(fast.exhaustiveSearch);

    const quarn::sheetgen::ScanOptions options = options_of(c.sheet);
    double worst = 0;
    auto compare = [&](const std::string& what, const cv::Mat& image, int truePage, int trueCode) {
        SCOPED_TRACE(what);
        analysis::MatchResult a, b;
        const int ra = plain.thread_identify(image, a, c.full);
        const int rb = fast.thread_identify(image, b, c.full);
        ASSERT_EQ(ra, rb);
        EXPECT_EQ(a.status, b.status);
        if (ra != 0) {
            EXPECT_EQ(truePage, -1) << "a scan of the sheet was not identified";
            return;
        }
        worst = std::max(worst, corner_difference(a, b, sheet.pages.at(a.templateIndex).width,
                                                  sheet.pages.at(a.templateIndex).height));
        EXPECT_EQ(a.templateIndex, b.templateIndex);
        EXPECT_EQ(a.orientation, b.orientation);
        EXPECT_EQ(a.matched, b.matched);
        EXPECT_EQ(a.total, b.total);
        const preinfo::PaperTemplateInfo& page = sheet.pages.at(a.templateIndex);
        EXPECT_LE(corner_difference(a, b, page.width, page.height), kMaxCornerDifference);
        // Both right, not merely alike (a scan of another sheet with four corner squares may pass
        // for a page of a sheet that has nothing else).
        if (truePage >= 0) {
            EXPECT_EQ(b.templateIndex, truePage);
            EXPECT_EQ(b.orientation, trueCode);
        }
    };

    const int papers = std::max(1, c.papers / kPaperShare);
    for (int n = 0; n < papers; ++n) {
        const quarn::sheetgen::GeneratedPaper paper = sheet.gen.make_paper(c.seed + n, n + 1, options, true);
        for (const quarn::sheetgen::GeneratedScan& s : paper.scans) {
            compare("paper " + std::to_string(n) + " page " + std::to_string(s.truth.templatePage) + " code " +
                        std::to_string(s.truth.orientation),
                    s.image, s.truth.templatePage, s.truth.orientation);
        }
    }
    const int bad = std::max(c.badScans > 0 ? 1 : 0, c.badScans / kPaperShare);
    for (int n = 0; n < bad; ++n) {
        for (ScanCase kind : {ScanCase::Blank, ScanCase::OtherSheet}) {
            const quarn::sheetgen::GeneratedScan s = sheet.gen.bad_scan(kind, c.seed + 1000 + n, options);
            compare(std::string(quarn::sheetgen::scan_case_name(kind)) + " " + std::to_string(n), s.image, -1, 0);
        }
    }
    RecordProperty("largest_corner_difference", std::to_string(worst));
    std::printf("largest corner difference: %g template pixels\n", worst);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, SearchAgreement,
    ::testing::Values(SearchCase{"standard_a", Sheet::Standard, 32, 4, false, 5000},
                      SearchCase{"standard_b", Sheet::Standard, 32, 4, false, 6000},
                      SearchCase{"standard_full", Sheet::Standard, 4, 1, true, 7000},
                      SearchCase{"corner_marks", Sheet::CornerMarks, 80, 8, false, 8000},
                      SearchCase{"corner_marks_full", Sheet::CornerMarks, 8, 1, true, 9000},
                      SearchCase{"high_resolution", Sheet::HighResolution, 8, 1, false, 10000},
                      SearchCase{"areas_only", Sheet::AreasOnly, 8, 1, false, 11000},
                      SearchCase{"document", Sheet::Document, 8, 1, false, 12000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
