/*
 * Fits a 2 x 3 affine transform that carries one point list onto another while ignoring pairs that
 * do not agree with it. The two public functions share estimate_affine, which checks and converts
 * the points and runs a fresh estimator; they differ in how ties are settled. The loop draws three
 * pairs, solves them exactly, counts the pairs the model fits and keeps the best model, which in
 * turn lowers the number of draws still needed. The result is the model of one triplet, not a
 * refit over its inliers, and the return value is its inlier count.
 */
#include "registration/affine2d_estimator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The generator starts from this state in every call, so registration is repeatable.
constexpr uint64 kRngSeed = 0xFFFFFFFFFFFFFFFFULL;
constexpr int kMaxIters = 2000;
constexpr int kMaxSubsetAttempts = 300;
// The tie-breaking loop keeps looking for a tighter model after the adaptive limit is reached.
constexpr int kMinTieBreakIters = 150;
constexpr double kDefaultThreshold = 3.0;
constexpr double kDefaultConfidence = 0.99;
constexpr double kNoError = 9999999.0;

int estimate_affine(cv::InputArray _from, cv::InputArray _to, cv::OutputArray _out,
                    cv::OutputArray _inliers, double threshold, double confidence, bool tieBreak,
                    const char* entry)
{
    cv::Mat from = _from.getMat();
    cv::Mat to = _to.getMat();
    // checkVector gives -1 unless the input is a list of two-component float points, so double or
    // integer points raise the error below.
    const int count = from.checkVector(2, CV_32F);
    if (!(count >= 0 && to.checkVector(2, CV_32F) == count)) {
        cv::error(cv::Error::StsAssert, "count >= 0 && to.checkVector(2, CV_32F) == count", entry,
                  __FILE__, __LINE__);
    }
    _out.create(2, 3, CV_64F);
    _inliers.create(1, count, CV_8U, -1, true);
    cv::Mat out = _out.getMat();
    cv::Mat inliers = _inliers.getMat();
    inliers.setTo(cv::Scalar::all(1));

    cv::Mat dFrom, dTo;
    from.convertTo(dFrom, CV_64F);
    to.convertTo(dTo, CV_64F);

    // Settings out of range are replaced, not refused: threshold 0 becomes 3 and confidence 1
    // becomes 0.99.
    if (threshold <= 0) threshold = kDefaultThreshold;
    if (confidence < DBL_EPSILON || confidence > 1 - DBL_EPSILON) confidence = kDefaultConfidence;

    Affine2DEstimator0 estimator;
    return tieBreak
               ? estimator.findModelRansacTieBreak(dFrom, dTo, out, inliers, threshold, confidence,
                                                   kMaxIters)
               : estimator.findModelRansac(dFrom, dTo, out, inliers, threshold, confidence,
                                           kMaxIters);
}

}  // namespace

Affine2DEstimator0::Affine2DEstimator0()
    : rng(kRngSeed), modelPoints(3), modelSize(3, 2), maxBasicSolutions(1),
      checkPartialSubsets(true)
{
}

int Affine2DEstimator0::findModelRansac(const cv::Mat& m1, const cv::Mat& m2, cv::Mat& model,
                                        cv::Mat& mask, double threshold, double confidence,
                                        int maxIters)
{
    return ransac_loop(m1, m2, model, mask, threshold, confidence, maxIters, false);
}

int Affine2DEstimator0::findModelRansacTieBreak(const cv::Mat& m1, const cv::Mat& m2,
                                                cv::Mat& model, cv::Mat& mask, double threshold,
                                                double confidence, int maxIters)
{
    return ransac_loop(m1, m2, model, mask, threshold, confidence, maxIters, true);
}

