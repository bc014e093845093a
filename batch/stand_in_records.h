// Temporary stand-ins for the paper result records and the input checks until they are merged.
#pragma once

#include <string>

// ---- paper result records ----
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/registration_records.h"
#include "common/template_page.h"

namespace result {

// Holds no data, so a vector of these conveys only its length.
struct QTFRes {};

struct ReservedScore {
    std::vector<int32_t> list;
    bool flag = false;
    int32_t a = 0, b = 0, c = 0;
};

// The numbers that start at -1 let a default record be told from one numbered 0.
struct SubjectiveResult {
    int32_t nId = -1;
    std::vector<int32_t> vecPartIds;
    int32_t nQtNo = -1;
    std::vector<int32_t> vecQtNos;
    bool bCut = false;
    int32_t nPart = 1;
    double dReserved = 0.0;
    int32_t nKind = 0;
    int32_t nMarkType = 0;
    int32_t nReserved = -1;
    ReservedScore ReservedScoreInfo;
    std::vector<int32_t> vecCellValues;
    // Iteration order is unspecified, and operator[] on an absent key inserts an empty list; use
    // find to look without changing the record.
    std::unordered_map<int32_t, std::vector<int32_t>> mapPartScores;
    std::string strImgPath;
    std::string strImgName;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
};

struct ChoiceResult {
    int32_t nId = -1;
    int32_t nQtNo = -1;
    int32_t nStatus = 0;
    int32_t nOptions = 0;
    int32_t nLastMarked = -1;
    std::vector<std::string> vecLabels;
    int32_t nKind = 7;
    // Packed bits: an element cannot be bound to a bool reference or pointer.
    std::vector<bool> vecMarks;
    std::vector<int32_t> vecReserved;
};

struct SubjChiRes {
    std::vector<int32_t> vecQtNos;
    int32_t nTotal = 0;
    int32_t nSelect = 0;
    int32_t nCode = 0;
    std::vector<int32_t> vecChosen;
};

// Copying a record duplicates its vectors and strings, but the shared_ptr members of both copies
// go on pointing at the same objects.
struct SinglePaperInfo {
    int32_t nPaperNo = -1;
    bool bLast = false;
    int32_t nPageId = -1;
    int32_t nPageCount = 0;
    int32_t nReserved = 0;
    int32_t nStatus = 0;
    int32_t nAbsent = 0;
    std::string strBarCode;
    std::string strQrCode;
    std::string strStuNumber;
    std::string strPaperPath;
    std::vector<std::string> vecScanPaths;
    std::vector<std::string> vecUrlAPath;
    std::vector<QTFRes> vecQtfRes;
    std::vector<ChoiceResult> vecChoiceRes;
    // The pointer remembers how to delete the object it was created with, but not its type: a
    // reader must cast back to exactly that type, and nothing checks the cast.
    std::shared_ptr<void> spChoiceRes;
    std::vector<SubjectiveResult> vecSubjRes;
    std::shared_ptr<void> spSubjRes;
    std::vector<SubjChiRes> vecSubjChiRes;
    std::shared_ptr<void> spSubjChiRes;
    std::vector<analysis::LocationResult> vecLocation;
};

}  // namespace result

// ---- input checks ----
namespace tvk {
// Returns 0 when the input passes, else the code of the first check that fails, so a call with
// several faults reports only the earliest.
inline int check_input(const char* batch, const char* save_path, const std::vector<preinfo::PaperTemplateInfo>& tp,
                       const std::vector<std::string>& images) {
    if (!batch || !*batch) return 2;
    if (!save_path || !*save_path) return 3;
    // Must come before the remainder below, which would otherwise divide by zero.
    if (tp.empty()) return 4;
    if (images.empty()) return 5;
    // The images must fill whole sets of template entries: with 4 entries, 8 images pass, while 6
    // leave a remainder of 2 and return 6.
    if (images.size() % tp.size() != 0) return 6;
    return 0;
}
}  // namespace tvk

