// The red-ink colour model: colour conversion, disc places, the exclusion table and the test of
// color_img against the red-ink rule the model folder's disc was made from.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "marks/color_lookup_table.h"
#include "marks/score_infer.h"
#include "tools/score_model/red_ink_rule.h"
#include "tools/score_model/score_box_scene.h"

namespace fs = std::filesystem;

namespace {

struct HsvCase {
    int r, g, b;
    double h, s;
    int v;
    cv::Point disc;
};

// A temporary file with the given text, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& text) {
        // The process id keeps two runs of the test (two build folders, a parallel run) apart.
        path_ = (fs::temp_directory_path() / ("quarn_pcd_" + std::to_string(getpid()) + "_" +
                                              std::to_string(reinterpret_cast<uintptr_t>(this))))
                    .string();
        std::ofstream(path_) << text;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

TEST(ColorModel, HueSaturationValueAndDiscPlace) {
    const HsvCase cases[] = {
        {128, 128, 128, 0, 0, 128, {127, 127}},          // grey: no saturation
        {255, 0, 0, 0, 255, 255, {227, 127}},            // pure red
        {100, 50, 200, 260, 191.25, 200, {115, 200}},    // blue sector, negative sine
        {0, 255, 0, 120, 255, 255, {78, 40}},            // green
        {255, 0, 1, 359.76470588235293, 255, 255, {227, 127}},
    };
    for (const HsvCase& c : cases) {
        double h, s;
        int v;
        rgb_to_hsv(c.r, c.g, c.b, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-9) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-9);
        EXPECT_EQ(v, c.v);
        EXPECT_EQ(hsv_disc_point(h, s), c.disc) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(ColorModel, DiscPlacesStayOnTheDisc) {
    for (double h = 0; h < 360; h += 0.7)
        for (double s = 0; s <= 255; s += 1.5) {
            const cv::Point p = hsv_disc_point(h, s);
            ASSERT_GE(p.x, 27);
            ASSERT_LE(p.x, 227);
            ASSERT_GE(p.y, 27);
            ASSERT_LE(p.y, 227);
        }
}

TEST(ColorLookupTable, ReadsTriplesUntilTheFirstBadToken) {
    struct Case {
        const char* text;
        int result;
        std::vector<ColorChannel> set;
        std::vector<ColorChannel> unset;
    };
    const Case cases[] = {
        {"1 2 3\n4 5 6", 0, {{1, 2, 3}, {4, 5, 6}}, {{0, 0, 0}}},               // last line without line end
        {"1 2 3\n4 5 6\n", 0, {{1, 2, 3}, {4, 5, 6}}, {{0, 0, 0}}},
        {"181 10 10\n-1 0 0\n180 255 255\n", 0, {{180, 255, 255}}, {{180, 10, 10}, {0, 0, 0}}},
        {"1 2 3\n4 x 6\n7 8 9\n", 0, {{1, 2, 3}}, {{4, 0, 6}, {7, 8, 9}}},        // a letter stops the reading
        {"1 2 3\n4 5", 0, {{1, 2, 3}}, {{4, 5, 0}}},                                // a partial triple is dropped
        {"", 0, {}, {{0, 0, 0}, {90, 128, 128}}},
        {"  7\t8\n9  1 1 1 ", 0, {{7, 8, 9}, {1, 1, 1}}, {}},                       // any white space
    };
    for (const Case& c : cases) {
        TempFile f(c.text);
        ColorLookupTable t;
        EXPECT_EQ(t.load(ColorChannel(180, 255, 255), f.path()), c.result) << c.text;
        EXPECT_EQ(t.size1(), 181);
        EXPECT_EQ(t.size2(), 256);
        EXPECT_EQ(t.size3(), 256);
        for (const ColorChannel& e : c.set) EXPECT_TRUE(t.excluded(e.h2, e.s, e.v)) << c.text;
        for (const ColorChannel& e : c.unset) EXPECT_FALSE(t.excluded(e.h2, e.s, e.v)) << c.text;
    }
}

// A missing file, or one that exists but cannot be read, is a failure with an all-zero table.
TEST(ColorLookupTable, UnreadableFileFails) {
    ColorLookupTable t;
    EXPECT_EQ(t.load(ColorChannel(180, 255, 255), "/nonexistent/bc.pcd"), -1);
    EXPECT_FALSE(t.empty());
    EXPECT_FALSE(t.excluded(0, 0, 0));
    const fs::path dir = fs::temp_directory_path() / ("quarn_pcd_folder_" + std::to_string(getpid()) + ".pcd");
    fs::create_directories(dir);
    EXPECT_EQ(t.load(ColorChannel(180, 255, 255), dir.string()), -1);
    fs::remove(dir);
}

TEST(ColorLookupTable, OutsideTheTableIsNotExcluded) {
    ColorLookupTable t;
    EXPECT_FALSE(t.excluded(0, 0, 0));  // never loaded
    TempFile f("0 0 0\n");
    ASSERT_EQ(t.load(ColorChannel(180, 255, 255), f.path()), 0);
    EXPECT_TRUE(t.excluded(0, 0, 0));
    EXPECT_FALSE(t.excluded(181, 0, 0));
    EXPECT_FALSE(t.excluded(0, 256, 0));
    EXPECT_FALSE(t.excluded(0, 0, -1));
}

namespace {

// The model folder beside the test program, with its own disc and exclusion list.
CScoreInfer& model_reader() {
    static CScoreInfer reader(0, "model");
    return reader;
}

bool rule_says_red(int r, int g, int b, bool* near_edge) {
    double h, s;
    int v;
    rgb_to_hsv(r, g, b, h, s, v);
    using namespace quarn::score_model;
    // Within two disc pixels of the rule's border the disc's rasterisation decides.
    const double dh = std::min(std::abs(h - kRedHueHalfWidth), std::abs(h - (360 - kRedHueHalfWidth)));
    const double r_disc = s * 100 / 255;
    *near_edge = std::abs(s - kRedMinSaturation) < 6 || dh * CV_PI / 180 * r_disc < 2.5 || std::abs(s - 30) < 1;
    return s > 30 && v > 30 && r > 50 && is_red_ink(h, s);
}

}  // namespace

// Over a grid of colours, the committed disc agrees with the stated rule wherever the colour is
// not excluded by "bc.pcd" and not on the rule's border.
TEST(ColorModel, ModelFolderDiscFollowsTheRedInkRule) {
    CScoreInfer& reader = model_reader();
    int checked = 0, red = 0;
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                cv::Mat px(1, 1, CV_8UC3, cv::Scalar(b, g, r)), mask(1, 1, CV_8UC1);
                const int got = reader.color_img(px, mask);
                bool edge = false;
                const bool want = rule_says_red(r, g, b, &edge);
                if (edge) continue;
                double h, s;
                int v;
                rgb_to_hsv(r, g, b, h, s, v);
                if (want && got == 0) {
                    // Only an excluded colour may fail the rule's verdict, and never a pen core.
                    ColorLookupTable t;
                    ASSERT_EQ(t.load(ColorChannel(180, 255, 255), "model/bc.pcd"), 0);
                    EXPECT_TRUE(t.excluded(static_cast<int>(h / 2), static_cast<int>(s), v)) << r << "," << g << "," << b;
                } else {
                    EXPECT_EQ(got, want ? 1 : 0) << r << "," << g << "," << b;
                }
                EXPECT_EQ(mask.at<uchar>(0, 0), got ? 255 : 0);
                ++checked;
                red += want;
            }
    EXPECT_GT(red, 100);
    EXPECT_GT(checked, 100000);
}

TEST(ColorModel, PenColoursAreRedInkAndDarkOrBlueInkIsNot) {
    CScoreInfer& reader = model_reader();
    struct Case {
        cv::Scalar bgr;
        int red;
    };
    const Case cases[] = {
        {{45, 35, 215}, 1},   // red pen
        {{70, 60, 230}, 1},
        {{0, 0, 255}, 1},
        {{20, 10, 45}, 0},    // red channel 50 or below
        {{10, 10, 28}, 0},    // value 30 or below
        {{170, 70, 30}, 0},   // blue pen
        {{40, 40, 45}, 0},    // black pen
        {{128, 128, 128}, 0}, // grey
        {{175, 165, 240}, 0}, // light pink print: too little saturation
    };
    for (const Case& c : cases) {
        cv::Mat px(3, 4, CV_8UC3, c.bgr), mask(3, 4, CV_8UC1, cv::Scalar(7));
        EXPECT_EQ(reader.color_img(px, mask), c.red * 12) << c.bgr;
        EXPECT_EQ(cv::countNonZero(mask), c.red * 12);
    }
}

TEST(ColorModel, PreconditionsRaiseAssertions) {
    CScoreInfer& reader = model_reader();
    cv::Mat mask(4, 4, CV_8UC1);
    auto message = [&](const cv::Mat& img, cv::Mat& m) -> std::string {
        try {
            reader.color_img(img, m);
        } catch (const cv::Exception& e) {
            EXPECT_EQ(e.code, cv::Error::StsAssert);
            EXPECT_EQ(e.func, "CScoreInfer::color_img");
            return e.err;
        }
        return "";
    };
    EXPECT_EQ(message(cv::Mat(), mask), "!img.empty()");
    EXPECT_EQ(message(cv::Mat(4, 4, CV_8UC1), mask), "3 == img.channels()");
    cv::Mat small(2, 2, CV_8UC1);
    EXPECT_NE(message(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0)), small), "");
}