int Affine2DEstimator0::ransac_loop(const cv::Mat& m1, const cv::Mat& m2, cv::Mat& model,
                                    cv::Mat& mask, double threshold, double confidence,
                                    int maxIters, bool tieBreak)
{
    // The mask must have the shape of the points, one entry per pair. Points from a std::vector
    // arrive as one row, like the mask.
    if (m1.rows != m2.rows || m1.cols != m2.cols || mask.rows != m1.rows || mask.cols != m1.cols)
        return 0;
    const int count = m1.rows * m1.cols;
    if (count < modelPoints) return 0;

    // Working matrices are allocated once per call.
    cv::Mat bestMask = mask.clone();
    cv::Mat models(modelSize.height * maxBasicSolutions, modelSize.width, CV_64F);
    cv::Mat err(1, count, CV_32F);
    cv::Mat tmask(1, count, CV_8U);
    cv::Mat ms1, ms2;
    if (count > modelPoints) {
        ms1.create(1, modelPoints, m1.type());
        ms2.create(1, modelPoints, m2.type());
    } else {
        // Exactly three pairs leave nothing to draw: they form the only subset, and runKernel
        // alone decides whether they yield a model.
        ms1 = m1.clone();
        ms2 = m2.clone();
        maxIters = 1;
    }

    const int minIters = tieBreak ? kMinTieBreakIters : 0;
    int best = 0;
    double bestErr = kNoError;
    // Either limit keeps the loop going: if maxIters falls to 34 with tie breaking on, drawing
    // continues up to 150.
    for (int iter = 0; iter < maxIters || iter < minIters; ++iter) {
        // A failed first draw means there is no model at all; a later one ends the search and
        // keeps the best so far.
        if (count > modelPoints && !drawRandomSubset(m1, m2, ms1, ms2, kMaxSubsetAttempts)) {
            if (iter == 0) return 0;
            break;
        }
        const int nModels = runKernel(ms1, ms2, models);
        for (int j = 0; j < nModels; ++j) {
            cv::Mat modelJ = models.rowRange(j * modelSize.height, (j + 1) * modelSize.height);
            const int good = countInliers(m1, m2, modelJ, err, tmask, threshold);
            // A model needs at least 3 inliers, and more than the best so far: after one with 10,
            // the next needs 11.
            bool accept = good > std::max(best, modelPoints - 1);
            if (tieBreak) {
                // At equal inlier counts the smaller sum of distances wins: 10 inliers with sum
                // 9.8 replace 10 with sum 14.2. bestErr is also renewed when a larger count wins,
                // even to a higher sum, so that later ties are compared with the current best. The
                // sum must be taken before tmask is swapped away.
                const double e = sumInlierError(err, tmask);
                accept = accept || (good == std::max(best, modelPoints) && e < bestErr);
                if (accept) bestErr = e;
            }
            if (!accept) continue;
            std::swap(tmask, bestMask);
            modelJ.copyTo(model);
            best = good;
            maxIters = RANSACUpdateNumIters(confidence, double(count - good) / count, modelPoints,
                                            maxIters);
        }
    }
    // Without an accepted model, model and mask stay as they came in. estimate_affine has filled
    // the mask with ones by then, so callers must go by the returned 0.
    if (best > 0) bestMask.copyTo(mask);
    return best;
}

