// A two-page printed-mark sheet drawn for the tests (A4 at 200 dpi: three marks along the top,
// the middle one nearer the left mark on page 0 and nearer the right mark on page 1, two along
// the bottom, a title, text lines and answer boxes), and a scanner that turns, rotates, scales,
// keystones, fades, blurs and adds noise with a known transform.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/template_page.h"

namespace olc_fixture {

constexpr int kPageW = 1654;
constexpr int kPageH = 2338;
constexpr int kMarkW = 47;
constexpr int kMarkH = 24;

// Mark boxes of a page in template pixels: left, middle and right top marks, left and right bottom.
inline std::vector<cv::Rect> mark_boxes(int page) {
    const int middle = page == 0 ? 551 : 1055;
    return {cv::Rect(79, 63, kMarkW, kMarkH),    cv::Rect(middle, 63, kMarkW, kMarkH),
            cv::Rect(1528, 63, kMarkW, kMarkH),  cv::Rect(79, 2252, kMarkW, kMarkH),
            cv::Rect(1528, 2252, kMarkW, kMarkH)};
}

inline preinfo::LocationPoint location_point(const cv::Rect& r) {
    preinfo::LocationPoint p;
    p.box.centerx = r.x + r.width / 2.0;
    p.box.centery = r.y + r.height / 2.0;
    p.box.width = r.width;
    p.box.height = r.height;
    return p;
}

inline preinfo::PaperTemplateInfo template_page(int page, const std::vector<cv::Rect>& marks) {
    preinfo::PaperTemplateInfo info;
    info.index = page;
    info.width = kPageW;
    info.height = kPageH;
    info.pageName = "page" + std::to_string(page + 1) + ".png";
    for (const cv::Rect& r : marks) info.vecLocationPoint.push_back(location_point(r));
    return info;
}

inline std::vector<preinfo::PaperTemplateInfo> template_pages(int count = 2) {
    std::vector<preinfo::PaperTemplateInfo> pages;
    for (int p = 0; p < count; ++p) pages.push_back(template_page(p, mark_boxes(p)));
    return pages;
}

// The printed page; hidden lists marks (by index) left unprinted.
inline cv::Mat draw_page(int page, const std::vector<int>& hidden = {}) {
    cv::Mat img(kPageH, kPageW, CV_8UC1, cv::Scalar(255));
    const std::vector<cv::Rect> marks = mark_boxes(page);
    for (size_t i = 0; i < marks.size(); ++i) {
        bool skip = false;
        for (int h : hidden) skip = skip || h == static_cast<int>(i);
        if (!skip) cv::rectangle(img, marks[i], cv::Scalar(0), cv::FILLED);
    }
    cv::putText(img, "MATHEMATICS - FINAL EXAMINATION", cv::Point(330, 190), cv::FONT_HERSHEY_SIMPLEX, 1.6,
                cv::Scalar(0), 3);
    for (int line = 0; line < 3; ++line) {
        cv::putText(img, "Write your answers inside the boxes. Use a dark pen.", cv::Point(120, 280 + 45 * line),
                    cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(40), 2);
    }
    for (int box = 0; box < 4; ++box) {
        cv::rectangle(img, cv::Rect(120, 500 + 420 * box, 1410, 380), cv::Scalar(0), 3);
        cv::putText(img, std::to_string(box + 1) + ".", cv::Point(140, 550 + 420 * box), cv::FONT_HERSHEY_SIMPLEX,
                    1.2, cv::Scalar(0), 3);
    }
    cv::putText(img, "Page " + std::to_string(page + 1), cv::Point(760, 2200), cv::FONT_HERSHEY_SIMPLEX, 1.0,
                cv::Scalar(0), 2);
    return img;
}

struct ScanSetup {
    int orientation = 1;     // 1 upright, 2 top at the scan's left, 4 upside down, 8 top at the right
    double rotationDeg = 0;  // small rotation of the page on the glass
    double scale = 1.0;      // scan pixels per template pixel
    double keystone = 0;     // corner displacement, share of the page size
    double contrast = 1.0;   // 1 black print; lower fades the print toward white
    double blurSigma = 0;
    double noiseSigma = 0;
    int seed = 1;
};

struct Scan {
    cv::Mat image;
    cv::Matx33d templateToScan;
};

// Template-to-scan map: quarter turn, scale, rotation about the scan centre, a margin of 40
// pixels and, with keystone, a perspective that pulls the corners in by different amounts.
inline cv::Matx33d scan_transform(const ScanSetup& s, cv::Size& scanSize) {
    const double W = kPageW, H = kPageH;
    cv::Matx33d turn = cv::Matx33d::eye();
    const bool turned = s.orientation == 2 || s.orientation == 8;
    if (s.orientation == 2) turn = cv::Matx33d(0, 1, 0, -1, 0, W - 1, 0, 0, 1);
    if (s.orientation == 4) turn = cv::Matx33d(-1, 0, W - 1, 0, -1, H - 1, 0, 0, 1);
    if (s.orientation == 8) turn = cv::Matx33d(0, -1, H - 1, 1, 0, 0, 0, 0, 1);
    const double pw = (turned ? H : W) * s.scale, ph = (turned ? W : H) * s.scale;
    const double margin = 40;
    scanSize = cv::Size(static_cast<int>(pw + 2 * margin), static_cast<int>(ph + 2 * margin));
    const double r = s.rotationDeg * CV_PI / 180.0, c = std::cos(r), n = std::sin(r);
    const double cx = pw / 2, cy = ph / 2;
    const cv::Matx33d scale(s.scale, 0, 0, 0, s.scale, 0, 0, 0, 1);
    const cv::Matx33d rotate(c, -n, cx - c * cx + n * cy + margin, n, c, cy - n * cx - c * cy + margin, 0, 0, 1);
    cv::Matx33d affine = rotate * scale * turn;
    if (s.keystone == 0) return affine;

    // Keystone: the top edge of the page comes out narrower than the bottom edge.
    std::vector<cv::Point2f> page = {{0, 0}, {float(W), 0}, {float(W), float(H)}, {0, float(H)}};
    std::vector<cv::Point2f> scan;
    const double dx = s.keystone * W * s.scale, dy = s.keystone * H * s.scale * 0.5;
    const double shifts[4][2] = {{dx, dy}, {-dx, dy * 0.3}, {0, 0}, {0, -dy * 0.3}};
    for (size_t i = 0; i < 4; ++i) {
        const cv::Vec3d p = affine * cv::Vec3d(page[i].x, page[i].y, 1);
        // Shifts are along the page's own axes, turned with it.
        const cv::Vec3d d = affine * cv::Vec3d(shifts[i][0] / s.scale, shifts[i][1] / s.scale, 0);
        scan.emplace_back(float(p[0] + d[0]), float(p[1] + d[1]));
    }
    const cv::Mat persp = cv::getPerspectiveTransform(page, scan);
    cv::Matx33d m;
    for (int i = 0; i < 9; ++i) m.val[i] = persp.at<double>(i / 3, i % 3);
    return m;
}

inline Scan make_scan(const cv::Mat& page, const ScanSetup& s) {
    Scan out;
    cv::Size size;
    out.templateToScan = scan_transform(s, size);
    cv::Mat faded = page;
    if (s.contrast != 1.0) page.convertTo(faded, CV_8U, s.contrast, 255.0 * (1.0 - s.contrast));
    cv::warpPerspective(faded, out.image, cv::Mat(out.templateToScan), size, cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(255));
    if (s.blurSigma > 0) cv::GaussianBlur(out.image, out.image, cv::Size(0, 0), s.blurSigma);
    if (s.noiseSigma > 0) {
        cv::Mat noise(out.image.size(), CV_16S);
        cv::RNG rng(static_cast<uint64_t>(s.seed));
        rng.fill(noise, cv::RNG::NORMAL, 0, s.noiseSigma);
        cv::Mat wide;
        out.image.convertTo(wide, CV_16S);
        wide += noise;
        wide.convertTo(out.image, CV_8U);
    }
    return out;
}

}  // namespace olc_fixture
