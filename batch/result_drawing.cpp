// Result drawing of the pages of a registered paper into the batch's "analysis" folder.
#include "batch/result_drawing.h"

#include <algorithm>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/page_rects.h"
#include "batch/paper_parse.h"
#include "common/atomic_file.h"
#include "common/card_types.h"
#include "common/logger.h"
#include "common/path_util.h"
#include "common/template_page.h"

namespace {

const cv::Scalar kRed(0, 0, 255);
const cv::Scalar kGreen(0, 255, 0);
const cv::Scalar kBlack(0, 0, 0);
const cv::Scalar kScoreBoxColour(0, 225, 125);
const cv::Scalar kValueLabelColour(255, 0, 255);
const cv::Scalar kNumberLabelColour(200, 20, 222);
constexpr int kOutline = 2;
constexpr int kFontFace = cv::FONT_HERSHEY_COMPLEX;
constexpr double kFontScale = 0.7;
constexpr int kFontThickness = 1;
constexpr int kLabelPad = 10;     // label box: the text's size plus this
constexpr int kRowLabelPad = 5;   // label box beside a merge row: the text's width plus this
constexpr int kTextBaseline = 5;  // text origin below the label box's top: the text height plus this
constexpr int kValueLabelGap = 2; // between a score cell and its label below
// Start of the frame of a student-number field, widened by every bubble walked.
constexpr int kFrameStart = 10000;

// Ties the absence label's wording to its fill colour, so that a single condition picks both and
// they cannot disagree.
struct LabelColours {
    const char* text;
    cv::Scalar colour;
};

// Measures with the same face, scale and thickness that put_label writes with; change one without
// the other and the boxes stop fitting their text. The height returned is the part above the
// baseline only. What hangs below it is dropped here and has to fit into the label padding.
cv::Size text_size(const std::string& text) {
    int baseline = 0;
    return cv::getTextSize(text, kFontFace, kFontScale, kFontThickness, &baseline);
}

void outline(cv::Mat& img, const cv::Rect& r, const cv::Scalar& colour) {
    cv::rectangle(img, r, colour, kOutline, cv::LINE_8);
}

// Fills the label box and writes the text in black at its left edge.
void put_label(cv::Mat& img, const std::string& text, const cv::Rect& box, int textHeight, const cv::Scalar& colour) {
    // The fill comes first, since it would otherwise cover the text.
    cv::rectangle(img, box, colour, cv::FILLED, cv::LINE_8);
    // OpenCV takes the text's origin at its baseline, not its top, hence the text height in the
    // sum. For text 15 high in a box at y = 76, the baseline is at 76 + 15 + 5 = 96; a box of
    // height 15 + 10 leaves 5 pixels under it.
    cv::putText(img, text, cv::Point(box.x, box.y + textHeight + kTextBaseline), kFontFace, kFontScale, kBlack,
                kFontThickness, cv::LINE_8);
}

// A label on the top edge of rect, or at the image top when there is no room above.
void label_on_top(cv::Mat& img, const cv::Rect& rect, const std::string& text, const cv::Scalar& colour) {
    const cv::Size t = text_size(text);
    // The + 1 lets the label's last row fall on the item's top row. With rect.y = 100 and text 15
    // high the box starts at 101 - 25 = 76 and covers rows 76 to 100. With rect.y = 10 the result
    // would be -14, so the label starts at 0 and lies partly over the item. Only the top is
    // clamped: a label that is too wide is cut at the image's right edge.
    const cv::Rect box(rect.x, std::max(rect.y + 1 - (t.height + kLabelPad), 0), t.width + kLabelPad,
                       t.height + kLabelPad);
    put_label(img, text, box, t.height, colour);
}

// The scan's file name, or empty when the path ends in no file name.
std::string scan_file_name(const std::string& path) {
    // Either kind of slash ends a folder name, so "a/b\c.jpg" gives "c.jpg". A path ending in a
    // slash gives an empty name, which picture_path treats as no picture.
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Joined to a folder, these would name the folder itself or its parent instead of a file in
    // it.
    if (name == "." || name == "..") return std::string();
    return name;
}

// Where the picture of a page goes: the batch folder's "analysis", under the scan's file name;
// empty when there is no such folder or no scan name.
std::string picture_path(const result::SinglePaperInfo& page) {
    if (page.strPaperPath.empty() || page.vecScanPaths.empty()) return std::string();
    const std::string name = scan_file_name(page.vecScanPaths.front());
    if (name.empty()) return std::string();
    const std::string folder = join_path(get_parent_dir(page.strPaperPath), "analysis");
    // With the error code passed in, a folder that cannot be examined counts as absent instead of
    // raising an exception that would leave the drawing.
    boost::system::error_code ec;
    if (!boost::filesystem::is_directory(folder, ec)) return std::string();
    return join_path(folder, name);
}

}  // namespace

