// A student's paper: a random but recorded filling of a sheet and its drawing onto the template
// page images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tools/sheetgen/paper_truth.h"
#include "tools/sheetgen/pencil_marks.h"
#include "tools/sheetgen/sheet_design.h"
#include "tools/sheetgen/template_model.h"

namespace quarn::sheetgen {

// One mark written into a score cell.
struct InkMark {
    Box cell;
    int kind = kRedTick;  // InkKind
    int digit = -1;       // a red digit writes the cell's score (its last digit); -1 any digit
    uint64_t seed = 0;
};

struct PageFilling {
    std::vector<PencilMark> pencil;
    std::vector<InkMark> ink;
    bool hasBarcode = false;
    bool hasQrcode = false;
};

struct PaperFilling {
    PaperTruth truth;
    std::vector<PageFilling> pages;
};

// How often the random filling departs from a clean paper.
struct FillOptions {
    double absentRate = 0.08;
    double blankColumnRate = 0.03;  // student-number column left empty
    double blankChoiceRate = 0.05;  // single-answer question left empty
    double faintRate = 0.05;        // faint stray mark in an unfilled option
    double eraseRate = 0.04;        // erased mark in an unfilled option
    double unscoredRate = 0.1;      // score box left unmarked
    double otherInkRate = 0.15;     // blue or black ink or a smudge in some other cell
    // Draws the score-cell ink. Without it the truth still names the cells a marker would have
    // marked, and says scoreInkDrawn = false.
    bool drawScoreInk = true;
};

// Draws the filling of paper `paperNumber` from `seed`. `model` supplies the item identifiers
// that the truth refers to (build_template_model of the same design).
PaperFilling plan_filling(const SheetDesign& design, const TemplateModel& model, uint64_t seed, int paperNumber,
                          const FillOptions& options = FillOptions());

// The template page image with the paper's marks and codes drawn on it.
cv::Mat draw_filled_page(const SheetDesign& design, const cv::Mat& templatePage, int page, const PaperFilling& filling);

}  // namespace quarn::sheetgen
