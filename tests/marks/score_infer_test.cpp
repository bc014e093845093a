// The score network: construction from the model folder, the sorted answers, batches, and the
// committed network against the training framework's probabilities.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "marks/score_infer.h"
#include "tests/marks/score_model_dir.h"

using quarn_test::ModelDir;
using quarn_test::test_data;

namespace {

// Reduces the outcome of construction to one string, so that a table row can hold it. A thrown C
// string comes back as its own text, an OpenCV error as a fixed word because its message is not
// compared, and an empty string means the reader was built. An exception of another type is not
// caught here and fails the test.
std::string thrown_text(const std::string& dir) {
    try {
        CScoreInfer reader(2, dir);
    } catch (const char* text) {
        return text;
    } catch (const cv::Exception&) {
        return "cv::Exception";
    }
    return "";
}

cv::Mat some_crop() { return cv::Mat(40, 36, CV_8UC3, cv::Scalar(230, 235, 240)); }

}  // namespace

TEST(ScoreInfer, ConstructionFailuresGiveTheirTexts) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*spoil)(const ModelDir&);
        const char* text;
    };
    const Case cases[] = {
        {"no red.tif", [](const ModelDir& d) { d.remove("red.tif"); }, " cnn files not exist!"},
        {"no bc.pcd", [](const ModelDir& d) { d.remove("bc.pcd"); }, " cnn files not exist!"},
        {"no network", [](const ModelDir& d) { d.remove("frozen_graph.pb"); }, " cnn files not exist!"},
        {"bc.pcd unreadable",
         [](const ModelDir& d) {
             // A directory under the same name still exists, so the case gets past the
             // missing-file text and reaches the failure to read. The file has to go first, since
             // a directory cannot be created over it.
             d.remove("bc.pcd");
             std::filesystem::create_directory(d.file("bc.pcd"));
         },
         "pcd create failed!"},
        {"red.tif not an image", [](const ModelDir& d) { std::ofstream(d.file("red.tif")) << "not an image"; },
         "imgMb empty!"},
        {"network not a graph", [](const ModelDir& d) { std::ofstream(d.file("frozen_graph.pb")) << "garbage\x01\x02"; },
         "cv::Exception"},
        {"network empty", [](const ModelDir& d) { std::ofstream(d.file("frozen_graph.pb")); }, "cv::Exception"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps the damage of one case out of the next.
        ModelDir dir;
        c.spoil(dir);
        EXPECT_EQ(thrown_text(dir.path()), c.text) << c.name;
    }
    EXPECT_EQ(thrown_text("/nonexistent/model"), " cnn files not exist!");
    // The undamaged folder is the control: ModelDir copies its files from here, so the failures
    // above come from the spoiling. The path is relative, so the test must run from the directory
    // that holds it.
    EXPECT_EQ(thrown_text("model"), "");
}

// With no networks the network file is not parsed at all.
TEST(ScoreInfer, ZeroNetworksReadsNoNetwork) {
    ModelDir dir;
    // The temporary stream truncates the copied file and closes at the end of the statement, so
    // the text is on disk before the reader opens the folder.
    std::ofstream(dir.file("frozen_graph.pb")) << "garbage";
    CScoreInfer reader(0, dir.path());
    EXPECT_EQ(reader.net_count(), 0);
    // With no networks even index 0 is out of range.
    EXPECT_THROW(reader.infer(some_crop(), 0), cv::Exception);
}

