/*
 * Draws a white page with dark marks, records in the template info where the anchors and crosses
 * were placed, and warps the page by a known affine so that a registration can be compared with
 * exact truth. One generator, seeded once, supplies the words in drawing order, so the same size
 * and seed give the same page. The scan step reads just the page's image and returns the very
 * matrix it warped with, which apply can use to carry template points into the scan.
 */
#include "synthetic_page.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace quarn::test {

namespace {

constexpr int kInk = 25;

std::string random_word(cv::RNG& rng)
{
    std::string w;
    // uniform excludes its upper bound: words have 2 to 7 letters.
    const int n = rng.uniform(2, 8);
    for (int i = 0; i < n; ++i) w += static_cast<char>('A' + rng.uniform(0, 26));
    return w;
}

template <class Item>
Item centred(double cx, double cy, double w, double h)
{
    Item it;
    it.box.centerx = cx;
    it.box.centery = cy;
    it.box.width = w;
    it.box.height = h;
    return it;
}

}  // namespace

void draw_words(cv::Mat& img, const cv::Rect& box, cv::RNG& rng, double fontScale)
{
    int baseline = 0;
    const int lineH = cv::getTextSize("Ag", cv::FONT_HERSHEY_SIMPLEX, fontScale, 2, &baseline).height + 14;
    // y is the text baseline, so the first line sits one step below the top, and a box no taller
    // than one step stays empty.
    for (int y = box.y + lineH; y < box.y + box.height; y += lineH) {
        int x = box.x;
        for (;;) {
            const std::string w = random_word(rng);
            const int tw = cv::getTextSize(w, cv::FONT_HERSHEY_SIMPLEX, fontScale, 2, &baseline).width;
            // The word that no longer fits is dropped but has already used up random numbers, so a
            // change of box width or font scale changes the words after it.
            if (x + tw > box.x + box.width) break;
            cv::putText(img, w, {x, y}, cv::FONT_HERSHEY_SIMPLEX, fontScale, cv::Scalar(kInk), 2, cv::LINE_AA);
            x += tw + 18;
        }
    }
}

cv::Point2d apply(const cv::Matx23d& A, cv::Point2d p)
{
    return {A(0, 0) * p.x + A(0, 1) * p.y + A(0, 2), A(1, 0) * p.x + A(1, 1) * p.y + A(1, 2)};
}

SyntheticPage make_synthetic_page(int width, int height, uint64_t seed)
{
    SyntheticPage page;
    page.image = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
    page.info.index = 0;
    page.info.width = width;
    page.info.height = height;
    cv::RNG rng(seed);

    // Anchor squares, 40 pixels, inset from the corners.
    const int sq = 40;
    const cv::Point corners[] = {{90, 90}, {width - 90 - sq, 90}, {90, height - 90 - sq}, {width - 90 - sq, height - 90 - sq}};
    for (const cv::Point& c : corners) {
        cv::rectangle(page.image, cv::Rect(c.x, c.y, sq, sq), cv::Scalar(kInk), cv::FILLED);
        page.info.vecLocationPoint.push_back(
            centred<preinfo::LocationPoint>(c.x + sq / 2.0, c.y + sq / 2.0, sq, sq));
    }

    // Two anchor areas of printed words.
    const cv::Rect areas[] = {{width / 2 - 200, 70, 400, 90}, {width / 2 - 180, height - 170, 360, 90}};
    for (const cv::Rect& a : areas) {
        draw_words(page.image, a, rng, 0.9);
        page.info.vecLocationArea.push_back(
            centred<preinfo::LocationArea>(a.x + a.width / 2.0, a.y + a.height / 2.0, a.width, a.height));
    }

    // Text lines in the middle of the page: the self-found text blocks.
    draw_words(page.image, cv::Rect(160, height / 2 - 180, width - 320, 360), rng, 0.8);

    // Cross marks: a plus on the left edge, an L (down and right) and a T (no up) on the right.
    struct Cross {
        cv::Point c;
        // Bit mask of the arms: 1 up, 2 down, 4 left, 8 right; 10 is 2 + 8 and 14 is 2 + 4 + 8.
        int sign;
    };
    const Cross crosses[] = {{{60, height / 2}, 15}, {{width - 140, 240}, 10}, {{width - 80, height / 2 + 100}, 14}};
    for (const Cross& x : crosses) {
        const int arm = 60;
        if (x.sign & 1) cv::line(page.image, x.c, x.c + cv::Point(0, -arm), cv::Scalar(kInk), 4);
        if (x.sign & 2) cv::line(page.image, x.c, x.c + cv::Point(0, arm), cv::Scalar(kInk), 4);
        if (x.sign & 4) cv::line(page.image, x.c, x.c + cv::Point(-arm, 0), cv::Scalar(kInk), 4);
        if (x.sign & 8) cv::line(page.image, x.c, x.c + cv::Point(arm, 0), cv::Scalar(kInk), 4);
        auto cp = centred<preinfo::LocationCrossPoint>(x.c.x, x.c.y, 0, 0);
        cp.sign = x.sign;
        page.info.vecLocationCrossPoint.push_back(cp);
    }
    return page;
}

SyntheticScan make_synthetic_scan(const SyntheticPage& page, int orientation, double scale, double deg,
                                  double dx, double dy)
{
    const int W = page.image.cols, H = page.image.rows;
    cv::Matx23d turn(1, 0, 0, 0, 1, 0);
    // Code 2 sends (x, y) to (y, W - 1 - x), a counter-clockwise quarter turn, and 8 is the
    // clockwise one; 1 and unlisted codes leave the page upright. The - 1 keeps the last pixel
    // index in range.
    switch (orientation) {
    case 2: turn = cv::Matx23d(0, 1, 0, -1, 0, W - 1); break;
    case 4: turn = cv::Matx23d(-1, 0, W - 1, 0, -1, H - 1); break;
    case 8: turn = cv::Matx23d(0, -1, H - 1, 1, 0, 0); break;
    default: break;
    }
    const bool turned = orientation == 2 || orientation == 8;
    const cv::Size size(static_cast<int>((turned ? H : W) * scale), static_cast<int>((turned ? W : H) * scale));
    cv::Mat rs = cv::getRotationMatrix2D(cv::Point2f(size.width / 2.f, size.height / 2.f), deg, 1.0);
    cv::Matx23d rot(reinterpret_cast<double*>(rs.data));
    cv::Matx23d scaleShift(scale, 0, 0, 0, scale, 0);
    // scan = rot * (scale * turn(p)) + shift
    cv::Matx33d T(turn(0, 0), turn(0, 1), turn(0, 2), turn(1, 0), turn(1, 1), turn(1, 2), 0, 0, 1);
    cv::Matx33d S(scaleShift(0, 0), 0, 0, 0, scaleShift(1, 1), 0, 0, 0, 1);
    // Adding dx and dy to the translation column applies the shift last, so it is neither scaled
    // nor rotated.
    cv::Matx33d R(rot(0, 0), rot(0, 1), rot(0, 2) + dx, rot(1, 0), rot(1, 1), rot(1, 2) + dy, 0, 0, 1);
    const cv::Matx33d full = R * S * T;
    SyntheticScan scan;
    scan.toScan = cv::Matx23d(full(0, 0), full(0, 1), full(0, 2), full(1, 0), full(1, 1), full(1, 2));
    // Without WARP_INVERSE_MAP the matrix is taken as template to scan and inverted inside;
    // uncovered pixels become white like the paper.
    cv::warpAffine(page.image, scan.image, cv::Mat(scan.toScan), size, cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(255));
    return scan;
}

}  // namespace quarn::test
