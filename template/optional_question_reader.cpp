/*
 * Turns one optional-question entry into a SubjectiveChooseField and, when its partIndex is 1,
 * also stores its "selectqts" bubbles. A strided entry first has its numbers split by the current
 * column, and the resulting list then serves for the key, the name and the editor index. Column
 * and editor indexes stay in TemplateReadState between calls, so the result depends on the order
 * in which entries are read.
 */
#include "template/optional_question_reader.h"

#include <string>

#include "template/box_rule.h"
#include "template/question_ids.h"
#include "template/template_codes.h"

namespace quarn {
namespace {

// Moves to the next column when a further entry of the same strided question names a new editor;
// a new question starts at column 0.
void advance_stride_column(const JsonValue& question, const std::vector<int32_t>& ids, TemplateReadState& state) {
    std::string editor;
    const bool hasEditor = json_string(question, "editorId", editor);
    // Just the previous list is remembered, so entries of one question must follow each other; a
    // different list in between starts the columns at 0 again.
    if (ids == state.temp_all_id) {
        if (hasEditor && state.tempeditorId.count(editor) == 0) {
            ++state.indexSelcetTemp;
            state.tempeditorId[editor] = state.indexSelcetTemp;
        }
        return;
    }
    state.temp_all_id = ids;
    state.indexSelcetTemp = 0;
    state.tempeditorId.clear();
    if (hasEditor) state.tempeditorId[editor] = 0;
}

// The index of the entry's editor among the editors of the same question numbers, from 0;
// -1 without an "editorId".
int32_t group_index(const JsonValue& question, const std::string& strMapName, TemplateReadState& state) {
    std::string editor;
    if (!json_string(question, "editorId", editor)) return -1;
    auto& editors = state.mapDxdIdx[strMapName];
    const auto found = editors.find(editor);
    if (found != editors.end()) return found->second;
    // Taken before the insertion below, so new editors get 0, 1, 2 in order of appearance.
    const int32_t index = static_cast<int32_t>(editors.size());
    editors[editor] = index;
    return index;
}

preinfo::SubjectiveChooseKey make_key(const std::vector<int32_t>& realID, const preinfo::XX& group) {
    preinfo::SubjectiveChooseKey key;
    key.vecGroupIds = realID;
    for (int32_t id : realID) key.vecGroupIdTexts.push_back(std::to_string(id));
    key.total = group.total;
    key.select = group.select;
    return key;
}

void append_chosen_bubbles(const JsonValue& question, const preinfo::SubjectiveChooseField& field,
                           const TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    const JsonValue* bubbles = json_array(question, "selectqts");
    // An empty array stops here, since read_option_bubbles would give it the box of its starting
    // values.
    if (bubbles == nullptr || bubbles->Empty()) return;
    preinfo::_SubjectiveChooseTt chosen;
    chosen.boxType = preinfo::TT_XZT;
    read_option_bubbles(*bubbles, state.dx, state.dy, state.cardType, chosen);
    chosen.vecIds = field.vecIds;
    chosen.nID = field.nID;
    chosen.key = field.key;
    out.vec_SubjectiveChooseTt.push_back(std::move(chosen));
}

}  // namespace

int read_optional_question(const JsonValue& question, int32_t qType, const std::vector<int32_t>& ids,
                           preinfo::SubjectiveItem subField, const preinfo::SocringArea& score,
                           TemplateReadState& state, preinfo::PaperTemplateInfo& out) {
    preinfo::XX group;
    json_int(question, "select", group.select);
    json_int(question, "total", group.total);

    std::vector<int32_t> realID = ids;
    if (qType == kStridedOptionalQuestion) {
        // Must run before the split, which takes the column it sets.
        advance_stride_column(question, ids, state);
        std::vector<int32_t> firstRealID;
        split_ids_by_stride(ids, group.total, state.indexSelcetTemp, realID, firstRealID);
        group.vecFirstIds = firstRealID;
        group.notFirst = state.indexSelcetTemp != 0;
    }
    group.vecIds = realID;
    state.subjChi.isMerge = true;

    preinfo::SubjectiveChooseField field;
    field.key = make_key(realID, group);
    const std::string strMapName = join_ids(realID);
    field.key.groupIndex = group_index(question, strMapName, state);

    subField.vecIds = realID;
    // Leaves before anything is added to out, though state has already changed.
    if (realID.empty()) return kTemplateBadArgument;

    // Copies the SubjectiveItem part, whose vecIds already holds realID; the assignments below
    // come later so that this copy cannot overwrite them.
    static_cast<preinfo::SubjectiveItem&>(field) = subField;
    field.boxType = preinfo::QUE_CHOOSE_COMBIN;
    field.name = getName(realID) + "_" + std::to_string(field.key.groupIndex);
    field.scoreBox = score;
    state.scoring[field.nID] = score;
    out.vecSubjectiveChooseField.push_back(field);

    if (field.partIndex == 1) {
        // Of several editors with the same numbers, the one with index 0 adds the merge group and
        // the others do not repeat it. An entry without "editorId" has index -1 and adds none, but
        // its bubbles are still read.
        if (field.key.groupIndex == 0) state.subjChi.vecMerge.push_back(group);
        append_chosen_bubbles(question, field, state, out);
    }
    return kTemplateOk;
}

}  // namespace quarn
