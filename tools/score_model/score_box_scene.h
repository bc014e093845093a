// Generated score boxes: a printed row of numbered cells on scanned-looking paper, with red score
// marks, blue and black pen strokes, smudges and red blots drawn into the cells, and the truth of
// every cell. The model makers, the benchmark and the tests draw their boxes here, from a seed.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "tools/ink_marks/ink_marks.h"

namespace quarn::scene {

// What a cell holds. Red marks make the cell marked; a blot (a red area filled in, as when a
// marker cancels a cell) does not.
enum class CellInk { Empty, RedMark, BlueInk, BlackInk, Smudge, RedBlot };

struct CellTruth {
    CellInk ink = CellInk::Empty;
    ink::MarkKind mark = ink::MarkKind::RedTick;  // the red mark's kind (RedMark only)
    cv::Rect rect;                                // the printed cell inside the image
};

struct ScoreBoxScene {
    cv::Mat image;       // BGR: the box with a margin of paper around it
    cv::Rect box;        // where the template puts the box (the printed box, off by a pixel or two)
    std::vector<CellTruth> cells;
};

// How a box is printed; random_style picks one from a seed.
struct BoxStyle {
    int cells = 6;
    int cell_w = 44;
    int cell_h = 44;
    int line = 1;                       // printed line thickness
    cv::Scalar print{60, 60, 60};       // print colour (B, G, R)
    cv::Scalar paper{238, 240, 242};
    bool numbered = true;               // candidate scores printed in the cells
    bool centred_numbers = false;       // centred, else in the top-left corner
    double noise = 3.0;                 // scanner noise sigma
    int jpeg = 0;                       // JPEG quality of the scan, 0 for none
};

BoxStyle random_style(std::uint64_t seed);

// The print colours a style may take: greys, a dark red, a light pink and a blue of form print.
std::vector<cv::Scalar> print_colours();

// Draws the box with the given cell contents (inks.size() cells; mark kinds from the seed).
ScoreBoxScene draw_score_box(const BoxStyle& style, const std::vector<CellInk>& inks, std::uint64_t seed);

// A box of random style and contents: with probability marked_share one cell holds a red mark;
// the other cells are empty or hold blue or black ink or a smudge. blots adds red blots.
ScoreBoxScene random_score_box(std::uint64_t seed, double marked_share = 0.8, bool blots = false);

}  // namespace quarn::scene
