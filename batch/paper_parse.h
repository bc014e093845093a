// The paper driver: turns the registered scans of each paper into one record and hands it to the
// host's callback.
#pragma once

#include <future>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "batch/paper_groups.h"
#include "common/card_types.h"
#include "common/eapi_records.h"
#include "common/paper_result.h"
#include "common/registration_records.h"
#include "common/template_items.h"
#include "common/template_page.h"
#include "common/thread_pool.h"
#include "marks/score_infer.h"

#include "batch/quarncore.h"  // PaperCallback

class SharedNameOrder;

class CPaperParse {
public:
    // Loads the score reader from modelDir (its failures leave the constructor) and, unless the
    // card type reads none, the template page images; sizes the per-image lists to imageCount.
    CPaperParse(const std::vector<preinfo::PaperTemplateInfo>& templates, preinfo::SubjChiInfo& subj,
                std::string outDir, std::string modelDir, size_t imageCount, bool draw, PaperCallback callback,
                void* user, int32_t cardType = CARD_NONE);
    ~CPaperParse();
    CPaperParse(const CPaperParse&) = delete;
    CPaperParse& operator=(const CPaperParse&) = delete;

    // Processes the paper whose last image has batch index lastIndex and calls the host back.
    // Always 0.
    int next(int lastIndex, int paperNo, bool last);
    // assemble_paper, then hand_paper_over. Always 0.
    int parse_papers(std::vector<int> indexes, int paperNo, bool last, std::vector<CombinInfo> combin,
                     std::vector<SpliteTT> splite, std::vector<MergeTT> merge);

    // The batch indexes of the paper whose last image has batch index lastIndex, in order (raised
    // to 0 where they would be negative).
    std::vector<int> paper_indexes(int lastIndex) const;
    // Everything of a paper up to its callback: folder, pages, status, error copies, drawing,
    // groups and the merged record. Touches only the paper's own images and records (and the
    // error and drawing folders in the order sharedNameOrder gives), so papers may be assembled at once on
    // several threads, each with its own score reader bound.
    result::SinglePaperInfo assemble_paper(const std::vector<int>& indexes, int paperNo, bool last,
                                           std::vector<CombinInfo> combin, std::vector<SpliteTT> splite,
                                           std::vector<MergeTT> merge);
    // The callback with the assembled record, then the paper's images and scan paths released.
    void hand_paper_over(result::SinglePaperInfo& paper, const std::vector<int>& indexes);

    // Stores scan `index` of the call in the per-image lists: its image as read (empty when it
    // could not be read), its path, and whether it is a colour card type's scan without colour.
    void store_scan(size_t index, std::string path, cv::Mat image, bool noColour);

    // The paper loop of the hand-anchored re-processing: as next, on the driver's own group lists,
    // without stacking multi-part answers, and instead of calling back fills `out` with one
    // record per page (sized to the paper's pages). The paper's images stay stored. Returns 0, or
    // quarn::kOutputNotWritten when some page image or answer area of the paper could not be
    // written (the records are filled all the same, and may name such a file).
    int er_next(int lastIndex, int paperNo, bool last, std::vector<eapi::SingleErrorPaperInfo>* out);
    // The boxes of template page `pageIndex` with what page record `page` read in them. Always 0.
    int fill_error_info(int pageIndex, const result::SinglePaperInfo& page, std::vector<SpliteTT>* splite,
                        std::vector<MergeTT>* merge, eapi::SingleErrorPaperInfo* out);

    // The score reader of the calling thread: the one bound to it, else scoreInfer.
    CScoreInfer& score_reader();
    // Binds a score reader to the calling thread for the binding's life (a paper worker's own).
    class ScoreReaderBinding {
    public:
        explicit ScoreReaderBinding(CScoreInfer& reader);
        ~ScoreReaderBinding();
        ScoreReaderBinding(const ScoreReaderBinding&) = delete;
        ScoreReaderBinding& operator=(const ScoreReaderBinding&) = delete;

