// Temporary stand-in for the score reader until it is merged: it reads no marks.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

class CScoreInfer {
public:
    CScoreInfer(int /*nets*/, std::string /*modelDir*/) {}
    int infer_score_box(cv::Mat& /*page*/, cv::Rect /*box*/, unsigned /*net*/, int /*cells*/, int /*mode*/,
                        int /*batch*/, std::vector<int>& /*out*/) {
        return 0;
    }
};
