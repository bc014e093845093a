// The paper loop of the hand-anchored re-processing and the per-page records it fills: every box
// of the template page (codes, number bubbles, choice bubbles, answer areas and score cells) in
// template-page pixels, with what was read in it.
#include "batch/hand_output.h"

#include <algorithm>

#include <opencv2/core.hpp>

#include "batch/output_names.h"
#include "batch/paper_groups.h"
#include "batch/paper_parse.h"
#include "common/card_types.h"
#include "common/logger.h"
#include "common/template_page.h"

namespace {

// Bounds of the walked bubbles start beyond any page, so that the first bubble sets them.
constexpr int kNoLeftTop = 10000;
constexpr char kBlankDigit = ' ';

// Integer rectangle of a box: left, top, width and height each truncated toward zero.
cv::Rect truncated_rect(const preinfo::CenterBox& b) {
    return cv::Rect(static_cast<int>(b.get_left()), static_cast<int>(b.get_top()), static_cast<int>(b.width),
                    static_cast<int>(b.height));
}

eapi::ErSingleBox bubble(const preinfo::CenterBox& box, bool marked) {
    eapi::ErSingleBox b;
    b.box = box;
    b.bMarked = marked;
    return b;
}

const result::SubjectiveResult* result_of_item(const result::SinglePaperInfo& page, int32_t id) {
    for (const result::SubjectiveResult& r : page.vecSubjRes) {
        if (r.nId == id || std::find(r.vecPartIds.begin(), r.vecPartIds.end(), id) != r.vecPartIds.end()) return &r;
    }
    return nullptr;
}

// The score cells of an item's valid score box: equal widths across the box, marked where the
// cell's value is above 0.
void fill_score_cells(const preinfo::SocringArea& score, const std::vector<int32_t>& values,
                      eapi::ErScoreBox& out) {
    const double cellWidth = score.box.width / score.cellCount;
    const int left = static_cast<int>(score.box.get_left());
    for (int j = 0; j < score.cellCount; ++j) {
        const int x = static_cast<int>(left + j * cellWidth);
        eapi::ErSingleBox cell;
        cell.box.centerx = x + cellWidth / 2;
        cell.box.centery = score.box.centery;
        cell.box.width = static_cast<int>(cellWidth);
        cell.box.height = score.box.height;
        const size_t k = static_cast<size_t>(j);
        if (k < values.size() && values[k] > 0) {
            cell.bMarked = true;
            cell.nValue = values[k];
        }
        out.vecCells.push_back(cell);
    }
}

// The chosen-question bubbles of every optional-question area: the bubble of the question the
// area was assigned is the marked one (the first bubble when its number is not in the row).
void fill_choose_bubbles(const preinfo::PaperTemplateInfo& tp, std::vector<eapi::ErBox>& boxes) {
    if (tp.vecSubjectiveChooseField.empty()) return;
    for (const preinfo::_SubjectiveChooseTt& item : tp.vec_SubjectiveChooseTt) {
        for (eapi::ErBox& box : boxes) {
            if (box.nId != item.nID) continue;
            box.chooseBubbles.nId = item.nID;
            box.chooseBubbles.nQtNo = box.nQtNo;
            const auto at = std::find(item.vecIds.begin(), item.vecIds.end(), box.nQtNo);
            const int k = at == item.vecIds.end() ? 0 : static_cast<int>(at - item.vecIds.begin());
            for (int j = 0; j < item.nOptions && static_cast<size_t>(j) < item.vecOptions.size(); ++j) {
                box.chooseBubbles.vecBubbles.push_back(bubble(item.vecOptions[static_cast<size_t>(j)].box, j == k));
            }
        }
    }
}

}  // namespace

int CPaperParse::er_next(int lastIndex, int paperNo, bool last, std::vector<eapi::SingleErrorPaperInfo>* out) {
    QLOG(Debug) << "CPaperParse::er_next" << " get in!";
    const std::vector<int> indexes = paper_indexes(lastIndex);
    // One call re-reads one paper: what its optional groups read may stay in the driver's lists.
    bool folderMade = false;
    std::vector<result::SinglePaperInfo> pages = read_pages(indexes, paperNo, last, vecSpliteTT, vecMergeTT, folderMade);
    result::SinglePaperInfo paper = paper_record(indexes, paperNo, last, pages, folderMade, vecSpliteTT, vecMergeTT);
    set_subj_chi_res(paper, pages, vecSpliteTT, vecMergeTT);
    // The records have no status of their own: a file they name that is not there is told by the
    // code, lest a failed write come back as success.
    const int code = paper.nStatus == quarn::kOutputNotWritten ? quarn::kOutputNotWritten : 0;
    if (!out) return code;

    // Fresh records: a list the host reuses must not carry boxes of an earlier call.
    out->assign(pages.size(), eapi::SingleErrorPaperInfo());
    for (size_t i = 0; i < pages.size(); ++i) {
        eapi::SingleErrorPaperInfo& rec = (*out)[i];
        rec.nPageIndex = static_cast<int32_t>(i);
        rec.nReserved2 = 0;
        if (pages[i].vecUrlAPath.empty()) {
            QLOG(Trace) << "vecPapers[i].vecUrlAPath.size == 0";
        } else {
            rec.strImgPath = pages[i].vecUrlAPath.front();
        }
        fill_error_info(static_cast<int>(i), pages[i], &vecSpliteTT, &vecMergeTT, &rec);
    }
    return code;
}

