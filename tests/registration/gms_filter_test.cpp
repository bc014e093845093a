// The motion-statistics filter on generated match sets whose true motion is known.
#include "registration/gms_filter.h"

#include <cmath>
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

namespace {

struct MatchSet {
    cv::Size size1, size2;
    std::vector<cv::KeyPoint> kp1, kp2;
    std::vector<cv::DMatch> matches;
    std::vector<bool> isTrue;  // by queryIdx: every generated match has keypoints of its own
};

struct Motion {
    const char* name;
    double angleDeg;
    double scale;
    cv::Size size2;  // the second image, into which the motion carries the first
};

// inliers true matches of a page of 1000 x 1400 carried by rotation about the centre, scale and
// a shift that puts the page centre at the second image's centre, with 1 pixel of noise; then
// outliers matches with independent uniform ends.
MatchSet make_matches(const Motion& motion, int inliers, int outliers, unsigned seed) {
    MatchSet set;
    set.size1 = cv::Size(1000, 1400);
    set.size2 = motion.size2;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ux1(0.f, set.size1.width), uy1(0.f, set.size1.height);
    std::uniform_real_distribution<float> ux2(0.f, set.size2.width), uy2(0.f, set.size2.height);
    std::normal_distribution<float> noise(0.f, 1.f);
    const double a = motion.angleDeg * CV_PI / 180.0;
    const double c = std::cos(a) * motion.scale, s = std::sin(a) * motion.scale;
    const cv::Point2f centre1(set.size1.width / 2.f, set.size1.height / 2.f);
    const cv::Point2f centre2(set.size2.width / 2.f, set.size2.height / 2.f);
    auto add = [&](cv::Point2f p, cv::Point2f q, bool truth) {
        set.matches.emplace_back(static_cast<int>(set.kp1.size()), static_cast<int>(set.kp2.size()), 0.f);
        set.kp1.emplace_back(p, 4.f);
        set.kp2.emplace_back(q, 4.f);
        set.isTrue.push_back(truth);
    };
    int made = 0;
    while (made < inliers) {
        const cv::Point2f p(ux1(rng), uy1(rng));
        const cv::Point2f d = p - centre1;
        const cv::Point2f q(static_cast<float>(c * d.x - s * d.y + centre2.x + noise(rng)),
                            static_cast<float>(s * d.x + c * d.y + centre2.y + noise(rng)));
        if (q.x < 0 || q.y < 0 || q.x >= set.size2.width || q.y >= set.size2.height) continue;
        add(p, q, true);
        ++made;
    }
    for (int i = 0; i < outliers; ++i) add({ux1(rng), uy1(rng)}, {ux2(rng), uy2(rng)}, false);
    // Interleave, so that the result's order is not the generation order.
    std::vector<size_t> order(set.matches.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<cv::DMatch> generated = set.matches;
    for (size_t i = 0; i < order.size(); ++i) set.matches[i] = generated[order[i]];
    return set;
}

struct Rates {
    double recall;        // share of true matches kept
    double outlierDrop;   // share of random matches dropped
};

Rates rates(const MatchSet& set, const std::vector<cv::DMatch>& kept) {
    size_t trueTotal = 0, trueKept = 0, falseKept = 0;
    for (bool t : set.isTrue) trueTotal += t ? 1 : 0;
    for (const cv::DMatch& m : kept) (set.isTrue[m.queryIdx] ? trueKept : falseKept)++;
    const size_t falseTotal = set.isTrue.size() - trueTotal;
    return {trueTotal ? static_cast<double>(trueKept) / trueTotal : 1.0,
            falseTotal ? 1.0 - static_cast<double>(falseKept) / falseTotal : 1.0};
}

class GmsMotion : public ::testing::TestWithParam<Motion> {};

// With rotation and scale handling on, every motion a scanned page can undergo keeps most true
// matches and almost no random ones: a random match survives only when it falls by chance into
// the one verified cell pair of its cell.
TEST_P(GmsMotion, KeepsTrueMatchesAndDropsRandomOnes) {
    const MatchSet set = make_matches(GetParam(), 6000, 6000, 7);
    std::vector<cv::DMatch> kept;
    quarn::match_gms(set.size1, set.size2, set.kp1, set.kp2, set.matches, kept, true, true, 6.0);
    const Rates r = rates(set, kept);
    EXPECT_GE(r.recall, 0.95) << GetParam().name;
    EXPECT_GE(r.outlierDrop, 0.98) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Motions, GmsMotion,
    ::testing::Values(Motion{"identity", 0, 1.0, {1000, 1400}},
                      Motion{"tilt_3deg", 3, 1.0, {1000, 1400}},
                      Motion{"half_turn", 180, 1.0, {1000, 1400}},
                      Motion{"quarter_turn", 90, 1.0, {1400, 1000}},
                      Motion{"half_size", 0, 0.5, {1000, 1400}},
                      Motion{"quarter_turn_cw", -90, 1.0, {1400, 1000}},
                      Motion{"zoomed_in", 0, 1.4, {1000, 1400}}),
    [](const auto& info) { return std::string(info.param.name); });

// Kept matches come back in their input order, and the same input gives the same output.
TEST(GmsFilter, KeepsInputOrderAndIsRepeatable) {
    const MatchSet set = make_matches({"tilt", 2, 1.0, {1000, 1400}}, 3000, 3000, 11);
    std::vector<cv::DMatch> a, b;
    quarn::match_gms(set.size1, set.size2, set.kp1, set.kp2, set.matches, a, true, true);
    quarn::match_gms(set.size1, set.size2, set.kp1, set.kp2, set.matches, b, true, true);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].queryIdx, b[i].queryIdx);
    size_t pos = 0;
    for (const cv::DMatch& m : a) {
        while (pos < set.matches.size() && set.matches[pos].queryIdx != m.queryIdx) ++pos;
        ASSERT_LT(pos, set.matches.size()) << "kept match out of input order";
    }
}

