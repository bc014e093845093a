// bench_score [boxes] [first seed] [--wrong]: accuracy and time of the score-box reader on generated score
// boxes that neither the network nor the exclusion list was made from (seeds from 500000 up).
// Each box holds one red mark (tick, slash, digit or circle) in 80% of the boxes; its other cells
// are empty or hold blue or black pen strokes or a smudge. Every box is read one cell at a time
// (batch flag 0, the usual score box) and with all candidates in one pass (batch flag 1).
// --wrong lists the boxes read wrong (seed, cell inks, output). Run from the programs' folder
// (the model folder beside it).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "marks/score_infer.h"
#include "tools/score_model/score_box_scene.h"

namespace {

using quarn::scene::CellInk;

struct Tally {
    long marked = 0, found = 0;
    long other[6] = {0, 0, 0, 0, 0, 0}, false_marks[6] = {0, 0, 0, 0, 0, 0};
    long boxes = 0, boxes_right = 0, failures = 0;
    std::vector<double> ms;
};

const char* ink_name(CellInk ink) {
    switch (ink) {
    case CellInk::Empty: return "empty";
    case CellInk::RedMark: return "red mark";
    case CellInk::BlueInk: return "blue ink";
    case CellInk::BlackInk: return "black ink";
    case CellInk::Smudge: return "smudge";
    case CellInk::RedBlot: return "red blot";
    }
    return "";
}

void report(const char* title, Tally& t) {
    std::sort(t.ms.begin(), t.ms.end());
    double sum = 0;
    for (double v : t.ms) sum += v;
    std::printf("%s\n", title);
    std::printf("  boxes %ld, read right %ld (%.2f%%), failures %ld\n", t.boxes, t.boxes_right,
                100.0 * t.boxes_right / t.boxes, t.failures);
    std::printf("  marked cells %ld, found %ld: %.2f%%\n", t.marked, t.found, 100.0 * t.found / t.marked);
    for (CellInk ink : {CellInk::Empty, CellInk::BlueInk, CellInk::BlackInk, CellInk::Smudge}) {
        const int k = static_cast<int>(ink);
        std::printf("  %-9s cells %6ld, false marks %4ld: %.3f%%\n", ink_name(ink), t.other[k], t.false_marks[k],
                    t.other[k] ? 100.0 * t.false_marks[k] / t.other[k] : 0.0);
    }
    std::printf("  time per box: mean %.3f ms, median %.3f ms, 99th percentile %.3f ms\n", sum / t.ms.size(),
                t.ms[t.ms.size() / 2], t.ms[t.ms.size() * 99 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
    const int boxes = argc > 1 ? std::stoi(argv[1]) : 2400;
    const std::uint64_t first = argc > 2 ? std::stoull(argv[2]) : 500000;
    const bool list_wrong = argc > 3 && std::string(argv[3]) == "--wrong";
    CScoreInfer reader(1, "model");
    Tally tallies[2];
    for (int b = 0; b < boxes; ++b) {
        quarn::scene::ScoreBoxScene sc = quarn::scene::random_score_box(first + static_cast<std::uint64_t>(b), 0.8);
        const int n = static_cast<int>(sc.cells.size());
        for (int batch = 0; batch < 2; ++batch) {
            Tally& t = tallies[batch];
            std::vector<int> out(static_cast<size_t>(n), 0);
            const auto t0 = std::chrono::steady_clock::now();
            const int code = reader.infer_score_box(sc.image, sc.box, 0, n, 2, batch, out);
            t.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            ++t.boxes;
            t.failures += code != 0;
            bool right = code == 0;
            for (int i = 0; i < n; ++i) {
                const CellInk ink = sc.cells[static_cast<size_t>(i)].ink;
                const bool said = out[static_cast<size_t>(i)] != 0;
                if (ink == CellInk::RedMark) {
                    ++t.marked;
                    t.found += said;
                    right = right && said;
                } else {
                    ++t.other[static_cast<int>(ink)];
                    t.false_marks[static_cast<int>(ink)] += said;
                    right = right && !said;
                }
            }
            t.boxes_right += right;
            if (!right && list_wrong) {
                std::printf("wrong: seed %llu batch %d code %d:", static_cast<unsigned long long>(first + b), batch, code);
                for (int i = 0; i < n; ++i)
                    std::printf(" [%s %d]", ink_name(sc.cells[static_cast<size_t>(i)].ink), out[static_cast<size_t>(i)]);
                std::printf("\n");
            }
        }
    }
    report("one cell at a time (batch flag 0)", tallies[0]);
    report("all candidates in one pass (batch flag 1)", tallies[1]);
    return 0;
}
