/*
 * Supplies the ready-made sheet descriptions; nothing is drawn or measured here. Most presets
 * share the two pages of standard_pages and change only resolution, colour or the means of
 * registration, so an edit to those pages reaches all of them. The optional-group sheet and the
 * foreign sheet build their own pages. Each preset is returned by value, so a caller can alter its
 * copy freely.
 */
#include "tools/sheetgen/sheet_layout.h"

namespace quarn::sheetgen {

namespace {

// Choice questions take numbers 1 to 20, so the written ones start at 21. Question 24 appears once
// on each page, both times with multiPart set, which marks the two areas as parts of one question.
std::vector<PageLayout> standard_pages() {
    PageLayout first;
    first.title = "QUARN EXAMINATION BOARD - MATHEMATICS";
    first.barcode = true;
    first.qrcode = true;
    first.studentNumber = true;
    first.absence = true;
    first.choiceFirst = 1;
    first.choiceCount = 20;
    SubjectiveLayout q21;
    q21.numbers = {21};
    q21.heightMm = 58;
    q21.score = ScoreLayout{1, 10, false, 10, {}};
    SubjectiveLayout q22;
    q22.numbers = {22};
    q22.type = 3;
    q22.heightMm = 30;
    // Listed scores: the empty third text is a cell without a score, and limit stays at -1 because
    // only types 1 and 2 use it.
    q22.score = ScoreLayout{3, -1, false, 4, {"0", "2", "", "4"}};
    SubjectiveLayout q24a;
    q24a.numbers = {24};
    q24a.heightMm = 44;
    q24a.multiPart = true;
    // Whole scores 0 to 6 and a last cell worth 0.5; the second part of this question has no
    // half-point cell.
    q24a.score = ScoreLayout{1, 6, true, 6, {}};
    first.subjective = {q21, q22, q24a};

    PageLayout second;
    second.title = "MATHEMATICS - ANSWER PAGE 2";
    SubjectiveLayout q23;
    q23.numbers = {23};
    q23.heightMm = 66;
    q23.score = ScoreLayout{2, 20, true, 20, {}};
    SubjectiveLayout q24b;
    q24b.numbers = {24};
    q24b.heightMm = 46;
    q24b.multiPart = true;
    q24b.score = ScoreLayout{1, 6, false, 6, {}};
    second.subjective = {q23, q24b};
    OptionalLayout q25;
    q25.numbers = {25, 26};
    q25.select = 1;
    q25.heightMm = 72;
    q25.editor = "e25";
    q25.score = ScoreLayout{1, 12, false, 12, {}};
    second.optional = {q25};
    second.textLines = 3;
    return {first, second};
}

}  // namespace

SheetLayout standard_layout() {
    SheetLayout layout;
    layout.pages = standard_pages();
    return layout;
}

// Anchor areas and crosses belong to anchor registration, so both are switched off here.
SheetLayout printed_mark_layout(bool colour) {
    SheetLayout layout;
    layout.dpi = 200;
    layout.colour = colour;
    layout.registration = Registration::PrintedMarks;
    layout.anchorAreas = 0;
    layout.crosses = false;
    layout.pages = standard_pages();
    return layout;
}

// With squares and crosses off, the four areas are all that registers a page. The registration
// kind keeps its default, so the card type is still 6.
SheetLayout anchor_area_layout() {
    SheetLayout layout;
    layout.dpi = 300;
    layout.anchorAreas = 4;
    layout.crosses = false;
    layout.anchorSquares = false;
    layout.pages = standard_pages();
    return layout;
}

SheetLayout document_layout() {
    SheetLayout layout = anchor_area_layout();
    layout.documentPrint = true;
    // The second page's header block takes the place of its lines of instructions.
    layout.pages[1].textLines = 0;
    return layout;
}

SheetLayout optional_groups_layout() {
    SheetLayout layout;
    // No anchor areas: the answer areas start high on these pages, where the first page's area
    // would sit.
    layout.anchorAreas = 0;
    const ScoreLayout score{1, 6, false, 6, {}};

    PageLayout first;
    first.title = "QUARN EXAMINATION BOARD - PHYSICS";
    SubjectiveLayout q30a;
    q30a.numbers = {30};
    q30a.heightMm = 30;
    q30a.multiPart = true;
    q30a.score = score;
    // Copied after q30a is complete, so number, multiPart and score carry over. q31a also starts
    // from q30a rather than from this copy, and so keeps type 1 and the full width.
    SubjectiveLayout q30b = q30a;
    q30b.type = 3;
    q30b.heightMm = 24;
    q30b.widthMm = 120;
    SubjectiveLayout q31a = q30a;
    q31a.numbers = {31};
    q31a.heightMm = 26;
    q31a.marktype = 4;
    first.subjective = {q30a, q30b, q31a};
    SplitLayout split;
    split.numbers = {40, 41, 42};
    split.heightMm = 22;
    split.score = score;
    first.split = {split};
    OptionalLayout q50;
    q50.numbers = {50, 51, 52};
    q50.select = 2;
    // Two areas for two chosen questions: each area has its own bubble row, in which one question
    // is marked.
    q50.areas = 2;
    q50.heightMm = 28;
    q50.editor = "e50";
    q50.score = score;
    first.optional = {q50};

    PageLayout second;
    second.title = "PHYSICS - ANSWER PAGE 2";
    // The copy keeps number 31, multiPart and mark type 4, so both parts agree across the pages;
    // only the height differs.
    SubjectiveLayout q31b = q31a;
    q31b.heightMm = 30;
    second.subjective = {q31b};
    OptionalLayout q60;
    q60.numbers = {60, 61, 62, 63};
    // Rows of two: 60, 61 and 62, 63. The first column's area therefore answers 60 or 62, the
    // second 61 or 63.
    q60.stride = 2;
    q60.heightMm = 26;
    q60.editor = "e60";
    q60.score = score;
    OptionalLayout q70;
    q70.numbers = {70, 71};
    q70.parts = 2;
    q70.heightMm = 50;
    q70.editor = "e70";
    q70.score = score;
    second.optional = {q60, q70};
    layout.pages = {first, second};
    return layout;
}

SheetLayout other_sheet_layout() {
    SheetLayout layout;
    layout.variant = 1;
    layout.crosses = false;  // its own anchors only, none where this sheet has its crosses
    PageLayout page;
    page.title = "CITY SCHOOLS - ENGLISH LANGUAGE TEST";
    page.choiceFirst = 1;
    page.choiceCount = 12;
    page.choiceOptions = 5;
    // No question takes several answers. The twelve choice questions end at 12, so the essay is
    // 13, with the default score box of 0 to 10.
    page.multiEvery = 0;
    SubjectiveLayout essay;
    essay.numbers = {13};
    essay.heightMm = 110;
    page.subjective = {essay};
    page.textLines = 4;
    layout.pages = {page};
    return layout;
}

// Resolution stays at the default 150 dpi, and the pages are the standard ones, so only the
// registration differs from the standard sheet when colour is true.
SheetLayout corner_mark_layout(bool colour) {
    SheetLayout layout;
    layout.colour = colour;
    layout.registration = Registration::CornerSquares;
    layout.anchorAreas = 0;
    layout.crosses = false;
    layout.pages = standard_pages();
    return layout;
}

}  // namespace quarn::sheetgen
