// Mark reading on a warped page: which template items are read, with which reader arguments, and
// where the answers land in the page record.
#include "batch/page_rects.h"
#include "batch/paper_parse.h"
#include "common/card_types.h"
#include "common/paper_result.h"
#include "common/recycled_images.h"
#include "common/template_items.h"
#include "common/template_page.h"
#include "common/thread_pool.h"
#include "marks/choice_analysis.h"
#include "marks/code_reader.h"
#include "marks/parse_fill_number.h"
#include "marks/score_infer.h"

namespace {

// Score reader modes: listed scores run mode 3, every other kind mode 2.
constexpr int kScoreModeListed = 3;
constexpr int kScoreModeDefault = 2;
constexpr int kScoreTypeListed = 3;
constexpr int kScoreTypeTensUnits = 2;

}  // namespace

int CPaperParse::start_score_tasks(cv::Mat& img, int pageIndex, const std::vector<preinfo::BoxInfo>& boxes,
                                   const std::vector<preinfo::QuestionCompletion>& completions,
                                   const std::vector<preinfo::SubjectiveChooseField>& chooseFields,
                                   std::vector<result::SubjectiveResult>& results, ThreadPool& poolScore,
                                   std::vector<std::future<int>>& vecScoreRes, bool noColour) {
    size_t k = 0;  // counts every item, read or not, so result k stays item k's
    // Taken on this thread: the score thread has no reader bound.
    CScoreInfer& reader = score_reader();
    auto start_all = [&](const auto& items) {
        for (const auto& item : items) {
            result::SubjectiveResult& res = results[k++];
            const preinfo::SocringArea& score = item.scoreBox;
            if (!score.valid) continue;
            const size_t cells = static_cast<size_t>(std::max(0, score.cellCount));
            if (noColour) {
                res.vecCellValues.assign(cells, result::kScoreCellNotRead);
                continue;
            }
            res.vecCellValues.assign(cells, 0);
            const int mode = score.scoreType == kScoreTypeListed ? kScoreModeListed : kScoreModeDefault;
            const int batch = (score.halfPoint || score.scoreType == kScoreTypeTensUnits) ? 1 : 0;
            vecScoreRes.push_back(poolScore.enqueue(&CPaperParse::infer_score_task, this, std::ref(reader), std::ref(img),
                                                    quarn::to_rect(score.box), static_cast<unsigned>(pageIndex),
                                                    score.cellCount, mode, batch, std::ref(res.vecCellValues)));
        }
    };
    start_all(boxes);
    start_all(completions);
    start_all(chooseFields);
    return 0;
}

int CPaperParse::infer_score_task(CScoreInfer& reader, cv::Mat& img, cv::Rect box, unsigned net, int cells,
                                  int mode, int batch, std::vector<int>& values) {
    // The box goes to the reader as the template gives it. Clipped to the page, its part inside
    // would be split into the template's cell count and a mark reported in the wrong cell; the
    // reader fails such a box instead (-1) and leaves every cell unmarked.
    reader.infer_score_box(img, box, net, cells, mode, batch, values);
    return 0;
}

int CPaperParse::parse_codes(const cv::Mat& gray, const std::vector<preinfo::CodeInfo>& codes, std::string& barCode,
                             std::string& qrCode) {
    for (const preinfo::CodeInfo& code : codes) {
        if (code.boxType != preinfo::STU_BARCODE && code.boxType != preinfo::STU_QRCODE) continue;
        const cv::Rect rect = quarn::clip_rect(quarn::to_rect(code.box), gray);
        if (rect.area() <= 0) continue;
        // zbar over a threshold sweep first, ZXing when it finds nothing; a box without a text
        // leaves the field as it was.
        const std::string text = quarn::read_code_box(gray(rect), code.boxType);
        if (text.empty()) continue;
        (code.boxType == preinfo::STU_BARCODE ? barCode : qrCode) = text;
    }
    return 0;
}

int CPaperParse::parse_fill_number(const cv::Mat& gray, const std::vector<preinfo::FillStuNumber>& fields,
                                   std::string& number) {
    for (const preinfo::FillStuNumber& field : fields) {
        const cv::Rect rect = quarn::to_rect(field.box);
        CParseFillNumber reader(gray, rect.x, rect.y, rect.width, rect.height, field.direction, field.nCols,
                                field.nRows, static_cast<int>(field.optionWidth), static_cast<int>(field.optionHeight),
                                false, 0, 0);
        reader.parse_by_grid();
        number = reader.get_result();
    }
    return 0;
}

