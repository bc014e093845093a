// Cross marks drawn on a small white page.
#include "registration/cross_detector.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kInk = 30;
constexpr int kStroke = 3;

// The detector as the page matcher builds it.
CrossDetector make_detector() { return CrossDetector(15, 0, 0.5, 4, 15, 20, 80); }

// Draws the arms given by bits from (cx, cy), each len pixels long, turned by deg degrees.
void draw_cross(cv::Mat& img, cv::Point2d c, int bits, double len, double deg = 0, int stroke = kStroke)
{
    const double t = deg * CV_PI / 180.0;
    const cv::Point2d dirs[4] = {{-std::sin(t), -std::cos(t)}, {std::sin(t), std::cos(t)},
                                 {-std::cos(t), std::sin(t)}, {std::cos(t), -std::sin(t)}};
    for (int arm = 0; arm < 4; ++arm) {
        if (!(bits & (1 << arm))) continue;
        cv::line(img, c, c + dirs[arm] * len, cv::Scalar(kInk), stroke, cv::LINE_8);
    }
}

std::vector<SelfCross> detect_all(const cv::Mat& img)
{
    std::vector<SelfCross> out;
    CrossDetector det = make_detector();
    det.detect(img, cv::Rect(0, 0, img.cols, img.rows), out);
    return out;
}

// The default detector keeps each pixel's outcome for the window and shares walks and corner
// tests among the angles that round alike; the plain one tests every pixel at every angle afresh.
// On marks of every shape turned by up to eight degrees, with arms about as long as the arm length
// (some nearly full) and strokes of one to four pixels, among print and noise, in windows that
// cut marks at their borders, both find the same marks.
TEST(CrossDetector, DefaultFindsWhatThePlainTestFinds)
{
    cv::RNG rng(20);
    size_t found = 0;
    for (int page = 0; page < 12; ++page) {
        cv::Mat img(420, 420, CV_8UC1, cv::Scalar(255));
        for (int i = 0; i < 9; ++i) {
            const cv::Point2d c(70 + 140 * (i % 3) + rng.uniform(-12, 12), 70 + 140 * (i / 3) + rng.uniform(-12, 12));
            draw_cross(img, c, rng.uniform(1, 16), rng.uniform(12.0, 32.0), rng.uniform(-8.0, 8.0), rng.uniform(1, 5));
        }
        for (int line = 0; line < 3; ++line) {
            cv::putText(img, "AHT+LX 1947", cv::Point(rng.uniform(0, 200), rng.uniform(30, 400)), cv::FONT_HERSHEY_SIMPLEX,
                        rng.uniform(0.4, 1.0), cv::Scalar(kInk), rng.uniform(1, 3));
        }
        cv::Mat noise(img.size(), CV_16SC1);
        rng.fill(noise, cv::RNG::NORMAL, 0, 8);
        cv::Mat wide;
        img.convertTo(wide, CV_16S);
        wide += noise;
        wide.convertTo(img, CV_8U);
        for (const cv::Rect& roi : {cv::Rect(0, 0, img.cols, img.rows), cv::Rect(37, 53, 300, 290)}) {
            CrossDetector fast = make_detector();
            CrossDetector plain = make_detector();
            plain.set_plain(true);
            std::vector<SelfCross> a, b;
            fast.detect(img, roi, a);
            plain.detect(img, roi, b);
            ASSERT_EQ(a.size(), b.size()) << "page " << page;
            for (size_t k = 0; k < a.size(); ++k) {
                EXPECT_EQ(a[k].nSign, b[k].nSign) << "page " << page << " mark " << k;
                EXPECT_EQ(a[k].x, b[k].x) << "page " << page << " mark " << k;
                EXPECT_EQ(a[k].y, b[k].y) << "page " << page << " mark " << k;
            }
            found += a.size();
        }
    }
    EXPECT_GT(found, 100u);
}

TEST(CrossDetector, AnglesRunOutwardsFromTheStart)
{
    CrossDetector det = make_detector();
    ASSERT_EQ(det.angles().size(), 31u);
    EXPECT_DOUBLE_EQ(det.angles()[0], 0.0);
    EXPECT_DOUBLE_EQ(det.angles()[1], 0.5);
    EXPECT_DOUBLE_EQ(det.angles()[2], -0.5);
    EXPECT_DOUBLE_EQ(det.angles()[30], -7.5);
}

struct ShapeCase {
    const char* what;
    int bits;
    double deg;
};

class CrossShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CrossShapes, FoundOnceWithItsArmsAtItsCentre)
{
    cv::Mat img(200, 200, CV_8UC1, cv::Scalar(255));
    const cv::Point2d c(100, 100);
    draw_cross(img, c, GetParam().bits, 40, GetParam().deg);
    const std::vector<SelfCross> found = detect_all(img);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].nSign, GetParam().bits);
    EXPECT_LE(std::abs(found[0].x - c.x), 2);
    EXPECT_LE(std::abs(found[0].y - c.y), 2);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CrossShapes,
                         ::testing::Values(ShapeCase{"plus", 15, 0}, ShapeCase{"L down right", 10, 0},
                                           ShapeCase{"T without up", 14, 0}, ShapeCase{"plus at 5 degrees", 15, 5},
                                           ShapeCase{"L at -4 degrees", 5, -4}),
                         [](const ::testing::TestParamInfo<ShapeCase>& i) {
                             std::string n = i.param.what;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(CrossDetector, BarsBlobsAndBlankGiveNothing)
{
    cv::Mat img(300, 300, CV_8UC1, cv::Scalar(255));
    cv::line(img, {20, 40}, {200, 40}, cv::Scalar(kInk), kStroke);              // a straight bar
    cv::rectangle(img, cv::Rect(60, 120, 60, 60), cv::Scalar(kInk), cv::FILLED);  // a filled square
    EXPECT_TRUE(detect_all(img).empty());
}

TEST(CrossDetector, CoordinatesAreThoseOfTheWholeImage)
{
    cv::Mat img(300, 300, CV_8UC1, cv::Scalar(255));
    draw_cross(img, {220, 200}, 15, 40);
    std::vector<SelfCross> found;
    CrossDetector det = make_detector();
    det.detect(img, cv::Rect(150, 130, 140, 140), found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_LE(std::abs(found[0].x - 220), 2);
    EXPECT_LE(std::abs(found[0].y - 200), 2);
}

// Each corner region between two arms must be mostly light: printing inside one of them means
// the mark is something else. The share is a percentage of the corner's cells; computed as
// (cells / 100) * 80 in integers it came out 0 for every corner and let any corner pass.
TEST(CrossDetector, InkInACornerRejectsTheMark)
{
    cv::Mat img(200, 200, CV_8UC1, cv::Scalar(255));
    draw_cross(img, {100, 100}, 15, 40);
    // A stroke across the up-right corner, clear of both arms.
    cv::line(img, {105, 92}, {114, 92}, cv::Scalar(kInk), 1);
    cv::line(img, {105, 90}, {112, 90}, cv::Scalar(kInk), 1);
    EXPECT_TRUE(detect_all(img).empty());
}

TEST(CrossDetector, MultiChannelImageIsRefused)
{
    cv::Mat img(50, 50, CV_8UC3, cv::Scalar::all(255));
    std::vector<SelfCross> found;
    CrossDetector det = make_detector();
    EXPECT_THROW(det.detect(img, cv::Rect(0, 0, 50, 50), found), cv::Exception);
}

}  // namespace
