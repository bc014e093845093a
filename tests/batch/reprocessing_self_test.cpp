// api_processing_error_images_self: papers that the batch entry cannot register, read again
// against the template page of each image, and the entry's refusals and bad scans.
#include <algorithm>
#include <fstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "batch_log.h"
#include "common/date_util.h"
#include "reprocessing_batch.h"

namespace fs = boost::filesystem;

namespace {

using namespace batchtest;

sg::ScanOptions gray_scans() { return scan_options(false); }

std::string joined(const std::vector<std::string>& labels) {
    std::string s;
    for (const std::string& l : labels) s += l;
    return s;
}

struct DamageCase {
    const char* name;
    sg::Damage damage;
    // Its checks confirm a registration on the printed anchor points: a page that lost them
    // keeps the status of a page that did not register.
    bool registers;
};

class SelfEntry : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SelfEntry, ReadsAgainWhatTheBatchCouldNotRegisterWhereTheChecksConfirmIt) {
    GeneratedBatch b(gray_layout());
    ASSERT_EQ(b.paramCode, 0);
    const sg::GeneratedPaper& paper =
        batchtest::add_damaged_paper(b, 41, sg::damage_options(GetParam().damage), gray_scans());

    std::vector<PaperSeen> batchSeen;
    ASSERT_EQ(b.run(unique_batch("damaged"), CARD_RERUN_GRAY, batchSeen), 0);
    ASSERT_EQ(batchSeen.size(), 1u);
    EXPECT_NE(batchSeen[0].record.nStatus, 0);  // what the batch could not do

    std::vector<PaperSeen> seen;
    const std::string batch = unique_batch("self");
    const std::string dateBefore = quarn::local_date_string();
    ASSERT_EQ(batchtest::run_self(b, batch, b.scans, CARD_RERUN_GRAY, seen), 0);
    ASSERT_EQ(seen.size(), 1u);
    const result::SinglePaperInfo& rec = seen[0].record;
    EXPECT_EQ(rec.nPaperNo, 1);
    EXPECT_TRUE(rec.bLast);
    EXPECT_EQ(rec.vecScanPaths, b.scans);
    const fs::path batchDir = batchtest::dated(b.save(), dateBefore, batch);
    if (!GetParam().registers) {
        EXPECT_EQ(rec.nStatus, 8);
        EXPECT_TRUE(rec.vecSubjRes.empty());
        for (const std::string& scan : b.scans) EXPECT_TRUE(fs::exists(batchDir / "error" / fs::path(scan).filename()));
        return;
    }
    EXPECT_EQ(rec.nStatus, 0);
    EXPECT_EQ(rec.strStuNumber, paper.truth.studentNumber);
    EXPECT_EQ(rec.strBarCode, paper.truth.barcode);
    for (const sg::ChoiceTruth& c : paper.truth.choices) {
        const auto found = std::find_if(rec.vecChoiceRes.begin(), rec.vecChoiceRes.end(),
                                        [&](const result::ChoiceResult& r) { return r.nId == c.nID; });
        ASSERT_NE(found, rec.vecChoiceRes.end()) << "question " << c.number;
        EXPECT_EQ(joined(found->vecLabels), c.marked) << "question " << c.number;
    }
    EXPECT_TRUE(fs::is_empty(batchDir / "error"));
    const std::string log = batchtest::read_all(batchtest::log_of(batch, dateBefore));
    EXPECT_NE(log.find("] api_processing_error_images_self return 0\n"), std::string::npos);
    EXPECT_EQ(batchtest::count_of(log, "] got one papers , start to process ...\n"), 1u);
    EXPECT_EQ(batchtest::count_of(log, "batch size"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Damages, SelfEntry,
                         ::testing::Values(DamageCase{"heavy_tilt", sg::Damage::HeavyTilt, true},
                                           DamageCase{"hidden_marks", sg::Damage::HiddenMarks, false},
                                           DamageCase{"cropped_corners", sg::Damage::CroppedCorners, false}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

int count_calls(result::SinglePaperInfo&, void* user) {
    ++*static_cast<int*>(user);
    return 0;
}

// The images of exactly one paper: more images than template pages have no page to be read
// against and are refused like any count that is not one paper.
TEST(SelfEntry, ImageCountsOtherThanOnePaperAreRefused) {
    GeneratedBatch b(gray_layout());
    for (size_t count : {size_t{1}, size_t{3}, size_t{4}}) {
        const std::vector<std::string> images(count, b.dir / "missing.jpg");
        int calls = 0;
        EXPECT_EQ(api_processing_error_images_self(unique_batch("count").c_str(), b.save().c_str(), b.pages, b.subj,
                                                   images, LOG_INFO, false, CARD_RERUN_GRAY, &count_calls, &calls),
                  6)
            << count;
        EXPECT_EQ(calls, 0);
    }
    EXPECT_FALSE(fs::exists(b.save()));
}

// A scan that cannot be read fails its page, in colour as in gray; the paper is still called back.
TEST(SelfEntry, AnUnreadableScanIsAPageThatDidNotRegister) {
    for (CARD_TYPE type : {CARD_RERUN_GRAY, CARD_RERUN_COLOUR}) {
        GeneratedBatch b(gray_layout());
        batchtest::add_damaged_paper(b, 43, sg::DamageOptions(), gray_scans());
        std::ofstream(b.scans[1], std::ios::trunc) << "";
        std::vector<PaperSeen> seen;
        int code = -1;
        ASSERT_NO_THROW(code = batchtest::run_self(b, unique_batch("unreadable"), b.scans, type, seen)) << type;
        EXPECT_EQ(code, 0);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].record.nStatus, 8) << type;
        ASSERT_EQ(seen[0].record.vecUrlAPath.size(), 2u);
    }
}

// Without the template page's image, a card type that loads none at set-up cannot match the
// whole page either; without that flag the set-up fails as for a batch.
TEST(SelfEntry, UnreadableTemplateImage) {
    GeneratedBatch b(gray_layout());
    batchtest::add_damaged_paper(b, 44, sg::damage_options(sg::Damage::HeavyTilt), gray_scans());
    b.pages[0].pageName = b.dir / "template/none.png";
    std::vector<PaperSeen> seen;
    EXPECT_EQ(batchtest::run_self(b, unique_batch("tpl"), b.scans, CARD_RERUN_GRAY | CARD_NO_TEMPLATE_IMAGES, seen), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].record.nStatus, 8);
    try {
        batchtest::run_self(b, unique_batch("tpl"), b.scans, CARD_RERUN_GRAY, seen);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "BatchConfig pageMatcher.init failed!");
    }
}

}  // namespace
