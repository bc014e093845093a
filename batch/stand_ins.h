// Temporary stand-in for the score reader while the model folder has no model files: it reads
// no marks. The real reader (marks/score_infer.h) throws without them.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace quarn {

// Same interface as CScoreInfer; a type of its own, so that both can live in one program.
class ScoreInferStandIn {
public:
    ScoreInferStandIn(int /*nets*/, std::string /*modelDir*/) {}
    int infer_score_box(cv::Mat& /*page*/, cv::Rect /*box*/, unsigned /*net*/, int /*cells*/, int /*mode*/,
                        int /*batch*/, std::vector<int>& /*out*/) {
        return 0;
    }
};

}  // namespace quarn
