// Records of the sheet template: box geometry, the common item part, registration marks, code
// boxes, absence marks, bubbles, student-number fields and choice questions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/card_types.h"

namespace preinfo {

// A rectangle given by its centre. Callers derive right and bottom edges by adding width or
// height to get_left / get_top.
struct CenterBox {
    double centerx = -1;
    double centery = -1;
    double width = 0;
    double height = 0;

    double get_left() const { return centerx - width / 2; }
    double get_top() const { return centery - height / 2; }
};

struct ItemBase {
    CenterBox box;
    int32_t nID = -1;             // the reader numbers items from 100000 upwards
    std::vector<int32_t> vecIds;  // question numbers; empty for marks and codes
};

struct LocationPoint : ItemBase {
    BOX_TYPE boxType = LC_POINT;
};

struct LocationArea : ItemBase {
    BOX_TYPE boxType = LC_AREA;
};

// Only the centre is set. sign holds the arms: 1 up, 2 down, 4 left, 8 right.
struct LocationCrossPoint : ItemBase {
    BOX_TYPE boxType = LC_CROSS;
    int32_t sign = -1;
};

// boxType 5 bar code, 4 QR code.
struct CodeInfo : ItemBase {
    BOX_TYPE boxType = STU_BARCODE;
};

struct AbsenceMark : ItemBase {
    BOX_TYPE boxType = STU_QKBJ;
};

// One labelled bubble: an option of a choice question or a digit of a student-number column.
struct TtItem {
    CenterBox box;
    std::string optName;
};

// Student-number field as a regular grid (host-filled).
struct FillStuNumber : ItemBase {
    int32_t direction = 0;
    int32_t nCols = -1;
    int32_t nRows = -1;
    double optionWidth = 0;
    double optionHeight = 0;
};

// Student-number field as listed bubbles, one list per column (from 0, left to right).
struct _FillStuNumber {
    int32_t columnCount = -1;
    int32_t bubbleCount = -1;
    std::map<int32_t, std::vector<TtItem>> columns;
};

// Choice question in the host-filled layout. boxType 6 one answer, 7 several.
struct QuestionChoice : ItemBase {
    BOX_TYPE boxType = TT_XZT_MULTI;
    int32_t nOptions = 0;
    std::vector<TtItem> vecOptions;
};

// Choice question as the reader fills it; optionWidth/Height are those of the last valid option.
struct _QuestionChoice : ItemBase {
    BOX_TYPE boxType = TT_XZT;  // always set by its writer
    int32_t nOptions = 0;
    double optionWidth = 0;
    double optionHeight = 0;
    std::vector<TtItem> vecOptions;
};

}  // namespace preinfo