int CPaperParse::parse_fill_number_items(const cv::Mat& gray, const std::vector<preinfo::_FillStuNumber>& fields,
                                         std::string& number) {
    for (const preinfo::_FillStuNumber& field : fields) {
        CParseFillNumber reader;
        reader.parse_by_items(gray, field);
        number = reader.get_result();
    }
    return 0;
}

int CPaperParse::parse_absence(const cv::Mat& gray, const std::vector<preinfo::AbsenceMark>& marks, int32_t& absent) {
    CParseFillNumber reader;
    for (const preinfo::AbsenceMark& mark : marks) {
        const cv::Rect rect = quarn::clip_rect(quarn::to_rect(mark.box), gray);
        if (rect.area() <= 0 || !reader.is_filled(gray, rect)) continue;
        if (mark.boxType == preinfo::STU_QKBJ) absent = 1;
        if (mark.boxType == preinfo::STU_QKBJ2) absent = 2;
    }
    return 0;
}

template <class Question>
int CPaperParse::parse_choices(const cv::Mat& gray, const std::vector<Question>& questions,
                               std::vector<result::ChoiceResult>& out, const cv::Mat& printed) {
    if (questions.empty()) return 0;
    ChoiceNeedInfo needInfo;
    needInfo.imgGray = gray;
    // Print in a bubble (a bold option letter) is the bubble's blank reference, not a mark.
    needInfo.imgTemplate = printed;
    for (const Question& q : questions) {
        needInfo.vecQuestionRects.push_back(quarn::to_rect(q.box));
        std::vector<cv::Rect> options;
        for (const preinfo::TtItem& opt : q.vecOptions) options.push_back(quarn::to_rect(opt.box));
        needInfo.vecOptionRects.push_back(std::move(options));
        needInfo.vecMulti.push_back(q.boxType == preinfo::TT_XZT_MULTI);
        // A question without numbers has nothing to be looked up by; it gets no record below.
        needInfo.vecQtNums.push_back(q.vecIds.empty() ? -1 : q.vecIds.back());
    }
    newtry::ChoiceAnalysis analysis;
    // Its colour copy of the page takes the buffer of the copy before (common/recycled_images.h).
    analysis.imgResult = quarn::recycled_image();
    const AnalyseResult marks = analysis.analyse(needInfo);

    // Marks are taken by the question's position: two questions may share a number.
    for (size_t i = 0; i < questions.size() && i < marks.vecQtMarks.size(); ++i) {
        const Question& q = questions[i];
        if (q.vecIds.empty()) continue;
        const std::vector<bool>& qMarks = marks.vecQtMarks[i];
        if (qMarks.empty() && !q.vecOptions.empty()) continue;  // refused: past the reader's capacity
        result::ChoiceResult rec;
        rec.nId = q.nID;
        rec.nQtNo = q.vecIds.back();
        rec.nOptions = q.nOptions;
        rec.nKind = q.boxType;
        int marked = 0;
        for (size_t j = 0; j < qMarks.size(); ++j) {
            const bool set = qMarks[j];
            rec.vecMarks.push_back(set);
            if (!set) continue;
            ++marked;
            rec.nLastMarked = static_cast<int32_t>(j);
            rec.vecLabels.push_back(j < q.vecOptions.size() ? q.vecOptions[j].optName : std::string());
        }
        if (marked == 0) {
            rec.nStatus = result::kChoiceNoneMarked;
        } else if (marked == static_cast<int>(qMarks.size()) && q.boxType == preinfo::TT_XZT) {
            rec.nStatus = result::kChoiceAllMarkedSingle;
        }
        out.push_back(std::move(rec));
    }
    return 0;
}

template int CPaperParse::parse_choices(const cv::Mat&, const std::vector<preinfo::QuestionChoice>&,
                                        std::vector<result::ChoiceResult>&, const cv::Mat&);
template int CPaperParse::parse_choices(const cv::Mat&, const std::vector<preinfo::_QuestionChoice>&,
                                        std::vector<result::ChoiceResult>&, const cv::Mat&);
