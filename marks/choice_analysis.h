// The option-bubble reader: measures every option box of the objective questions of one
// registered grey page, decides the page's fill level from all of them together, and classifies
// each question's options as filled, blank or uncertain.
#pragma once

#include <map>
#include <vector>

#include <opencv2/core.hpp>

// Input of the reader, filled by the paper driver. The boxes are in template-page pixels.
struct ChoiceNeedInfo {
    std::vector<cv::Rect> vecQuestionRects;             // one box per question
    std::vector<std::vector<cv::Rect>> vecOptionRects;  // question i: its option boxes in order
    std::vector<bool> vecMulti;                         // true: the question takes several answers
    std::vector<int> vecQtNums;                         // question number of question i
    cv::Mat imgGray;                                    // 8-bit one-channel page, warped
    // The template page image in the same frame (8-bit one-channel, the page's size), or empty.
    // Given, every option's blank reference is at least the template's own dark count in that
    // option: what is printed there (a bold letter) is not pencil.
    cv::Mat imgTemplate;
};

// Output of the reader.
struct AnalyseResult {
    // Capacity for all options of one page.
    static constexpr int kMaxItems = 2048;

    // One measured option box.
    struct itemResult {
        int nDark;        // pixels darker than the measuring threshold
        int nLight;       // pixels in the 39 levels just below the threshold and above 128
        int nDarkest;     // dark pixels within 40 levels of the region's darkest pixel
        double mo_hu_du;  // blur ratio, 0 to 5
        double fill;      // nDark / area
        int meanGray;     // mean grey of the dark pixels, 255 when there are none
        int area;         // pixels of the measured region
        int nEdge;        // mid-grey pixels with a much darker pixel within two pixels
        float blankRef;   // area x the page's fill level, set by the decision
        cv::Rect rect;    // the option box
        int nPrintDark = -1;  // dark pixels of the same region on the template image; -1 without one
        float printRef = -1;  // nPrintDark as dark as the page shows print, set by the decision; -1 without
    };

    int nItems;                                 // records used in arrItems
    std::map<int, std::vector<int>> mapItemIds; // question number -> indexes into arrItems
    std::map<int, std::vector<bool>> mapMarks;  // question number -> one mark per classified option
    std::map<int, bool> mapMulti;               // question number -> several-answer flag
    int nRefGray;                               // grey level the measurement started from
    itemResult arrItems[kMaxItems];

    // The same results by question position (the order of ChoiceNeedInfo). The maps above keep the
    // first question of a number; these keep every question, so two questions that share a number
    // are both measured, counted in the fill level and classified. A question whose options do not
    // fit into arrItems is refused: empty lists here, and no entry in the maps.
    std::vector<int> vecQtNums;
    std::vector<bool> vecQtMulti;
    std::vector<std::vector<int>> vecQtItemIds;
    std::vector<std::vector<bool>> vecQtMarks;
};

namespace newtry {

class ChoiceAnalysis {
public:
    ChoiceAnalysis();
    ~ChoiceAnalysis();

    // Reads all questions of the page. Reports no error: what it cannot read comes back as empty
    // maps and lists.
    AnalyseResult analyse(const ChoiceNeedInfo& needInfo);

    // Grey of the paper just outside the question boxes; -1 for an empty image or no boxes, 0 when
    // no box has bright paper around it.
    int get_background_gray(const cv::Mat& imgGray, const std::vector<cv::Rect>& vecQuestionRects);

    // Measures one option box (with its right column and bottom row, clipped to the image) into item.
    void measure_item(const cv::Mat& imgGray, const cv::Rect& rect, int thr, AnalyseResult::itemResult& item);

    // Splits the page's fills into unfilled paper and marks, sets every record's blankRef.
    // Returns -1 when no option record is listed, 1 when the measurement looks implausible (the
    // page is then measured again), 0 otherwise.
    int decide_fill_level(AnalyseResult& result);

    // Classifies every question's options, writes the marks and draws the boxes into imgResult.
    void classify_and_draw(cv::Mat imgGray, AnalyseResult& result);

    // The first state the classification gives one option, before the rules that weigh a
    // question's options against each other: 0 blank, 1 uncertain, 2 filled. D is its dark count,
    // A its area, R its blank reference, Dmin and Dmax the smallest and largest dark count of its
    // question.
    static int first_state(double D, double A, double R, double Dmin, double Dmax);

    // Prefix variances, suffix variances and split sums of values (length at least 2): entry j of
    // the third list is the variance of values[0..j] plus that of values[j+1..].
    static std::vector<std::vector<double>> split_variance_profiles(const std::vector<double>& values);

    // Population variance of the first (front) or last n values; 0 for n of 0.
    static double segment_variance(const std::vector<double>& values, int n, bool front);

    cv::Mat imgResult;  // colour copy of the page with the option boxes drawn in

private:
    void measure_all(const ChoiceNeedInfo& needInfo, int thr, AnalyseResult& result, cv::Rect* unionBox);
    std::vector<bool> classify_question(const AnalyseResult& result, const std::vector<int>& ids, bool multi);
};

}  // namespace newtry
