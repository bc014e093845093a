// Paper 1 of a batch carries page 1 twice, paper 2 is whole. With flag 2 paper 1 is identified
// once more and still handed on with its duplicate; without it, it is handed on at once. Either
// way paper 2 follows, and the duplicate mark, still set, keeps paper 2 out of the anchor-only
// stage.
#pragma once

#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "batch_log.h"
#include "common/date_util.h"
#include "generated_batch.h"

namespace batchtest {

inline void expect_duplicate_handling(CARD_TYPE type, size_t retries, size_t firstStages) {
    namespace fs = boost::filesystem;
    namespace sg = quarn::sheetgen;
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
    ASSERT_EQ(b.run(batch, type, seen), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].record.nPaperNo, 1);
    EXPECT_EQ(seen[0].record.nStatus, 8);
    EXPECT_EQ(seen[1].record.nPaperNo, 2);
    EXPECT_EQ(seen[1].record.nStatus, 0);
    const fs::path errorDir = fs::path(b.batch_dir(batch)) / "error";
    EXPECT_TRUE(fs::exists(errorDir / fs::path(b.scans[0]).filename()));
    EXPECT_TRUE(fs::exists(errorDir / fs::path(b.scans[1]).filename()));
    EXPECT_FALSE(fs::exists(errorDir / fs::path(b.scans[2]).filename()));

    const std::string log = read_all(b.log_file(batch));
    EXPECT_EQ(count_of(log, " !!! WARING  RETRY!!!"), retries);
    EXPECT_EQ(count_of(log, "] first return "), firstStages);
    // Only paper 1's first pass reaches the anchor-only stage.
    EXPECT_EQ(count_of(log, "] second try start "), 2u);
}

}  // namespace batchtest
