// A sheet layout resolved into template-page pixels: every item with its rectangle, its labels
// and its question numbers. Rendering, the template JSON, the in-memory template pages and the
// filling of papers all read this one description.
#pragma once

#include <string>
#include <vector>

#include "tools/sheetgen/sheet_layout.h"

namespace quarn::sheetgen {

// A rectangle by its left and top edges, in template-page pixels.
struct Box {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    double cx() const { return x + w / 2; }
    double cy() const { return y + h / 2; }
    double right() const { return x + w; }
    double bottom() const { return y + h; }
};

struct Bubble {
    Box box;
    std::string label;  // option letter, digit or question number
};

// Cross mark: centre, arms as bits (1 up, 2 down, 4 left, 8 right), arm length and stroke width.
struct CrossMark {
    double cx = 0;
    double cy = 0;
    int sign = 15;
    double arm = 0;
    double stroke = 0;
};

struct ScoreBoxDesign {
    bool present = false;
    Box box;
    int scoreType = 1;
    int limit = -1;
    bool halfPoint = false;
    double maxscore = -1;
    std::vector<std::string> listed;     // type 3 cell texts as written in the JSON
    std::vector<double> cells;           // value of each cell, -1 for no score
    std::vector<std::string> cellTexts;  // what is printed in each cell
};

struct ChoiceDesign {
    int number = 0;
    bool multi = false;
    std::vector<Bubble> options;
};

// Question types of the template document.
enum QuestionType { kChoiceSingle = 0, kAnswerArea = 1, kOptional = 2, kFillIn = 3, kStridedOptional = 4, kChoiceMulti = 5 };

// An answer area: subjective (type 1), fill-in (type 3) or optional group (type 2).
struct SubjectiveDesign {
    int type = kAnswerArea;
    std::vector<int> numbers;
    Box area;
    bool multiPart = false;
    ScoreBoxDesign score;
    int marktype = 0;
    // Optional groups only.
    int select = 0;
    std::string editor;
    std::vector<Bubble> chooseBubbles;  // also the one bubble of a split group's member
    int total = 0;                      // the group's total; 0: the number of numbers
    // A strided question: every column is an area; the document lists the rows (`documentIds`)
    // and the first column's numbers are `firstNumbers`.
    bool strided = false;
    std::vector<int> documentIds;
    std::vector<int> firstNumbers;
    int groupArea = 0;   // position of the area among the areas of its group (or strided question)
    int groupAreas = 1;  // number of those areas
    ChooseMarking marking = ChooseMarking::Chosen;
    int splitGroup = -1;  // a split group's member: the group's index on its page
};

// A split group: its members are answer areas of the page, each with one bubble.
struct SplitGroupDesign {
    std::vector<int> numbers;
    int select = 1;
    std::vector<size_t> members;  // indexes into the page's subjective list
};

struct TextDesign {
    double x = 0;  // left end of the baseline
    double y = 0;
    std::string text;
    double scale = 0.5;  // Hershey font scale
    int thickness = 1;
    bool accent = false;  // printed in the sheet's accent colour
    bool serif = false;   // Hershey triplex, else simplex
};

// The OpenCV font face of a text.
int text_font(const TextDesign& text);

// A ruled table: `columns` and `rows` are the x and y of its rules (both outer edges included), and
// `cells` holds one text per cell, row by row.
struct RuledTable {
    std::vector<double> columns;
    std::vector<double> rows;
    std::vector<std::vector<std::string>> cells;
    double rule = 1;        // rule width, pixels
    double textScale = 0.5;  // Hershey font scale of the cell texts
    int textThickness = 1;

    Box row_box(size_t row) const {
        return Box{columns.front(), rows[row], columns.back() - columns.front(), rows[row + 1] - rows[row]};
    }
};

// An anchor area: its box and the seed of its print; an area that is not patterned lies on the
// page's own print (texts and tables) and adds no ink.
struct AnchorArea {
    Box box;
    uint64_t pattern = 0;
    bool patterned = true;
};

struct PageDesign {
    int index = 0;
    int width = 0;
    int height = 0;
    std::vector<Box> anchors;  // anchor squares, or the five printed marks
    std::vector<AnchorArea> anchorAreas;
    std::vector<CrossMark> crosses;
    bool hasBarcode = false;
    Box barcode;
    bool hasQrcode = false;
    Box qrcode;
    std::vector<std::vector<Bubble>> studentColumns;  // left to right, digits 0..9 downwards
    bool hasAbsence = false;
    Box absence;
    std::vector<ChoiceDesign> choices;
    std::vector<SubjectiveDesign> subjective;  // in document order: areas, split members, optional groups
    std::vector<SplitGroupDesign> splitGroups;
    std::vector<TextDesign> texts;
    std::vector<RuledTable> tables;
};

struct SheetDesign {
    SheetLayout layout;
    int cardType = 6;
    std::vector<PageDesign> pages;

    bool half_scale() const { return (cardType & 1) != 0; }
};

SheetDesign build_design(const SheetLayout& layout);

// Cell values of a score box (the rule the template reader applies) and the texts printed in them.
void fill_score_cells(ScoreBoxDesign& score);

}  // namespace quarn::sheetgen
