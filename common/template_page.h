// Subjective questions, score boxes, optional-question groups, question-number records and the
// template page that holds one list per item kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/template_items.h"

namespace preinfo {

struct SubjectiveItem : ItemBase {
    BOX_TYPE boxType = QUE_NORMAL;  // 10 answer area, 8 fill-in, 13 optional question
    bool isCut = false;
    int32_t partIndex = 1;
    int32_t marktype = 0;  // always set by the reader
    std::string name;      // question numbers joined with "_"
};

// Score box: a row of cells in which the marker writes or ticks the score.
struct SocringArea {
    CenterBox box;
    bool valid = false;
    int32_t cellCount = 0;
    int32_t scoreType = 0;  // 1 whole scores 0..limit, 2 tens and units rows, 3 listed scores
    bool halfPoint = false;
    int32_t limit = -1;
    double maxscore = -1.0;
    std::vector<double> vecScore;  // -1 marks a cell that is not a score
};

struct BoxInfo : SubjectiveItem {
    SocringArea scoreBox;
};

struct QuestionCompletion : SubjectiveItem {
    SocringArea scoreBox;
};

struct SubjectiveChooseKey {
    std::vector<int32_t> vecGroupIds;
    std::vector<std::string> vecGroupIdTexts;
    int32_t groupIndex = -1;
    int32_t total = 0;   // always set by its writer
    int32_t select = 0;  // always set by its writer
};

struct SubjectiveChooseField : SubjectiveItem {
    SubjectiveChooseKey key;
    SocringArea scoreBox;
};

struct _SubjectiveChooseTt : _QuestionChoice {
    SubjectiveChooseKey key;
};

struct SubjectiveChooseTt : QuestionChoice {
    SubjectiveChooseKey key;
};

// One group of optional questions.
struct XX {
    std::vector<int32_t> vecIds;
    int32_t total = 0;
    int32_t select = 0;
    bool notFirst = false;             // later column of a strided optional question
    std::vector<int32_t> vecFirstIds;  // question numbers of its first column
};

// Host-created; the host initialises both flags.
struct SubjChiInfo {
    bool isSplit;
    bool isMerge;
    std::vector<XX> vecSplit;
    std::vector<XX> vecMerge;
};

struct QtNumInfo {
    std::vector<int32_t> vecIds;
    int32_t count = 0;  // set only for a positive "smallQtNo"
};

struct PaperTemplateInfo {
    int32_t index = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string pageName;
    std::vector<BoxInfo> vecBoxInfo;
    std::vector<LocationPoint> vecLocationPoint;
    std::vector<LocationArea> vecLocationArea;
    std::vector<LocationCrossPoint> vecLocationCrossPoint;
    std::vector<QuestionChoice> vecQuestionChoice;
    std::vector<_QuestionChoice> vec_QuestionChoice;
    std::vector<QuestionCompletion> vecQuestionCompletion;
    std::vector<AbsenceMark> vecAbsenceMark;
    std::vector<CodeInfo> vecCodeInfo;
    std::vector<FillStuNumber> vecFillStuNumber;
    std::vector<_FillStuNumber> vec_FillStuNumber;
    std::vector<SubjectiveChooseField> vecSubjectiveChooseField;
    std::vector<SubjectiveChooseTt> vecSubjectiveChooseTt;
    std::vector<_SubjectiveChooseTt> vec_SubjectiveChooseTt;
};

}  // namespace preinfo