    private:
        CScoreInfer* previous_;
    };

    // One page: warp, page image, answer-area cuts, mark reading. Always 0; a page image or
    // answer area that could not be written marks the page record (mark_output_not_written).
    int parse_single_paper(int index, result::SinglePaperInfo* page, std::vector<SpliteTT>* splite,
                           std::vector<MergeTT>* merge);
    // Returns 0, or quarn::kOutputNotWritten when some answer area could not be written.
    int cut_subjective_items(cv::Mat& img, std::string folder, const std::vector<preinfo::BoxInfo>& boxes,
                             const std::vector<preinfo::QuestionCompletion>& completions,
                             const std::vector<preinfo::SubjectiveChooseField>& chooseFields,
                             std::vector<result::SubjectiveResult>& results);

    // Mark reading on a warped page. Without colour (a colour card type's scan that holds none)
    // no score box is read: every cell of each valid box gets result::kScoreCellNotRead.
    int start_score_tasks(cv::Mat& img, int pageIndex, const std::vector<preinfo::BoxInfo>& boxes,
                          const std::vector<preinfo::QuestionCompletion>& completions,
                          const std::vector<preinfo::SubjectiveChooseField>& chooseFields,
                          std::vector<result::SubjectiveResult>& results, ThreadPool& poolScore,
                          std::vector<std::future<int>>& vecScoreRes, bool noColour);
    int infer_score_task(CScoreInfer& reader, cv::Mat& img, cv::Rect box, unsigned net, int cells, int mode,
                         int batch, std::vector<int>& values);
    int parse_codes(const cv::Mat& gray, const std::vector<preinfo::CodeInfo>& codes, std::string& barCode,
                    std::string& qrCode);
    int parse_fill_number(const cv::Mat& gray, const std::vector<preinfo::FillStuNumber>& fields,
                          std::string& number);
    int parse_fill_number_items(const cv::Mat& gray, const std::vector<preinfo::_FillStuNumber>& fields,
                                std::string& number);
    int parse_absence(const cv::Mat& gray, const std::vector<preinfo::AbsenceMark>& marks, int32_t& absent);
    // printed: the page's template image in gray (load_template_grays), or empty.
    template <class Question>
    int parse_choices(const cv::Mat& gray, const std::vector<Question>& questions,
                      std::vector<result::ChoiceResult>& out, const cv::Mat& printed = cv::Mat());

    // Optional-question groups, multi-part answers and result drawing. The group and part lists
    // are built once at construction; every paper works on its own copies of them.
    void init_combin_info();
    void init_splite_tt();
    void init_merge_tt();
    // Reads the chosen-question bubbles of template page pageIndex into the paper's lists.
    // Always 0.
    int parse_choose_marks(const cv::Mat& gray, const std::string& folder, const preinfo::PaperTemplateInfo& page,
                           std::vector<SpliteTT>* splite, std::vector<MergeTT>* merge, int pageIndex);
    // Gives the later columns of strided questions the readings of their first column. Always 0.
    int share_choose_marks(std::vector<SpliteTT>* splite, std::vector<MergeTT>* merge);
    void collect_url_path(result::SinglePaperInfo& paper, const std::vector<result::SinglePaperInfo>& pages);
    // Draws one page of a paper into the batch's "analysis" folder (under the scan's file name).
    // Always 0; a picture that cannot be written is logged and left out.
    int draw_paper_result(const result::SinglePaperInfo& page, const std::vector<SpliteTT>* splite,
                          const std::vector<MergeTT>* merge);
    // For a paper of status 0: one choice per group into the paper record; unchosen split members'
    // areas leave the page records (their files deleted), merge groups' areas are renamed after
    // the chosen questions.
    void set_subj_chi_res(result::SinglePaperInfo& paper, std::vector<result::SinglePaperInfo>& pages,
                          std::vector<SpliteTT>& splite, std::vector<MergeTT>& merge);
    // For a paper of status 0: the stacks of the cut questions, then the pages' other areas, into
    // the paper record; the pages' lists are emptied.
    void combin_subjective(result::SinglePaperInfo& paper, std::vector<result::SinglePaperInfo>& pages,
                           std::vector<CombinInfo> combin);

