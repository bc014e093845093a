// One page of a paper: warp onto the template page, the page image, the answer-area cuts on five
// threads and the mark reading, with the score boxes read on a thread of their own meanwhile.
#include <cstdio>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/output_names.h"
#include "batch/page_rects.h"
#include "batch/paper_groups.h"
#include "batch/paper_parse.h"
#include "common/atomic_file.h"
#include "common/logger.h"
#include "common/paper_result.h"
#include "common/path_util.h"
#include "common/recycled_images.h"
#include "common/registration_records.h"
#include "common/template_page.h"
#include "common/thread_pool.h"

namespace {

// The page image and the answer-area cuts are both saved at this quality.
constexpr int kJpegQuality = 50;
constexpr unsigned kCutThreads = 5;
constexpr unsigned kScoreThreads = 1;

// With the error_code overload a path that can't be examined counts as absent instead of throwing.
bool file_exists(const std::string& path) {
    boost::system::error_code ec;
    return boost::filesystem::exists(path, ec);
}

// Whole under path or not there at all; a failure (its reason in error) leaves nothing behind.
bool write_jpeg(const std::string& path, const cv::Mat& img, int quality, std::string& error) {
    return quarn::write_image_atomically(path, img, {cv::IMWRITE_JPEG_QUALITY, quality}, quarn::Existing::kReplace,
                                         &error) == quarn::FileWrite::kWritten;
}

// Returns the scan resampled to the template's pixel size, or an empty image when the scan is
// empty or the template has no positive size, so callers have to test for empty.
cv::Mat warp_to_template(const cv::Mat& scan, const analysis::MatchResult& res,
                         const preinfo::PaperTemplateInfo& tp) {
    const cv::Size size(tp.width, tp.height);
    // The page and its grey copy take the buffers of the pages before (common/recycled_images.h).
    cv::Mat out = quarn::recycled_image();
    if (scan.empty() || size.width <= 0 || size.height <= 0) return cv::Mat();
    if (res.isPerspective) {
        out.create(size, scan.type());
        // The matrix header only wraps the numbers inside res without copying them. OpenCV's
        // constructor wants a non-const pointer, hence the cast, but the warp just reads them.
        const cv::Mat h(3, 3, CV_64F, const_cast<double*>(res.perspective));
        cv::warpPerspective(scan, out, h, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    } else {
        const cv::Mat a(2, 3, CV_64F, const_cast<double*>(res.affineInv));
        // Without WARP_INVERSE_MAP, OpenCV takes the matrix as leading from scan points to
        // template points and inverts it itself; the perspective branch works the same way.
        cv::warpAffine(scan, out, a, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    }
    return out;
}

}  // namespace

// A box at x = -10 with width 100 is written as the 90 columns from x = 0. A box wholly off the
// page writes no file and returns false.
bool write_img(const std::string& path, const cv::Mat& img, const cv::Rect& rect) {
    // Boxes may reach past the page's left or top edge; the part on the page is written.
    const cv::Rect onPage = quarn::clip_rect(rect, img);
    // This reason survives only when the clipped box is empty, because the && below then skips
    // write_jpeg, which would otherwise supply its own.
    std::string error = "the box holds no pixel of the page";
    const bool written = onPage.area() > 0 && write_jpeg(path, img(onPage), kJpegQuality, error);
    if (!written) QLOG(Error) << path << " not written: " << error;
    if (!file_exists(path)) QLOG(Info) << path << " write_img rect cut failed!";
    return written;
}

bool write_img(const std::string& path, const cv::Mat& img, int quality) {
    std::string error;
    const bool written = write_jpeg(path, img, quality, error);
    if (!written) QLOG(Error) << path << " not written: " << error;
    if (!file_exists(path)) QLOG(Info) << path << " write_img img_1 or img_2 failed!";
    return written;
}

// Fills the result record first and writes the file last, so name, kind and size are there even
// when no file is made. Returns 0 or kOutputNotWritten.
template <class Item>
int cut_and_save_item(cv::Mat& img, std::string folder, const Item& item, result::SubjectiveResult& res) {
    res.nId = item.nID;
    res.vecQtNos = item.vecIds;
    // An item covering several questions, or none, leaves nQtNo as it was; vecQtNos has the full
    // list.
    if (item.vecIds.size() == 1) res.nQtNo = item.vecIds.front();
    res.nKind = item.boxType;
    res.nMarkType = item.marktype;
    res.nPart = item.partIndex;
    res.bCut = item.isCut;
    std::string name = item.name;
    // A cut item named "Q7" with partIndex 2 becomes "Q7_2.jpg", which keeps the parts of one
    // question from sharing a file name.
    if (item.isCut) name += "_" + std::to_string(item.partIndex);
    name += ".jpg";
    const cv::Rect rect = quarn::to_rect(item.box);
    res.strImgName = name;
    // Width and height are those of the box before clipping, so the saved image can be smaller
    // when the box passes the page edge.
    res.nWidth = rect.width;
    res.nHeight = rect.height;
    if (folder.empty()) return 0;  // no batch folder: nothing is written
    res.strImgPath = join_path(folder, name);
    return write_img(res.strImgPath, img, rect) ? 0 : quarn::kOutputNotWritten;
}

// The template body is in this .cpp, so these instantiations are what other translation units can
// link against.
template int cut_and_save_item(cv::Mat&, std::string, const preinfo::BoxInfo&, result::SubjectiveResult&);
template int cut_and_save_item(cv::Mat&, std::string, const preinfo::QuestionCompletion&, result::SubjectiveResult&);
template int cut_and_save_item(cv::Mat&, std::string, const preinfo::SubjectiveChooseField&,
                               result::SubjectiveResult&);

// results must already hold one entry per item and must not be resized during the call, since the
// tasks write through references to its elements. Entries follow the order boxes, completions,
// choose fields: with 3 boxes and 2 completions, the first completion fills results[3].
int CPaperParse::cut_subjective_items(cv::Mat& img, std::string folder, const std::vector<preinfo::BoxInfo>& boxes,
                                      const std::vector<preinfo::QuestionCompletion>& completions,
                                      const std::vector<preinfo::SubjectiveChooseField>& chooseFields,
                                      std::vector<result::SubjectiveResult>& results) {
    std::vector<std::future<int>> futures;
    int outcome = 0;
    {
        ThreadPool pool(kCutThreads);
        size_t k = 0;
        auto cut_all = [&](const auto& items) {
            for (const auto& item : items) {
                using Item = std::decay_t<decltype(item)>;
                // k advances here on the calling thread, so an item's slot doesn't depend on which
                // worker runs first.
                futures.push_back(pool.enqueue(&cut_and_save_item<Item>, std::ref(img), folder, std::cref(item),
                                               std::ref(results[k++])));
            }
        };
        cut_all(boxes);
        cut_all(completions);
        cut_all(chooseFields);
        // The loop goes on after a failed cut, so the remaining cuts are still waited for.
        for (auto& f : futures)
            if (f.get() != 0) outcome = quarn::kOutputNotWritten;
    }
    return outcome;
}

// The return value is 0 on each path; callers learn the outcome from page->nStatus.
int CPaperParse::parse_single_paper(int index, result::SinglePaperInfo* page, std::vector<SpliteTT>* splite,
                                    std::vector<MergeTT>* merge) {
    QLOG(Debug) << "CPaperParse::parse_single_paper" << " get in!";
    const size_t i = static_cast<size_t>(index);
    if (vecTotalImages[i].empty()) QLOG(Info) << "vecTotalImages[" << index << "].empty()";
    // Recorded before the match check, because copy_scans_to_error needs the path of unmatched
    // pages too.
    page->vecScanPaths.push_back(vecImagePaths[i]);

    const analysis::MatchResult& res = vecMatchResults[i];
    // The range check guards the later lookups in pTemplates and vecTemplateGrays.
    if (!res.mathed || res.templateIndex < 0 || res.templateIndex >= tpNumber) {
        QLOG(Info) << "pmatch.mathed!";
        // On this path nPageId is the scan's index; a registered page gets its template index
        // instead.
        page->nPageId = index;
        // A matched record with an unusable template index becomes kStatusNotMatched, while an
        // unmatched one keeps its own status.
        page->nStatus = res.mathed ? analysis::kStatusNotMatched : res.status;
        return 0;
    }
    const preinfo::PaperTemplateInfo& tp = (*pTemplates)[static_cast<size_t>(res.templateIndex)];
    cv::Mat imgSrc = warp_to_template(vecTotalImages[i], res, tp);
    if (imgSrc.empty()) QLOG(Info) << "after warpAffine imgSrc empty() ";

    char name[100];
    std::snprintf(name, sizeof name, "img_%d.jpg", res.templateIndex + 1);
    if (!page->strPaperPath.empty()) {
        const std::string path = join_path(page->strPaperPath, name);
        // A failed write only marks the page, and reading goes on; paper_record later carries the
        // mark to the paper.
        if (!write_img(path, imgSrc, kJpegQuality)) mark_output_not_written(*page);
        if (!file_exists(path)) QLOG(Info) << path << "  file not exist! after writer_img() ! ";
        page->vecUrlAPath.push_back(path);
    }
    page->nPageId = res.templateIndex;

    cv::Mat gray = quarn::recycled_image();
    if (imgSrc.channels() == 3) {
        cv::cvtColor(imgSrc, gray, cv::COLOR_BGR2GRAY);
    } else {
        // Here gray shares the pixels of imgSrc, which the data pointer comparison further down
        // detects.
        gray = imgSrc;
    }
    QLOG(Info) << "after cvtColor log";
    if (gray.empty()) QLOG(Info) << "Gray img empty() ";
    if (imgSrc.empty()) {
        QLOG(Info) << "imgSrc.empty()";
        return 0;  // nothing to cut or read on an empty warp
    }

    // Sized before any task starts, because a later resize could move the entries that running
    // tasks refer to.
    page->vecSubjRes.resize(tp.vecBoxInfo.size() + tp.vecQuestionCompletion.size() +
                            tp.vecSubjectiveChooseField.size());
    std::vector<std::future<int>> vecScoreRes;
    // Declared after imgSrc and vecScoreRes, so the pool is destroyed before them on leaving the
    // function.
    ThreadPool poolScore(kScoreThreads);
    start_score_tasks(imgSrc, res.templateIndex, tp.vecBoxInfo, tp.vecQuestionCompletion,
                      tp.vecSubjectiveChooseField, page->vecSubjRes, poolScore, vecScoreRes, vecNoColour[i] != 0);
    if (cut_subjective_items(imgSrc, page->strPaperPath, tp.vecBoxInfo, tp.vecQuestionCompletion,
                             tp.vecSubjectiveChooseField, page->vecSubjRes) != 0)
        mark_output_not_written(*page);

    parse_codes(gray, tp.vecCodeInfo, page->strBarCode, page->strQrCode);
    parse_fill_number(gray, tp.vecFillStuNumber, page->strStuNumber);
    parse_fill_number_items(gray, tp.vec_FillStuNumber, page->strStuNumber);
    parse_absence(gray, tp.vecAbsenceMark, page->nAbsent);
    // The rest reads the grey page alone. A colour page is let go once the score reader is done
    // with it, before the choice reader makes its own colour copy of the page, which then takes
    // its buffer: a 300-dpi colour page and that copy are 26 MB each.
    if (imgSrc.data != gray.data) {
        for (auto& f : vecScoreRes) f.get();
        // A future can be read only once, so the list is emptied to give the final loop nothing to
        // read again.
        vecScoreRes.clear();
        imgSrc.release();
    }
    const cv::Mat& printed = vecTemplateGrays[static_cast<size_t>(res.templateIndex)];
    parse_choices(gray, tp.vecQuestionChoice, page->vecChoiceRes, printed);
    parse_choices(gray, tp.vec_QuestionChoice, page->vecChoiceRes, printed);
    parse_choose_marks(gray, page->strPaperPath, tp, splite, merge, res.templateIndex);

    // Still has work only when gray shares the page's pixels.
    for (auto& f : vecScoreRes) f.get();
    return 0;
}
