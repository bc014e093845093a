// What a generated answer sheet holds: the description a test or the sheetgen program fills in.
// Positions follow one fixed arrangement (header, codes and number field, choice block, answer
// areas stacked below); the description chooses which items appear, how many, and their kinds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::sheetgen {

// How scans of the sheet are registered.
enum class Registration {
    Anchors,       // anchor squares, anchor areas and cross marks; card types 6 (colour) and 10 (gray)
    PrintedMarks,  // three top and two bottom printed marks; card types 5 (colour) and 9 (gray)
    CornerSquares,  // four equal squares at the corners, nothing else; card types 6 and 10
};

// A score box beside a subjective answer area.
struct ScoreLayout {
    int scoreType = 1;                // 1 whole scores 0..limit, 2 tens and units rows, 3 listed
    int limit = 10;                   // highest whole score (types 1 and 2)
    bool halfPoint = false;           // a last cell worth 0.5
    double maxscore = 10;             // full marks
    std::vector<std::string> listed;  // type 3: the cell texts, "" for a cell that is no score
};

// A subjective answer area (question type 1) or a fill-in area (type 3).
struct SubjectiveLayout {
    std::vector<int> numbers;  // question numbers
    int type = 1;              // 1 answer area, 3 fill-in area
    double heightMm = 50;
    bool multiPart = false;  // one part of a question cut into several areas ("smallQtNo" 0)
    bool scoreBox = true;
    ScoreLayout score;
    double widthMm = 0;  // 0: the full width of the answer column
    int marktype = 0;    // the document's "marktype"
};

// How the student fills the chosen-question bubbles of an optional group.
enum class ChooseMarking {
    Chosen,  // the chosen questions' bubbles
    Blank,   // none
    Double,  // two bubbles in every row
};

// A group of optional questions of which the student answers `select` and marks which.
struct OptionalLayout {
    std::vector<int> numbers;  // one question number per optional question
    int select = 1;
    double heightMm = 60;
    std::string editor = "e1";
    ScoreLayout score;
    // Answer areas of the group, each with its own editor (group index 0, 1, ...) and its own row
    // of bubbles in which the student marks the one question answered there.
    int areas = 1;
    // Above 0: a strided question whose numbers are rows of `stride` numbers; column k holds the
    // k-th number of every row and gets an answer area of its own; only the first column's area
    // carries bubbles (`stride` of them), which also tell the later columns' choices.
    int stride = 0;
    // Answer areas the group's one area is cut into ("smallQtNo" 0); the bubbles sit in the first.
    int parts = 1;
    ChooseMarking marking = ChooseMarking::Chosen;
};

// A split group of optional questions: every member question has an answer area of its own with
// one bubble, filled when the student answered it. The template document cannot hold the group or
// its bubbles; a host lists them (add_host_lists).
struct SplitLayout {
    std::vector<int> numbers;  // one question number per member
    int select = 1;
    double heightMm = 30;  // of each member's area
    ScoreLayout score;
};

struct PageLayout {
    std::string title;
    bool barcode = false;
    bool qrcode = false;
    bool studentNumber = false;
    int studentDigits = 8;
    bool absence = false;
    int choiceFirst = 1;  // number of the first choice question
    int choiceCount = 0;
    int choiceOptions = 4;
    int multiEvery = 5;  // every n-th choice question takes several answers; 0 none
    std::vector<SubjectiveLayout> subjective;
    std::vector<SplitLayout> split;        // placed after the subjective areas
    std::vector<OptionalLayout> optional;  // placed after the split groups
    int textLines = 2;                     // lines of ordinary print outside the items
};

// How the option letters of choice questions are printed. By default they are small and light
// grey; many real sheets print them bold and dark inside the bubble instead, where they take up
// a good part of what a reader measures.
struct BubbleLetters {
    bool bold = false;
    int gray = 40;    // print darkness: the letters' grey level (0 black, 255 paper)
    int stroke = 2;   // stroke width of the letters, pixels
    bool severalAnswerOnly = false;  // only the questions that take several answers
};

struct SheetLayout {
    int dpi = 150;
    double pageWidthMm = 210;
    double pageHeightMm = 297;
    bool colour = true;
    Registration registration = Registration::Anchors;
    int anchorAreas = 2;   // per page, up to 4 (anchor registration only)
    // The anchor areas are the sheet's own print, as on a template made from a printed document:
    // the title line (in a large serif face), a header block of small text and the head and the
    // total row of a ruled examiner's table. Otherwise they are patterns of their own in the margins.
    bool documentPrint = false;
    bool crosses = true;   // plus, T and L marks (anchor registration only)
    bool anchorSquares = true;  // the four printed anchor squares (anchor registration only)
    int variant = 0;       // another printing of the sheet: other anchor places, texts and patterns
    BubbleLetters optionLetters;
    std::vector<PageLayout> pages;

    // Card type the sheet is read with: 6 / 10 for anchors and corner squares, 5 / 9 for printed
    // marks.
    int card_type() const {
        if (registration == Registration::PrintedMarks) return colour ? 5 : 9;
        return colour ? 6 : 10;
    }
};

// Two-page A4 sheet at 150 dpi in colour with anchors: page 1 holds the codes, the student
// number, the absence box, 20 choice questions, an answer area, a fill-in area and the first part
// of a two-part question; page 2 the second part, an answer area with a tens/units score box and
// an optional-question group.
SheetLayout standard_layout();

// The same content on a printed-mark sheet (card type 5, or 9 when colour is false) at 200 dpi.
SheetLayout printed_mark_layout(bool colour = true);

// The standard content on a 300-dpi sheet registered by four anchor areas per page alone (no
// anchor squares, no crosses), as a template made from a document scan is; in colour.
SheetLayout anchor_area_layout();

// The standard content on a 300-dpi document sheet (2480 x 3508) registered by four anchor areas
// per page that lie on its print: the title line in a large serif face, a header block of three
// lines of small text, and the head and total rows of the examiner's table; no anchor squares, no
// crosses, no patterns; in colour. Its scans are meant at about 200 dpi (scale 0.67).
SheetLayout document_layout();

// Two pages of optional groups and questions cut into parts, without header or choice block and
// registered by anchor squares and cross marks. Page 1: question 30 cut into an answer area and a
// narrower fill-in area, the first part of question 31 (mark type 4, so its parts stay), a split
// group of 40, 41, 42 (select 1) and a merge group of 50, 51, 52 with two areas (select 2). Page
// 2: the second part of question 31, a strided question over 60 to 63 in rows of two (columns 60,
// 62 and 61, 63), and a merge group of 70, 71 (select 1) whose area is cut into two parts.
SheetLayout optional_groups_layout();

// A one-page sheet of another examination, for scans that belong to no template page.
SheetLayout other_sheet_layout();

// The standard sheet's two pages with four equal corner squares as their only anchors, placed so
// that a half turn of the page maps the squares onto each other (card type 6, or 10 when colour
// is false): the anchors alone cannot tell an upside-down scan from an upright one, nor the two
// pages apart.
SheetLayout corner_mark_layout(bool colour = true);

}  // namespace quarn::sheetgen