TEST(ScoreInfer, AnswersAreSortedByFallingScore) {
    struct Case {
        const char* net;
        std::vector<int> ids;
        std::vector<float> scores;
    };
    // Entry k of both lists describes the same class. In the first row class 1 scores 0.6, class 2
    // scores 0.3 and class 0 scores 0.1, so the ids read 1, 2, 0.
    const Case cases[] = {
        {"three_classes.pb", {1, 2, 0}, {0.6f, 0.3f, 0.1f}},
        {"four_classes.pb", {3, 2, 0, 1}, {0.5f, 0.2f, 0.2f, 0.1f}},  // equal scores: higher class first
    };
    for (const Case& c : cases) {
        ModelDir dir;
        dir.use_network(c.net);
        CScoreInfer reader(1, dir.path());
        const CnnRes res = reader.infer(some_crop(), 0);
        EXPECT_EQ(res.vecClassIds, c.ids) << c.net;
        // Fatal, because the loop below indexes both lists by the expected length.
        ASSERT_EQ(res.vecScores.size(), c.scores.size());
        for (size_t i = 0; i < c.scores.size(); ++i) EXPECT_NEAR(res.vecScores[i], c.scores[i], 1e-6) << c.net;
    }
}

// An empty crop or an empty batch is a valid input that yields an empty answer, not an exception.
TEST(ScoreInfer, EmptyInputsGiveEmptyAnswers) {
    CScoreInfer reader(1, "model");
    const CnnRes res = reader.infer(cv::Mat(), 0);
    EXPECT_TRUE(res.vecClassIds.empty());
    EXPECT_TRUE(res.vecScores.empty());
    std::vector<cv::Mat> none;
    EXPECT_TRUE(reader.infer_batch(none, 0).empty());
}

// An index outside the networks is a clear OpenCV error, not a read past the list.
TEST(ScoreInfer, IndexOutsideTheNetworksFails) {
    CScoreInfer reader(2, "model");
    std::vector<cv::Mat> crops{some_crop()};
    // With two networks the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int index : {-1, 2, 1000}) {
        EXPECT_THROW(reader.infer(some_crop(), index), cv::Exception) << index;
        EXPECT_THROW(reader.infer_batch(crops, index), cv::Exception) << index;
    }
    // The last valid index still answers after all the refused calls, with one entry for each of
    // the network's five classes.
    EXPECT_EQ(reader.infer(some_crop(), 1).vecClassIds.size(), 5u);
}

