// The example host, built from examples/host.cpp against the shared library alone, read on the
// example batch: its standard output holds its own lines only (the library's console lines kept
// off), and each paper's student number, choices and score-box points are the generator's truth,
// so that the points rule of docs/records.md is the one the sheets are marked by.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../batch/batch_log.h"
#include "../batch/temp_folder.h"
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

}  // namespace