struct SwitchCase {
    const char* name;
    Motion motion;
    bool rotation, scale;  // the switch the motion needs
};

class GmsSwitch : public ::testing::TestWithParam<SwitchCase> {};

// A half-turned page reverses every neighbourhood, and a page shown at double size spreads each
// cell's matches over four cells: without the switch that handles it, most true matches are lost.
TEST_P(GmsSwitch, MotionNeedsItsHandling) {
    const SwitchCase& c = GetParam();
    const MatchSet set = make_matches(c.motion, 6000, 6000, 5);
    std::vector<cv::DMatch> without, with;
    quarn::match_gms(set.size1, set.size2, set.kp1, set.kp2, set.matches, without, false, false);
    quarn::match_gms(set.size1, set.size2, set.kp1, set.kp2, set.matches, with, c.rotation, c.scale);
    EXPECT_LT(rates(set, without).recall, 0.6);
    EXPECT_GE(rates(set, with).recall, 0.95);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, GmsSwitch,
    ::testing::Values(SwitchCase{"half_turn", {"half_turn", 180, 1.0, {1000, 1400}}, true, false},
                      SwitchCase{"double_size", {"double_size", 0, 2.0, {1000, 1400}}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only random matches: nothing has support, almost everything goes.
TEST(GmsFilter, DropsPureNoise) {
    const MatchSet set = make_matches({"noise", 0, 1.0, {1000, 1400}}, 0, 8000, 3);
    std::vector<cv::DMatch> kept;
    quarn::match_gms(set.size1, set.size2, set.kp1, set.kp2, set.matches, kept, true, true);
    EXPECT_LE(kept.size(), 8000u / 50);
}

// Malformed input keeps nothing of what is malformed and never reads outside the lists.
TEST(GmsFilter, MalformedInput) {
    MatchSet set = make_matches({"identity", 0, 1.0, {1000, 1400}}, 2000, 0, 9);
    std::vector<cv::DMatch> kept;
    quarn::match_gms(cv::Size(0, 1400), set.size2, set.kp1, set.kp2, set.matches, kept, true, true);
    EXPECT_TRUE(kept.empty());
    quarn::match_gms(set.size1, set.size2, set.kp1, set.kp2, {}, kept, true, true);
    EXPECT_TRUE(kept.empty());

    set.matches.emplace_back(static_cast<int>(set.kp1.size()) + 5, 0, 0.f);
    set.matches.emplace_back(0, -1, 0.f);
    set.kp1[1].pt = cv::Point2f(std::nanf(""), 10.f);
    set.kp2[2].pt = cv::Point2f(-3.f, 5000.f);
    quarn::match_gms(set.size1, set.size2, set.kp1, set.kp2, set.matches, kept, true, true);
    EXPECT_GT(kept.size(), 1000u);
    for (const cv::DMatch& m : kept) {
        EXPECT_GE(m.queryIdx, 0);
        EXPECT_LT(static_cast<size_t>(m.queryIdx), set.kp1.size());
        EXPECT_GE(m.trainIdx, 0);
        EXPECT_NE(m.queryIdx, 1);
        EXPECT_NE(m.trainIdx, 2);
    }
}

}  // namespace
