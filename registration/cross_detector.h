// Detector of printed cross marks: two dark strokes meeting at right angles, with two to four
// arms (plus, T and L shapes). Each candidate pixel is tested under a list of small rotations.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

// Arm bits of a cross mark.
constexpr int kCrossArmUp = 1;
constexpr int kCrossArmDown = 2;
constexpr int kCrossArmLeft = 4;
constexpr int kCrossArmRight = 8;

// One detected mark: its arm bits and its centre in the coordinates of the whole image.
struct SelfCross {
    int nSign = 0;
    int x = 0;
    int y = 0;
};

class CrossDetector {
public:
    // n: extra angles on each side of a0, spaced by step degrees (2n + 1 angles in all);
    // gap: light pixels in a row an arm may cross; nearlyFull: an arm longer than this but short
    // of armLength makes the candidate ambiguous; armLength: length an arm must reach;
    // cornerPercent: share of light pixels required in each corner region (0 disables the test).
    CrossDetector(int n, double a0, double step, int gap, int nearlyFull, int armLength,
                  int cornerPercent);
    ~CrossDetector();

    // Appends the marks found in roi of a single-channel 8-bit image. Raises an OpenCV assertion
    // error for an image with more than one channel. Returns 0. Keeps scratch state while it
    // works: one detector serves one thread at a time.
    int detect(const cv::Mat& image, const cv::Rect& roi, std::vector<SelfCross>& crosses);

    const std::vector<double>& angles() const { return vecAngles; }

    // True: every pixel's arms are walked and its corners tested at every angle, as the test is
    // described, with nothing kept from one angle or pixel to the next (the reference the
    // default, which finds the same marks sooner, is compared with).
    void set_plain(bool plain) { bPlain = plain; }

private:
    struct Candidate {
        int x = 0;
        int y = 0;
        int nSign = 0;
    };

    // The integral images of the quick test's bands, for one window.
    void prepare_quick_test(const cv::Mat& bin);
    // Set pixels of a 0/255 mask in columns x0..x1 and rows y0..y1, from its integral image.
    static int band_count(const cv::Mat& sums, int x0, int x1, int y0, int y1);
    bool quick_test(const cv::Mat& bin, int x, int y) const;
    bool quick_test_plain(const cv::Mat& bin, int x, int y) const;
    // The mark of a start pixel that passed both tests: the mean position (in roi coordinates) and
    // the joined arm bits of it and of the untested neighbours within the merge radius that pass
    // the full test; marks them and the start pixel handled.
    SelfCross merge_neighbours(const cv::Mat& bin, cv::Mat& handledMask, const Candidate& start);
    // pixel: the byte that must be 0 for the test to run (start pixels: the binary value,
    // neighbours: their handled flag).
    bool full_test(const cv::Mat& bin, int x, int y, unsigned char pixel, Candidate& out);
    // The arms and corners of a pixel under every angle: 0, or kPassed with the arm bits of the
    // last angle accepted.
    int arm_and_corner_test(const cv::Mat& bin, int x, int y);
    int arm_and_corner_test_plain(const cv::Mat& bin, int x, int y) const;
    // The length an arm reaches at an angle, walked once per pixel for all the angles that share
    // its run of pixel offsets.
    int arm_length(const cv::Mat& bin, int x, int y, int arm, size_t angle);
    // The corner test at an angle, made once per pixel for all the angles that share its grid.
    bool corners_pass(const cv::Mat& bin, int x, int y, size_t angle);
    // offsets: nArmLength offsets of one run.
    int walk_arm(const cv::Mat& bin, int x, int y, const cv::Point* offsets) const;
    // The walk of the plain test, each step rounded as it is taken.
    int walk_arm_plain(const cv::Mat& bin, int x, int y, const cv::Point2d& step) const;
    bool corner_passes(const cv::Mat& bin, int x, int y, int su, int sv, double c) const;

    // Unit steps of the arms up, down, left and right, one per entry of vecAngles.
    std::vector<double> vecAngles;
    std::vector<cv::Point2d> vecArmSteps[4];
    std::vector<double> vecAngleCos;
    // Per arm the distinct runs of rounded offsets of steps 1 to nArmLength (nArmLength points
    // each), and for every angle the index of its run: at small angles the rounded steps of
    // several angles coincide.
    std::vector<cv::Point> vecRunOffsets[4];
    std::vector<int> vecAngleRun[4];
    // The corner grids: the cosine of each distinct grid, and for every angle the index of its
    // grid. The grid is scaled by the cosine and rounded, so nearby cosines give the same cells.
    std::vector<double> vecGridCos;
    std::vector<int> vecAngleGrid;
    // Per pixel of full_test: the arm lengths walked (per arm and run, -1 before the walk) and
    // the corner results (per grid, -1 before the test).
    std::vector<int> vecWalked[4];
    std::vector<signed char> vecCornersTested;
    // Per window: the integral images of the quick test, and the outcome of the arm and corner
    // test of every pixel tested so far (-1 before).
    cv::Mat matRowBandSums;
    cv::Mat matColBandSums;
    cv::Mat matTested;
    int nArmLength = 0;
    int nGap = 0;
    int nNearlyFull = 0;
    int nCornerPercent = 0;
    bool bPlain = false;
};
