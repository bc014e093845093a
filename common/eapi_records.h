// Per-page output of the hand-anchored re-processing: eapi::SingleErrorPaperInfo with its
// records of codes, number bubbles, choice bubbles and answer boxes. Boxes are in template-page
// pixels. Every field has a fixed default, including those that only some paths write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/template_items.h"

namespace eapi {

// A bubble, or a cell of a score box.
struct ErSingleBox {
    preinfo::CenterBox box;
    bool bMarked = false;
    int32_t nValue = 0;  // score cells: the score reader's value of the cell
};

// A row of bubbles.
struct ErSmall {
    std::vector<ErSingleBox> vecBubbles;
    int32_t nQtNo = 0;  // question number; a student-number column: its column index
    int32_t nId = -1;
};

struct ErFillNumber {
    bool bValid = false;
    preinfo::CenterBox box;  // bounding box of the listed field's bubbles
    std::string strNumber;
    std::vector<ErSmall> vecColumns;  // one per digit column
};

struct ErCode {
    int32_t nType = 5;  // 5 bar code, 4 QR code
    std::string strText;
    preinfo::CenterBox box;
};

struct ErChoice {
    std::vector<ErSmall> vecQuestions;  // one per choice result of the page
};

// Defaults follow those of an unread preinfo::SocringArea.
struct ErScoreBox {
    bool bValid = true;
    int32_t nKind = 0;
    bool bHalf = false;
    int32_t nLimit = -1;
    double dMaxScore = -1.0;
    int32_t nCells = 0;
    preinfo::CenterBox box;
    std::vector<ErSingleBox> vecCells;
    std::vector<double> vecCandidates;
};

// One subjective item of the template page; the item fields default as in preinfo::SubjectiveItem.
struct ErBox {
    int32_t nQtNo = 0;  // 0 when no result matches
    int32_t nId = -1;
    int32_t nCutFlag = 0;
    int32_t nPart = 1;
    int32_t nMarkType = 0;
    preinfo::CenterBox box;
    int32_t nKind = 0;
    ErScoreBox score;
    ErSmall chooseBubbles;  // optional questions: the group's chosen-question bubbles
};

struct SingleErrorPaperInfo {
    int32_t nPageIndex = -1;
    int32_t nReserved2 = 0;
    std::string strImgPath;  // empty when the page did not register
    ErFillNumber erFillNumber;
    std::vector<ErCode> vecCodes;  // one per code box of the template page
    ErChoice erChoice;
    std::vector<ErBox> vecErBoxes;  // one per subjective item of the template page
};

}  // namespace eapi
