// Optional-question groups: the working records built from the templates, the reading of the
// chosen-question bubbles on every page, and the choices written into the paper record. Split
// groups keep only the chosen members' answer areas; merge groups name their shared answer areas
// after the chosen questions.
#include <algorithm>
#include <string>

#include <boost/filesystem.hpp>

#include "batch/page_rects.h"
#include "batch/paper_groups.h"
#include "batch/paper_parse.h"
#include "common/atomic_file.h"
#include "common/logger.h"
#include "common/paper_result.h"
#include "common/path_util.h"
#include "common/template_items.h"
#include "common/template_page.h"
#include "marks/parse_fill_number.h"

namespace {

// A chosen-question bubble counts as marked above this share of dark pixels; a bubble row takes
// its darkest cell when that cell is darker than this share of its area.
constexpr double kChooseFillRatio = 0.4;
// Result codes of a group's choice.
constexpr int32_t kSplitGroupCode = 14;
constexpr int32_t kMergeGroupCode = 13;
// Numbered names tried for a renamed area before it keeps its own; a paper folder holds a few dozen
// files.
constexpr int kMaxAreaNames = 1000;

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

// Removes from every page record the answer areas of the given question-number list, deleting
// their files when asked.
void remove_answer_areas(std::vector<result::SinglePaperInfo>& pages, const std::vector<int32_t>& qtNos,
                         bool deleteFiles) {
    for (result::SinglePaperInfo& page : pages) {
        std::vector<result::SubjectiveResult>& list = page.vecSubjRes;
        for (auto it = list.begin(); it != list.end();) {
            if (it->vecQtNos != qtNos) {
                ++it;
                continue;
            }
            if (deleteFiles && !it->strImgPath.empty()) remove_file_if_exists(it->strImgPath);
            it = list.erase(it);
        }
    }
}

// An area of a merge group's entry: its name is the key itself, followed by "_" and a part index
// or by the extension. A mere text search would let the key 21_22_1 take 21_22_10.jpg, an area of
// another entry, and 1_2_0 take 11_2_0.jpg.
bool is_area_of(const std::string& name, const std::string& key) {
    if (name.compare(0, key.size(), key) != 0) return false;
    return name.size() == key.size() || name[key.size()] == '_' || name[key.size()] == '.';
}

bool file_exists(const std::string& path) {
    boost::system::error_code ec;
    return boost::filesystem::exists(path, ec);
}

// Moves an area's file to the first numbered path of newPath that nothing holds, and returns the
// path the file has afterwards. Another area may carry the question's name already, or two rows
// may have been given one question; neither file may replace the other. A file that is not there
// takes the first name nothing holds; a move that fails leaves the file where it was.
std::string move_area_file(const std::string& oldPath, const std::string& newPath) {
    const bool present = file_exists(oldPath);
    for (int k = 0; k < kMaxAreaNames; ++k) {
        const std::string candidate = quarn::numbered_path(newPath, k);
        if (!present) {
            if (!file_exists(candidate)) return candidate;
            continue;
        }
        std::string error;
        switch (quarn::rename_file_atomically(oldPath, candidate, &error)) {
            case quarn::FileWrite::kWritten: return candidate;
            case quarn::FileWrite::kTaken: continue;
            case quarn::FileWrite::kFailed:
                QLOG(Error) << oldPath << " could not be renamed to " << candidate << ": " << error;
                return oldPath;
        }
    }
    QLOG(Error) << oldPath << " could not be renamed to " << newPath << ": no free name";
    return oldPath;
}

// Renames every answer area of the key after question q: its file, its path, its name and its
// question number.
void rename_answer_areas(std::vector<result::SinglePaperInfo>& pages, const std::string& key, int32_t q) {
    const std::string qText = std::to_string(q);
    for (result::SinglePaperInfo& page : pages) {
        for (result::SubjectiveResult& res : page.vecSubjRes) {
            if (!is_area_of(res.strImgName, key)) continue;
            res.strImgName = qText + res.strImgName.substr(key.size());
            // Without a batch folder the area has no file and keeps no path.
            if (!res.strImgPath.empty()) {
                res.strImgPath = move_area_file(res.strImgPath, join_path(get_parent_dir(res.strImgPath), res.strImgName));
                res.strImgName = boost::filesystem::path(res.strImgPath).filename().string();
            }
            res.nQtNo = q;
        }
    }
}

std::string joined(const std::vector<int32_t>& numbers, const char* separator) {
    std::string text;
    for (size_t k = 0; k < numbers.size(); ++k) text += (k ? separator : "") + std::to_string(numbers[k]);
    return text;
}

result::SubjChiRes split_choice(const SpliteTT& rec, std::vector<result::SinglePaperInfo>& pages) {
    result::SubjChiRes out;
    out.nTotal = rec.nTotal;
    out.nSelect = rec.nSelect;
    out.nCode = kSplitGroupCode;
    out.vecQtNos = flatten_vector(rec.vecQtLists);
    std::vector<int> chosen;
    CParseFillNumber::select_filled_indexes(rec.vecRatios, rec.nSelect, chosen);
    // The page reading stores a ratio only for a bubble read as marked. With fewer marks than
    // questions to choose, the selection stood in with members of its own choosing, and the
    // answers the student wrote may be in any member's area.
    const size_t marked = static_cast<size_t>(
        std::count_if(rec.vecRatios.begin(), rec.vecRatios.end(), [](double r) { return r > kChooseFillRatio; }));
    const bool completed = marked < std::min(static_cast<size_t>(std::max(rec.nSelect, 0)), rec.vecQtLists.size());
    std::vector<std::vector<int32_t>> removed;
    for (size_t j = 0; j < rec.vecQtLists.size(); ++j) {
        const std::vector<int32_t>& list = rec.vecQtLists[j];
        if (std::find(chosen.begin(), chosen.end(), static_cast<int>(j)) != chosen.end()) {
            if (!list.empty()) out.vecChosen.push_back(list.front());
        } else {
            removed.push_back(list);
        }
    }
    if (completed)
        QLOG(Warn) << "optional group " << joined(out.vecQtNos, "_") << ": " << marked << " of " << rec.nSelect
                   << " choices read from marks, completed as " << joined(out.vecChosen, " ")
                   << "; the files of its other answer areas are kept";
    // The record holds the completed choice; only a choice read from marks gives up the files.
    for (const std::vector<int32_t>& list : removed) remove_answer_areas(pages, list, !completed);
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