// Item needs nothing but a box that quarn::to_rect accepts. One label serves the whole list, so
// items needing different labels take separate calls.
template <class Item>
void draw_items(const std::vector<Item>& items, cv::Mat& img, const std::string& label, const cv::Scalar& colour) {
    for (const Item& item : items) {
        const cv::Rect r = quarn::to_rect(item.box);
        outline(img, r, kRed);
        label_on_top(img, r, label, colour);
    }
}

template <class Question>
void draw_choice_marks(const std::vector<Question>& questions, cv::Mat& img, const result::SinglePaperInfo& page) {
    for (const Question& q : questions) {
        // Guards the vecIds.back() below, which is undefined for an empty list.
        if (q.vecIds.empty()) continue;
        // The choice reader files a question's result under its last number.
        const auto found = std::find_if(page.vecChoiceRes.begin(), page.vecChoiceRes.end(),
                                        [&](const result::ChoiceResult& r) { return r.nQtNo == q.vecIds.back(); });
        // A question without a result gets no option outlines at all, which tells it apart from
        // one that was read and found unmarked, whose options are all green.
        if (found == page.vecChoiceRes.end()) continue;
        const std::vector<bool>& marks = found->vecMarks;
        // Option i goes with mark i, and the shorter list ends the walk: with 4 options and 3
        // marks the fourth option stays without an outline.
        for (size_t i = 0; i < q.vecOptions.size() && i < marks.size(); ++i)
            outline(img, quarn::to_rect(q.vecOptions[i].box), marks[i] ? kRed : kGreen);
    }
}

template <class Item>
void draw_score_cells(const std::vector<Item>& items, cv::Mat& img, const result::SinglePaperInfo& page) {
    for (const Item& item : items) {
        const preinfo::SocringArea& score = item.scoreBox;
        if (!score.valid) continue;
        const cv::Rect box = quarn::to_rect(score.box);
        // Drawn before the result is looked up, so a valid score box shows even when nothing was
        // read for it.
        outline(img, box, kScoreBoxColour);
        const auto found = std::find_if(page.vecSubjRes.begin(), page.vecSubjRes.end(),
                                        [&](const result::SubjectiveResult& r) { return r.nId == item.nID; });
        // The cell count is the divisor on the next line, so zero must not get past here.
        if (found == page.vecSubjRes.end() || score.cellCount <= 0) continue;
        const double cellWidth = score.box.width / score.cellCount;
        const std::vector<int32_t>& values = found->vecCellValues;
        for (size_t k = 0; k < values.size(); ++k) {
            if (values[k] <= 0) continue;  // unmarked, or not read
            // Value k belongs to the k-th cell from the left. The offset is multiplied out afresh
            // for each cell, so truncation does not add up along the row. A box at x = 200, 100
            // wide with 3 cells, puts cell 2 at 266 with a width of 33.
            const cv::Rect cell(static_cast<int>(box.x + static_cast<double>(k) * cellWidth), box.y,
                                static_cast<int>(cellWidth), box.height);
            outline(img, cell, kRed);
            const std::string text = std::to_string(values[k]);
            const cv::Size t = text_size(text);
            const cv::Rect label(cell.x, cell.y + cell.height + kValueLabelGap, t.width + kLabelPad,
                                 t.height + kLabelPad);
            put_label(img, text, label, t.height, kValueLabelColour);
        }
    }
}

