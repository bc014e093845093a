// A paper with a page that registers nowhere.
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "batch_log.h"
#include "common/date_util.h"
#include "generated_batch.h"

namespace fs = boost::filesystem;
using batchtest::GeneratedBatch;
using batchtest::PaperSeen;
namespace sg = quarn::sheetgen;

namespace {

using batchtest::unique_batch;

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
