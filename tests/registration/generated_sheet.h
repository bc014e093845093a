// A generated sheet whose template page images are written to a folder of their own, so that
// the page matcher can read them by their page names; and the registration error of a result
// against a scan's ground truth.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include "common/registration_records.h"
#include "tools/sheetgen/sheet_generator.h"

namespace quarn::testing {

class GeneratedSheet {
public:
    explicit GeneratedSheet(const sheetgen::SheetLayout& layout, const std::string& tag)
        : gen(layout) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("quarn_" + tag + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::vector<std::string> names;
        for (int p = 0; p < gen.page_count(); ++p) {
            names.push_back((folder_ / sheetgen::default_page_name(p)).string());
            cv::imwrite(names.back(), gen.template_image(p));
        }
        pages = gen.template_model(names).pages;
    }
    ~GeneratedSheet() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    GeneratedSheet(const GeneratedSheet&) = delete;
    GeneratedSheet& operator=(const GeneratedSheet&) = delete;

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    sheetgen::SheetGenerator gen;
    std::vector<preinfo::PaperTemplateInfo> pages;

private:
    std::filesystem::path folder_;
};

// Largest distance, in template pixels, between template points and where the result's
// scan-to-template affine puts the scan points that truly show them.
inline double registration_error(const analysis::MatchResult& res, const double (&templateToScan)[9],
                                 const std::vector<cv::Point2d>& points) {
    const double* t = templateToScan;
    const double* a = res.affineInv;
    double worst = 0;
    for (const cv::Point2d& p : points) {
        const double w = t[6] * p.x + t[7] * p.y + t[8];
        const double sx = (t[0] * p.x + t[1] * p.y + t[2]) / w;
        const double sy = (t[3] * p.x + t[4] * p.y + t[5]) / w;
        const double bx = a[0] * sx + a[1] * sy + a[2];
        const double by = a[3] * sx + a[4] * sy + a[5];
        worst = std::max(worst, std::hypot(bx - p.x, by - p.y));
    }
    return worst;
}

inline std::vector<cv::Point2d> page_corners(int width, int height) {
    return {{0, 0}, {width - 1.0, 0}, {0, height - 1.0}, {width - 1.0, height - 1.0}};
}

// A 5 x 5 grid of points from 10 % to 90 % of the page's width and height.
inline std::vector<cv::Point2d> inner_grid(int width, int height) {
    std::vector<cv::Point2d> pts;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) pts.emplace_back(width * (0.1 + 0.2 * i), height * (0.1 + 0.2 * j));
    return pts;
}

// The least-squares affine (scan to template) of a scan's true template-to-scan transform over a
// 21 x 21 grid of the page: the best any affine registration can do where the scan has a
// perspective part.
inline analysis::MatchResult least_squares_affine(const double (&templateToScan)[9], int width,
                                                  int height) {
    const double* t = templateToScan;
    cv::Mat A(0, 3, CV_64F);
    cv::Mat bx(0, 1, CV_64F);
    cv::Mat by(0, 1, CV_64F);
    for (int j = 0; j <= 20; ++j) {
        for (int i = 0; i <= 20; ++i) {
            const double x = (width - 1) * i / 20.0;
            const double y = (height - 1) * j / 20.0;
            const double w = t[6] * x + t[7] * y + t[8];
            const double sx = (t[0] * x + t[1] * y + t[2]) / w;
            const double sy = (t[3] * x + t[4] * y + t[5]) / w;
            A.push_back(cv::Mat((cv::Mat_<double>(1, 3) << sx, sy, 1.0)));
            bx.push_back(x);
            by.push_back(y);
        }
    }
    cv::Mat rx, ry;
    cv::solve(A, bx, rx, cv::DECOMP_SVD);
    cv::solve(A, by, ry, cv::DECOMP_SVD);
    analysis::MatchResult best;
    for (int k = 0; k < 3; ++k) {
        best.affineInv[k] = rx.at<double>(k);
        best.affineInv[3 + k] = ry.at<double>(k);
    }
    return best;
}

}  // namespace quarn::testing