bool Affine2DEstimator0::drawRandomSubset(const cv::Mat& m1, const cv::Mat& m2, cv::Mat& ms1,
                                          cv::Mat& ms2, int maxAttempts)
{
    if (!m1.isContinuous() || !m2.isContinuous() || m1.elemSize() % sizeof(int) != 0) return false;
    const int count = m1.rows * m1.cols;
    const size_t esz1 = m1.elemSize();
    const size_t esz2 = m2.elemSize();
    int idx[3] = {0, 0, 0};
    int attempts = 0;
    int i = 0;
    // Attempts are counted over the whole subset, not per point: a rejected point is redrawn at
    // the same position i, while accepted ones stay.
    while (i < modelPoints && attempts < maxAttempts) {
        int id = 0;
        // This ends only if an unused index is left; ransac_loop draws only when there are more
        // pairs than modelPoints.
        for (;;) {
            id = rng.uniform(0, count);
            int j = 0;
            while (j < i && idx[j] != id) ++j;
            if (j == i) break;
        }
        idx[i] = id;
        std::memcpy(ms1.ptr() + i * esz1, m1.ptr() + id * esz1, esz1);
        std::memcpy(ms2.ptr() + i * esz2, m2.ptr() + id * esz2, esz2);
        // Both sides are tested: collinear source points make the system singular, and collinear
        // targets would give a transform that flattens the plane.
        if (isSubsetUsable(ms1, i + 1) && isSubsetUsable(ms2, i + 1))
            ++i;
        else
            ++attempts;
    }
    return i == modelPoints && attempts < maxAttempts;
}

bool Affine2DEstimator0::isSubsetUsable(const cv::Mat& ms, int k) const
{
    if (ms.type() != CV_64FC2) return false;
    if (!checkPartialSubsets || k < 2) return true;
    const cv::Point2d* pts = ms.ptr<cv::Point2d>();
    const cv::Point2d& p = pts[k - 1];
    // Pairs of one anchor share its template point by design: a second point that coincides
    // with the first is redrawn at once. Left in place, every third point would count as
    // collinear with the two and the subset would fail after all its attempts.
    for (int j = 0; j < k - 1; ++j)
        if (pts[j] == p) return false;
    // Only the newest point is tested, since the earlier ones passed when they were added. The
    // cross product is twice the triangle's area in size: (0,0), (10,0), (5,8) give 80 and pass,
    // while (20,0) as the third point gives 0 and fails.
    for (int j = 1; j < k - 1; ++j) {
        const double dx1 = pts[j].x - p.x, dy1 = pts[j].y - p.y;
        for (int m = 0; m < j; ++m) {
            const double dx2 = pts[m].x - p.x, dy2 = pts[m].y - p.y;
            if (std::fabs(dx2 * dy1 - dy2 * dx1) <=
                FLT_EPSILON * (std::fabs(dx1) + std::fabs(dy1) + std::fabs(dx2) + std::fabs(dy2)))
                return false;
        }
    }
    return true;
}

int Affine2DEstimator0::runKernel(const cv::Mat& ms1, const cv::Mat& ms2, cv::Mat& models) const
{
    const cv::Mat M = affineFromTriplet(ms1.ptr<cv::Point2d>(), ms2.ptr<cv::Point2d>());
    // A singular system has no model; reporting its all-zero solution would let a degenerate
    // subset pass as a transform.
    if (M.empty()) return 0;
    if (M.size() != models.size())
        cv::error(cv::Error::StsAssert, "M.size() == M0.size()", "runKernel", __FILE__, __LINE__);
    if (models.empty()) return 0;
    M.convertTo(models, models.type());
    return 1;
}

cv::Mat Affine2DEstimator0::affineFromTriplet(const cv::Point2d p[3], const cv::Point2d q[3])
{
    cv::Mat A = cv::Mat::zeros(6, 6, CV_64F);
    cv::Mat B(6, 1, CV_64F);
    for (int i = 0; i < 3; ++i) {
        double* r0 = A.ptr<double>(2 * i);
        double* r1 = A.ptr<double>(2 * i + 1);
        // The unknowns are the six matrix entries row by row, so each pair gives one equation for
        // q.x and one for q.y. Points (0,0), (10,0), (0,10) going to (5,7), (15,7), (5,17) give
        // the rows 1 0 5 and 0 1 7.
        r0[0] = r1[3] = p[i].x;
        r0[1] = r1[4] = p[i].y;
        r0[2] = r1[5] = 1;
        B.at<double>(2 * i) = q[i].x;
        B.at<double>(2 * i + 1) = q[i].y;
    }
    cv::Mat X;
    if (!cv::solve(A, B, X, cv::DECOMP_LU)) return cv::Mat();
    return X.reshape(1, 2).clone();
}

