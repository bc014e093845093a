/*
 * Builds in memory the template pages that match the written document. build_template_model walks
 * the pages in order, carrying one identifier counter and one CutState through all of them, so an
 * item's nID and part number depend on everything before it. add_subjective files each subjective
 * area by type and records its scoring area and any merge group, then add_split_groups uses the
 * identifiers it returned. add_host_lists later copies the split data onto pages that came from
 * elsewhere.
 */
#include "tools/sheetgen/template_model.h"

#include <algorithm>

namespace quarn::sheetgen {

namespace {

// The first identifier of a design; the counter is not reset between pages.
constexpr int32_t kFirstId = 100000;

preinfo::CenterBox centre_box(const Box& b) { return preinfo::CenterBox{b.cx(), b.cy(), b.w, b.h}; }

preinfo::CodeInfo code_info(const Box& b, preinfo::BOX_TYPE type, int32_t nID) {
    preinfo::CodeInfo code;
    code.box = centre_box(b);
    code.boxType = type;
    code.nID = nID;
    return code;
}

preinfo::SocringArea scoring_area(const ScoreBoxDesign& s) {
    preinfo::SocringArea area;
    // An absent score box gives a default area without the valid mark. add_subjective still stores
    // it, so model.scoring has an entry for every subjective item.
    if (!s.present) return area;
    area.box = centre_box(s.box);
    area.valid = true;
    area.cellCount = static_cast<int32_t>(s.cells.size());
    area.scoreType = s.scoreType;
    area.halfPoint = s.halfPoint;
    area.limit = s.scoreType == 3 ? -1 : s.limit;
    area.maxscore = s.maxscore;
    area.vecScore = s.cells;
    return area;
}

// The student-number field; bubbleCount is that of the last column, as the reader sets it.
preinfo::_FillStuNumber number_field(const std::vector<std::vector<Bubble>>& columns) {
    preinfo::_FillStuNumber field;
    field.columnCount = static_cast<int32_t>(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        field.bubbleCount = static_cast<int32_t>(columns[c].size());
        for (const Bubble& b : columns[c]) {
            field.columns[static_cast<int32_t>(c)].push_back(preinfo::TtItem{centre_box(b.box), b.label});
        }
    }
    return field;
}

// Options of a choice question or chosen-question bubbles, with the enclosing box and the size of
// the last option, as the reader derives them.
template <typename Choice>
void set_options(Choice& q, const std::vector<Bubble>& bubbles) {
    q.nOptions = static_cast<int32_t>(bubbles.size());
    // Start values for a running minimum and maximum, replaced by the first bubble. Bubbles
    // spanning 100 to 120 and 140 to 160 give a centre of 130 and a width of 60. An empty list
    // would leave a negative size, which is why add_subjective checks for bubbles before calling.
    double left = 100000, top = 100000, right = 0, bottom = 0;
    for (const Bubble& b : bubbles) {
        q.vecOptions.push_back(preinfo::TtItem{centre_box(b.box), b.label});
        left = std::min(left, b.box.x);
        top = std::min(top, b.box.y);
        right = std::max(right, b.box.right());
        bottom = std::max(bottom, b.box.bottom());
        q.optionWidth = b.box.w;
        q.optionHeight = b.box.h;
    }
    q.box = preinfo::CenterBox{(left + right) / 2, (top + bottom) / 2, right - left, bottom - top};
}

// Running state of the document reading that runs across pages: the cut-question numbering and
// the group index of every editor under each group key.
struct CutState {
    int32_t counter = 0;
    std::vector<int32_t> lastIds;
    // The outer key is built from the group's question numbers, the inner one is the editor, and
    // the value is the editor's index within that group.
    std::map<std::string, std::map<std::string, int32_t>> groupIndexes;
};

// The group index the reader gives an optional area: its editor's position among the editors of
// the same question numbers, -1 without an editor.
int32_t group_index(CutState& state, const std::vector<int32_t>& ids, const std::string& editor) {
    if (editor.empty()) return -1;
    std::string key;
    for (int32_t id : ids) key += std::to_string(id);
    std::map<std::string, int32_t>& editors = state.groupIndexes[key];
    const auto found = editors.find(editor);
    if (found != editors.end()) return found->second;
    // The size is read before the editor is inserted, so indexes follow first appearance from 0:
    // editors A, B, A get 0, 1, 0.
    const int32_t index = static_cast<int32_t>(editors.size());
    editors[editor] = index;
    return index;
}

// Returns the nID the item received.
int32_t add_subjective(const SubjectiveDesign& sub, int32_t& uuid, CutState& cut, TemplateModel& model,
                       preinfo::PaperTemplateInfo& page) {
    preinfo::SubjectiveItem field;
    field.nID = uuid++;
    field.marktype = sub.marktype;
    const std::vector<int32_t> ids(sub.numbers.begin(), sub.numbers.end());
    // Consecutive parts with the same numbers count up from 1, and other numbers start again:
    // areas for 21, 21, 22 get parts 1, 2, 1. The state outlives the page, so a question cut
    // across two pages keeps counting. Areas that are not multi-part leave it alone.
    if (sub.multiPart) {
        if (ids != cut.lastIds) {
            cut.lastIds = ids;
            cut.counter = 1;
        }
        field.isCut = true;
        field.partIndex = cut.counter++;
    }
    field.box = centre_box(sub.area);
    field.vecIds = ids;
    const preinfo::SocringArea score = scoring_area(sub.score);
    // Answer areas and fill-ins are finished inside this block and return; what follows is for the
    // optional areas.
    if (sub.type == kAnswerArea || sub.type == kFillIn) {
        field.boxType = sub.type == kAnswerArea ? preinfo::QUE_NORMAL : preinfo::QUE_COMPLETION;
        field.name = join_numbers(sub.numbers, "_");
        model.scoring[field.nID] = score;
        if (sub.type == kAnswerArea) {
            preinfo::BoxInfo info;
            // Assigning through the base reference copies the shared fields in one step, so field
            // must be complete by now. The members that the derived type adds keep their defaults.
            static_cast<preinfo::SubjectiveItem&>(info) = field;
            info.scoreBox = score;
            page.vecBoxInfo.push_back(info);
        } else {
            preinfo::QuestionCompletion info;
            static_cast<preinfo::SubjectiveItem&>(info) = field;
            info.scoreBox = score;
            page.vecQuestionCompletion.push_back(info);
        }
        return field.nID;
    }
    preinfo::SubjectiveChooseKey key;
    key.vecGroupIds = ids;
    for (int32_t id : ids) key.vecGroupIdTexts.push_back(std::to_string(id));
    key.groupIndex = group_index(cut, ids, sub.editor);
    key.total = sub.total > 0 ? sub.total : static_cast<int32_t>(sub.numbers.size());
    key.select = sub.select;
    preinfo::XX group;
    group.vecIds = ids;
    group.total = key.total;
    group.select = key.select;
    if (sub.strided) {
        // An area whose groupArea is 0 counts as the first of its strided group; any other value
        // sets notFirst.
        group.notFirst = sub.groupArea != 0;
        group.vecFirstIds.assign(sub.firstNumbers.begin(), sub.firstNumbers.end());
    }
    model.subjChi.isMerge = true;
    preinfo::SubjectiveChooseField info;
    static_cast<preinfo::SubjectiveItem&>(info) = field;
    // Must follow the base copy above, which would overwrite boxType and name.
    info.boxType = preinfo::QUE_CHOOSE_COMBIN;
    // Numbers 22 and 23 with group index 0 give "22_23_0"; without an editor the name ends in
    // "_-1".
    info.name = join_numbers(sub.numbers, "_") + "_" + std::to_string(key.groupIndex);
    info.key = key;
    info.scoreBox = score;
    model.scoring[field.nID] = score;
    page.vecSubjectiveChooseField.push_back(info);
    // Of a multi-part area, just the first part adds the group and its bubbles, so later parts do
    // not repeat them.
    if (info.partIndex == 1) {
        // Several editors may share one set of questions, but the group is listed once, for index
        // 0. An area without an editor has index -1 and adds no group.
        if (key.groupIndex == 0) model.subjChi.vecMerge.push_back(group);
        if (!sub.chooseBubbles.empty()) {
            preinfo::_SubjectiveChooseTt tt;
            tt.boxType = preinfo::TT_XZT;
            set_options(tt, sub.chooseBubbles);
            tt.vecIds = ids;
            // The bubbles carry the nID of their area, which ties the two entries together.
            tt.nID = field.nID;
            tt.key = key;
            page.vec_SubjectiveChooseTt.push_back(tt);
        }
    }
    return field.nID;
}

// The split groups of a page and their members' bubbles, as a host lists them.
void add_split_groups(const PageDesign& pd, const std::vector<int32_t>& ids, TemplateModel& model,
                      preinfo::PaperTemplateInfo& page) {
    for (const SplitGroupDesign& g : pd.splitGroups) {
        preinfo::XX group;
        group.vecIds.assign(g.numbers.begin(), g.numbers.end());
        group.total = static_cast<int32_t>(g.numbers.size());
        group.select = g.select;
        // Set inside the loop, so it stays false for a design without split groups; add_host_lists
        // relies on that.
        model.subjChi.isSplit = true;
        model.subjChi.vecSplit.push_back(group);
        // A member is a position in pd.subjective, and ids runs parallel to that list. at() throws
        // if a position is out of range.
        for (size_t member : g.members) {
            const SubjectiveDesign& sub = pd.subjective.at(member);
            preinfo::SubjectiveChooseTt tt;
            tt.boxType = preinfo::TT_XZT;
            tt.nID = ids.at(member);
            tt.vecIds.assign(sub.numbers.begin(), sub.numbers.end());
            tt.nOptions = static_cast<int32_t>(sub.chooseBubbles.size());
            // front() requires every member of a split group to have at least one bubble.
            const Box& b = sub.chooseBubbles.front().box;
            tt.vecOptions.push_back(preinfo::TtItem{centre_box(b), sub.chooseBubbles.front().label});
            tt.box = centre_box(b);
            tt.key.vecGroupIds = group.vecIds;
            tt.key.total = group.total;
            tt.key.select = group.select;
            page.vecSubjectiveChooseTt.push_back(tt);
        }
    }
}

}  // namespace

void add_host_lists(const TemplateModel& model, std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subj) {
    // Pages are paired by position up to the shorter list, and the target's own list is replaced,
    // not extended.
    for (size_t p = 0; p < pages.size() && p < model.pages.size(); ++p)
        pages[p].vecSubjectiveChooseTt = model.pages[p].vecSubjectiveChooseTt;
    // Without split groups, subj is left as the caller passed it.
    if (!model.subjChi.isSplit) return;
    subj.isSplit = true;
    subj.vecSplit = model.subjChi.vecSplit;
}

std::string default_page_name(int index) { return "page" + std::to_string(index + 1) + ".png"; }

std::string page_name(const std::vector<std::string>& pageNames, int index) {
    const size_t i = static_cast<size_t>(index);
    return i < pageNames.size() ? pageNames[i] : default_page_name(index);
}

std::string join_numbers(const std::vector<int>& numbers, const char* separator) {
    std::string out;
    // The separator goes before every number but the first: 21 and 22 with "_" give "21_22", and
    // an empty list gives "".
    for (size_t i = 0; i < numbers.size(); ++i) out += (i ? separator : "") + std::to_string(numbers[i]);
    return out;
}

// The order of the steps decides the identifiers: crosses, anchor areas, anchors, barcode, QR
// code, choices, subjective areas. On a first page with four anchors and a barcode, the anchors
// get 100000 to 100003 and the barcode 100004. The first choice then gets 100006 and the second
// 100008, because each choice uses up two.
TemplateModel build_template_model(const SheetDesign& design, const std::vector<std::string>& pageNames) {
    TemplateModel model;
    int32_t uuid = kFirstId;
    CutState cut;
    for (const PageDesign& pd : design.pages) {
        preinfo::PaperTemplateInfo page;
        page.index = pd.index;
        // Sizes and boxes keep the design's scale here, even for sheets whose document is written
        // at half scale.
        page.width = pd.width;
        page.height = pd.height;
        page.pageName = page_name(pageNames, pd.index);
        for (const CrossMark& c : pd.crosses) {
            preinfo::LocationCrossPoint cross;
            cross.box.centerx = c.cx;
            cross.box.centery = c.cy;
            cross.sign = c.sign;
            cross.nID = uuid++;
            page.vecLocationCrossPoint.push_back(cross);
        }
        for (const AnchorArea& a : pd.anchorAreas) {
            preinfo::LocationArea area;
            area.box = centre_box(a.box);
            area.nID = uuid++;
            page.vecLocationArea.push_back(area);
        }
        for (const Box& a : pd.anchors) {
            preinfo::LocationPoint point;
            point.box = centre_box(a);
            point.nID = uuid++;
            page.vecLocationPoint.push_back(point);
        }
        // The counter advances only when the barcode is present. The student-number field and the
        // absence mark below take no identifier.
        if (pd.hasBarcode) page.vecCodeInfo.push_back(code_info(pd.barcode, preinfo::STU_BARCODE, uuid++));
        if (!pd.studentColumns.empty()) page.vec_FillStuNumber.push_back(number_field(pd.studentColumns));
        if (pd.hasAbsence) {
            preinfo::AbsenceMark mark;
            mark.box = centre_box(pd.absence);
            page.vecAbsenceMark.push_back(mark);
        }
        if (pd.hasQrcode) page.vecCodeInfo.push_back(code_info(pd.qrcode, preinfo::STU_QRCODE, uuid++));
        for (const ChoiceDesign& q : pd.choices) {
            ++uuid;  // the question entry itself takes one identifier
            preinfo::_QuestionChoice choice;
            choice.nID = uuid++;
            choice.vecIds = {q.number};
            choice.boxType = q.multi ? preinfo::TT_XZT_MULTI : preinfo::TT_XZT;
            set_options(choice, q.options);
            page.vec_QuestionChoice.push_back(choice);
        }
        std::vector<int32_t> subjectiveIds;
        // Collected by position, one per area, because split groups refer to their members by
        // position; the list must be complete before add_split_groups runs.
        for (const SubjectiveDesign& sub : pd.subjective) subjectiveIds.push_back(add_subjective(sub, uuid, cut, model, page));
        add_split_groups(pd, subjectiveIds, model, page);
        model.pages.push_back(page);
    }
    return model;
}

}  // namespace quarn::sheetgen
