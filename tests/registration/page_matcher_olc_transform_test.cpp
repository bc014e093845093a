// From found marks to the template page and the transform: the page chosen by the top row's
// spacing in every orientation, the affine and perspective maps, and the mark sets they refuse.
#include <gtest/gtest.h>

#include "registration/page_matcher.h"
#include "tests/registration/olc_scan_fixture.h"

namespace {

using olc_fixture::kPageH;
using olc_fixture::kPageW;

// Where a template mark box lies on an unscaled scan in the given orientation.
cv::Rect on_scan(const cv::Rect& r, int orientation) {
    switch (orientation) {
    case 2: return cv::Rect(r.y, kPageW - r.x - r.width, r.height, r.width);
    case 4: return cv::Rect(kPageW - r.x - r.width, kPageH - r.y - r.height, r.width, r.height);
    case 8: return cv::Rect(kPageH - r.y - r.height, r.x, r.height, r.width);
    default: return r;
    }
}

struct Found {
    std::vector<cv::Rect> tops, bottoms;
    cv::Mat scan;
};

Found found_marks(int page, int orientation) {
    const std::vector<cv::Rect> marks = olc_fixture::mark_boxes(page);
    Found f;
    // Tops in an order the sort must mend.
    for (int i : {2, 0, 1}) f.tops.push_back(on_scan(marks[static_cast<size_t>(i)], orientation));
    for (int i : {3, 4}) f.bottoms.push_back(on_scan(marks[static_cast<size_t>(i)], orientation));
    const bool turned = orientation == 2 || orientation == 8;
    f.scan = cv::Mat(turned ? kPageW : kPageH, turned ? kPageH : kPageW, CV_8UC1, cv::Scalar(255));
    return f;
}

struct ChoiceCase {
    int page;
    int orientation;
};

class ChooseTemplate : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseTemplate, TellsTheFirstTwoPagesApartInEveryOrientation) {
    const ChoiceCase& c = GetParam();
    Found f = found_marks(c.page, c.orientation);
    analysis::MatchResult r;
    r.orientation = c.orientation;
    CPageMatcher m;
    EXPECT_EQ(m.choose_olc_template(f.tops, f.bottoms, r), 0);
    EXPECT_EQ(r.templateIndex, c.page);
}

INSTANTIATE_TEST_SUITE_P(Orientations, ChooseTemplate,
                         ::testing::Values(ChoiceCase{0, 1}, ChoiceCase{1, 1}, ChoiceCase{0, 2}, ChoiceCase{1, 2},
                                           ChoiceCase{0, 4}, ChoiceCase{1, 4}, ChoiceCase{0, 8}, ChoiceCase{1, 8}));

TEST(ChooseTemplate, OtherOrientationCodesLeaveTheIndex) {
    Found f = found_marks(0, 1);
    analysis::MatchResult r;
    r.orientation = 3;
    r.templateIndex = 7;
    CPageMatcher m;
    m.choose_olc_template(f.tops, f.bottoms, r);
    EXPECT_EQ(r.templateIndex, 7);
}

cv::Point2d apply(const double* a, const cv::Point2d& p) {
    return {a[0] * p.x + a[1] * p.y + a[2], a[3] * p.x + a[4] * p.y + a[5]};
}

