// Robust 2-D affine estimation from point pairs: RANSAC over three-pair subsets with an exact
// affine kernel. The random generator starts from a fixed state in every call, so the same input
// always gives the same model, mask and count.
#pragma once

#include <opencv2/core.hpp>

class Affine2DEstimator0 {
public:
    Affine2DEstimator0();

    // Plain RANSAC loop. m1, m2: one row of N CV_64FC2 points; model: 2 x 3 CV_64F mapping m1
    // onto m2; mask: 1 x N CV_8U, 1 at the inliers of the chosen model.
    // Returns the inlier count of the best model, 0 when there is none (fewer than 3 pairs,
    // shapes that differ, no usable subset, or no model with more than 2 inliers).
    int findModelRansac(const cv::Mat& m1, const cv::Mat& m2, cv::Mat& model, cv::Mat& mask,
                        double threshold, double confidence, int maxIters);

    // The same loop run for at least 150 iterations; among models with equally many inliers the
    // one with the strictly smaller sum of inlier distances wins.
    int findModelRansacTieBreak(const cv::Mat& m1, const cv::Mat& m2, cv::Mat& model,
                                cv::Mat& mask, double threshold, double confidence, int maxIters);

    // Draws three pairs with distinct indexes whose points are neither coincident nor collinear
    // on either side. Returns false when no such subset was found within maxAttempts rejections.
    bool drawRandomSubset(const cv::Mat& m1, const cv::Mat& m2, cv::Mat& ms1, cv::Mat& ms2,
                          int maxAttempts);

    // Tests the newest of the first k points of ms against the earlier ones.
    bool isSubsetUsable(const cv::Mat& ms, int k) const;

    // Exact affine through the three pairs of ms1/ms2 into models (2 x 3). Returns the number of
    // models written: 1, or 0 when the three first-side points admit no unique affine.
    int runKernel(const cv::Mat& ms1, const cv::Mat& ms2, cv::Mat& models) const;

    // The affine taking p[i] to q[i]; an empty matrix when the system is singular.
    static cv::Mat affineFromTriplet(const cv::Point2d p[3], const cv::Point2d q[3]);

    // Fills err with the distances and mask with 1 where threshold^2 >= distance (the distance
    // itself, not its square, is compared). Returns the number of inliers.
    int countInliers(const cv::Mat& m1, const cv::Mat& m2, const cv::Mat& model, cv::Mat& err,
                     cv::Mat& mask, double threshold) const;

    // err[i] = |model(m1[i]) - m2[i]| as floats. Returns N.
    int computeDistances(const cv::Mat& m1, const cv::Mat& m2, const cv::Mat& model,
                         cv::Mat& err) const;

    // New iteration limit for confidence p and outlier ratio ep; never above maxIters.
    static int RANSACUpdateNumIters(double p, double ep, int modelPoints, int maxIters);

private:
    int ransac_loop(const cv::Mat& m1, const cv::Mat& m2, cv::Mat& model, cv::Mat& mask,
                    double threshold, double confidence, int maxIters, bool tieBreak);

    cv::RNG rng;
    int modelPoints;
    cv::Size modelSize;
    int maxBasicSolutions;
    bool checkPartialSubsets;
};

// Sum of err[i] over the pairs with mask[i] != 0.
double sumInlierError(const cv::Mat& err, const cv::Mat& mask);

// from, to: N single-precision 2-D points each (vectors of cv::Point2f). out: 2 x 3 CV_64F
// mapping from onto to; inliers: 1 x N CV_8U. A threshold <= 0 becomes 3.0, a confidence outside
// (DBL_EPSILON, 1 - DBL_EPSILON) becomes 0.99.
// Returns the inlier count, 0 when no model was found (the matrix is then undefined). Raises an
// OpenCV assertion error when the lists are not N valid points of equal length (also when empty).
int estimateAffine2D_Self(cv::InputArray from, cv::InputArray to, cv::OutputArray out,
                          cv::OutputArray inliers, double threshold, double confidence);

// As estimateAffine2D_Self with the tie-breaking loop (at least 150 iterations).
int estimateAffine2D_Out(cv::InputArray from, cv::InputArray to, cv::OutputArray out,
                         cv::OutputArray inliers, double threshold, double confidence);
