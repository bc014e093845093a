// Construction of the score reader from the model folder, and classification of cell crops.
#include "marks/score_infer.h"

#include <fstream>
#include <iterator>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr const char* kRedMaskFile = "red.tif";
constexpr const char* kExclusionFile = "bc.pcd";
constexpr const char* kNetworkFile = "frozen_graph.pb";
// Both names must exist in the graph file: forward feeds the first and reads the second.
constexpr const char* kInputLayer = "input";
constexpr const char* kOutputLayer = "MobilenetV1/Predictions/Reshape_1";
constexpr int kNetSide = 224;
// The network was trained on pixel values / 256 (not / 255).
constexpr double kPixelScale = 0.00390625;

// Exchange sort by falling score; equal scores are never swapped with each other directly.
CnnRes sorted_answer(const float* scores, int classes) {
    CnnRes res;
    for (int c = 0; c < classes; ++c) {
        res.vecClassIds.push_back(c);
        res.vecScores.push_back(scores[c]);
    }
    // Ids and scores are swapped together, so position k of both lists describes one class: scores
    // 0.1, 0.2, 0.6, 0.1 end as 0.6, 0.2, 0.1, 0.1 with ids 2, 1, 0, 3.
    for (size_t i = 0; i < res.vecScores.size(); ++i)
        for (size_t j = i + 1; j < res.vecScores.size(); ++j)
            if (res.vecScores[j] > res.vecScores[i]) {
                std::swap(res.vecScores[i], res.vecScores[j]);
                std::swap(res.vecClassIds[i], res.vecClassIds[j]);
            }
    return res;
}

cv::Mat forward(cv::dnn::Net& net, const cv::Mat& blob) {
    // Scale 1.0 and an empty mean leave the values alone, since kPixelScale was applied when the
    // blob was built.
    net.setInput(blob, kInputLayer, 1.0, cv::Scalar());
    return net.forward(kOutputLayer);
}

}  // namespace

CScoreInfer::CScoreInfer(int nNets, std::string modelDir) : nNetCount(nNets) {
    namespace fs = boost::filesystem;
    const fs::path dir(modelDir);
    const std::string maskPath = (dir / kRedMaskFile).string();
    const std::string tablePath = (dir / kExclusionFile).string();
    const std::string netPath = (dir / kNetworkFile).string();
    for (const std::string* p : {&maskPath, &tablePath, &netPath}) {
        boost::system::error_code ec;
        // The thrown text is a const char*, so a handler for std::exception does not catch it. A
        // path that cannot be examined counts as missing.
        if (!fs::exists(*p, ec)) throw " cnn files not exist!";
    }
    auto table = std::make_shared<ColorLookupTable>();
    if (table->load(ColorChannel(180, 255, 255), tablePath) == -1) throw "pcd create failed!";
    colorTable = std::move(table);
    imgMb = cv::imread(maskPath, cv::IMREAD_GRAYSCALE);
    if (imgMb.empty()) throw "imgMb empty!";
    // With no networks asked for, the reader holds the colour model only: netFile stays null and
    // check_index refuses every index.
    if (nNets <= 0) return;

    // Every template page gets a network of its own (a network's state changes with each forward
    // pass), but the file is read once and each network is parsed from the bytes in memory.
    std::ifstream in(netPath, std::ios::binary);
    auto bytes = std::make_shared<std::vector<char>>((std::istreambuf_iterator<char>(in)),
                                                     std::istreambuf_iterator<char>());
    // The iterators read the stream buffer without setting the stream's flags, so this catches a
    // file that failed to open; the next check catches one that gave no bytes.
    if (!in.good() && !in.eof()) CV_Error(cv::Error::StsError, "cannot read " + netPath);
    if (bytes->empty()) CV_Error(cv::Error::StsError, "empty network file " + netPath);
    netFile = std::move(bytes);
    vecNets.reserve(static_cast<size_t>(nNets));
    for (int i = 0; i < nNets; ++i) vecNets.push_back(cv::dnn::readNetFromTensorflow(netFile->data(), netFile->size()));
}

CScoreInfer::CScoreInfer(const CScoreInfer& loaded, int nNets)
    : nNetCount(nNets), colorTable(loaded.colorTable), imgMb(loaded.imgMb), netFile(loaded.netFile) {
    // A source reader built without networks has no bytes to parse. net_count still returns nNets
    // then, although vecNets is empty.
    if (nNets <= 0 || !netFile) return;
    const cv::dnn::Net own = cv::dnn::readNetFromTensorflow(netFile->data(), netFile->size());
    vecNets.assign(static_cast<size_t>(nNets), own);  // handles of one network object
}

void CScoreInfer::check_index(int index) const {
    // infer_score_box casts its unsigned index to int, so one beyond the int range arrives
    // negative and is refused too.
    if (index < 0 || static_cast<size_t>(index) >= vecNets.size())
        CV_Error(cv::Error::StsOutOfRange, cv::format("score network %d requested, %d loaded", index,
                                                      static_cast<int>(vecNets.size())));
}

CnnRes CScoreInfer::infer(cv::Mat crop, int index) {
    if (crop.empty()) return {};
    check_index(index);
    cv::Mat sized;
    // Resizing here fixes nearest-neighbour sampling: blobFromImage finds the size already right
    // and does not interpolate. Its swap flag turns the BGR crop into RGB order.
    cv::resize(crop, sized, cv::Size(kNetSide, kNetSide), 0, 0, cv::INTER_NEAREST);
    cv::Mat blob = cv::dnn::blobFromImage(sized, kPixelScale, cv::Size(kNetSide, kNetSide), cv::Scalar(0, 0, 0, 0),
                                          true, false, CV_32F);
    cv::Mat out = forward(vecNets[static_cast<size_t>(index)], blob).reshape(1, 1);
    return sorted_answer(out.ptr<float>(0), out.cols);
}

std::vector<CnnRes> CScoreInfer::infer_batch(std::vector<cv::Mat>& crops, int index) {
    if (crops.empty()) return {};
    check_index(index);
    // A change of size gives c new pixels, so other cv::Mat headers of the same crop keep their
    // image.
    for (cv::Mat& c : crops) cv::resize(c, c, cv::Size(kNetSide, kNetSide), 0, 0, cv::INTER_NEAREST);
    cv::Mat blob = cv::dnn::blobFromImages(crops, kPixelScale, cv::Size(kNetSide, kNetSide), cv::Scalar(0, 0, 0, 0),
                                           true, false, CV_32F);
    cv::Mat out = forward(vecNets[static_cast<size_t>(index)], blob);
    // One row per crop and one column per class: 6 crops with 30 scores in all give 6 x 5, and row
    // i belongs to crop i.
    out = out.reshape(1, static_cast<int>(crops.size()));
    std::vector<CnnRes> res;
    res.reserve(crops.size());
    for (int i = 0; i < out.rows; ++i) res.push_back(sorted_answer(out.ptr<float>(i), out.cols));
    return res;
}
