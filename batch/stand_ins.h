// Temporary stand-ins for the mark readers until they are merged: they read no marks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/template_items.h"

class CScoreInfer {
public:
    CScoreInfer(int /*nets*/, std::string /*modelDir*/) {}
    int infer_score_box(cv::Mat& /*page*/, cv::Rect /*box*/, unsigned /*net*/, int /*cells*/, int /*mode*/,
                        int /*batch*/, std::vector<int>& /*out*/) {
        return 0;
    }
};

struct ChoiceNeedInfo {
    std::vector<cv::Rect> vecQuestionRects;
    std::vector<std::vector<cv::Rect>> vecOptionRects;
    std::vector<bool> vecMulti;
    std::vector<int> vecQtNums;
    cv::Mat imgGray;
};

struct AnalyseResult {
    int nItems = 0;
    std::map<int, std::vector<int>> mapItemIds;
    std::map<int, std::vector<bool>> mapMarks;
    std::map<int, bool> mapMulti;
    int nRefGray = 0;
};

namespace newtry {
class ChoiceAnalysis {
public:
    AnalyseResult analyse(const ChoiceNeedInfo& /*needInfo*/) { return {}; }
};
}  // namespace newtry

class CParseFillNumber {
public:
    CParseFillNumber() = default;
    CParseFillNumber(const cv::Mat& /*img*/, int, int, int, int, int, int, int, int, int, bool, double, double) {}
    void parse_by_grid() {}
    int parse_by_items(const cv::Mat& /*img*/, const preinfo::_FillStuNumber& /*field*/) { return 0; }
    std::string get_result() const { return strResult; }
    bool is_filled(const cv::Mat& /*img*/, const cv::Rect& /*box*/) { return false; }

private:
    std::string strResult;
};

namespace quarn {
inline std::string read_code_box(const cv::Mat& /*region*/, int /*boxType*/) { return ""; }
}  // namespace quarn
