// Ground truth of generated papers and scans: what a reader must find.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::sheetgen {

// How a bubble or mark box was filled. Only kFilled counts as a mark.
enum MarkState : int { kEmpty = 0, kFilled = 1, kFaint = 2, kErased = 3 };

struct ChoiceTruth {
    int page = 0;
    int nID = -1;  // identifier of the question's option record in the template pages
    int number = 0;
    bool multi = false;
    std::vector<int> states;  // MarkState per option
    std::string marked;       // letters of the filled options, "" when none
};

// Ink kinds written into score cells. Only red ink is a score mark.
enum InkKind : int { kRedTick = 0, kRedSlash = 1, kRedDigit = 2, kRedCircle = 3, kBlueInk = 4, kBlackInk = 5, kSmudge = 6 };

struct ScoreTruth {
    int page = 0;
    int nID = -1;  // identifier of the subjective item that owns the box
    std::vector<int> numbers;
    std::vector<int> markedCells;  // cells marked in red ink, left to right
    double score = -1;             // the score those cells stand for, -1 when unmarked
    std::vector<int> otherInkCells;  // cells with blue or black ink or smudges, which must not count
    std::vector<int> otherInkKinds;  // InkKind of each of them
};

// The choice marked in one optional area (or, for a split group, over its members).
struct OptionalTruth {
    int page = 0;
    int nID = -1;  // the area's; -1 for a split group
    std::vector<int> numbers;
    std::vector<int> chosen;  // indexes of the filled bubbles (into numbers), ascending
    std::vector<int> states;  // MarkState per chosen-question bubble; empty for an area without bubbles
    int groupArea = 0;        // position among the areas of its group, or column of a strided question
    bool split = false;
    std::vector<int> memberIds;  // split group: the nID of every member's answer area
};

struct PaperTruth {
    int paper = 0;  // counted from 1
    uint64_t seed = 0;
    std::string studentNumber;  // one digit per column, " " for a column left blank
    bool absent = false;
    std::string barcode;  // ASCII
    std::string qrcode;   // UTF-8
    std::vector<ChoiceTruth> choices;
    std::vector<ScoreTruth> scores;
    std::vector<OptionalTruth> optional;
    bool scoreInkDrawn = false;  // the score-cell ink of the truth is drawn on the pages
};

// Why a scan is in the batch.
enum class ScanCase { Normal, Blank, OtherSheet, Truncated, Empty };

const char* scan_case_name(ScanCase kind);

struct ScanTruth {
    std::string file;  // file name inside the batch's scan folder
    int paper = 0;
    ScanCase kind = ScanCase::Normal;
    int templatePage = -1;  // -1 for a scan that shows no template page
    int orientation = 0;    // 1, 2, 4 or 8; 0 when there is no page
    double scanToTemplate[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row order
    double templateToScan[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The distortion that made the scan.
    double rotationDeg = 0;
    double scale = 1;
    double blurSigma = 0;
    double noiseSigma = 0;
    int jpegQuality = 0;
};

}  // namespace quarn::sheetgen
