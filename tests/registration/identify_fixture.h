// A generated two-page sheet prepared in a page matcher once per test program, one filled paper
// of it, and scans of its pages drawn from the generator's standard distortions.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "registration/page_matcher.h"
#include "tests/registration/generated_sheet.h"

namespace quarn::testing {

class IdentifyGenerated : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sheet_ = std::make_unique<GeneratedSheet>(sheetgen::standard_layout(), "identify");
        matcher_ = std::make_unique<CPageMatcher>();
        ASSERT_EQ(matcher_->init(sheet_->pages, sheet_->gen.card_type()), 0);
        paper_ = std::make_unique<sheetgen::GeneratedPaper>(
            sheet_->gen.make_paper(17, 1, sheetgen::ScanOptions(), false));
    }
    static void TearDownTestSuite() {
        paper_.reset();
        matcher_.reset();
        sheet_.reset();
    }

    // Filled page `page` scanned with the standard distortions of `seed`, turned to `code`;
    // without the perspective part unless asked, so that an affine can register it exactly.
    static sheetgen::ScanImage scan(int page, int code, uint64_t seed, bool perspective = false) {
        sheetgen::Rng rng(seed);
        sheetgen::ScanParams params = sheetgen::draw_scan_params(rng, sheetgen::ScanOptions());
        params.orientation = code;
        if (!perspective) {
            for (double& c : params.corners) c = 0;
        }
        return sheetgen::make_scan(paper_->filledPages.at(page), params);
    }

    // A successful identification of template page `page` in orientation `code`.
    static void expect_identified(const analysis::MatchResult& out, int rc, int page, int code) {
        ASSERT_EQ(rc, 0);
        EXPECT_TRUE(out.mathed);
        EXPECT_EQ(out.templateIndex, page);
        EXPECT_EQ(out.orientation, code);
        EXPECT_EQ(out.status, analysis::kStatusRegistered);
        EXPECT_GT(out.matched, 0);
        EXPECT_LE(out.matched, out.total);
    }

    struct Measured {
        double cornerError = 1e9;  // of the identification, template pixels
        double bestError = 0;      // of the best affine registration of the scan
    };

    // Identifies a scan of page `page` turned to `code` (see scan()), expects the page, the
    // orientation and a sound record, and measures the registration at the page corners.
    static void identify_scan(int page, int code, uint64_t seed, bool full, bool perspective,
                              Measured& got) {
        const sheetgen::ScanImage s = scan(page, code, seed, perspective);
        analysis::MatchResult out;
        const int rc = matcher_->thread_identify(s.image, out, full);
        expect_identified(out, rc, page, code);
        got.cornerError = corner_error(out, s.templateToScan, page);
        got.bestError = best_corner_error(s.templateToScan, page);
    }

    // Largest error at the page corners, template pixels.
    static double corner_error(const analysis::MatchResult& res, const cv::Matx33d& t2s, int page) {
        double t[9];
        for (int i = 0; i < 9; ++i) t[i] = t2s.val[i];
        const preinfo::PaperTemplateInfo& p = sheet_->pages[page];
        return registration_error(res, t, page_corners(p.width, p.height));
    }

    // The same for the best affine registration of that scan.
    static double best_corner_error(const cv::Matx33d& t2s, int page) {
        double t[9];
        for (int i = 0; i < 9; ++i) t[i] = t2s.val[i];
        const preinfo::PaperTemplateInfo& p = sheet_->pages[page];
        return registration_error(least_squares_affine(t, p.width, p.height), t,
                                  page_corners(p.width, p.height));
    }

    static inline std::unique_ptr<GeneratedSheet> sheet_;
    static inline std::unique_ptr<CPageMatcher> matcher_;
    static inline std::unique_ptr<sheetgen::GeneratedPaper> paper_;
};

}  // namespace quarn::testing
