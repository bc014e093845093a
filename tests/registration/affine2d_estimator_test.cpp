// Robust affine estimation on point tables.
#include "registration/affine2d_estimator.h"

#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

using EntryFn = int (*)(cv::InputArray, cv::InputArray, cv::OutputArray, cv::OutputArray, double,
                        double);

// The name becomes part of the test name, so it must be unique and hold only characters that
// GoogleTest accepts there.
struct Entry {
    const char* name;
    EntryFn fn;
};

const Entry kEntries[] = {{"Self", estimateAffine2D_Self}, {"Out", estimateAffine2D_Out}};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Entry& e, std::ostream* os) { *os << e.name; }

// Computes in double and rounds to float, so pairs built with it are exact only to float
// precision; the model checks therefore allow a small tolerance. With kTruth, (100, 200) goes to
// (105 - 12 + 35.5, 5 + 196 - 12.25) = (128.5, 188.75).
cv::Point2f apply(const cv::Matx23d& A, cv::Point2f p)
{
    return {static_cast<float>(A(0, 0) * p.x + A(0, 1) * p.y + A(0, 2)),
            static_cast<float>(A(1, 0) * p.x + A(1, 1) * p.y + A(1, 2))};
}

// A rotation of about 3 degrees, a slight anisotropic scale and a shift.
const cv::Matx23d kTruth(1.05, -0.06, 35.5, 0.05, 0.98, -12.25);

// n pairs that fit kTruth exactly, with first-side points spread over a 2000 x 3000 page.
void exact_pairs(int n, uint64 seed, std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to)
{
    // The fixed seed makes every run use the same points. Pairs are appended, so a test can add
    // its own after them.
    cv::RNG rng(seed);
    for (int i = 0; i < n; ++i) {
        cv::Point2f p(rng.uniform(0.f, 2000.f), rng.uniform(0.f, 3000.f));
        from.push_back(p);
        to.push_back(apply(kTruth, p));
    }
}

void expect_model_near(const cv::Mat& model, const cv::Matx23d& A, double tol)
{
    ASSERT_EQ(model.rows, 2);
    ASSERT_EQ(model.cols, 3);
    // The type has to be settled before at<double> reads the elements.
    ASSERT_EQ(model.type(), CV_64F);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(model.at<double>(r, c), A(r, c), tol) << r << c;
}

class EstimatorEntry : public ::testing::TestWithParam<Entry> {};

TEST_P(EstimatorEntry, RecoversAnExactAffine)
{
    std::vector<cv::Point2f> from, to;
    exact_pairs(25, 7, from, to);
    cv::Mat model, mask;
    EXPECT_EQ(GetParam().fn(from, to, model, mask, 2.0, 0.99), 25);
    expect_model_near(model, kTruth, 1e-3);
    EXPECT_EQ(cv::countNonZero(mask), 25);
}

TEST_P(EstimatorEntry, RejectsFortyPercentOutliers)
{
    std::vector<cv::Point2f> from, to;
    exact_pairs(18, 11, from, to);
    cv::RNG rng(5);
    // Twelve wrong pairs after 18 right ones make 40 percent of 30. Each is shifted by at least 60
    // in both axes, about 85 in distance, far outside the bound.
    for (int i = 0; i < 12; ++i) {
        cv::Point2f p(rng.uniform(0.f, 2000.f), rng.uniform(0.f, 3000.f));
        from.push_back(p);
        to.push_back(apply(kTruth, p) + cv::Point2f(rng.uniform(60.f, 400.f), rng.uniform(60.f, 400.f)));
    }
    cv::Mat model, mask;
    EXPECT_EQ(GetParam().fn(from, to, model, mask, 4.0, 0.99), 18);
    expect_model_near(model, kTruth, 1e-3);
    // The mask is one row with a byte per pair in input order, so the first 18 entries must be 1
    // and the rest 0.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(mask.at<uchar>(0, i), i < 18 ? 1 : 0) << i;
}

