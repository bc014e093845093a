// What the library read from a paper, handed back to the host: the page and paper record
// result::SinglePaperInfo and its element records. Boxes are in template-page pixels; decoded
// code texts are GB2312. Every field has a fixed default, including those that only some paths
// write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/registration_records.h"

namespace result {

// Element type of a per-paper list that the library carries empty.
struct QTFRes {};

// Never set by reading; copied along with its result.
struct ReservedScore {
    std::vector<int32_t> vecValues;
    bool bFlag = false;
    int32_t nValue1 = 0;
    int32_t nValue2 = 0;
    int32_t nValue3 = 0;
};

// The value of every cell of a score box that was not read: the score reader's failure code. A
// colour card type's scan that holds no colour (a gray scan) shows no red ink, so its boxes are
// not read at all rather than read as unmarked.
constexpr int32_t kScoreCellNotRead = -1;

// One cut answer area, or one answer stacked from the cut parts of a question.
struct SubjectiveResult {
    int32_t nId = -1;                 // nID of the template item; a stacked result: its first part's
    std::vector<int32_t> vecPartIds;  // filled on entering the paper record
    int32_t nQtNo = -1;               // the single question number, or the chosen one of a merged group
    std::vector<int32_t> vecQtNos;
    bool bCut = false;
    int32_t nPart = 1;  // -1 on a stacked result
    double dReserved = 0.0;
    int32_t nKind = 0;  // 10 answer area, 8 fill-in area, 13 optional-question area
    int32_t nMarkType = 0;
    int32_t nReserved = -1;
    ReservedScore ReservedScoreInfo;
    // One per score cell when the score box is valid: the red-ink count of a marked cell, 0 for an
    // unmarked one, kScoreCellNotRead in every cell of a box that could not be read.
    std::vector<int32_t> vecCellValues;
    std::unordered_map<int32_t, std::vector<int32_t>> mapPartScores;  // item nID -> cell values
    std::string strImgPath;
    std::string strImgName;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
};

// Question status of a ChoiceResult.
constexpr int32_t kChoiceRead = 0;
constexpr int32_t kChoiceAllMarkedSingle = 4;  // every option marked on a one-answer question
constexpr int32_t kChoiceNoneMarked = 8;

// One objective question.
struct ChoiceResult {
    int32_t nId = -1;
    int32_t nQtNo = -1;  // the last of the item's question numbers
    int32_t nStatus = kChoiceRead;
    int32_t nOptions = 0;
    int32_t nLastMarked = -1;  // meaningful only when an option is marked
    std::vector<std::string> vecLabels;  // labels of the marked options, in option order
    int32_t nKind = 7;                   // 6 one answer, 7 several answers
    std::vector<bool> vecMarks;          // marked flag per option
    std::vector<int32_t> vecReserved;
};

// The choice made in one optional-question group.
struct SubjChiRes {
    std::vector<int32_t> vecQtNos;
    int32_t nTotal = 0;
    int32_t nSelect = 0;
    int32_t nCode = 0;  // 14 split group, 13 merge group; 0 before the group is processed
    std::vector<int32_t> vecChosen;
};

// One page (page record) or one whole paper (paper record).
struct SinglePaperInfo {
    int32_t nPaperNo = -1;  // from 1 within the batch
    bool bLast = false;
    int32_t nPageId = -1;  // page: template page index, or the batch index of an unregistered image
    int32_t nPageCount = 0;
    int32_t nReserved = 0;
    int32_t nStatus = 0;  // paper: 0, 8 for two images on one template page, else the first failure
    int32_t nAbsent = 0;  // 0, or the boxType (1 or 2) of the absence box read as filled
    std::string strBarCode;
    std::string strQrCode;
    std::string strStuNumber;
    std::string strPaperPath;
    std::vector<std::string> vecScanPaths;
    std::vector<std::string> vecUrlAPath;  // paper: one per page, empty for a page without image
    std::vector<QTFRes> vecQtfRes;
    std::vector<ChoiceResult> vecChoiceRes;
    std::shared_ptr<std::vector<ChoiceResult>> spChoiceRes;
    std::vector<SubjectiveResult> vecSubjRes;
    std::shared_ptr<std::vector<SubjectiveResult>> spSubjRes;
    std::vector<SubjChiRes> vecSubjChiRes;
    std::shared_ptr<std::vector<SubjChiRes>> spSubjChiRes;
    std::vector<analysis::LocationResult> vecLocation;  // paper: marks found on each page
};

}  // namespace result
