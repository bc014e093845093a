// The first identification stage of the batch entry: printed-mark card types are identified
// there and always go on with 0, the record carrying the outcome; every other card type is sent
// on to the anchor stages with status 8 and -1. What the stage logs on the way.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "batch/aix_log_helper.h"
#include "batch/batch_config.h"
#include "common/logger.h"
#include "temp_folder.h"
#include "tools/sheetgen/sheet_generator.h"

namespace fs = boost::filesystem;

namespace {

// A batch context for the generated printed-mark sheet in a host folder of its own; the stage's
// log lines go to a file of that folder.
struct Stage {
    TempFolder dir;
    std::unique_ptr<AixLogHelper> log;
    std::unique_ptr<BatchConfig> config;
    std::vector<preinfo::PaperTemplateInfo> templates;
    std::string logPath;

    Stage(const quarn::sheetgen::SheetGenerator& gen, CARD_TYPE cardType) : templates(gen.template_model().pages) {
        log = std::make_unique<AixLogHelper>("identification_stages_test", LOG_INFO, true);
        // The helper's own file under the programs' folder is not needed: the lines are read from
        // the folder of the test.
        std::remove(log->logFile.c_str());
        log->moduleDir = dir.str() + "/";
        fs::create_directory(dir / "model");
        config = std::make_unique<BatchConfig>(dir.str().c_str(), templates, false, cardType, nullptr, log.get());
        logPath = dir / "stage.log";
        quarn::install_log_sinks({quarn::make_file_sink(logPath)});
    }
    ~Stage() { quarn::install_log_sinks({quarn::make_console_sink()}); }

    std::string lines() const {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

const quarn::sheetgen::SheetGenerator& printed_mark_sheet() {
    static const quarn::sheetgen::SheetGenerator gen(quarn::sheetgen::printed_mark_layout(false));
    return gen;
}

cv::Mat upright_scan(const quarn::sheetgen::SheetGenerator& gen) {
    quarn::sheetgen::ScanOptions options = quarn::sheetgen::ScanOptions::clean();
    options.colour = false;
    return gen.scan_page(gen.template_image(0), 0, 3, options).image;
}

struct PrintedCase {
    const char* name;
    bool blank;
    int olcCode;  // what the printed-mark identification returns
};

class PrintedMarkStage : public ::testing::TestWithParam<PrintedCase> {};

// The stage returns 0 whatever the printed-mark identification found; its two return lines carry
// that identification's code and then the stage's 0.
TEST_P(PrintedMarkStage, GoesOnWithZeroAndLogsBothCodes) {
    const PrintedCase& c = GetParam();
    const quarn::sheetgen::SheetGenerator& gen = printed_mark_sheet();
    Stage stage(gen, CARD_MARKS_GRAY);
    cv::Mat scan = upright_scan(gen);
    if (c.blank) scan.setTo(255);
    analysis::MatchResult res;
    analysis::LocationResult marks;
    EXPECT_EQ(stage.config->get_page_id(scan, res, marks), 0);
    EXPECT_EQ(res.mathed, c.olcCode == 0);
    EXPECT_EQ(res.status, c.olcCode == 0 ? analysis::kStatusRegistered : analysis::kStatusMarksNotFound);

    const std::string log = stage.lines();
    const size_t entry = log.find("] BatchConfig::get_page_id get in!");
    const size_t legend = log.find("[Info] [get_page_id:", entry);
    const size_t legendText = log.find(" -1 : img error -2: top lost -3：bottom lost -4: vec_lcpts error ", entry);
    // The first return line carries the printed-mark code, the next one the stage's 0.
    const size_t first = log.find("] BatchConfig::get_page_id return " + std::to_string(c.olcCode) + "\n", entry);
    const size_t second = log.find("] BatchConfig::get_page_id return 0\n", first + 1);
    ASSERT_NE(entry, std::string::npos) << log;
    EXPECT_NE(legend, std::string::npos);
    EXPECT_NE(legendText, std::string::npos);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(second, std::string::npos) << log;
    EXPECT_LT(legendText, first);
    EXPECT_EQ(log.find("CImgEvidence page split Failed!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintedMarkStage,
                         ::testing::Values(PrintedCase{"registered", false, 0},
                                           PrintedCase{"no_row_of_three", true, -4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without flag 1 the stage identifies nothing: status 8, -1, and the anchor stages follow.
TEST(AnchorCardStage, SendsEveryScanOn) {
    const quarn::sheetgen::SheetGenerator& gen = printed_mark_sheet();
    // Flag 16: the matcher reads no template image, so the printed-mark sheet's pages serve.
    Stage stage(gen, static_cast<CARD_TYPE>(CARD_RERUN_GRAY | CARD_NO_TEMPLATE_IMAGES));
    cv::Mat scan = upright_scan(gen);
    analysis::MatchResult res;
    res.templateIndex = 7;
    analysis::LocationResult marks;
    EXPECT_EQ(stage.config->get_page_id(scan, res, marks), -1);
    EXPECT_EQ(res.status, analysis::kStatusNotMatched);
    EXPECT_FALSE(res.mathed);
    EXPECT_EQ(res.templateIndex, 7);
    const std::string log = stage.lines();
    const size_t text = log.find("[Info] [get_page_id:");
    ASSERT_NE(text, std::string::npos) << log;
    EXPECT_NE(log.find("]  CImgEvidence page split Failed!  \n", text), std::string::npos) << log;
    EXPECT_NE(log.find("] BatchConfig::get_page_id return -1\n"), std::string::npos) << log;
}

}  // namespace
