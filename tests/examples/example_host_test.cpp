// The example host, built from examples/host.cpp against the shared library alone, read on the
// example batch: its standard output holds its own lines only (the library's console lines kept
// off), and each paper's student number, choices and score-box points are the generator's truth,
// so that the points rule of docs/records.md is the one the sheets are marked by.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../batch/batch_log.h"
#include "../batch/temp_folder.h"
#include "../host/host_run.h"
#include "../source_files.h"
#include "common/module_dir.h"
#include "example_batch.h"

namespace {

TEST(ExampleHost, ReadsTheExampleBatchAsItsTruthHasIt) {
    TempFolder out;
    int status = -1;
    using example_batch::shell_quoted;
    const std::vector<std::string> lines =
        example_batch::run(shell_quoted(tvk::get_module_dir() + "example_host") + " " +
                               shell_quoted(quarn_test::source_path("examples/template.json")) + " 6 " + shell_quoted(out.str()) +
                               " " + batchtest::unique_batch("examplehost") + example_batch::scan_arguments() +
                               " 2>/dev/null",
                           status);
    EXPECT_EQ(status, 0);
    example_batch::expect_truth(lines);
}

// Under a file-size limit well below the example's page images and answer areas (ulimit -f), the
// example host is not killed by the first write past it: every paper comes back, with status 7.
TEST(ExampleHost, UnderAFileSizeLimitEveryPaperComesBack) {
    constexpr rlim_t kTinyFileSize = 4096;
    TempFolder out;
    const std::string examples = quarn_test::source_path("examples");
    std::vector<std::string> args = {examples + "/template.json", "6", out.str(), batchtest::unique_batch("examplefsize")};
    std::ifstream list(examples + "/scans.txt");
    for (std::string line; std::getline(list, line);) args.push_back(examples + "/" + line);
    const quarnhost_test::LimitedRun r =
        quarnhost_test::run_under_file_limit(tvk::get_module_dir() + "example_host", args, kTinyFileSize);
    std::string said;
    int papers = 0;
    for (const std::string& line : r.lines) {
        said += line + "\n";
        if (line.rfind("paper ", 0) != 0) continue;
        ++papers;
        EXPECT_EQ(line.rfind("paper " + std::to_string(papers) + ": status 7, ", 0), 0u) << line;
    }
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << said;
    EXPECT_EQ(r.status, 0) << said;
    EXPECT_EQ(papers, 3) << said;
}

}  // namespace