namespace {

// One line of probs.txt: an image name, the label, then the probabilities in class order, so that
// probs[k] belongs to class k.
struct FixtureCrop {
    cv::Mat crop;
    int label;
    std::vector<float> probs;
};

// A missing list gives an empty vector rather than an error, which is why callers assert a minimum
// count before they index the result.
std::vector<FixtureCrop> load_fixture() {
    std::vector<FixtureCrop> out;
    std::ifstream in(test_data("score_net/probs.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string name;
        FixtureCrop f;
        ls >> name >> f.label;
        float p;
        while (ls >> p) f.probs.push_back(p);
        // An unreadable image gives an empty Mat, not an exception.
        f.crop = cv::imread(test_data("score_net/" + name), cv::IMREAD_COLOR);
        out.push_back(f);
    }
    return out;
}

// The answer is sorted by score while probs is in class order, so each score is looked up through
// its class id. With ids 1, 2, 0, the first score is compared with probs[1]. A failed size check
// leaves only this helper, and the calling test goes on.
void expect_probs(const CnnRes& res, const std::vector<float>& probs, const std::string& what) {
    ASSERT_EQ(res.vecClassIds.size(), probs.size()) << what;
    for (size_t k = 0; k < probs.size(); ++k)
        EXPECT_NEAR(res.vecScores[k], probs[static_cast<size_t>(res.vecClassIds[k])], 1e-5) << what << " class " << res.vecClassIds[k];
}

}  // namespace

// The committed network, loaded by OpenCV's importer, gives the trained module's probabilities.
TEST(ScoreInfer, CommittedNetworkMatchesTheTrainingFramework) {
    const std::vector<FixtureCrop> fixture = load_fixture();
    ASSERT_GE(fixture.size(), 10u);
    CScoreInfer reader(2, "model");
    std::vector<cv::Mat> batch;
    for (size_t i = 0; i < fixture.size(); ++i) {
        // Also catches an image that failed to load, and makes sure that no resizing takes part in
        // the comparison.
        ASSERT_EQ(fixture[i].crop.size(), cv::Size(224, 224));
        // Single crops go through network 1 and the batch below through network 0, so both loaded
        // copies are checked.
        expect_probs(reader.infer(fixture[i].crop, 1), fixture[i].probs, "crop " + std::to_string(i));
        // Cloned because infer_batch works on the caller's Mats; a plain copy would share its
        // pixels with the fixture.
        batch.push_back(fixture[i].crop.clone());
    }
    const std::vector<CnnRes> res = reader.infer_batch(batch, 0);
    ASSERT_EQ(res.size(), fixture.size());
    for (size_t i = 0; i < fixture.size(); ++i) expect_probs(res[i], fixture[i].probs, "batch crop " + std::to_string(i));
}

TEST(ScoreInfer, BatchAnswersBelongToTheirCropsAndCropsAreResized) {
    CScoreInfer reader(1, "model");
    const std::vector<FixtureCrop> fixture = load_fixture();
    ASSERT_GE(fixture.size(), 3u);
    cv::Mat small;
    cv::resize(fixture[0].crop, small, cv::Size(56, 56), 0, 0, cv::INTER_NEAREST);
    // Mixed sizes in one batch, with the small crop first. The vector holds its own Mat header, so
    // resizing batch[0] leaves small at 56 x 56 for the single call below.
    std::vector<cv::Mat> batch{small, fixture[1].crop.clone(), fixture[2].crop.clone()};
    const std::vector<CnnRes> res = reader.infer_batch(batch, 0);
    ASSERT_EQ(res.size(), 3u);
    // The resized crops are written back into the caller's vector.
    for (const cv::Mat& c : batch) EXPECT_EQ(c.size(), cv::Size(224, 224));
    for (size_t i = 0; i < 3; ++i) {
        const CnnRes one = reader.infer(i == 0 ? small : fixture[i].crop, 0);
        EXPECT_EQ(res[i].vecClassIds, one.vecClassIds);
        for (size_t k = 0; k < one.vecScores.size(); ++k) EXPECT_NEAR(res[i].vecScores[k], one.vecScores[k], 1e-6);
    }
}

// A reader for another thread answers as the reader it shares the model files with, on every
// index it has, and its colour model is the loaded one.
TEST(ScoreInfer, SiblingReaderSharesTheModelAndAnswersAlike) {
    const std::vector<FixtureCrop> fixture = load_fixture();
    ASSERT_GE(fixture.size(), 2u);
    CScoreInfer loaded(2, "model");
    CScoreInfer sibling(loaded, 2);
    EXPECT_EQ(sibling.net_count(), 2);
    for (int index : {0, 1}) {
        for (size_t i = 0; i < 2; ++i) {
            const CnnRes a = loaded.infer(fixture[i].crop, index), b = sibling.infer(fixture[i].crop, index);
            EXPECT_EQ(a.vecClassIds, b.vecClassIds) << "index " << index << " crop " << i;
            ASSERT_EQ(a.vecScores.size(), b.vecScores.size());
            for (size_t k = 0; k < a.vecScores.size(); ++k) EXPECT_FLOAT_EQ(a.vecScores[k], b.vecScores[k]);
        }
    }
    // The sibling has its own count of two, so index 2 is refused here too.
    EXPECT_THROW(sibling.infer(fixture[0].crop, 2), cv::Exception);

    // OpenCV stores channels as blue, green, red, so this is pure red.
    const cv::Mat red(8, 8, CV_8UC3, cv::Scalar(0, 0, 255));
    cv::Mat maskA(red.size(), CV_8UC1), maskB(red.size(), CV_8UC1);
    EXPECT_EQ(loaded.color_img(red, maskA), sibling.color_img(red, maskB));
    // The comparison gives 255 wherever the masks differ, so a count of zero means they are
    // identical.
    EXPECT_EQ(cv::countNonZero(maskA != maskB), 0);
}
