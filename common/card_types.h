// Enumerations that travel with every call: the item kinds of a sheet template, the card type
// flags and the log level.
#pragma once

#include <cstdint>

// Card type, used as a set of flags. api_param_json accepts only 5, 6, 9 and 10; the processing
// calls take any value.
enum CARD_TYPE : int32_t {
    CARD_NONE = 0,                 // hand re-processing writes anchor check images
    CARD_PRINTED_MARKS = 1,        // half-scale coordinates, identified by printed-mark layout
    CARD_DUPLICATE_RERUN = 2,      // re-identify a paper with a duplicated page; folder join
    CARD_COLOUR = 4,               // read scans in colour (score boxes need it)
    CARD_GRAY = 8,                 // no test of its own
    CARD_NO_TEMPLATE_IMAGES = 16,  // the page matcher loads no template images
    CARD_MARKS_COLOUR = 5,
    CARD_RERUN_COLOUR = 6,
    CARD_MARKS_GRAY = 9,
    CARD_RERUN_GRAY = 10,
};

inline bool card_has(int32_t card, int32_t flag) { return (card & flag) != 0; }

// Log level handed to the processing calls; kept with the batch, filters nothing.
enum LOG_LEAVE : int32_t {
    LOG_TRACE = 0,
    LOG_DEBUG = 1,
    LOG_INFO = 2,
    LOG_NOTICE = 3,
    LOG_WARN = 4,
    LOG_ERROR = 5,
    LOG_FATAL = 6,
};

namespace preinfo {

// Kind of a template item. 9 and 11 are not used.
enum BOX_TYPE : int32_t {
    STU_QKBJ = 1,            // "stu_qkbj" absence mark
    STU_QKBJ2 = 2,           // second absence-mark kind
    STU_TTKH = 3,            // "stu_ttkh" student-number bubble field
    STU_QRCODE = 4,          // "stu_qrcode"
    STU_BARCODE = 5,         // "stu_barcode"
    TT_XZT = 6,              // "tt_xzt" choice question, one answer
    TT_XZT_MULTI = 7,        // choice question, several answers
    QUE_COMPLETION = 8,      // fill-in answer area
    QUE_NORMAL = 10,         // "que_normal"
    QUE_CHOOSE = 12,         // "que_choose"
    QUE_CHOOSE_COMBIN = 13,  // "que_choose_combin"
    QUE_CHOOSE_SPLITE = 14,  // "que_choose_splite"
    WR_YWZW = 15,            // "wr_ywzw" writing area
    WR_YYXZ = 16,            // "wr_yyxz" writing area, second kind
    LC_POINT = 17,           // "lc_point" anchor point
    LC_AREA = 18,            // "lc_area" anchor area
    LC_CROSS = 19,           // "lc_cross" cross mark
};

}  // namespace preinfo
