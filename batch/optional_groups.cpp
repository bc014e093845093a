// Optional-question groups: the working records built from the templates, the reading of the
// chosen-question bubbles on every page, and the choices written into the paper record. Split
// groups keep only the chosen members' answer areas; merge groups name their shared answer areas
// after the chosen questions.
#include <algorithm>
#include <string>

#include "batch/page_rects.h"
#include "batch/paper_parse.h"
#include "common/logger.h"
#include "common/path_util.h"
#include "common/string_util.h"
#include "marks/parse_fill_number.h"

namespace {

// A chosen-question bubble counts as marked above this share of dark pixels; a bubble row takes
// its darkest cell when that cell is darker than this share of its area.
constexpr double kChooseFillRatio = 0.4;
// Result codes of a group's choice.
constexpr int32_t kSplitGroupCode = 14;
constexpr int32_t kMergeGroupCode = 13;

// Bubble size of a host-filled bubble row, which carries no size of its own: the last option's, as
// the template reader derives it for the rows it fills.
cv::Size option_size(const preinfo::SubjectiveChooseTt& item) {
    if (item.vecOptions.empty()) return cv::Size();
    const preinfo::CenterBox& last = item.vecOptions.back().box;
    return cv::Size(static_cast<int>(last.width), static_cast<int>(last.height));
}

cv::Size option_size(const preinfo::_SubjectiveChooseTt& item) {
    return cv::Size(static_cast<int>(item.optionWidth), static_cast<int>(item.optionHeight));
}

template <class Row>
void add_merge_entry(MergeTT& rec, const preinfo::XX& group, const Row& item, int32_t page) {
    rec.vecItemIds.push_back(item.nID);
    rec.vecQtLists.push_back(group.vecIds);
    rec.vecGroups.push_back(item.key.groupIndex);
    rec.vecRects.push_back(quarn::to_rect(item.box));
    rec.vecPages.push_back(page);
    rec.vecOptSizes.push_back(option_size(item));
    rec.vecChosen.push_back(-1);
    rec.notFirst = group.notFirst;
    rec.vecFirstIds = group.vecFirstIds;
}

// Removes from every page record the answer areas of the given question-number list and deletes
// their files.
void remove_answer_areas(std::vector<result::SinglePaperInfo>& pages, const std::vector<int32_t>& qtNos) {
    for (result::SinglePaperInfo& page : pages) {
        std::vector<result::SubjectiveResult>& list = page.vecSubjRes;
        for (auto it = list.begin(); it != list.end();) {
            if (it->vecQtNos != qtNos) {
                ++it;
                continue;
            }
            if (!it->strImgPath.empty()) remove_file_if_exists(it->strImgPath);
            it = list.erase(it);
        }
    }
}

// Renames every answer area whose file name holds the key after question q: its file, its path,
// its name and its question number.
void rename_answer_areas(std::vector<result::SinglePaperInfo>& pages, const std::string& key, int32_t q) {
    const std::string qText = std::to_string(q);
    for (result::SinglePaperInfo& page : pages) {
        for (result::SubjectiveResult& res : page.vecSubjRes) {
            if (res.strImgName.find(key) == std::string::npos) continue;
            tvk::replace_all(res.strImgName, key, qText);
            // Without a batch folder the area has no file and keeps no path.
            if (!res.strImgPath.empty()) {
                const std::string newPath = join_path(get_parent_dir(res.strImgPath), res.strImgName);
                rename_file_if_exists(res.strImgPath, newPath);
                res.strImgPath = newPath;
            }
            res.nQtNo = q;
        }
    }
}

result::SubjChiRes split_choice(const SpliteTT& rec, std::vector<result::SinglePaperInfo>& pages) {
    result::SubjChiRes out;
    out.nTotal = rec.nTotal;
    out.nSelect = rec.nSelect;
    out.nCode = kSplitGroupCode;
    out.vecQtNos = flatten_vector(rec.vecQtLists);
    std::vector<int> chosen;
    CParseFillNumber::select_filled_indexes(rec.vecRatios, rec.nSelect, chosen);
    std::vector<std::vector<int32_t>> removed;
    for (size_t j = 0; j < rec.vecQtLists.size(); ++j) {
        const std::vector<int32_t>& list = rec.vecQtLists[j];
        if (std::find(chosen.begin(), chosen.end(), static_cast<int>(j)) != chosen.end()) {
            if (!list.empty()) out.vecChosen.push_back(list.front());
        } else {
            removed.push_back(list);
        }
    }
    for (const std::vector<int32_t>& list : removed) remove_answer_areas(pages, list);
    return out;
}

void merge_choice(const MergeTT& rec, std::vector<result::SinglePaperInfo>& pages, result::SubjChiRes& out) {
    out.nTotal = rec.nTotal;
    out.nSelect = rec.nSelect;
    out.nCode = kMergeGroupCode;
    out.vecQtNos = rec.vecQtLists.front();
    std::string prefix;
    for (int32_t q : out.vecQtNos) prefix += std::to_string(q) + "_";
    // One pick per entry: a record that took its readings from another one may hold fewer or more
    // of them; an entry without a reading is an unread row.
    std::vector<int> picks(rec.vecChosen.begin(), rec.vecChosen.end());
    picks.resize(rec.vecItemIds.size(), -1);
    CParseFillNumber::complete_selected_indexes(picks, rec.nTotal, rec.nSelect);
    for (size_t j = 0; j < picks.size(); ++j) {
        const int c = picks[j];
        if (c < 0 || static_cast<size_t>(c) >= out.vecQtNos.size()) {
            // Completion found no question for this row (more rows than questions, or a bubble
            // past the group's numbers): its areas keep their names.
            QLOG(Trace) << "optional group " << prefix << " row " << j << " has no question: index " << c;
            continue;
        }
        const int32_t q = out.vecQtNos[static_cast<size_t>(c)];
        out.vecChosen.push_back(q);
        rename_answer_areas(pages, prefix + std::to_string(rec.vecGroups[j]), q);
    }
}

}  // namespace