void draw_fill_number(const std::vector<preinfo::_FillStuNumber>& fields, cv::Mat& img, const std::string& number) {
    for (const preinfo::_FillStuNumber& field : fields) {
        // The bounds start inside out, so that the first bubble replaces all four; this holds for
        // coordinates below kFrameStart.
        int left = kFrameStart, top = kFrameStart, right = 0, bottom = 0;
        size_t k = 0;
        // Each column uses up one character of the number, in the order the container yields them,
        // and the shorter of the two ends the walk. Every field starts again at the first
        // character.
        for (auto column = field.columns.begin(); column != field.columns.end() && k < number.size(); ++column, ++k) {
            const char c = number[k];
            // A bubble's position in its column is the digit it stands for: '7' makes bubble 7
            // red. A space, a digit that was not read, becomes -1, which matches no position and
            // leaves the column green.
            const int marked = c == ' ' ? -1 : c - '0';
            for (size_t j = 0; j < column->second.size(); ++j) {
                const cv::Rect r = quarn::to_rect(column->second[j].box);
                outline(img, r, static_cast<int>(j) == marked ? kRed : kGreen);
                left = std::min(left, r.x);
                top = std::min(top, r.y);
                right = std::max(right, r.x + r.width);
                bottom = std::max(bottom, r.y + r.height);
            }
        }
        if (k == 0) continue;  // no column walked: an empty frame
        const cv::Rect frame(left, top, right - left, bottom - top);
        outline(img, frame, kRed);
        label_on_top(img, frame, number, kNumberLabelColour);
    }
}

// The vectors of a record run in parallel: entry j of each describes the same bubble or row. A
// record may hold entries of several pages, so the page is tested per entry. Apart from vecChosen,
// the vectors are indexed without a length check and must be at least as long as vecPages.
void draw_split_merge(cv::Mat& img, int page, const std::vector<SpliteTT>& splite, const std::vector<MergeTT>& merge) {
    for (const SpliteTT& rec : splite)
        for (size_t j = 0; j < rec.vecPages.size(); ++j)
            if (rec.vecPages[j] == page) outline(img, rec.vecRects[j], rec.vecRatios[j] != 0.0 ? kRed : kGreen);
    for (const MergeTT& rec : merge) {
        for (size_t j = 0; j < rec.vecPages.size(); ++j) {
            if (rec.vecPages[j] != page) continue;
            // An entry without a recorded choice is treated like -1, nothing chosen, and its row
            // is outlined in green.
            const int c = j < rec.vecChosen.size() ? rec.vecChosen[j] : -1;
            const cv::Rect& r = rec.vecRects[j];
            outline(img, r, c != -1 ? kRed : kGreen);
            const std::vector<int32_t>& numbers = rec.vecQtLists[j];
            if (c < 0 || static_cast<size_t>(c) >= numbers.size()) continue;  // no question to name
            // The choice is a position in the row's own question list, not a question number: with
            // {21, 22, 23} and c = 1 the label reads "22".
            const std::string text = std::to_string(numbers[static_cast<size_t>(c)]);
            const cv::Size t = text_size(text);
            // The label starts at the row's right edge and takes the row's height, so it leaves
            // the bubbles visible.
            put_label(img, text, cv::Rect(r.x + r.width, r.y, t.width + kRowLabelPad, r.height), t.height,
                      kValueLabelColour);
        }
    }
}

// The template bodies are in this source file, so other files can link only to the types
// instantiated here. Calling one of these functions elsewhere with a new item type needs a line in
// this list.
template void draw_items(const std::vector<preinfo::LocationPoint>&, cv::Mat&, const std::string&, const cv::Scalar&);
template void draw_items(const std::vector<preinfo::LocationArea>&, cv::Mat&, const std::string&, const cv::Scalar&);
template void draw_items(const std::vector<preinfo::LocationCrossPoint>&, cv::Mat&, const std::string&,
                         const cv::Scalar&);
template void draw_items(const std::vector<preinfo::BoxInfo>&, cv::Mat&, const std::string&, const cv::Scalar&);
template void draw_items(const std::vector<preinfo::QuestionCompletion>&, cv::Mat&, const std::string&,
                         const cv::Scalar&);
template void draw_items(const std::vector<preinfo::FillStuNumber>&, cv::Mat&, const std::string&, const cv::Scalar&);
template void draw_items(const std::vector<preinfo::SubjectiveChooseField>&, cv::Mat&, const std::string&,
                         const cv::Scalar&);
template void draw_items(const std::vector<preinfo::CodeInfo>&, cv::Mat&, const std::string&, const cv::Scalar&);
template void draw_items(const std::vector<preinfo::AbsenceMark>&, cv::Mat&, const std::string&, const cv::Scalar&);
template void draw_choice_marks(const std::vector<preinfo::QuestionChoice>&, cv::Mat&, const result::SinglePaperInfo&);
template void draw_choice_marks(const std::vector<preinfo::_QuestionChoice>&, cv::Mat&, const result::SinglePaperInfo&);
template void draw_score_cells(const std::vector<preinfo::BoxInfo>&, cv::Mat&, const result::SinglePaperInfo&);
template void draw_score_cells(const std::vector<preinfo::QuestionCompletion>&, cv::Mat&,
                               const result::SinglePaperInfo&);
