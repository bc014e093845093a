// make_exclusions <red.tif> <out.pcd> [boxes]: writes the colours that are never red ink. It
// draws blank score boxes (every print colour, paper tint, noise and JPEG the generator knows)
// and, apart, red pen marks on unprinted paper; a colour that passes the red-ink disc on at least
// kMinBlankHits blank pixels and never on a pen pixel is written as one "h2 s v" line.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "marks/score_infer.h"
#include "tools/score_model/score_box_scene.h"

namespace {

constexpr int kH2 = 181, kS = 256, kV = 256;
// A colour seen once on a blank box may be a noise pixel; twice is print.
constexpr std::uint32_t kMinBlankHits = 2;

size_t index_of(int h2, int s, int v) { return (static_cast<size_t>(h2) * kS + s) * kV + v; }

// Adds the colour of every pixel that the reader would take for red ink without exclusions.
void count_candidates(const cv::Mat& img, const cv::Mat& disc, std::vector<std::uint32_t>& hits) {
    static const ColorLookupTable kNoExclusions;
    cv::Mat mask(img.size(), CV_8UC1);
    quarn::count_red_ink(img, mask, disc, kNoExclusions);
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x) {
            if (mask.at<uchar>(y, x) == 0) continue;
            const cv::Vec3b p = img.at<cv::Vec3b>(y, x);
            double h, s;
            int v;
            rgb_to_hsv(p[2], p[1], p[0], h, s, v);
            ++hits[index_of(static_cast<int>(h / 2), static_cast<int>(s), v)];
        }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quarn::scene;
    if (argc < 3) {
        std::cerr << "usage: make_exclusions <red.tif> <out.pcd> [boxes]\n";
        return 2;
    }
    const cv::Mat disc = cv::imread(argv[1], cv::IMREAD_GRAYSCALE);
    if (disc.empty()) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    const int boxes = argc > 3 ? std::stoi(argv[3]) : 3000;
    std::vector<std::uint32_t> blank(static_cast<size_t>(kH2) * kS * kV, 0), pen(blank.size(), 0);
    for (int i = 0; i < boxes; ++i) {
        // Seeds from 1,000,000 up: the benchmark and the training crops use lower ones.
        const std::uint64_t seed = 1000000u + static_cast<std::uint64_t>(i);
        BoxStyle style = random_style(seed);
        const std::vector<CellInk> empty(static_cast<size_t>(style.cells), CellInk::Empty);
        count_candidates(draw_score_box(style, empty, seed).image, disc, blank);
        style.numbered = false;
        style.print = style.paper;
        const std::vector<CellInk> marks(static_cast<size_t>(style.cells), CellInk::RedMark);
        count_candidates(draw_score_box(style, marks, seed).image, disc, pen);
    }
    std::ofstream out(argv[2]);
    size_t written = 0;
    for (int h2 = 0; h2 < kH2; ++h2)
        for (int s = 0; s < kS; ++s)
            for (int v = 0; v < kV; ++v) {
                const size_t k = index_of(h2, s, v);
                if (blank[k] >= kMinBlankHits && pen[k] == 0) {
                    out << h2 << ' ' << s << ' ' << v << '\n';
                    ++written;
                }
            }
    if (!out) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    std::cout << written << " excluded colours from " << boxes << " blank boxes\n";
    return 0;
}