int CPaperParse::fill_error_info(int pageIndex, const result::SinglePaperInfo& page, std::vector<SpliteTT>* /*splite*/,
                                 std::vector<MergeTT>* /*merge*/, eapi::SingleErrorPaperInfo* out) {
    if (!out || pageIndex < 0 || static_cast<size_t>(pageIndex) >= pTemplates->size()) return 0;
    const preinfo::PaperTemplateInfo& tp = (*pTemplates)[static_cast<size_t>(pageIndex)];
    for (const preinfo::CodeInfo& code : tp.vecCodeInfo) {
        eapi::ErCode rec;
        rec.nType = code.boxType;
        rec.strText = code.boxType == preinfo::STU_BARCODE ? page.strBarCode : page.strQrCode;
        rec.box = code.box;
        out->vecCodes.push_back(rec);
    }
    if (!page.strStuNumber.empty()) {
        out->erFillNumber.bValid = true;
        out->erFillNumber.strNumber = page.strStuNumber;
        fill_er_fill_number(tp.vec_FillStuNumber, out->erFillNumber);
    }
    if (!page.vecChoiceRes.empty()) fill_er_choice(tp.vec_QuestionChoice, page, out->erChoice);
    if (!page.vecSubjRes.empty()) {
        fill_er_boxes(tp.vecBoxInfo, page, out->vecErBoxes);
        fill_er_boxes(tp.vecQuestionCompletion, page, out->vecErBoxes);
        fill_er_boxes(tp.vecSubjectiveChooseField, page, out->vecErBoxes);
    }
    fill_choose_bubbles(tp, out->vecErBoxes);
    return 0;
}

void fill_er_fill_number(const std::vector<preinfo::_FillStuNumber>& fields, eapi::ErFillNumber& out) {
    const std::string& number = out.strNumber;
    for (const preinfo::_FillStuNumber& field : fields) {
        int left = kNoLeftTop;
        int top = kNoLeftTop;
        int right = 0;
        int bottom = 0;
        size_t k = 0;
        for (auto column = field.columns.begin(); column != field.columns.end() && k < number.size(); ++column, ++k) {
            const int digit = number[k] == kBlankDigit ? -1 : number[k] - '0';
            eapi::ErSmall row;
            row.nQtNo = static_cast<int32_t>(k);
            for (size_t j = 0; j < column->second.size(); ++j) {
                const preinfo::CenterBox& box = column->second[j].box;
                row.vecBubbles.push_back(bubble(box, static_cast<int>(j) == digit));
                const cv::Rect r = truncated_rect(box);
                left = std::min(left, r.x);
                top = std::min(top, r.y);
                right = std::max(right, r.x + r.width);
                bottom = std::max(bottom, r.y + r.height);
            }
            out.vecColumns.push_back(row);
        }
        out.box.centerx = left + (right - left) / 2;
        out.box.centery = top + (bottom - top) / 2;
        out.box.width = right - left;
        out.box.height = bottom - top;
    }
}

void fill_er_choice(const std::vector<preinfo::_QuestionChoice>& questions, const result::SinglePaperInfo& page,
                    eapi::ErChoice& out) {
    for (const result::ChoiceResult& rec : page.vecChoiceRes) {
        eapi::ErSmall row;
        row.nQtNo = rec.nQtNo;
        row.nId = rec.nId;
        const auto q = std::find_if(questions.begin(), questions.end(),
                                    [&](const preinfo::_QuestionChoice& c) { return c.nID == rec.nId; });
        if (q != questions.end()) {
            for (size_t j = 0; j < q->vecOptions.size(); ++j) {
                row.vecBubbles.push_back(bubble(q->vecOptions[j].box, j < rec.vecMarks.size() && rec.vecMarks[j]));
            }
        }
        out.vecQuestions.push_back(row);
    }
}

template <class Item>
void fill_er_boxes(const std::vector<Item>& items, const result::SinglePaperInfo& page,
                   std::vector<eapi::ErBox>& out) {
    for (const Item& item : items) {
        eapi::ErBox box;
        box.nQtNo = 0;
        box.nId = item.nID;
        box.nCutFlag = item.isCut ? 1 : 0;
        box.nPart = item.partIndex;
        box.nMarkType = item.marktype;
        box.box = item.box;
        box.nKind = item.boxType;
        const preinfo::SocringArea& score = item.scoreBox;
        box.score.bValid = score.valid;
        box.score.nKind = score.scoreType;
        box.score.bHalf = score.halfPoint;
        box.score.nLimit = score.limit;
        box.score.dMaxScore = score.maxscore;
        box.score.nCells = score.cellCount;
        box.score.box = score.box;
        box.score.vecCandidates = score.vecScore;

        const result::SubjectiveResult* res = result_of_item(page, item.nID);
        if (res) {
            box.nQtNo = res->nQtNo;
            if (score.valid) {
                const auto part = res->mapPartScores.find(item.nID);
                fill_score_cells(score, part != res->mapPartScores.end() ? part->second : res->vecCellValues,
                                 box.score);
            }
        }
        out.push_back(box);
    }
}

template void fill_er_boxes(const std::vector<preinfo::BoxInfo>&, const result::SinglePaperInfo&,
                            std::vector<eapi::ErBox>&);
template void fill_er_boxes(const std::vector<preinfo::QuestionCompletion>&, const result::SinglePaperInfo&,
                            std::vector<eapi::ErBox>&);
template void fill_er_boxes(const std::vector<preinfo::SubjectiveChooseField>&, const result::SinglePaperInfo&,
                            std::vector<eapi::ErBox>&);
