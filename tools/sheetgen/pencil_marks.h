// Pencil marks in bubbles and mark boxes: solid fills of varying darkness and coverage, faint
// marks, and the smudge an eraser leaves.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "tools/sheetgen/paper_truth.h"
#include "tools/sheetgen/sheet_design.h"

namespace quarn::sheetgen {

struct PencilMark {
    Box box;
    MarkState state = kEmpty;
    double gray = 80;       // graphite level of the stroke core
    double coverage = 0.9;  // share of the bubble's ellipse the mark covers
    bool rectangular = false;  // mark boxes are filled as rectangles, bubbles as ellipses
    uint64_t seed = 0;
};

// Draws the mark into `image` (8-bit gray or BGR); graphite only darkens the paper.
void draw_pencil_mark(cv::Mat& image, const PencilMark& mark);

}  // namespace quarn::sheetgen
