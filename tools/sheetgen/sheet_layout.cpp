#include "tools/sheetgen/sheet_layout.h"

namespace quarn::sheetgen {

namespace {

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
    q22.score = ScoreLayout{3, -1, false, 4, {"0", "2", "", "4"}};
    SubjectiveLayout q24a;
    q24a.numbers = {24};
    q24a.heightMm = 44;
    q24a.multiPart = true;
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

SheetLayout other_sheet_layout() {
    SheetLayout layout;
    layout.variant = 1;
    layout.crosses = false;  // its own anchors only, none where this sheet has its crosses
    PageLayout page;
    page.title = "CITY SCHOOLS - ENGLISH LANGUAGE TEST";
    page.choiceFirst = 1;
    page.choiceCount = 12;
    page.choiceOptions = 5;
    page.multiEvery = 0;
    SubjectiveLayout essay;
    essay.numbers = {13};
    essay.heightMm = 110;
    page.subjective = {essay};
    page.textLines = 4;
    layout.pages = {page};
    return layout;
}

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
