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
    const fs::path errorDir = fs::path(b.batch_dir(batch)) / "error";
    for (size_t k = 0; k < 2; ++k) {
        const fs::path copy = errorDir / fs::path(b.scans[k]).filename();
        EXPECT_TRUE(fs::exists(copy));
        EXPECT_EQ(seen[0].record.vecUrlAPath[k], copy.string());
    }
    EXPECT_EQ(seen[1].record.nStatus, 0);
}

// A scan cut short decodes to a page whose missing part is grey; read as it stands, it would be a
// paper with status 0 and marks nobody made. It fails as an unreadable scan does.
TEST(EndToEndBatch, ScanCutShortFailsItsPaper) {
    sg::SheetLayout layout = sg::standard_layout();
    layout.colour = false;
    GeneratedBatch b(layout);
    ASSERT_EQ(b.paramCode, 0);
    sg::ScanOptions options;
    options.colour = false;
    options.quarterTurns = false;
    b.add_paper(34, options);
    const double keptShares[] = {0.2, 0.35, 0.5};
    for (double kept : keptShares) {
        // The page that holds the anchors the matcher needs first, cut after the share kept.
        sg::GeneratedPaper paper = b.gen.make_paper(35, static_cast<int>(b.papers.size()) + 1, options, false);
        std::vector<uchar>& bytes = paper.scans[0].bytes;
        bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * kept));
        for (const sg::GeneratedScan& scan : paper.scans) b.add_scan(scan);
        b.papers.push_back(paper);
    }

    std::vector<PaperSeen> seen;
    const std::string batch = unique_batch("cut");
    ASSERT_EQ(b.run(batch, CARD_RERUN_GRAY, seen), 0);
    ASSERT_EQ(seen.size(), b.papers.size());
    EXPECT_EQ(seen[0].record.nStatus, 0);
    const fs::path errorDir = fs::path(b.batch_dir(batch)) / "error";
    for (size_t i = 1; i < seen.size(); ++i) {
        const result::SinglePaperInfo& rec = seen[i].record;
        EXPECT_NE(rec.nStatus, 0) << "kept " << keptShares[i - 1];
        EXPECT_TRUE(rec.vecSubjRes.empty()) << "kept " << keptShares[i - 1];
        ASSERT_FALSE(rec.vecUrlAPath.empty());
        EXPECT_EQ(fs::path(rec.vecUrlAPath[0]).parent_path(), errorDir) << "kept " << keptShares[i - 1];
    }
}

}  // namespace
