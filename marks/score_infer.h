// The handwritten-score reader: a red-ink colour model finds candidate cells of a score box and a
// small convolutional network decides which of them are marked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "marks/color_lookup_table.h"

// The network's answer for one crop: class numbers and their scores, sorted by falling score
// (entry 0 is the top class). Empty for an empty crop.
struct CnnRes {
    std::vector<int> vecClassIds;
    std::vector<float> vecScores;
};

class CScoreInfer {
public:
    // Loads "red.tif", "bc.pcd" and "frozen_graph.pb" from the model folder and builds nNets
    // networks (one per template page) from the one network file, read once. Throws the text
    //   " cnn files not exist!"  when one of the three files is missing,
    //   "pcd create failed!"     when "bc.pcd" cannot be opened or read,
    //   "imgMb empty!"           when "red.tif" is not an image,
    // and OpenCV's exception when the network file cannot be read or parsed.
    CScoreInfer(int nNets, std::string modelDir);
    // A reader for another thread: it shares the colour model and the network file that `loaded`
    // read (nothing is read again) and parses one network object of its own, which serves all
    // nNets indexes: one thread reads one score box at a time, so its indexes never run at once.
    // Throws OpenCV's exception when the network cannot be parsed.
    CScoreInfer(const CScoreInfer& loaded, int nNets);
    ~CScoreInfer() = default;
    CScoreInfer(const CScoreInfer&) = delete;
    CScoreInfer& operator=(const CScoreInfer&) = delete;

    // Marks the red-ink pixels of a BGR crop in mask (255, others 0; mask is the crop's size,
    // 8-bit single-channel) and returns their number. Raises OpenCV assertions for an empty or
    // non-colour crop, a mask image that was never loaded, or a mask of another size or type.
    int color_img(const cv::Mat& img, cv::Mat& mask);

    // Classifies one BGR crop with network `index`. An empty crop gives an empty answer; an index
    // outside the networks raises an OpenCV error.
    CnnRes infer(cv::Mat crop, int index);

    // Classifies all crops in one forward pass; result i belongs to crop i. Each crop is replaced
    // by its 224 x 224 form. An index outside the networks raises an OpenCV error.
    std::vector<CnnRes> infer_batch(std::vector<cv::Mat>& crops, int index);

    // Reads one score box of a registered BGR page into out (n entries, left to right): the
    // red-ink count of every cell judged marked, 0 for the others. mode: edge snapping when >= 2,
    // the outlier rule when even, the one-cell rule when not 0. batch: non-zero sends all
    // candidates to the network in one pass. Returns
    //    0  the box was read (marked or not);
    //    2  the box region is empty or not three-channel (out untouched);
    //   -1  n is 0 or less, out holds fewer than n entries (out untouched), or reading failed
    //       (a box outside the page, a network failure, a network of fewer than five classes):
    //       then no cell of out is left marked.
    int infer_score_box(cv::Mat& page, cv::Rect box, unsigned int index, int n, int mode, int batch,
                        std::vector<int>& out);

    int net_count() const { return nNetCount; }

private:
    void check_index(int index) const;

    int nNetCount;
    std::shared_ptr<const ColorLookupTable> colorTable;  // read-only once loaded, shared by siblings
    cv::Mat imgMb;
    std::shared_ptr<const std::vector<char>> netFile;  // the network file's bytes
    std::vector<cv::dnn::Net> vecNets;
};

// Hue (degrees, 0 to below 360), saturation (0..255) and value of one 8-bit pixel.
void rgb_to_hsv(int r, int g, int b, double& h, double& s, int& v);

// The place of a hue and saturation on the red-ink disc: column x and row y (27..227).
cv::Point hsv_disc_point(double h, double s);

namespace quarn {

// The red-ink test of color_img on a disc image and an exclusion table, without its checks
// (img 8-bit BGR, mask 8-bit single-channel of img's size): marks and counts the red-ink pixels.
int count_red_ink(const cv::Mat& img, cv::Mat& mask, const cv::Mat& disc, const ColorLookupTable& table);

}  // namespace quarn