TEST_P(EstimatorEntry, TwoCallsGiveTheSameOutput)
{
    std::vector<cv::Point2f> from, to;
    exact_pairs(20, 3, from, to);
    cv::RNG rng(9);
    // Noise on every pair makes the model depend on which subset wins, so a random state carried
    // over between calls could show up. Every third pair, 7 of the 20, is also moved 90 pixels
    // sideways.
    for (size_t i = 0; i < to.size(); ++i)
        to[i] += cv::Point2f(rng.gaussian(1.0), rng.gaussian(1.0)) + (i % 3 == 0 ? cv::Point2f(90, 0) : cv::Point2f());
    cv::Mat m1, k1, m2, k2;
    const int n1 = GetParam().fn(from, to, m1, k1, 2.0, 0.99);
    const int n2 = GetParam().fn(from, to, m2, k2, 2.0, 0.99);
    // Without this, two failed calls would pass as equal.
    ASSERT_GT(n1, 0);
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(cv::norm(m1, m2, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(k1, k2, cv::NORM_INF), 0.0);
}

// Point sets that admit no unique affine must be reported as failures, not as a zero matrix.
TEST_P(EstimatorEntry, DegenerateSetsGiveNoModel)
{
    // The fault lies in the from side of each case; the to points do not all lie on one line.
    struct Case {
        const char* what;
        std::vector<cv::Point2f> from, to;
    };
    const std::vector<Case> cases = {
        // The zero matrix maps everything to the origin, where these scan points lie.
        {"three collinear", {{0, 0}, {100, 100}, {200, 200}}, {{0, 0}, {1, 0}, {0, 1}}},
        {"three with a shared point", {{50, 50}, {50, 50}, {400, 90}}, {{0, 0}, {1, 1}, {1, 0}}},
        {"all on one line", {{0, 0}, {10, 20}, {20, 40}, {30, 60}, {40, 80}, {50, 100}},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {0, 2}}},
        {"all one point", {{7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 2}}},
    };
    for (const Case& c : cases) {
        cv::Mat model, mask;
        EXPECT_EQ(GetParam().fn(c.from, c.to, model, mask, 2.0, 0.99), 0) << c.what;
    }
}

TEST_P(EstimatorEntry, FewerThanThreePairsAndBadListsAreRejected)
{
    std::vector<cv::Point2f> two = {{0, 0}, {5, 5}};
    cv::Mat model, mask;
    EXPECT_EQ(GetParam().fn(two, two, model, mask, 2.0, 0.99), 0);

    std::vector<cv::Point2f> empty;
    // Caught by hand because EXPECT_THROW cannot look at the error code. StsAssert is the code
    // that a failed CV_Assert carries, so empty lists are refused as a broken precondition, while
    // two pairs merely return 0.
    try {
        GetParam().fn(empty, empty, model, mask, 2.0, 0.99);
        ADD_FAILURE() << "empty lists accepted";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, cv::Error::StsAssert);
    }
    std::vector<cv::Point2f> three = {{0, 0}, {5, 5}, {9, 1}};
    EXPECT_THROW(GetParam().fn(three, two, model, mask, 2.0, 0.99), cv::Exception);
}

// Each anchor point may yield several candidates that share its template point; a subset whose
// first two draws hit one anchor must be redrawn, not abandoned.
TEST_P(EstimatorEntry, PairsSharingTemplatePointsStillGiveTheModel)
{
    std::vector<cv::Point2f> from, to;
    // Six anchors with four candidates each give 24 pairs, of which 6 are right. Only 120 of 12144
    // ordered draws of three pairs, about 1 percent, are all right, so the search has to last long
    // enough to meet one.
    const cv::Point2f anchors[] = {{100, 120}, {1900, 140}, {120, 2880}, {1880, 2900}, {980, 60}, {1000, 2950}};
    cv::RNG rng(17);
    for (const cv::Point2f& a : anchors) {
        for (int c = 0; c < 4; ++c) {
            from.push_back(a);
            // Candidate 2 of every anchor is the right one; the others lie off at random.
            const cv::Point2f off(rng.uniform(40.f, 150.f), rng.uniform(-150.f, -40.f));
            to.push_back(apply(kTruth, a) + (c == 2 ? cv::Point2f() : off));
        }
    }
    cv::Mat model, mask;
    EXPECT_EQ(GetParam().fn(from, to, model, mask, 2.0, 0.99), 6);
    expect_model_near(model, kTruth, 1e-3);
    // Candidates are pushed anchor by anchor, so i % 4 is the candidate number.
    for (size_t i = 0; i < from.size(); ++i) EXPECT_EQ(mask.at<uchar>(0, int(i)), i % 4 == 2 ? 1 : 0);
}

