// Papers that do not come out whole: a duplicated page under the re-run flag, a page that
// registers nowhere.
#include <fstream>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "batch_log.h"
#include "common/date_util.h"
#include "common/module_dir.h"
#include "generated_batch.h"

namespace fs = boost::filesystem;
using batchtest::GeneratedBatch;
using batchtest::PaperSeen;
namespace sg = quarn::sheetgen;

namespace {

using batchtest::count_of;
using batchtest::log_of;
using batchtest::read_all;
using batchtest::unique_batch;

// Paper 1 carries page 1 twice. With flag 2 it is identified once more and still handed on with
// its duplicate; without it, it is handed on at once. Either way paper 2 follows, and the duplicate
// mark, still set, keeps paper 2 out of the anchor-only stage.
TEST(EndToEndBatch, DuplicatedPageIsReRunOnceUnderFlag2AndReportedWithStatus8) {
    struct Case {
        CARD_TYPE type;
        size_t retries, firstStages;
    };
    const Case cases[] = {{CARD_RERUN_GRAY, 1, 6}, {CARD_GRAY, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        sg::SheetLayout layout = sg::standard_layout();
        layout.colour = false;
        GeneratedBatch b(layout);
        ASSERT_EQ(b.paramCode, 0);
        sg::ScanOptions options = sg::ScanOptions::clean();
        options.colour = false;
        sg::GeneratedPaper first = b.gen.make_paper(21, 1, options, false);
        sg::GeneratedPaper again = b.gen.make_paper(22, 1, options, false);
        b.add_scan(first.scans[0]);
        b.add_scan(again.scans[0]);
        b.add_paper(23, options);

        std::vector<PaperSeen> seen;
        const std::string batch = unique_batch("dup");
        ASSERT_EQ(b.run(batch, c.type, seen), 0);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].record.nPaperNo, 1);
        EXPECT_EQ(seen[0].record.nStatus, 8);
        EXPECT_EQ(seen[1].record.nPaperNo, 2);
        EXPECT_EQ(seen[1].record.nStatus, 0);
        const fs::path errorDir = fs::path(b.save()) / quarn::local_date_string() / batch / "error";
        EXPECT_TRUE(fs::exists(errorDir / fs::path(b.scans[0]).filename()));
        EXPECT_TRUE(fs::exists(errorDir / fs::path(b.scans[1]).filename()));
        EXPECT_FALSE(fs::exists(errorDir / fs::path(b.scans[2]).filename()));

        const std::string log = read_all(log_of(batch));
        EXPECT_EQ(count_of(log, " !!! WARING  RETRY!!!"), c.retries);
        EXPECT_EQ(count_of(log, "] first return "), c.firstStages);
        // Only paper 1's first pass reaches the anchor-only stage.
        EXPECT_EQ(count_of(log, "] second try start "), 2u);
    }
}

// A page that registers nowhere gives its paper a status and its scans in "error"; the batch
// goes on with the next paper.
TEST(EndToEndBatch, PaperWithAPageThatRegistersNowhereGoesToErrorAndTheBatchGoesOn) {
    sg::SheetLayout layout = sg::standard_layout();
    layout.colour = false;
    GeneratedBatch b(layout);
    ASSERT_EQ(b.paramCode, 0);
    sg::ScanOptions options;
    options.colour = false;
    sg::GeneratedPaper broken = b.gen.make_paper(31, 1, options, false);
    b.add_scan(broken.scans[0]);
    b.add_scan(b.gen.bad_scan(sg::ScanCase::Blank, 32, options));
    b.papers.push_back(broken);
    b.add_paper(33, options);

    std::vector<PaperSeen> seen;
    const std::string batch = unique_batch("blank");
    ASSERT_EQ(b.run(batch, CARD_RERUN_GRAY, seen), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].record.nStatus, 0);
    EXPECT_TRUE(seen[0].record.vecSubjRes.empty());
    const fs::path errorDir = fs::path(b.save()) / quarn::local_date_string() / batch / "error";
    for (size_t k = 0; k < 2; ++k) {
        const fs::path copy = errorDir / fs::path(b.scans[k]).filename();
        EXPECT_TRUE(fs::exists(copy));
        EXPECT_EQ(seen[0].record.vecUrlAPath[k], copy.string());
    }
    EXPECT_EQ(seen[1].record.nStatus, 0);
}

}  // namespace