int Affine2DEstimator0::computeDistances(const cv::Mat& m1, const cv::Mat& m2,
                                         const cv::Mat& model, cv::Mat& err) const
{
    const int count = m1.rows * m1.cols;
    const cv::Point2d* from = m1.ptr<cv::Point2d>();
    const cv::Point2d* to = m2.ptr<cv::Point2d>();
    const double* a = model.ptr<double>(0);
    const double* b = model.ptr<double>(1);
    float* e = err.ptr<float>();
    for (int i = 0; i < count; ++i) {
        const double dx = a[0] * from[i].x + a[1] * from[i].y + a[2] - to[i].x;
        const double dy = b[0] * from[i].x + b[1] * from[i].y + b[2] - to[i].y;
        e[i] = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    }
    return count;
}

int Affine2DEstimator0::countInliers(const cv::Mat& m1, const cv::Mat& m2, const cv::Mat& model,
                                     cv::Mat& err, cv::Mat& mask, double threshold) const
{
    const int count = computeDistances(m1, m2, model, err);
    // The distance is compared with the square of the threshold: threshold 2 admits 4 pixels.
    const double bound = threshold * threshold;
    const float* e = err.ptr<float>();
    unsigned char* m = mask.ptr<unsigned char>();
    int good = 0;
    for (int i = 0; i < count; ++i) {
        m[i] = bound >= static_cast<double>(e[i]) ? 1 : 0;
        good += m[i];
    }
    return good;
}

int Affine2DEstimator0::RANSACUpdateNumIters(double p, double ep, int modelPoints, int maxIters)
{
    if (modelPoints <= 0)
        cv::error(cv::Error::StsOutOfRange, "the number of model points should be positive",
                  "RANSACUpdateNumIters", __FILE__, __LINE__);
    p = std::min(std::max(p, 0.0), 1.0);
    ep = std::min(std::max(ep, 0.0), 1.0);
    double num = std::max(1.0 - p, DBL_MIN);
    double denom = 1.0 - std::pow(1.0 - ep, modelPoints);
    // When every pair fits, ep is 0 and denom is 0: no further draw is needed, and the logarithm
    // of 0 is avoided.
    if (denom < DBL_MIN) return 0;
    num = std::log(num);
    denom = std::log(denom);
    // The quotient is the number of draws that hits an all-inlier subset with probability p: for p
    // 0.99, half outliers and three points, log(0.01) / log(0.875) = 34.5, rounded to 34. The
    // current limit is returned when the formula asks for at least as many, so the limit never
    // rises.
    return denom >= 0 || -num >= maxIters * (-denom) ? maxIters : cvRound(num / denom);
}

double sumInlierError(const cv::Mat& err, const cv::Mat& mask)
{
    const int count = err.rows * err.cols;
    const float* e = err.ptr<float>();
    const unsigned char* m = mask.ptr<unsigned char>();
    double sum = 0;
    // Sums compare fairly only between models with equal inlier counts, since each further inlier
    // adds its own distance.
    for (int i = 0; i < count; ++i)
        if (m[i]) sum += static_cast<double>(e[i]);
    return sum;
}

int estimateAffine2D_Self(cv::InputArray from, cv::InputArray to, cv::OutputArray out,
                          cv::OutputArray inliers, double threshold, double confidence)
{
    return estimate_affine(from, to, out, inliers, threshold, confidence, false,
                           "estimateAffine2D_Self");
}

int estimateAffine2D_Out(cv::InputArray from, cv::InputArray to, cv::OutputArray out,
                         cv::OutputArray inliers, double threshold, double confidence)
{
    // Here a later model can win a tie, and at least 150 passes run unless a draw fails.
    return estimate_affine(from, to, out, inliers, threshold, confidence, true,
                           "estimateAffine2D_Out");
}
