// write_score_crops <model dir> <out prefix> <first seed> <boxes> [other share]: the training and
// test crops of the score network. For every generated box it locates the cells exactly as the
// score reader does and writes each cell's crop, enlarged to 224 x 224 by nearest neighbour as
// the reader does, to <prefix>.u8 (N x 224 x 224 x 3, BGR) and one line "class redcount" to
// <prefix>.txt. Classes: 0 blank, 1 blue or black ink, 2 smudge, 3 red mark, 4 red blot.
// Every red mark and blot is kept, and every cell the reader would send to the network; of the
// other cells only a share (default 0.3). The reader asks the network again about a crop with
// its contrast stretched: a tenth of the crops of every class, and every cell the reader would
// send that holds no red mark, are also written stretched, with their own class.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "marks/score_box_steps.h"
#include "marks/score_infer.h"
#include "tools/score_model/score_box_scene.h"

namespace {

constexpr int kSide = 224;
constexpr int kCandidateCount = 30;  // the reader's candidate floor

int class_of(quarn::scene::CellInk ink) {
    using quarn::scene::CellInk;
    switch (ink) {
    case CellInk::Empty: return 0;
    case CellInk::BlueInk:
    case CellInk::BlackInk: return 1;
    case CellInk::Smudge: return 2;
    case CellInk::RedMark: return 3;
    case CellInk::RedBlot: return 4;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: write_score_crops <model dir> <out prefix> <first seed> <boxes> [other share]\n";
        return 2;
    }
    const std::string dir = argv[1], prefix = argv[2];
    const std::uint64_t first = std::stoull(argv[3]);
    const int boxes = std::stoi(argv[4]);
    const double share = argc > 5 ? std::stod(argv[5]) : 0.3;
    const cv::Mat disc = cv::imread(dir + "/red.tif", cv::IMREAD_GRAYSCALE);
    ColorLookupTable table;
    if (disc.empty() || table.load(ColorChannel(180, 255, 255), dir + "/bc.pcd") != 0) {
        std::cerr << "cannot read red.tif and bc.pcd in " << dir << "\n";
        return 1;
    }
    std::ofstream pixels(prefix + ".u8", std::ios::binary), labels(prefix + ".txt");
    cv::RNG pick(first + 7);
    long written = 0;
    auto put = [&](const cv::Mat& crop, int cls, int count) {
        cv::Mat sized;
        cv::resize(crop, sized, cv::Size(kSide, kSide), 0, 0, cv::INTER_NEAREST);
        pixels.write(reinterpret_cast<const char*>(sized.data), static_cast<std::streamsize>(sized.total() * 3));
        labels << cls << ' ' << count << '\n';
        ++written;
    };
    for (int b = 0; b < boxes; ++b) {
        const quarn::scene::ScoreBoxScene sc = quarn::scene::random_score_box(first + static_cast<std::uint64_t>(b), 0.8, true);
        const cv::Mat boxImg = sc.image(sc.box & cv::Rect(0, 0, sc.image.cols, sc.image.rows)).clone();
        const int n = static_cast<int>(sc.cells.size());
        const quarn::ScoreBoxWork work = quarn::prepare_score_box(boxImg, n, 2);
        for (int i = 0; i < n; ++i) {
            const cv::Rect& r = work.inner[static_cast<size_t>(i)];
            if (r.width < quarn::kMinCellSide || r.height < quarn::kMinCellSide) continue;
            const cv::Mat crop = boxImg(r);
            cv::Mat mask(crop.size(), CV_8UC1);
            const int count = quarn::count_red_ink(crop, mask, disc, table);
            const int cls = class_of(sc.cells[static_cast<size_t>(i)].ink);
            if (cls < 3 && count <= kCandidateCount && pick.uniform(0.0, 1.0) >= share) continue;
            put(crop, cls, count);
            if ((cls != 3 && count > kCandidateCount) || pick.uniform(0.0, 1.0) < 0.1)
                put(quarn::stretch_cell_contrast(crop, work.mean), cls, count);
        }
    }
    std::cout << written << " crops from " << boxes << " boxes\n";
    return pixels && labels ? 0 : 1;
}