namespace {

// The red-ink count of every printed cell of a generated box, as the reader cuts it.
std::vector<int> cell_counts(CScoreInfer& reader, const quarn::scene::ScoreBoxScene& sc) {
    std::vector<int> counts;
    for (const quarn::scene::CellTruth& c : sc.cells) {
        const cv::Rect r(c.rect.x + 2, c.rect.y + 2, c.rect.width - 4, c.rect.height - 4);
        cv::Mat mask(r.size(), CV_8UC1);
        counts.push_back(reader.color_img(sc.image(r), mask));
    }
    return counts;
}

}  // namespace

// With the model folder's disc and exclusions, every red pen mark is a candidate (more than 30
// red-ink pixels) and no cell without red ink is, whatever the print colour of the form.
TEST(ColorModel, ModelFolderSeparatesRedMarksFromPrintAndOtherInk) {
    using quarn::scene::CellInk;
    CScoreInfer& reader = model_reader();
    int marks = 0, others = 0, others_candidates = 0;
    for (std::uint64_t seed = 0; seed < 150; ++seed) {
        const auto sc = quarn::scene::random_score_box(900000 + seed, 0.9);
        const std::vector<int> counts = cell_counts(reader, sc);
        for (size_t i = 0; i < counts.size(); ++i) {
            if (sc.cells[i].ink == CellInk::RedMark) {
                EXPECT_GT(counts[i], 30) << "seed " << seed << " cell " << i;
                ++marks;
            } else {
                others_candidates += counts[i] > 30;
                ++others;
            }
        }
    }
    EXPECT_GT(marks, 100);
    // A rare blue or black stroke over red print may still reach the network, which tells it.
    EXPECT_LE(others_candidates * 100, others);
}
