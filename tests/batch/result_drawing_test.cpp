// Result drawings of generated papers: one picture per page in the batch's "analysis" folder, named
// after the scan, with marked options outlined red and unmarked ones green; pictures that cannot
// be written leave the batch going.
#include "batch/result_drawing.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "batch/page_rects.h"
#include "batch_log.h"
#include "common/logger.h"
#include "generated_driver.h"

namespace fs = boost::filesystem;
namespace sg = quarn::sheetgen;
using batchtest::GeneratedDriver;

namespace {

const cv::Vec3b kRed(0, 0, 255);
const cv::Vec3b kGreen(0, 255, 0);
const cv::Vec3b kScoreBox(0, 225, 125);
const cv::Vec3b kValueLabel(255, 0, 255);

std::string picture_of(const GeneratedDriver& d, const std::string& scan) {
    return (fs::path(d.outDir) / "analysis" / fs::path(scan).filename()).string();
}

// The colour on the middle of a rectangle's top edge, where its outline runs.
cv::Vec3b top_edge(const cv::Mat& img, const cv::Rect& r) { return img.at<cv::Vec3b>(r.y, r.x + r.width / 2); }

const result::ChoiceResult& choice_of(const result::SinglePaperInfo& paper, int32_t id) {
    return *std::find_if(paper.vecChoiceRes.begin(), paper.vecChoiceRes.end(),
                         [&](const result::ChoiceResult& c) { return c.nId == id; });
}

TEST(ResultDrawing, PicturesShowWhatWasReadOnEachPage) {
    GeneratedDriver d(sg::standard_layout());
    auto p = d.make({5}, true);
    d.run(*p);
    ASSERT_EQ(d.papers.size(), 1u);
    const result::SinglePaperInfo& paper = d.papers[0];
    ASSERT_EQ(paper.nStatus, 0);
    const sg::PaperTruth& truth = d.fillings[0].truth;

    std::vector<cv::Mat> pictures;
    for (int page = 0; page < 2; ++page) {
        pictures.push_back(cv::imread(picture_of(d, paper.vecScanPaths[static_cast<size_t>(page)]), cv::IMREAD_COLOR));
        ASSERT_EQ(pictures.back().size(), cv::Size(d.model.pages[page].width, d.model.pages[page].height)) << page;
    }

    // Options: red where the page's result marks them (the truth's filled bubbles), green elsewhere.
    size_t red = 0, green = 0;
    for (const sg::ChoiceTruth& t : truth.choices) {
        const preinfo::_QuestionChoice& q = *std::find_if(
            d.model.pages[t.page].vec_QuestionChoice.begin(), d.model.pages[t.page].vec_QuestionChoice.end(),
            [&](const preinfo::_QuestionChoice& c) { return c.nID == t.nID; });
        const result::ChoiceResult& read = choice_of(paper, t.nID);
        for (size_t o = 0; o < q.vecOptions.size(); ++o) {
            const bool marked = t.states[o] == sg::kFilled;
            ASSERT_EQ(read.vecMarks[o], marked) << "question " << t.number;
            EXPECT_EQ(top_edge(pictures[t.page], quarn::to_rect(q.vecOptions[o].box)), marked ? kRed : kGreen)
                << "question " << t.number << " option " << o;
            ++(marked ? red : green);
        }
    }
    EXPECT_GT(red, 0u);
    EXPECT_GT(green, 0u);

    // Answer areas are outlined red; the absence box, read as not filled, is labelled on green.
    const preinfo::PaperTemplateInfo& first = d.model.pages[0];
    const cv::Rect area = quarn::to_rect(first.vecBoxInfo[0].box);
    EXPECT_EQ(pictures[0].at<cv::Vec3b>(area.y + area.height / 2, area.x), kRed);
    const cv::Rect absence = quarn::to_rect(first.vecAbsenceMark[0].box);
    EXPECT_EQ(pictures[0].at<cv::Vec3b>(absence.y - 2, absence.x + 1), kGreen);

    // Score cells: a marked cell red with its value labelled below, an unmarked one on the box's
    // own outline.
    size_t cellsSeen = 0;
    for (const sg::ScoreTruth& s : truth.scores) {
        const auto item = std::find_if(first.vecBoxInfo.begin(), first.vecBoxInfo.end(),
                                       [&](const preinfo::BoxInfo& b) { return b.nID == s.nID; });
        if (item == first.vecBoxInfo.end() || s.markedCells.empty()) continue;
        const cv::Rect box = quarn::to_rect(item->scoreBox.box);
        const double cellWidth = item->scoreBox.box.width / item->scoreBox.cellCount;
        for (int k = 0; k < item->scoreBox.cellCount; ++k) {
            const bool marked = std::find(s.markedCells.begin(), s.markedCells.end(), k) != s.markedCells.end();
            const cv::Rect cell(static_cast<int>(box.x + k * cellWidth), box.y, static_cast<int>(cellWidth), box.height);
            EXPECT_EQ(top_edge(pictures[0], cell), marked ? kRed : kScoreBox) << "item " << s.nID << " cell " << k;
            if (marked) {
                EXPECT_EQ(pictures[0].at<cv::Vec3b>(cell.y + cell.height + 3, cell.x + 1), kValueLabel);
                ++cellsSeen;
            }
        }
    }
    EXPECT_GT(cellsSeen, 0u);

    // The chosen-question row of 25/26 on page 2: red, with the chosen question beside it.
    const preinfo::_SubjectiveChooseTt& row = d.model.pages[1].vec_SubjectiveChooseTt[0];
    const cv::Rect rowRect = quarn::to_rect(row.box);
    EXPECT_EQ(top_edge(pictures[1], rowRect), kRed);
    EXPECT_EQ(pictures[1].at<cv::Vec3b>(rowRect.y + 1, rowRect.x + rowRect.width + 1), kValueLabel);
}

TEST(ResultDrawing, ScansSharingAFileNameShareOnePicture) {
    GeneratedDriver d(sg::standard_layout());
    auto p = d.make({5, 6}, true);
    // The second paper's scans come from another folder under the first paper's names.
    fs::create_directories(d.dir / "other");
    for (size_t page = 0; page < 2; ++page) {
        p->vecImagePaths[2 + page] = (fs::path(d.dir / "other") / fs::path(p->vecImagePaths[page]).filename()).string();
        std::ofstream(p->vecImagePaths[2 + page]) << "scan";
    }
    d.run(*p);
    ASSERT_EQ(d.papers.size(), 2u);
    size_t pictures = 0;
    for (fs::directory_iterator it(fs::path(d.outDir) / "analysis"), end; it != end; ++it) ++pictures;
    EXPECT_EQ(pictures, 2u);
    // The picture is the later paper's: an option the two papers marked differently shows its mark.
    const cv::Mat img = cv::imread(picture_of(d, d.papers[1].vecScanPaths[0]));
    ASSERT_FALSE(img.empty());
    bool compared = false;
    for (size_t c = 0; c < d.fillings[0].truth.choices.size() && !compared; ++c) {
        const sg::ChoiceTruth& a = d.fillings[0].truth.choices[c];
        const sg::ChoiceTruth& b = d.fillings[1].truth.choices[c];
        if (a.page != 0 || a.states == b.states) continue;
        const preinfo::_QuestionChoice& q = d.model.pages[0].vec_QuestionChoice[c];
        for (size_t o = 0; o < q.vecOptions.size(); ++o) {
            if ((a.states[o] == sg::kFilled) == (b.states[o] == sg::kFilled)) continue;
            EXPECT_EQ(top_edge(img, quarn::to_rect(q.vecOptions[o].box)), b.states[o] == sg::kFilled ? kRed : kGreen);
            compared = true;
            break;
        }
    }
    EXPECT_TRUE(compared);
}

TEST(ResultDrawing, PictureThatCannotBeWrittenIsLoggedAndTheBatchGoesOn) {
    GeneratedDriver d(sg::standard_layout());
    auto p = d.make({5, 6}, true, ".xyz");  // no image writer for the first paper's extension
    for (size_t page = 0; page < 2; ++page) {
        p->vecImagePaths[2 + page] = d.scan_path(1, page, ".png");
        std::ofstream(p->vecImagePaths[2 + page]) << "scan";
    }
    const std::string log = d.dir / "drawing.log";
    quarn::install_log_sinks({quarn::make_file_sink(log)});
    d.run(*p);
    quarn::install_log_sinks({quarn::make_console_sink()});
    ASSERT_EQ(d.papers.size(), 2u);
    for (size_t page = 0; page < 2; ++page) {
        EXPECT_FALSE(fs::exists(picture_of(d, d.papers[0].vecScanPaths[page])));
        EXPECT_TRUE(fs::exists(picture_of(d, d.papers[1].vecScanPaths[page])));
    }
    const std::string text = batchtest::read_all(log);
    EXPECT_EQ(batchtest::count_of(text, "] [Trace] [draw_paper_result:"), 2u) << text;
    EXPECT_EQ(batchtest::count_of(text, "] draw paper result: "), 2u);
}

TEST(ResultDrawing, NothingIsDrawnWithoutAPageImageOrWithoutTheFolder) {
    GeneratedDriver d(sg::standard_layout());
    auto p = d.make({5}, true);
    const result::SinglePaperInfo empty;  // a page whose warped image was not written
    std::vector<SpliteTT> splite;
    std::vector<MergeTT> merge;
    EXPECT_EQ(p->draw_paper_result(empty, &splite, &merge), 0);
    EXPECT_TRUE(fs::is_empty(fs::path(d.outDir) / "analysis"));

    // Drawing on but the "analysis" folder missing: the paper goes through without pictures.
    fs::remove(fs::path(d.outDir) / "analysis");
    d.run(*p);
    ASSERT_EQ(d.papers.size(), 1u);
    EXPECT_FALSE(fs::exists(fs::path(d.outDir) / "analysis"));
}

TEST(ResultDrawing, DrawingOffWritesNoPicture) {
    GeneratedDriver d(sg::standard_layout());
    auto p = d.make({5}, false);
    d.run(*p);
    ASSERT_EQ(d.papers.size(), 1u);
    EXPECT_TRUE(fs::is_empty(fs::path(d.outDir) / "analysis"));
}

}  // namespace
