// The host program's words for a paper that came back: every status the library gives has its
// own, and the summary of a batch counts the papers by status and names each one not read.
#include "host/paper_outcome.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "../batch/temp_folder.h"
#include "../source_files.h"
#include "batch/output_names.h"

namespace {

// The registration statuses the records declare, read from their header so that a status added
// there is not left without words.
std::set<int> declared_statuses() {
    const std::string text = quarn_test::read_source("common/registration_records.h");
    std::set<int> statuses;
    const std::regex status(R"(constexpr int32_t kStatus\w+ = (\d+);)");
    for (std::sregex_iterator it(text.begin(), text.end(), status), end; it != end; ++it)
        statuses.insert(std::stoi((*it)[1]));
    return statuses;
}

TEST(PaperOutcome, EveryStatusHasItsOwnWords) {
    std::set<int> statuses = declared_statuses();
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(quarnhost::kStatusNotWritten, quarn::kOutputFolderUnmakeable);
    statuses.insert(quarnhost::kStatusNotWritten);
    std::set<std::string> words;
    for (int status : statuses) {
        const std::string text = quarnhost::paper_status_text(status);
        EXPECT_EQ(text.find("does not know"), std::string::npos) << status;
        words.insert(text);
    }
    EXPECT_EQ(words.size(), statuses.size());
    EXPECT_NE(quarnhost::paper_status_text(12345).find("does not know"), std::string::npos);
}

TEST(PaperOutcome, SummaryCountsByStatusAndNamesThePageWithoutAScanAndTheCopies) {
    TempFolder dir;
    const std::string folder = dir / "00002";
    boost::filesystem::create_directories(folder);
    std::ofstream(folder + "/img_1.jpg") << "page";

    result::SinglePaperInfo good;
    good.nPaperNo = 1;
    result::SinglePaperInfo bad;
    bad.nPaperNo = 2;
    bad.nStatus = analysis::kStatusNotMatched;
    bad.nPageCount = 2;
    bad.strPaperPath = folder;
    bad.vecScanPaths = {"scans/b1.jpg", "scans/b2.jpg"};
    bad.vecUrlAPath = {"out/error/b1.jpg", "out/error/b2.jpg"};

    quarnhost::BatchSummary summary;
    summary.add(good);
    summary.add(bad);
    std::ostringstream out;
    summary.write(out);
    EXPECT_EQ(out.str(),
              "1 paper(s) read, 1 not read\n"
              "  status 0 (read): 1 paper(s)\n"
              "  status 8 (" + quarnhost::paper_status_text(8) + "): 1 paper(s)\n"
              "  paper 2: status 8 (" + quarnhost::paper_status_text(8) + ")\n"
              "    template pages without a registered scan: 2\n"
              "    scans: scans/b1.jpg, scans/b2.jpg\n"
              "    copies in error/: out/error/b1.jpg, out/error/b2.jpg\n");
}

}  // namespace