    const std::vector<preinfo::PaperTemplateInfo>* pTemplates;
    preinfo::SubjChiInfo* pSubjChi;
    std::vector<cv::Mat> vecTotalImages;
    std::vector<analysis::MatchResult> vecMatchResults;
    std::vector<std::string> vecImagePaths;
    // By image: a scan of a colour card type that holds no colour, whose score boxes are not
    // read. Not a vector of bool: several threads load scans at once.
    std::vector<char> vecNoColour;
    PaperCallback pfnCallback;
    void* pUser;
    bool bDraw;
    int32_t tpNumber = 0;
    std::string strOutDir;
    CScoreInfer scoreInfer;
    std::vector<CombinInfo> vecCombinInfo;
    std::vector<SpliteTT> vecSpliteTT;
    std::vector<MergeTT> vecMergeTT;
    // By template page; read-only after construction.
    const std::vector<cv::Mat> vecTemplateGrays;
    // When papers are assembled at once: the order of their files named after their scans.
    SharedNameOrder* sharedNameOrder = nullptr;

private:
    // Steps of assemble_paper that er_next shares, in the order they run.
    // The paper folder (folderMade tells whether it could be made) and one page record per index,
    // each page read on it.
    std::vector<result::SinglePaperInfo> read_pages(const std::vector<int>& indexes, int paperNo, bool last,
                                                    std::vector<SpliteTT>& splite, std::vector<MergeTT>& merge,
                                                    bool& folderMade);
    // The paper record: scan and page image paths, the paper status (also for a paper whose folder
    // could not be made or some of whose page images or answer areas could not be written), the
    // copies in "error" when some template page got no image, and the result drawings of a paper
    // of status 0 when drawing is on.
    result::SinglePaperInfo paper_record(const std::vector<int>& indexes, int paperNo, bool last,
                                         std::vector<result::SinglePaperInfo>& pages, bool folderMade,
                                         std::vector<SpliteTT>& splite, std::vector<MergeTT>& merge);
    // Texts, absence, choices and found marks of the pages merged into the paper record.
    void merge_pages(result::SinglePaperInfo& paper, const std::vector<result::SinglePaperInfo>& pages,
                     const std::vector<int>& indexes) const;
    // Logs every path of the paper record that names no file.
    void log_missing_files(const result::SinglePaperInfo& paper) const;

    // Walks the pages' registration results; also reports which template pages got an image.
    int32_t paper_status(const std::vector<int>& indexes, std::vector<bool>& taken) const;
    void copy_scans_to_error(result::SinglePaperInfo& paper, const std::vector<result::SinglePaperInfo>& pages);
};

// Writes the part of img under rect that lies on img as JPEG at quality 50. Whole under path or
// not there at all; false when it was not written, logged at Error with the path and the reason
// (a rectangle with no pixel on img is not written).
bool write_img(const std::string& path, const cv::Mat& img, const cv::Rect& rect);
// Writes img as JPEG at the given quality, as the other write_img.
bool write_img(const std::string& path, const cv::Mat& img, int quality);
// Marks a page or paper record one of whose output images could not be written: its status becomes
// quarn::kOutputNotWritten unless it already holds a failure. The paper driver turns a marked page
// into a marked paper before the steps that act only on papers of status 0.
void mark_output_not_written(result::SinglePaperInfo& record);
// Fills the result record from one subjective item and writes the item's answer area. Returns 0,
// or quarn::kOutputNotWritten when the area could not be written.
template <class Item>
int cut_and_save_item(cv::Mat& img, std::string folder, const Item& item, result::SubjectiveResult& res);
