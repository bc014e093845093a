// A sheet whose only anchors are four equal corner squares, the same on both pages: every
// orientation of a page matches as many anchors as its half turn, and every page as many as the
// other. The template page images tell them apart; without images the earliest stands.
#include <memory>

#include <gtest/gtest.h>

#include "common/card_types.h"
#include "registration/page_matcher.h"
#include "tests/registration/generated_sheet.h"

namespace {

using quarn::testing::GeneratedSheet;

constexpr double kMaxCornerError = 2.0;  // template pixels, of a scan without perspective

class CornerMarks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sheet_ = std::make_unique<GeneratedSheet>(quarn::sheetgen::corner_mark_layout(false), "corner_marks");
        paper_ = std::make_unique<quarn::sheetgen::GeneratedPaper>(
            sheet_->gen.make_paper(31, 1, quarn::sheetgen::ScanOptions(), false));
    }
    static void TearDownTestSuite() {
        paper_.reset();
        sheet_.reset();
    }

    static quarn::sheetgen::GeneratedScan scan(int page, int code, uint64_t seed) {
        quarn::sheetgen::ScanOptions options;
        options.fixedOrientation = code;
        options.colour = false;
        options.maxPerspective = 0;  // an affine registers the scan exactly
        return sheet_->gen.scan_page(paper_->filledPages.at(page), page, seed, options);
    }

    static double corner_error(const analysis::MatchResult& res, const quarn::sheetgen::GeneratedScan& s) {
        const preinfo::PaperTemplateInfo& p = sheet_->pages[s.truth.templatePage];
        return quarn::testing::registration_error(res, s.truth.templateToScan, quarn::testing::page_corners(p.width, p.height));
    }

    static inline std::unique_ptr<GeneratedSheet> sheet_;
    static inline std::unique_ptr<quarn::sheetgen::GeneratedPaper> paper_;
};

TEST_F(CornerMarks, AnchorsAloneCannotTellTheOrientation) {
    const preinfo::PaperTemplateInfo& page = sheet_->pages[0];
    ASSERT_EQ(page.vecLocationPoint.size(), 4u);
    EXPECT_TRUE(page.vecLocationArea.empty());
    EXPECT_TRUE(page.vecLocationCrossPoint.empty());
    CPageMatcher matcher;
    ASSERT_EQ(matcher.init(sheet_->pages, sheet_->gen.card_type()), 0);
    const quarn::sheetgen::GeneratedScan s = scan(0, 4, 5);
    analysis::MatchResult upright, flipped;
    ASSERT_EQ(matcher.identifi_with_angle(s.image, 0, 1, upright, false), 0);
    ASSERT_EQ(matcher.identifi_with_angle(s.image, 0, 4, flipped, false), 0);
    EXPECT_EQ(upright.matched, 4);
    EXPECT_EQ(flipped.matched, 4);
}

// Both pages in all four orientations: the page, the orientation and the registration are right.
TEST_F(CornerMarks, TemplateImagesTellPageAndOrientation) {
    CPageMatcher matcher;
    ASSERT_EQ(matcher.init(sheet_->pages, sheet_->gen.card_type()), 0);
    uint64_t seed = 40;
    for (int page = 0; page < sheet_->gen.page_count(); ++page) {
        for (int code : {1, 2, 4, 8}) {
            SCOPED_TRACE(::testing::Message() << "page " << page << " code " << code);
            const quarn::sheetgen::GeneratedScan s = scan(page, code, ++seed);
            analysis::MatchResult out;
            ASSERT_EQ(matcher.thread_identify(s.image, out, false), 0);
            EXPECT_EQ(out.templateIndex, page);
            EXPECT_EQ(out.orientation, code);
            EXPECT_EQ(out.matched, 4);
            EXPECT_LE(corner_error(out, s), kMaxCornerError);
        }
    }
}

// Without template images (card type flag 16) the anchors decide alone: among equal counts the
// earlier orientation and the earlier page stand, as they always did.
TEST_F(CornerMarks, WithoutTemplateImagesTheEarliestStands) {
    CPageMatcher matcher;
    ASSERT_EQ(matcher.init(sheet_->pages, sheet_->gen.card_type() | CARD_NO_TEMPLATE_IMAGES), 0);
    struct Case {
        int page, code, expectedCode;
    };
    for (const Case& c : {Case{0, 4, 1}, Case{1, 4, 1}, Case{1, 8, 2}, Case{0, 2, 2}}) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << " code " << c.code);
        const quarn::sheetgen::GeneratedScan s = scan(c.page, c.code, 60 + c.code);
        analysis::MatchResult out;
        ASSERT_EQ(matcher.thread_identify(s.image, out, false), 0);
        EXPECT_EQ(out.templateIndex, 0);
        EXPECT_EQ(out.orientation, c.expectedCode);
        EXPECT_EQ(out.matched, 4);
    }
}

}  // namespace