cv::Point2d apply_perspective(const double* h, const cv::Point2d& p) {
    const double w = h[6] * p.x + h[7] * p.y + h[8];
    return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

cv::Point2d centre(const cv::Rect& r) { return {r.x + r.width / 2.0, r.y + r.height / 2.0}; }

class MarkTransforms : public ::testing::TestWithParam<int> {};

// The scan, in whatever orientation, is mapped onto the upright template page: every found
// mark's centre lands on its template mark's centre.
TEST_P(MarkTransforms, MapTheScanOntoTheUprightPage) {
    const int orientation = GetParam();
    const std::vector<cv::Rect> marks = olc_fixture::mark_boxes(1);
    CPageMatcher m;

    Found f = found_marks(1, orientation);
    analysis::MatchResult r;
    r.orientation = orientation;
    m.choose_olc_template(f.tops, f.bottoms, r);
    ASSERT_EQ(m.olc_perspective_from_marks(f.scan, cv::Size(kPageW, kPageH), marks, f.tops, f.bottoms, r), 0);
    EXPECT_TRUE(r.mathed);
    EXPECT_TRUE(r.isPerspective);
    for (double v : r.affineInv) EXPECT_EQ(v, 0.0);  // the affine is not written
    for (size_t i = 0; i < 5; ++i) {
        const cv::Point2d got = apply_perspective(r.perspective, centre(on_scan(marks[i], orientation)));
        EXPECT_NEAR(got.x, centre(marks[i]).x, 1.01) << "mark " << i;
        EXPECT_NEAR(got.y, centre(marks[i]).y, 1.01) << "mark " << i;
    }

    analysis::MatchResult a;
    a.orientation = orientation;
    const std::vector<cv::Rect> oneBottom = {f.bottoms[0]};
    ASSERT_EQ(m.olc_affine_from_marks(f.scan, cv::Size(kPageW, kPageH), marks, f.tops, oneBottom, a), 0);
    EXPECT_TRUE(a.mathed);
    EXPECT_FALSE(a.isPerspective);
    for (size_t i = 0; i < 5; ++i) {
        const cv::Point2d got = apply(a.affineInv, centre(on_scan(marks[i], orientation)));
        EXPECT_NEAR(got.x, centre(marks[i]).x, 1.01) << "mark " << i;
        EXPECT_NEAR(got.y, centre(marks[i]).y, 1.01) << "mark " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Orientations, MarkTransforms, ::testing::Values(1, 2, 4, 8));

struct RefusalCase {
    const char* name;
    Found found;
    std::vector<cv::Rect> templateMarks;
    int affineCode;
    int perspectiveCode;
};

std::vector<RefusalCase> refusal_cases() {
    const std::vector<cv::Rect> five = olc_fixture::mark_boxes(0);
    std::vector<cv::Rect> four = five, six = five;
    four.pop_back();
    six.push_back(cv::Rect(800, 2252, 47, 24));

    Found upright = found_marks(0, 1);
    Found empty = upright;
    empty.scan = cv::Mat();
    Found oneBottom = upright;
    oneBottom.bottoms.pop_back();
    // Both ends of the top row near the left template mark: two marks on one template mark.
    Found sameMark = upright;
    sameMark.tops = {cv::Rect(79, 63, 47, 24), cv::Rect(300, 63, 47, 24), cv::Rect(120, 63, 47, 24)};
    // A "bottom" mark on the line of the top row: each mark finds its own template mark, but the
    // three points are collinear and fold the page onto a line.
    Found collinear = upright;
    collinear.tops = {cv::Rect(79, 63, 47, 24), cv::Rect(1528, 63, 47, 24)};
    collinear.bottoms = {cv::Rect(551, 63, 47, 24)};
    Found noBottom = upright;
    noBottom.bottoms.clear();
    return {
        {"EmptyScan", empty, five, 1, 1},
        {"FourTemplateMarks", upright, four, 1, 1},
        {"SixTemplateMarks", upright, six, 1, 1},
        {"OneBottomMark", oneBottom, five, 0, 1},
        {"NoBottomMark", noBottom, five, 1, 1},
        {"TwoMarksOnOneTemplateMark", sameMark, five, -1, -1},
        {"CollinearMarks", collinear, five, -1, 1},
    };
}

class RefusedMarks : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedMarks, GiveACodeAndWriteNoTransform) {
    const RefusalCase& c = GetParam();
    CPageMatcher m;
    const cv::Size size(kPageW, kPageH);
    analysis::MatchResult a;
    a.orientation = 1;
    EXPECT_EQ(m.olc_affine_from_marks(c.found.scan, size, c.templateMarks, c.found.tops, c.found.bottoms, a),
              c.affineCode);
    EXPECT_EQ(a.mathed, c.affineCode == 0);
    analysis::MatchResult p;
    p.orientation = 1;
    EXPECT_EQ(m.olc_perspective_from_marks(c.found.scan, size, c.templateMarks, c.found.tops, c.found.bottoms, p),
              c.perspectiveCode);
    EXPECT_EQ(p.mathed, c.perspectiveCode == 0);
    EXPECT_EQ(p.isPerspective, c.perspectiveCode == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedMarks, ::testing::ValuesIn(refusal_cases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