// Three pairs are the fewest that fix an affine, so there is just one subset to try.
TEST_P(EstimatorEntry, ThreeConsistentPairsGiveThreeInliers)
{
    std::vector<cv::Point2f> from, to;
    exact_pairs(3, 21, from, to);
    cv::Mat model, mask;
    EXPECT_EQ(GetParam().fn(from, to, model, mask, 2.0, 0.99), 3);
    expect_model_near(model, kTruth, 1e-3);
}

// The distance is compared with the square of the threshold (inclusive bound).
TEST_P(EstimatorEntry, InlierBoundIsTheSquaredThreshold)
{
    struct Case {
        float offset;
        int inliers;
    };
    // Any three corners of the square fix an affine exactly, and the corner left out then misses
    // by the whole offset. With threshold 2 the bound on the plain distance is 4: 4.0 still
    // counts, 4.5 does not, and 2.5 counts although it exceeds 2.
    for (const Case c : {Case{4.0f, 4}, Case{4.5f, 3}, Case{2.5f, 4}}) {
        std::vector<cv::Point2f> from = {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}};
        std::vector<cv::Point2f> to = from;
        to[3].x += c.offset;
        cv::Mat model, mask;
        EXPECT_EQ(GetParam().fn(from, to, model, mask, 2.0, 0.99), c.inliers) << c.offset;
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, EstimatorEntry, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry>& info) { return info.param.name; });

TEST(Affine2DEstimator0, SubsetDrawsSkipCoincidentPoints)
{
    // Six pairs of one anchor and two others: most first draws share a point.
    std::vector<cv::Point2d> p1 = {{10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}, {500, 40}, {60, 700}};
    // The vector becomes a column of two-channel points, and reshape turns it into the single row
    // handed to the estimator.
    cv::Mat m1 = cv::Mat(p1, true).reshape(2, 1);
    cv::Mat m2 = m1.clone();
    cv::Mat ms1(1, 3, CV_64FC2), ms2(1, 3, CV_64FC2);
    Affine2DEstimator0 est;
    for (int draw = 0; draw < 20; ++draw) {
        ASSERT_TRUE(est.drawRandomSubset(m1, m2, ms1, ms2, 300)) << draw;
        // Only three distinct locations exist, so a valid subset holds one copy of the anchor and
        // both other points. Two random picks both hit the anchor in 30 of 56 cases, so redrawing
        // is exercised often.
        const cv::Point2d* s = ms1.ptr<cv::Point2d>();
        EXPECT_TRUE(s[0] != s[1] && s[0] != s[2] && s[1] != s[2]) << draw;
    }
}

// The second argument is the share of outliers. At 0.5 a triple is all inliers with chance 0.125,
// and ln(0.01) / ln(0.875) is about 34.5, giving 34. The last argument caps the result, as with
// 20; no outliers need no further rounds, and only outliers give the full cap.
TEST(Affine2DEstimator0, IterationLimitFollowsTheInlierRatio)
{
    EXPECT_EQ(Affine2DEstimator0::RANSACUpdateNumIters(0.99, 0.0, 3, 2000), 0);
    EXPECT_EQ(Affine2DEstimator0::RANSACUpdateNumIters(0.99, 0.5, 3, 2000), 34);
    EXPECT_EQ(Affine2DEstimator0::RANSACUpdateNumIters(0.99, 0.5, 3, 20), 20);
    EXPECT_EQ(Affine2DEstimator0::RANSACUpdateNumIters(0.99, 1.0, 3, 2000), 2000);
}

}  // namespace