template void draw_score_cells(const std::vector<preinfo::SubjectiveChooseField>&, cv::Mat&,
                               const result::SinglePaperInfo&);

// Loads the page's warped image, draws the template's items and then the readings over them, and
// writes the picture. Every outcome returns 0, so a caller cannot tell from the code whether a
// picture was made; the log tells. splite and merge are dereferenced without a test and must not
// be null.
int CPaperParse::draw_paper_result(const result::SinglePaperInfo& page, const std::vector<SpliteTT>* splite,
                                   const std::vector<MergeTT>* merge) {
    if (page.vecUrlAPath.empty()) {
        QLOG(Trace) << " draw_paper_result paper.vecUrlAPath.empty() ";
        return 0;
    }
    // Read as colour so that a gray file also yields the three channels the coloured outlines
    // need.
    cv::Mat img = cv::imread(page.vecUrlAPath.front(), cv::IMREAD_COLOR);
    if (img.empty()) {
        QLOG(Trace) << " draw_paper_result img.empty(): " << page.vecUrlAPath.front();
        return 0;
    }
    // nPageId indexes the templates below, so both ends are checked; this relies on tpNumber not
    // exceeding the size of *pTemplates.
    if (page.nPageId < 0 || page.nPageId >= tpNumber) {
        QLOG(Trace) << " draw_paper_result idx < 0 || idx >= tpNumber ";
        return 0;
    }
    const preinfo::PaperTemplateInfo& tp = (*pTemplates)[static_cast<size_t>(page.nPageId)];

    // Later drawing covers earlier drawing. The plain red item outlines therefore come first, and
    // the red and green reading results after them stay visible where they overlap.
    draw_items(tp.vecLocationPoint, img, "Pts", cv::Scalar(100, 255, 200));
    draw_items(tp.vecLocationArea, img, "Las", cv::Scalar(255, 255, 200));
    draw_items(tp.vecLocationCrossPoint, img, "cross", cv::Scalar(255, 255, 200));
    draw_items(tp.vecBoxInfo, img, "Solve", cv::Scalar(255, 0, 255));
    draw_items(tp.vecQuestionCompletion, img, "TK", cv::Scalar(255, 20, 180));
    draw_items(tp.vecFillStuNumber, img, page.strStuNumber, cv::Scalar(225, 100, 255));
    draw_items(tp.vecSubjectiveChooseField, img, "C-Solve", cv::Scalar(199, 20, 255));
    for (const preinfo::CodeInfo& code : tp.vecCodeInfo) {
        // Every box type other than STU_BARCODE is labelled as a QR code.
        const std::string label =
            code.boxType == preinfo::STU_BARCODE ? "barCode: " + page.strBarCode : "QrCode: " + page.strQrCode;
        // Wrapped in a list of one because the label depends on the code's own type.
        draw_items(std::vector<preinfo::CodeInfo>{code}, img, label, cv::Scalar(255, 80, 200));
    }
    // draw_items outlines the mark in red either way; only the label and its fill show whether the
    // student was absent.
    const LabelColours absence = page.nAbsent != 0 ? LabelColours{" Y", cv::Scalar(0, 0, 225)}
                                                   : LabelColours{" N", cv::Scalar(0, 255, 0)};
    draw_items(tp.vecAbsenceMark, img, absence.text, absence.colour);
    draw_choice_marks(tp.vecQuestionChoice, img, page);
    draw_choice_marks(tp.vec_QuestionChoice, img, page);
    draw_fill_number(tp.vec_FillStuNumber, img, page.strStuNumber);
    draw_score_cells(tp.vecBoxInfo, img, page);
    draw_score_cells(tp.vecQuestionCompletion, img, page);
    draw_score_cells(tp.vecSubjectiveChooseField, img, page);
    draw_split_merge(img, page.nPageId, *splite, *merge);

    const std::string path = picture_path(page);
    if (path.empty()) return 0;
    // An extension the image library cannot write (the picture takes the scan's) or a full disk:
    // the paper and the batch go on without the picture.
    std::string error;
    // Replacing lets a repeated run over the same scan renew its picture.
    if (quarn::write_image_atomically(path, img, {}, quarn::Existing::kReplace, &error) != quarn::FileWrite::kWritten) {
        QLOG(Trace) << "draw paper result not written: " << path << " " << error;
        return 0;
    }
    QLOG(Info) << "draw paper result: " << path;
    return 0;
}
