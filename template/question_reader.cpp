/*
 * Walks a page's questions in document order and lets the mapped type of each decide which list or
 * reader receives it. An entry first takes an identifier; its type, numbers, score box and cut
 * data are read next, and only then is a record appended. The cut counter and the numbers of the
 * last cut sequence live in `state`, so the order of the entries decides the part numbers. The
 * first non-zero code ends the walk, and the stop code travels up the same way as an error.
 */
#include "template/question_reader.h"

#include <limits>
#include <string>
#include <vector>

#include "template/box_rule.h"
#include "template/numeric_text.h"
#include "template/optional_question_reader.h"
#include "template/question_ids.h"
#include "template/score_box_reader.h"
#include "template/template_codes.h"

namespace quarn {
namespace {

constexpr int32_t kSingleChoice = 0;
constexpr int32_t kAnswerArea = 1;
constexpr int32_t kFillIn = 3;
constexpr int32_t kMultiChoice = 5;
constexpr int32_t kMultiChoiceOther = 8;

// The question type, mapped through the host's map on an all-subjective sheet.
int read_type(const JsonValue& question, const TemplateReadState& state, int32_t& qType) {
    const JsonValue* type = json_member(question, "type");
    if (type == nullptr || !(type->IsInt() || type->IsString())) return kTemplateTypeMissing;
    const bool isText = type->IsString();
    qType = isText ? leading_int(json_text(*type)) : type->GetInt();
    // The map applies only to all-subjective sheets; elsewhere the document's own number selects
    // the branch in read_question.
    if (!state.typeMap.empty() && state.allSubjective) {
        const auto mapped = state.typeMap.find(qType);
        if (mapped == state.typeMap.end()) return isText ? kTemplateTypeTextUnmapped : kTemplateTypeIntUnmapped;
        qType = mapped->second;
    }
    return kTemplateOk;
}

// "smallQtNo": 0 continues or restarts the cut sequence of these question numbers, a positive n
// numbers the next part and announces n + 1 parts. Returns whether it applied; a negative value
// or one that is not an integer counts as absent.
bool apply_small_question_number(const JsonValue& question, const std::vector<int32_t>& ids,
                                 TemplateReadState& state, preinfo::SubjectiveItem& subField,
                                 preinfo::QtNumInfo& cutTemp) {
    int32_t n = -1;
    if (!json_int(question, "smallQtNo", n) || n < 0) return false;
    // Entries with 0, 1, 2 for one new question become parts 1, 2, 3; the second announces 2 parts
    // and the third 3. Only a 0 compares the question numbers, so a positive n takes the counter
    // as the entries before it left it.
    if (n == 0 && ids != state.myvecIds) {
        state.myvecIds = ids;
        state.cutCounter = 1;
    }
    subField.isCut = true;
    subField.partIndex = state.cutCounter++;
    // The highest int32 stays as it is, because n + 1 would overflow there.
    if (n > 0) cutTemp.count = n < std::numeric_limits<int32_t>::max() ? n + 1 : n;
    return true;
}

void apply_is_cut(const JsonValue& question, int32_t qType, const std::vector<int32_t>& ids,
                  TemplateReadState& state, preinfo::SubjectiveItem& subField) {
    int32_t x = 0;
    if (!json_int(question, "isCut", x)) return;
    // Numbers equal to those of the last sequence continue it whatever the value of "isCut": after
    // part 1 from "smallQtNo", an entry with "isCut" 0 becomes part 2. Otherwise a non-zero value
    // is itself the part index, and the counter does not move.
    if (qType != kStridedOptionalQuestion && ids == state.myvecIds) {
        subField.isCut = true;
        subField.partIndex = state.cutCounter++;
        return;
    }
    if (x != 0) {
        subField.isCut = true;
        subField.partIndex = x;
    } else {
        subField.partIndex = 1;
    }
}

template <class Record>
int append_subjective(const std::vector<int32_t>& ids, const preinfo::SubjectiveItem& subField,
                      preinfo::BOX_TYPE boxType, const preinfo::SocringArea& score, TemplateReadState& state,
                      std::vector<Record>& list) {
    if (ids.empty()) return kTemplateStopReading;
    Record record;
    // The shared part is copied first because it carries the identifier under which the score area
    // is stored below.
    static_cast<preinfo::SubjectiveItem&>(record) = subField;
    record.vecIds = ids;
    record.boxType = boxType;
    record.name = getName(ids);
    record.scoreBox = score;
    state.scoring[record.nID] = score;
    list.push_back(std::move(record));
    return kTemplateOk;
}

void append_choice(const JsonValue& question, int32_t qType, const std::vector<int32_t>& ids,
                   TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    preinfo::_QuestionChoice choice;
    // Taken before "opt" is checked, so a choice without options still uses up an identifier. A
    // question entry with 100000 gets a choice record with 100001.
    choice.nID = state.take_id();
    choice.vecIds = ids;
    choice.boxType = qType == kSingleChoice ? preinfo::TT_XZT : preinfo::TT_XZT_MULTI;
    const JsonValue* options = json_array(question, "opt");
    if (options == nullptr) return;
    read_option_bubbles(*options, state.dx, state.dy, state.cardType, choice);
    out.vec_QuestionChoice.push_back(std::move(choice));
}

int read_question(const JsonValue& question, TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    preinfo::SubjectiveItem subField;
    preinfo::QtNumInfo cutTemp;
    std::vector<int32_t> ids;
    int32_t qType = -1;
    preinfo::SocringArea score;

    subField.nID = state.take_id();
    if (int code = read_type(question, state, qType)) return code;
    subField.marktype = 0;
    json_int(question, "marktype", subField.marktype);
    if (int code = read_question_ids(question, ids)) return code;
    if (state.qtNums != nullptr) cutTemp.vecIds = ids;

    if (const JsonValue* scorebox = json_object(question, "scorebox")) {
        if (int code = read_score_box(*scorebox, state, score)) return code;
    }

    // Has to run before the record is stored below, because it fills `cutTemp.count`.
    const bool smallApplied = apply_small_question_number(question, ids, state, subField, cutTemp);
    // Keyed one above the question entry's identifier: a choice question's record then sits under
    // the identifier its choice record takes next.
    if (state.qtNums != nullptr) (*state.qtNums)[state.uuid] = cutTemp;
    // At most one of the two numbers an entry; running both could advance the counter twice for a
    // single part.
    if (!smallApplied) apply_is_cut(question, qType, ids, state, subField);

    if (const JsonValue* cut = json_object(question, "cut")) pfGetPos(*cut, state.dx, state.dy, state.cardType, subField.box);

    switch (qType) {
        case kAnswerArea:
            return append_subjective(ids, subField, preinfo::QUE_NORMAL, score, state, out.vecBoxInfo);
        case kFillIn:
            return append_subjective(ids, subField, preinfo::QUE_COMPLETION, score, state, out.vecQuestionCompletion);
        case kOptionalQuestion:
        case kStridedOptionalQuestion:
            return read_optional_question(question, qType, ids, subField, score, state, out);
        case kSingleChoice:
        case kMultiChoice:
        case kMultiChoiceOther:
            append_choice(question, qType, ids, state, out);
            return kTemplateOk;
        // Another type adds nothing to the page, but it has already used an identifier and, if the
        // host wants records, left one.
        default:
            return kTemplateOk;
    }
}

}  // namespace

int read_questions(const JsonValue& page, TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    const JsonValue* questions = json_array(page, "questions");
    if (questions == nullptr) return kTemplateOk;
    for (const JsonValue& question : questions->GetArray()) {
        // Skipped before an identifier is taken, so such an element does not shift the numbering.
        if (!question.IsObject()) continue;
        if (int code = read_question(question, state, out)) return code;
    }
    return kTemplateOk;
}

}  // namespace quarn
