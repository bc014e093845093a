#include "batch/paper_parse.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <opencv2/core/utility.hpp>

#include "batch/batch_timing.h"
#include "batch/output_names.h"
#include "batch/shared_name_order.h"
#include "batch/template_grays.h"
#include "common/atomic_file.h"
#include "common/logger.h"
#include "common/path_util.h"
#include "common/regular_file.h"

namespace fs = boost::filesystem;

namespace {

// The paper's lines carry the name of the step they belong to, whichever part writes them.
constexpr const char* kParsePapers = "parse_papers";

thread_local CScoreInfer* tBoundScoreReader = nullptr;

// A scan and a copy of it are compared in pieces of this size, neither held whole.
constexpr size_t kCompareChunk = size_t{1} << 16;

// Takes the paper's own folder: "%05d", then "%05d_%05d" with a growing counter while the name is
// taken (by a folder or a file). Each name is taken by an exclusive create, so that a batch of the
// same name running at the same time never gets a folder that another one has taken. The batch
// folder is made first when it is missing. False (logged) when no folder could be made; folder then
// holds the name that failed.
bool take_paper_folder(const std::string& outDir, int paperNo, std::string& folder) {
    boost::system::error_code ec;
    if (!fs::exists(outDir, ec)) fs::create_directories(outDir, ec);
    const std::string plain = join_path(outDir, format_05d(paperNo));
    folder = plain;
    int error = 0;
    for (int k = 0;; ++k) {
        if (::mkdir(folder.c_str(), 0777) == 0) return true;
        error = errno;
        if (error != EEXIST) break;
        folder = plain + "_" + format_05d(k);
    }
    QLOG(Fatal) << folder << " boost::filesystem::create_directories faild! " << std::strerror(error);
    return false;
}

bool file_exists(const std::string& path) {
    boost::system::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// Whether two files hold the same bytes. Both are opened as regular files only: the scan's name
// may have been given to a pipe since it was copied.
bool same_bytes(const fs::path& a, const fs::path& b) {
    boost::system::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    quarn::RegularFile fa(a.string()), fb(b.string());
    if (!fa.is_open() || !fb.is_open() || fa.status().st_size != fb.status().st_size) return false;
    std::vector<char> chunkA(kCompareChunk), chunkB(kCompareChunk);
    for (;;) {
        const size_t n = fa.read_up_to(chunkA.data(), kCompareChunk);
        if (fb.read_up_to(chunkB.data(), kCompareChunk) != n || std::memcmp(chunkA.data(), chunkB.data(), n) != 0)
            return false;
        if (n < kCompareChunk) return true;
    }
}

// Copies a scan into the error folder under its file name, or, while that name holds another
// file (a scan of the same name from another folder or an earlier batch of the same name), under
// the name with "_1", "_2", ... before the extension. A target that holds the same bytes already
// is this scan's copy and is kept. The copy is written whole under a temporary name and moved
// onto a name only where no file exists, so a copy made at the same moment by another process is
// never overwritten. Returns the copy's path, or an empty path (the reason in error) when the scan
// could not be copied; nothing is left under the copy's name then.
fs::path copy_to_error(const std::string& scan, const fs::path& errorDir, std::string& error) {
    const fs::path name = fs::path(scan).filename();
    fs::path target = errorDir / name;
    for (int k = 1;; ++k) {
        const quarn::FileWrite outcome = quarn::copy_file_atomically(scan, target.string(), &error);
        if (outcome == quarn::FileWrite::kWritten) return target;
        if (outcome == quarn::FileWrite::kFailed) return fs::path();
        if (same_bytes(scan, target)) return target;
        target = errorDir / (name.stem().string() + "_" + std::to_string(k) + name.extension().string());
    }
}

}  // namespace

CPaperParse::CPaperParse(const std::vector<preinfo::PaperTemplateInfo>& templates, preinfo::SubjChiInfo& subj,
                         std::string outDir, std::string modelDir, size_t imageCount, bool draw,
                         PaperCallback callback, void* user, int32_t cardType)
    : pTemplates(&templates),
      pSubjChi(&subj),
      pfnCallback(callback),
      pUser(user),
      bDraw(draw),
      strOutDir(std::move(outDir)),
      scoreInfer(static_cast<int>(templates.size()), modelDir),
      vecTemplateGrays(load_template_grays(templates, cardType)) {
    QLOG(Debug) << "CPaperParse::CPaperParse" << " get in!";
    tpNumber = static_cast<int32_t>(templates.size());
    vecTotalImages.resize(imageCount);
    vecMatchResults.resize(imageCount);
    vecImagePaths.resize(imageCount);
    vecNoColour.resize(imageCount);
    vecCombinInfo.clear();
    vecSpliteTT.clear();
    vecMergeTT.clear();
    init_combin_info();
    init_splite_tt();
    init_merge_tt();
    QLOG(Debug) << "CPaperParse::CPaperParse" << " return " << 0;
}

CPaperParse::~CPaperParse() = default;

void CPaperParse::store_scan(size_t index, std::string path, cv::Mat image, bool noColour) {
    vecTotalImages[index] = std::move(image);
    vecImagePaths[index] = std::move(path);
    vecNoColour[index] = noColour;
}

int CPaperParse::next(int lastIndex, int paperNo, bool last) {
    parse_papers(paper_indexes(lastIndex), paperNo, last, vecCombinInfo, vecSpliteTT, vecMergeTT);
    return 0;
}

std::vector<int> CPaperParse::paper_indexes(int lastIndex) const {
    std::vector<int> indexes;
    for (int k = tpNumber - 1; k >= 0; --k) indexes.push_back(std::max(0, lastIndex - k));
    return indexes;
}

CScoreInfer& CPaperParse::score_reader() { return tBoundScoreReader ? *tBoundScoreReader : scoreInfer; }

CPaperParse::ScoreReaderBinding::ScoreReaderBinding(CScoreInfer& reader) : previous_(tBoundScoreReader) {
    tBoundScoreReader = &reader;
}

CPaperParse::ScoreReaderBinding::~ScoreReaderBinding() { tBoundScoreReader = previous_; }

int32_t CPaperParse::paper_status(const std::vector<int>& indexes, std::vector<bool>& taken) const {
    taken.assign(static_cast<size_t>(tpNumber), false);
    for (int index : indexes) {
        const analysis::MatchResult& r = vecMatchResults[static_cast<size_t>(index)];
        if (!r.mathed) return r.status;
        // A record that claims a page outside the template list cannot take a page.
        if (r.templateIndex < 0 || r.templateIndex >= tpNumber) return analysis::kStatusNotMatched;
        if (taken[static_cast<size_t>(r.templateIndex)]) return analysis::kStatusNotMatched;
        taken[static_cast<size_t>(r.templateIndex)] = true;
    }
    return 0;
}

void CPaperParse::copy_scans_to_error(result::SinglePaperInfo& paper,
                                      const std::vector<result::SinglePaperInfo>& pages) {
    const fs::path errorDir = fs::path(strOutDir) / "error";
    if (strOutDir.empty() || !file_exists(errorDir.string())) return;
    for (size_t k = 0; k < pages.size(); ++k) {
        for (const std::string& scan : pages[k].vecScanPaths) {
            // A scan that is not there (the host listed a missing file) has nothing to copy; the
            // paper and the rest of the batch go on.
            if (!file_exists(scan)) {
                QLOG(Trace) << scan << " not copied to error: file not exists!";
                continue;
            }
            std::string error;
            fs::path target = copy_to_error(scan, errorDir, error);
            if (target.empty()) {
                // A full disk, an "error" folder that takes no files or a scan that is no regular
                // file: the paper keeps pointing at the scan itself, and the batch goes on.
                QLOG(Error) << scan << " not copied to error: " << error;
                target = scan;
            }
            if (k < paper.vecUrlAPath.size()) paper.vecUrlAPath[k] = target.string();
        }
    }
}

int CPaperParse::parse_papers(std::vector<int> indexes, int paperNo, bool last, std::vector<CombinInfo> combin,
                              std::vector<SpliteTT> splite, std::vector<MergeTT> merge) {
    result::SinglePaperInfo paper =
        assemble_paper(indexes, paperNo, last, std::move(combin), std::move(splite), std::move(merge));
    hand_paper_over(paper, indexes);
    return 0;
}

result::SinglePaperInfo CPaperParse::assemble_paper(const std::vector<int>& indexes, int paperNo, bool last,
                                                    std::vector<CombinInfo> combin, std::vector<SpliteTT> splite,
                                                    std::vector<MergeTT> merge) {
    QLOG_AS(Debug, kParsePapers) << "CPaperParse::parse_papers" << " get in!";
    bool folderMade = false;
    std::vector<result::SinglePaperInfo> pages = read_pages(indexes, paperNo, last, splite, merge, folderMade);
    result::SinglePaperInfo paper = paper_record(indexes, paperNo, last, pages, folderMade, splite, merge);
    set_subj_chi_res(paper, pages, splite, merge);
    combin_subjective(paper, pages, combin);
    merge_pages(paper, pages, indexes);
    log_missing_files(paper);
    QLOG_AS(Info, kParsePapers) << "paper status: " << paper.nStatus;
    return paper;
}

std::vector<result::SinglePaperInfo> CPaperParse::read_pages(const std::vector<int>& indexes, int paperNo, bool last,
                                                             std::vector<SpliteTT>& splite, std::vector<MergeTT>& merge,
                                                             bool& folderMade) {
    std::vector<result::SinglePaperInfo> pages(indexes.size());
    // Without a batch folder there is nowhere to write; an empty folder keeps every file out.
    std::string paperDir;
    folderMade = !strOutDir.empty() && take_paper_folder(strOutDir, paperNo, paperDir);

    QLOG_AS(Info, kParsePapers) << "start thread process";
    for (size_t i = 0; i < indexes.size(); ++i) {
        result::SinglePaperInfo& page = pages[i];
        page.nPaperNo = paperNo;
        page.bLast = last;
        page.nPageCount = static_cast<int32_t>(indexes.size());
        page.strPaperPath = paperDir;
        parse_single_paper(indexes[i], &page, &splite, &merge);
    }
    share_choose_marks(&splite, &merge);
    QLOG_AS(Info, kParsePapers) << "thread process over";
    return pages;
}

result::SinglePaperInfo CPaperParse::paper_record(const std::vector<int>& indexes, int paperNo, bool last,
                                                  std::vector<result::SinglePaperInfo>& pages, bool folderMade,
                                                  std::vector<SpliteTT>& splite, std::vector<MergeTT>& merge) {
    result::SinglePaperInfo paper;
    paper.nPaperNo = paperNo;
    paper.bLast = last;
    paper.nPageCount = static_cast<int32_t>(indexes.size());
    for (int index : indexes) paper.vecScanPaths.push_back(vecImagePaths[static_cast<size_t>(index)]);
    collect_url_path(paper, pages);

    std::vector<bool> taken;
    paper.nStatus = paper_status(indexes, taken);
    // Its pages registered, but nothing of the paper could be written.
    if (paper.nStatus == 0 && !folderMade) paper.nStatus = quarn::kOutputFolderUnmakeable;
    // Some of its files are not there: set before the steps that act only on papers of status 0
    // (drawing, optional groups, stacking), which would read or move those files.
    for (const result::SinglePaperInfo& page : pages)
        if (page.nStatus == quarn::kOutputNotWritten) mark_output_not_written(paper);
    {
        // Both steps write files named after the scans, shared with other papers of the batch.
        const SharedNameOrder::Turn turn(sharedNameOrder, paperNo);
        if (std::find(taken.begin(), taken.end(), false) != taken.end()) copy_scans_to_error(paper, pages);
        if (paper.nStatus == 0) {
            const int64_t t0 = cv::getTickCount();
            if (bDraw)
                for (result::SinglePaperInfo& page : pages) draw_paper_result(page, &splite, &merge);
            QLOG_AS(Info, kParsePapers) << "***** draw_paper_result time const : "
                                        << quarn::fixed6(quarn::elapsed_ms(t0)) << " ms *****";
        }
    }
    return paper;
}

void CPaperParse::merge_pages(result::SinglePaperInfo& paper, const std::vector<result::SinglePaperInfo>& pages,
                              const std::vector<int>& indexes) const {
    for (const result::SinglePaperInfo& page : pages) {
        paper.strPaperPath = page.strPaperPath;
        if (!page.strBarCode.empty()) paper.strBarCode = page.strBarCode;
        if (!page.strQrCode.empty()) paper.strQrCode = page.strQrCode;
        if (!page.strStuNumber.empty()) paper.strStuNumber = page.strStuNumber;
        if (page.nAbsent != 0) paper.nAbsent = page.nAbsent;
        paper.vecQtfRes.insert(paper.vecQtfRes.end(), page.vecQtfRes.begin(), page.vecQtfRes.end());
        paper.vecChoiceRes.insert(paper.vecChoiceRes.end(), page.vecChoiceRes.begin(), page.vecChoiceRes.end());
    }
    for (int index : indexes) paper.vecLocation.push_back(vecMatchResults[static_cast<size_t>(index)].location);
}

void CPaperParse::log_missing_files(const result::SinglePaperInfo& paper) const {
    for (const std::string& p : paper.vecScanPaths)
        if (!file_exists(p)) QLOG_AS(Info, kParsePapers) << p << " file not exists!";
    for (const std::string& p : paper.vecUrlAPath)
        if (!file_exists(p)) QLOG_AS(Info, kParsePapers) << p << " file not exists!";
    for (const result::SubjectiveResult& s : paper.vecSubjRes)
        if (!file_exists(s.strImgPath)) QLOG_AS(Info, kParsePapers) << s.strImgPath << " file not exists!";
}

void CPaperParse::hand_paper_over(result::SinglePaperInfo& paper, const std::vector<int>& indexes) {
    if (pfnCallback) {
        const int64_t t0 = cv::getTickCount();
        pfnCallback(paper, pUser);
        QLOG_AS(Info, kParsePapers) << "data_interaction time const : " << quarn::fixed6(quarn::elapsed_ms(t0))
                                    << " ms";
    }
    for (int index : indexes) {
        vecTotalImages[static_cast<size_t>(index)].release();
        vecImagePaths[static_cast<size_t>(index)].clear();
    }
}

void mark_output_not_written(result::SinglePaperInfo& record) {
    if (record.nStatus == 0) record.nStatus = quarn::kOutputNotWritten;
}

void CPaperParse::collect_url_path(result::SinglePaperInfo& paper, const std::vector<result::SinglePaperInfo>& pages) {
    for (const result::SinglePaperInfo& page : pages)
        paper.vecUrlAPath.push_back(page.vecUrlAPath.empty() ? std::string() : page.vecUrlAPath.front());
}