void CPaperParse::init_splite_tt() {
    if (!pSubjChi->isSplit) return;
    const std::vector<preinfo::PaperTemplateInfo>& templates = *pTemplates;
    for (const preinfo::XX& group : pSubjChi->vecSplit) {
        SpliteTT rec;
        rec.nTotal = group.total;
        rec.nSelect = group.select;
        for (int32_t q : group.vecIds) {
            const std::vector<int32_t> list{q};
            for (size_t p = 0; p < templates.size(); ++p) {
                for (const preinfo::SubjectiveChooseTt& item : templates[p].vecSubjectiveChooseTt) {
                    if (item.vecIds != list) continue;
                    rec.vecItemIds.push_back(item.nID);
                    rec.vecQtLists.push_back(list);
                    rec.vecRects.push_back(quarn::to_rect(item.box));
                    rec.vecPages.push_back(static_cast<int32_t>(p));
                    rec.vecRatios.push_back(0.0);
                    break;
                }
            }
        }
        vecSpliteTT.push_back(std::move(rec));
    }
}

void CPaperParse::init_merge_tt() {
    if (!pSubjChi->isMerge) return;
    const std::vector<preinfo::PaperTemplateInfo>& templates = *pTemplates;
    for (const preinfo::XX& group : pSubjChi->vecMerge) {
        MergeTT rec;
        rec.nOptCount = group.total;
        rec.nTotal = group.total;
        rec.nSelect = group.select;
        // A later column of a strided question is read from the bubbles of its first column.
        const std::vector<int32_t>& ownRow = group.notFirst ? group.vecFirstIds : group.vecIds;
        for (size_t p = 0; p < templates.size(); ++p) {
            const int32_t page = static_cast<int32_t>(p);
            for (const preinfo::SubjectiveChooseTt& item : templates[p].vecSubjectiveChooseTt)
                if (item.vecIds == group.vecIds) add_merge_entry(rec, group, item, page);
            for (const preinfo::_SubjectiveChooseTt& item : templates[p].vec_SubjectiveChooseTt)
                if (item.vecIds == ownRow) add_merge_entry(rec, group, item, page);
        }
        vecMergeTT.push_back(std::move(rec));
    }
}

int CPaperParse::parse_choose_marks(const cv::Mat& gray, const std::string& /*folder*/,
                                    const preinfo::PaperTemplateInfo& /*page*/, std::vector<SpliteTT>* splite,
                                    std::vector<MergeTT>* merge, int pageIndex) {
    CParseFillNumber reader;
    for (SpliteTT& rec : *splite) {
        if (rec.notFirst) continue;
        for (size_t j = 0; j < rec.vecPages.size(); ++j) {
            if (rec.vecPages[j] != pageIndex) continue;
            const double ratio = reader.get_fill_ratio(gray, rec.vecRects[j]);
            if (ratio > kChooseFillRatio) rec.vecRatios[j] = ratio;
        }
    }
    for (MergeTT& rec : *merge) {
        if (rec.notFirst) continue;
        for (size_t j = 0; j < rec.vecPages.size(); ++j) {
            if (rec.vecPages[j] != pageIndex) continue;
            rec.vecChosen[j] =
                reader.get_filled_index(gray, rec.vecRects[j], rec.nOptCount, rec.vecOptSizes[j], kChooseFillRatio);
        }
    }
    return 0;
}

int CPaperParse::share_choose_marks(std::vector<SpliteTT>* /*splite*/, std::vector<MergeTT>* merge) {
    std::vector<MergeTT>& recs = *merge;
    for (size_t a = 0; a < recs.size(); ++a) {
        if (!recs[a].notFirst) continue;
        for (size_t b = 0; b < recs.size(); ++b) {
            const std::vector<std::vector<int32_t>>& lists = recs[b].vecQtLists;
            if (std::find(lists.begin(), lists.end(), recs[a].vecFirstIds) != lists.end())
                recs[a].vecChosen = recs[b].vecChosen;
        }
    }
    return 0;
}

void CPaperParse::set_subj_chi_res(result::SinglePaperInfo& paper, std::vector<result::SinglePaperInfo>& pages,
                                   std::vector<SpliteTT>& splite, std::vector<MergeTT>& merge) {
    if (paper.nStatus != 0) return;
    for (const SpliteTT& rec : splite) paper.vecSubjChiRes.push_back(split_choice(rec, pages));
    for (const MergeTT& rec : merge) {
        if (rec.vecItemIds.empty()) continue;
        result::SubjChiRes out;
        merge_choice(rec, pages, out);
        paper.vecSubjChiRes.push_back(std::move(out));
    }
}
