// Whole batches from the sheet generator through api_processing_images: every record against the
// generator's truth, the folder tree and the log.
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "batch_log.h"
#include "common/date_util.h"
#include "common/module_dir.h"
#include "common/text_code.h"
#include "generated_batch.h"

namespace fs = boost::filesystem;
using batchtest::GeneratedBatch;
using batchtest::PaperSeen;
namespace sg = quarn::sheetgen;

namespace {

using batchtest::count_of;
using batchtest::read_all;
using batchtest::unique_batch;

// Joins without a separator and in the given order: {"A", "C"} gives "AC", the form of the truth's
// marked text. An empty list gives "", which matches a question with no mark.
std::string joined(const std::vector<std::string>& labels) {
    std::string s;
    for (const std::string& l : labels) s += l;
    return s;
}

// A code text of the record (GB2312, as the library hands it on) in UTF-8, as the truth holds it.
std::string utf8_of(const std::string& gb2312) {
    // A two-byte GB2312 character takes at most three bytes in UTF-8, so twice the input is
    // enough: two characters are 4 bytes in, 12 bytes of room and at most 6 used. The extra 4 keep
    // the buffer non-empty for an empty text.
    std::string out(gb2312.size() * 2 + 4, '\0');
    const int n = tvk::code_convert("gb2312", "utf-8", gb2312.data(), gb2312.size(), &out[0], out.size());
    // A negative count means the conversion failed; the text returned then makes the comparison
    // fail and shows the raw value. Otherwise the count cuts off the unused zero bytes.
    return n < 0 ? "(not GB2312: " + gb2312 + ")" : out.substr(0, static_cast<size_t>(n));
}

// The cell values the record holds for a score box: under its item in the record of the item, or
// of the first part its answer area was stacked into.
const std::vector<int32_t>* cells_of(const result::SinglePaperInfo& rec, int32_t itemId) {
    // The first result that has the item in its map wins. The pointer leads into rec and is valid
    // only while rec is neither changed nor destroyed; null means that no result holds the item.
    for (const result::SubjectiveResult& r : rec.vecSubjRes) {
        const auto found = r.mapPartScores.find(itemId);
        if (found != r.mapPartScores.end()) return &found->second;
    }
    return nullptr;
}

// The record of one paper against its truth: codes, student number, absence, options, scores.
void expect_matches_truth(const result::SinglePaperInfo& rec, const sg::GeneratedPaper& paper, bool colour) {
    const sg::PaperTruth& t = paper.truth;
    // Adds the paper number to every failure reported below until the function returns.
    SCOPED_TRACE("paper " + std::to_string(t.paper));
    EXPECT_EQ(rec.nStatus, 0);
    // A truth with a space in it is not compared at all; only a number without gaps has to come
    // back exactly.
    if (t.studentNumber.find(' ') == std::string::npos) {
        EXPECT_EQ(rec.strStuNumber, t.studentNumber);
    }
    EXPECT_EQ(rec.nAbsent != 0, t.absent);
    EXPECT_EQ(rec.strBarCode, t.barcode);
    EXPECT_EQ(utf8_of(rec.strQrCode), t.qrcode);
    for (const sg::ChoiceTruth& c : t.choices) {
        // Looked up by id, so the order of the results in the record does not matter.
        const auto found = std::find_if(rec.vecChoiceRes.begin(), rec.vecChoiceRes.end(),
                                        [&](const result::ChoiceResult& r) { return r.nId == c.nID; });
        // Guards the dereference below. ASSERT leaves only this function, so the caller still goes
        // on to its own checks and the next paper.
        ASSERT_NE(found, rec.vecChoiceRes.end()) << "question " << c.number;
        EXPECT_EQ(joined(found->vecLabels), c.marked) << "question " << c.number;
    }
    // Score marks are read in colour only: on a gray scan every score box reads blank.
    ASSERT_TRUE(fs::exists(tvk::get_module_dir() + "model/frozen_graph.pb"));
    for (const sg::ScoreTruth& s : t.scores) {
        const std::vector<int32_t>* cells = cells_of(rec, s.nID);
        ASSERT_NE(cells, nullptr) << "score box of item " << s.nID;
        std::vector<int> marked;
        // Turns cell values into the ascending indexes of the marked cells: values {0, 57, 0} give
        // {1}. The size of a value above 0 is not compared.
        for (size_t k = 0; k < cells->size(); ++k)
            if ((*cells)[k] > 0) marked.push_back(static_cast<int>(k));
        // Cells are expected only when the scan is in colour and the ink was really drawn; in all
        // other cases the list must be empty, so a false mark fails too.
        const std::vector<int> expected = colour && t.scoreInkDrawn ? s.markedCells : std::vector<int>();
        EXPECT_EQ(marked, expected) << "score box of item " << s.nID;
    }
}

// One parameter of the suite. The text in what serves both as the test's name and in failure
// messages, so it has to differ between cases.
struct BatchCase {
    const char* what;
    sg::SheetLayout layout;
    bool colour;
};

// Failure messages name the case rather than print its bytes.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.what; }

// Holds no state of its own: the test body builds a fresh batch, with its own temporary folder,
// for each case.
class EndToEnd : public testing::TestWithParam<BatchCase> {};

TEST_P(EndToEnd, EveryPaperMatchesItsTruthAndTheTreeAndLogAreAsDescribed) {
    const BatchCase& c = GetParam();
    GeneratedBatch b(c.layout);
    ASSERT_EQ(b.paramCode, 0);
    sg::ScanOptions options;
    options.colour = c.colour;
    // Two papers are the fewest that show the numbering, the folder per paper and the last-paper
    // flag changing. The truth is stored in b.papers in the same order.
    for (uint64_t seed : {11u, 12u}) b.add_paper(seed, options);

    std::vector<PaperSeen> seen;
    const std::string batch = unique_batch("e2e");
    ASSERT_EQ(b.run(batch, b.gen.card_type(), seen), 0);

    // Has to hold before the loop, which uses the index of a received record to reach the truth of
    // the same paper.
    ASSERT_EQ(seen.size(), b.papers.size());
    const fs::path batchDir = b.batch_dir(batch);
    EXPECT_TRUE(fs::is_directory(batchDir / "error"));
    for (size_t i = 0; i < seen.size(); ++i) {
        const result::SinglePaperInfo& rec = seen[i].record;
        // The callback stored the id of the thread it ran on; it has to be the thread that called
        // api_processing_images.
        EXPECT_EQ(seen[i].thread, std::this_thread::get_id());
        EXPECT_EQ(rec.nPaperNo, static_cast<int>(i + 1));
        // Of two papers the first must carry false and the second true.
        EXPECT_EQ(rec.bLast, i + 1 == seen.size());
        expect_matches_truth(rec, b.papers[i], c.colour);

        char folder[16];
        // Five digits with leading zeros: paper 1 is kept in folder "00001".
        std::snprintf(folder, sizeof folder, "%05d", static_cast<int>(i + 1));
        EXPECT_EQ(rec.strPaperPath, (batchDir / folder).string());
        for (size_t p = 0; p < b.pages.size(); ++p) {
            // imread gives an empty image for a missing or unreadable file, so the size check
            // covers existence as well. Files count pages from 1, and each must have the size of
            // its template page.
            const cv::Mat img = cv::imread((batchDir / folder / ("img_" + std::to_string(p + 1) + ".jpg")).string());
            EXPECT_EQ(img.size(), cv::Size(b.pages[p].width, b.pages[p].height)) << folder << " page " << p + 1;
        }
        for (const result::SubjectiveResult& s : rec.vecSubjRes) EXPECT_TRUE(fs::exists(s.strImgPath)) << s.strImgPath;
        // Paper i owns one scan per page, in the order they were added: with two pages, index 1
        // covers scans 2 and 3. The record must list them in that order.
        const std::vector<std::string> paperScans(b.scans.begin() + static_cast<long>(i * b.pages.size()),
                                                  b.scans.begin() + static_cast<long>((i + 1) * b.pages.size()));
        EXPECT_EQ(rec.vecScanPaths, paperScans);
    }
    // No paper here fails, so the folder is made but stays empty.
    EXPECT_TRUE(fs::is_empty(batchDir / "error"));

    const std::string log = read_all(b.log_file(batch));
    EXPECT_NE(log.find("] [Debug] [api_processing_images:"), std::string::npos);
    EXPECT_NE(log.find("] api_processing_images get in!\n"), std::string::npos);
    EXPECT_NE(log.find("] api_processing_images return 0\n"), std::string::npos);
    // One status line per paper, but one first-stage line per scan.
    EXPECT_EQ(count_of(log, "] paper status: 0\n"), b.papers.size());
    EXPECT_EQ(count_of(log, "] first return "), b.scans.size());
    // The card type is a set of bits, so the printed-mark bit is tested by itself whatever else is
    // set.
    if (b.gen.card_type() & CARD_PRINTED_MARKS) {
        // Printed marks decide in the first stage; the anchor stages never run.
        EXPECT_EQ(count_of(log, "] first return 0  res: "), b.scans.size());
        EXPECT_EQ(count_of(log, "] second try start "), 0u);
        EXPECT_EQ(count_of(log, "] third try start "), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, EndToEnd,
                         testing::Values(BatchCase{"colour anchors", sg::standard_layout(), true},
                                         BatchCase{"gray anchors",
                                                   [] {
                                                       // A lambda called on the spot, because the layout
                                                       // has to be changed inside an expression: the
                                                       // standard sheet with colour switched off.
                                                       sg::SheetLayout l = sg::standard_layout();
                                                       l.colour = false;
                                                       return l;
                                                   }(),
                                                   false},
                                         BatchCase{"colour document", sg::document_layout(), true},
                                         BatchCase{"colour printed marks", sg::printed_mark_layout(true), true},
                                         BatchCase{"gray printed marks", sg::printed_mark_layout(false), false}),
                         [](const testing::TestParamInfo<BatchCase>& info) {
                             // A test name may not contain spaces, so "colour anchors" becomes
                             // "colour_anchors".
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
