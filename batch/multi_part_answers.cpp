// Multi-part answers: the parts of each cut question are found once from the templates; at the end
// of a registered paper their images are stacked into one image per question, which enters the
// paper record ahead of the answer areas taken over as they were cut.
#include "batch/multi_part_answers.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "batch/paper_parse.h"
#include "common/atomic_file.h"
#include "common/logger.h"
#include "common/path_util.h"
#include "common/string_util.h"
#include "common/template_page.h"

namespace {

constexpr int kStackJpegQuality = 50;
// Numbered names tried for a stack before it counts as not written; a paper folder holds a few
// dozen files.
constexpr int kMaxStackNames = 1000;
// Mark types whose parts stay in the paper record, and on disk, beside the stacked image.
constexpr int32_t kKeepPartsMarkA = 4;
constexpr int32_t kKeepPartsMarkB = 10;

bool keeps_parts(int32_t markType) { return markType == kKeepPartsMarkA || markType == kKeepPartsMarkB; }

bool contains(const std::vector<int32_t>& list, int32_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

template <class Item>
constexpr bool kHasGroups = std::is_same_v<Item, preinfo::SubjectiveChooseField>;

template <class Item>
void add_part(CombinInfo& entry, const Item& item) {
    entry.vecItemIds.push_back(item.nID);
    entry.vecParts.push_back(item.partIndex);
    if constexpr (kHasGroups<Item>) entry.vecGroups.push_back(item.key.groupIndex);
}

template <class Item>
bool joins(const Item& first, const Item& item) {
    if (item.vecIds != first.vecIds) return false;
    if constexpr (kHasGroups<Item>) return item.key.groupIndex == first.key.groupIndex && item.isCut;
    return true;
}

bool shares_group(const CombinInfo& a, const CombinInfo& b) {
    for (int32_t g : b.vecGroups)
        if (contains(a.vecGroups, g)) return true;
    return false;
}

void append_lists(CombinInfo& to, const CombinInfo& from) {
    to.vecItemIds.insert(to.vecItemIds.end(), from.vecItemIds.begin(), from.vecItemIds.end());
    to.vecParts.insert(to.vecParts.end(), from.vecParts.begin(), from.vecParts.end());
    to.vecGroups.insert(to.vecGroups.end(), from.vecGroups.begin(), from.vecGroups.end());
}

// The stacked file is named after the text the parts' names share before their first "_". When
// they share none (or it is empty), a name of letters and the first part's identifier, which no
// area name of a template document can take.
std::string stacked_name(const std::vector<std::string>& paths, int32_t firstId) {
    std::string prefix;
    if (tvk::get_common_name_prefix(paths, prefix) && !prefix.empty()) return prefix + ".jpg";
    return "parts_" + std::to_string(firstId) + ".jpg";
}

// Writes the stack under the first of its numbered paths that no file or folder holds: another
// area may carry the stack's name, and the parts themselves are still there. The exclusive
// publication of the write decides, so that nothing is replaced even by a file that appears
// meanwhile. path becomes the name written, or the last one tried when the write failed (error
// says why). Returns whether the stack was written.
bool write_stack(std::string& path, const cv::Mat& canvas, std::string& error) {
    const std::string wanted = path;
    for (int k = 0; k < kMaxStackNames; ++k) {
        path = quarn::numbered_path(wanted, k);
        switch (quarn::write_image_atomically(path, canvas, {cv::IMWRITE_JPEG_QUALITY, kStackJpegQuality},
                                              quarn::Existing::kKeep, &error)) {
            case quarn::FileWrite::kWritten: return true;
            case quarn::FileWrite::kTaken: continue;
            case quarn::FileWrite::kFailed: return false;
        }
    }
    error = "no free name";
    return false;
}

cv::Mat white_canvas(int width, int height, int type) {
    if (type == CV_8UC3) return cv::Mat(height, width, type, cv::Scalar::all(255));
    return cv::Mat(height, width, type, cv::Scalar(255));
}

// Part images of one question as read from their files, in stacking order.
struct Parts {
    std::vector<const result::SubjectiveResult*> results;
    std::vector<std::string> paths;
    std::vector<cv::Mat> images;
    int width = 0;
    int height = 0;
    int type = CV_8UC1;
};

Parts read_parts(const std::vector<int32_t>& ids, const std::vector<result::SinglePaperInfo>& pages) {
    Parts parts;
    for (const result::SinglePaperInfo& page : pages) {
        for (const result::SubjectiveResult& res : page.vecSubjRes) {
            if (!contains(ids, res.nId)) continue;
            parts.results.push_back(&res);
            if (!res.strImgPath.empty()) parts.paths.push_back(res.strImgPath);
            cv::Mat img = res.strImgPath.empty() ? cv::Mat() : cv::imread(res.strImgPath, cv::IMREAD_UNCHANGED);
            if (img.empty()) continue;  // a part whose file is missing adds no rows
            parts.width = std::max(parts.width, img.cols);
            parts.height += img.rows;
            parts.type = img.type();
            parts.images.push_back(img);
        }
    }
    return parts;
}

result::SubjectiveResult stacked_result(const Parts& parts) {
    const result::SubjectiveResult& first = *parts.results.front();
    result::SubjectiveResult out;
    out.nId = first.nId;
    out.vecQtNos = first.vecQtNos;
    out.nQtNo = first.nQtNo;
    out.bCut = first.bCut;
    out.dReserved = first.dReserved;
    out.nKind = first.nKind;
    out.nReserved = first.nReserved;
    out.ReservedScoreInfo = first.ReservedScoreInfo;
    out.vecCellValues = first.vecCellValues;
    out.nPart = -1;
    if (out.bCut) {
        for (const result::SubjectiveResult* part : parts.results) {
            out.vecPartIds.push_back(part->nId);
            out.mapPartScores.emplace(part->nId, part->vecCellValues);
        }
    }
    return out;
}

}  // namespace

template <class Item>
void collect_combin_info(const std::vector<Item>& items, std::vector<CombinInfo>& combin) {
    std::vector<bool> used(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        if (used[i] || !items[i].isCut) continue;
        CombinInfo entry;
        entry.vecQtNos = items[i].vecIds;
        add_part(entry, items[i]);
        used[i] = true;
        for (size_t k = i + 1; k < items.size(); ++k) {
            if (used[k] || !joins(items[i], items[k])) continue;
            add_part(entry, items[k]);
            used[k] = true;
        }
        bool taken = false;
        for (CombinInfo& existing : combin) {
            if (existing.vecQtNos != entry.vecQtNos) continue;
            if (kHasGroups<Item> && !shares_group(existing, entry)) continue;
            append_lists(existing, entry);
            taken = true;
        }
        if (!taken) combin.push_back(std::move(entry));
    }
}

template void collect_combin_info(const std::vector<preinfo::BoxInfo>&, std::vector<CombinInfo>&);
template void collect_combin_info(const std::vector<preinfo::QuestionCompletion>&, std::vector<CombinInfo>&);
template void collect_combin_info(const std::vector<preinfo::SubjectiveChooseField>&, std::vector<CombinInfo>&);

int stack_part_images(std::vector<int32_t> ids, const std::vector<result::SinglePaperInfo>& pages,
                      std::vector<result::SubjectiveResult>& out) {
    if (ids.empty()) return -1;
    const Parts parts = read_parts(ids, pages);
    if (parts.images.empty() || parts.paths.empty()) return -1;

    result::SubjectiveResult stacked = stacked_result(parts);
    cv::Mat canvas = white_canvas(parts.width, parts.height, parts.type);
    int y = 0;
    for (const cv::Mat& img : parts.images) {
        // Parts cut from one paper share their type; one that does not is left white.
        if (img.type() == canvas.type()) img.copyTo(canvas(cv::Rect(0, y, img.cols, img.rows)));
        y += img.rows;
    }

    const std::string folder = get_parent_dir(parts.paths.front());
    std::string path = join_path(folder, stacked_name(parts.paths, stacked.nId));
    std::string error;
    if (!write_stack(path, canvas, error)) {
        QLOG(Error) << path << " stacked image could not be written: " << error << "; its parts stay as cut";
        return kStackNotWritten;
    }
    stacked.strImgPath = path;
    stacked.strImgName = boost::filesystem::path(path).filename().string();
    stacked.nWidth = canvas.cols;
    stacked.nHeight = canvas.rows;
    out.push_back(stacked);

    // Only now that the stack holds them are the parts' own files given up.
    for (const result::SubjectiveResult* part : parts.results)
        if (!keeps_parts(part->nMarkType) && !part->strImgPath.empty() && part->strImgPath != stacked.strImgPath)
            remove_file_if_exists(part->strImgPath);
    return kStackWritten;
}

void CPaperParse::init_combin_info() {
    for (const preinfo::PaperTemplateInfo& tp : *pTemplates) {
        collect_combin_info(tp.vecBoxInfo, vecCombinInfo);
        collect_combin_info(tp.vecQuestionCompletion, vecCombinInfo);
        collect_combin_info(tp.vecSubjectiveChooseField, vecCombinInfo);
    }
}

void CPaperParse::combin_subjective(result::SinglePaperInfo& paper, std::vector<result::SinglePaperInfo>& pages,
                                    std::vector<CombinInfo> combin) {
    if (paper.nStatus != 0) return;
    std::vector<int32_t> consumed;
    for (const CombinInfo& entry : combin) {
        std::vector<int32_t> ids;
        for (const result::SinglePaperInfo& page : pages)
            for (const result::SubjectiveResult& res : page.vecSubjRes)
                if (contains(entry.vecItemIds, res.nId)) ids.push_back(res.nId);
        // Parts that were not stacked (no image file to read, or a stack that could not be
        // written) stay as they were cut, so that their images and scores still reach the host.
        const int code = stack_part_images(ids, pages, paper.vecSubjRes);
        if (code == kStackWritten) consumed.insert(consumed.end(), ids.begin(), ids.end());
        // Nothing of the paper is lost, but its record is not the one the host expects: a stack
        // that could not be written fails the paper as any output image that could not be written.
        if (code == kStackNotWritten) mark_output_not_written(paper);
    }
    for (result::SinglePaperInfo& page : pages) {
        for (result::SubjectiveResult& res : page.vecSubjRes) {
            if (contains(consumed, res.nId) && !keeps_parts(res.nMarkType)) continue;
            res.vecPartIds.push_back(res.nId);
            res.mapPartScores.emplace(res.nId, res.vecCellValues);
            paper.vecSubjRes.push_back(std::move(res));
        }
        page.vecSubjRes.clear();
    }
}
