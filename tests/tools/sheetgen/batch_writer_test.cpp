// Batches are repeatable: one seed gives the same files, byte for byte.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/sheetgen/batch_writer.h"

namespace fs = std::filesystem;
using namespace quarn::sheetgen;

namespace {

// Keys are paths relative to the root, so trees written to two different folders can be compared
// name by name. Directories themselves are skipped, which means an empty one goes unnoticed.
std::map<std::string, std::string> read_tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), root).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// The process id keeps simultaneous test programs apart, and remove_all clears what an earlier
// process with the same id may have left. The folder is not created here; only its path is
// returned.
fs::path fresh_folder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("quarn_sheetgen_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

struct Case {
    const char* name;
    bool marks;
    bool colour;
};

class BatchRepeatTest : public ::testing::TestWithParam<Case> {};

TEST_P(BatchRepeatTest, SameSeedGivesIdenticalFiles) {
    const Case c = GetParam();
    std::map<std::string, std::string> runs[2];
    for (int run = 0; run < 2; ++run) {
        BatchOptions options;
        options.folder = fresh_folder(std::string(c.name) + std::to_string(run)).string();
        // The anchor sheet with the four bad papers, the printed-mark sheet with one paper.
        options.papers = c.marks ? 1 : 0;
        options.seed = 77;
        options.badCases = !c.marks;
        options.layout = c.marks ? printed_mark_layout(c.colour) : standard_layout();
        // Set after the layout is chosen because standard_layout takes no colour argument. The
        // scan has its own colour setting, which is kept equal to it.
        options.layout.colour = c.colour;
        options.scan.colour = c.colour;
        std::string error;
        ASSERT_EQ(write_batch(options, nullptr, &error), 0) << error;
        runs[run] = read_tree(options.folder);
        fs::remove_all(options.folder);
    }
    // Template images and document, the papers' scans, scan list and truth.
    EXPECT_EQ(runs[0].size(), 3u + (c.marks ? 2u : 8u) + 2u);
    // Equal sizes, together with each name of the first run being found in the second, prove that
    // both runs wrote the same set of names, so no reverse loop is needed. The expected sizes are
    // 3 + 8 + 2 = 13 for the anchor sheet and 3 + 2 + 2 = 7 for the printed marks.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (const auto& [name, bytes] : runs[0]) {
        ASSERT_TRUE(runs[1].count(name)) << name;
        // Comparing inside EXPECT_TRUE keeps the binary contents of the files out of the failure
        // message.
        EXPECT_TRUE(bytes == runs[1][name]) << name << " differs between runs";
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, BatchRepeatTest,
                         ::testing::Values(Case{"anchors_colour", false, true}, Case{"marks_gray", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchWriterTest, BadCasesAreWrittenAsDescribed) {
    BatchOptions options;
    options.folder = fresh_folder("bad").string();
    options.papers = 0;
    options.badCases = true;
    BatchFiles files;
    std::string error;
    ASSERT_EQ(write_batch(options, &files, &error), 0) << error;
    // Four bad papers of two scans each, so the last scans sit at indices 1, 3, 5 and 7.
    ASSERT_EQ(files.scans.size(), 8u);
    // Each bad paper's bad page is its last scan: blank, other sheet, truncated, empty.
    EXPECT_GT(fs::file_size(files.scans[1]), 0u);
    EXPECT_GT(fs::file_size(files.scans[3]), 0u);
    std::ifstream truncated(files.scans[5], std::ios::binary);
    // The extra parentheses around the first iterator stop the line from being read as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(truncated)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");                 // starts as a JPEG
    EXPECT_NE(bytes.substr(bytes.size() - 2), "\xFF\xD9");     // but never ends
    EXPECT_EQ(fs::file_size(files.scans[7]), 0u);
    fs::remove_all(options.folder);
}

TEST(BatchWriterTest, UnwritableFolderIsReported) {
    BatchOptions options;
    // On Linux /proc refuses new folders even to root, so the failure occurs whichever user runs
    // the test.
    options.folder = "/proc/quarn_no_such_folder";
    std::string error;
    EXPECT_EQ(write_batch(options, nullptr, &error), -1);
    EXPECT_FALSE(error.empty());
}

}  // namespace
