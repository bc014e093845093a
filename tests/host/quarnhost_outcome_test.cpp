// What the host program says when a batch ends: the papers by status and each paper not read,
// the paper's status after a second reading, the log file or why there is none, and a template
// named without a folder.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../batch/reprocessing_batch.h"
#include "host/batch_run.h"
#include "host_run.h"

namespace {

using quarnhost_test::HostRun;
using quarnhost_test::run_host;
using quarnhost_test::Stderr;
namespace sg = quarn::sheetgen;

std::string all_of(const HostRun& r) {
    std::string all;
    for (const std::string& line : r.lines) all += line + "\n";
    return all;
}

// A clean paper, then one whose registration marks are hidden: neither the batch nor the self
// reading registers it.
struct TwoPapers {
    batchtest::GeneratedBatch b{batchtest::gray_layout()};
    std::string args;
    TwoPapers() {
        b.add_paper(91, batchtest::scan_options(false));
        batchtest::add_damaged_paper(b, 92, sg::damage_options(sg::Damage::HiddenMarks), batchtest::scan_options(false));
        args = "--template " + b.jsonPath + " --card-type 10 --out " + b.save() + " ";
    }
};

TEST(QuarnHostOutcome, SummaryNamesThePaperNotReadAndSelfModeSaysItsStatus) {
    TwoPapers t;
    const HostRun batch = run_host(t.args + "--batch " + batchtest::unique_batch("hostsum") + " " + t.b.scans[0] + " " +
                                       t.b.scans[1] + " " + t.b.scans[2] + " " + t.b.scans[3],
                                   Stderr::Kept);
    EXPECT_EQ(batch.status, quarnhost::kExitPapersNotRead);
    const std::string said = all_of(batch);
    EXPECT_NE(said.find("papers 2/2, "), std::string::npos) << said;
    EXPECT_NE(said.find("\n1 paper(s) read, 1 not read\n"), std::string::npos) << said;
    EXPECT_NE(said.find("  status 8 (a page matched no template page, or two pages matched the same one): 1 paper(s)\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("  paper 2: status 8 ("), std::string::npos) << said;
    EXPECT_NE(said.find("    scans: " + t.b.scans[2] + ", " + t.b.scans[3] + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("    copies in error/: "), std::string::npos) << said;

    const HostRun self = run_host(t.args + "--batch " + batchtest::unique_batch("hostsumself") + " --reprocess self " +
                                      t.b.scans[2] + " " + t.b.scans[3],
                                  Stderr::Kept);
    EXPECT_EQ(self.status, quarnhost::kExitPapersNotRead);
    const std::string again = all_of(self);
    EXPECT_NE(again.find("api_processing_error_images_self returned 0"), std::string::npos) << again;
    EXPECT_NE(again.find("\npaper 1: status 8 ("), std::string::npos) << again;
}

TEST(QuarnHostOutcome, TemplateNamedWithoutAFolderIsReadFromTheCurrentFolder) {
    batchtest::GeneratedBatch b{batchtest::gray_layout()};
    const std::string folder = b.jsonPath.substr(0, b.jsonPath.rfind('/'));
    const std::string name = b.jsonPath.substr(folder.size() + 1);
    const HostRun r = run_host("--template " + name + " --card-type 10", Stderr::Kept,
                               "cd '" + folder + "' && " + tvk::get_module_dir() + "quarnhost");
    EXPECT_EQ(r.status, 0) << all_of(r);
    EXPECT_NE(all_of(r).find("pages: 2"), std::string::npos) << all_of(r);
}

// A batch name the file system takes as a folder name but not with ".log" added: the batch is
// read, and the host says that it has no log file and why.
TEST(QuarnHostOutcome, SaysWhyThereIsNoLogFile) {
    batchtest::GeneratedBatch b{batchtest::gray_layout()};
    b.add_paper(93, batchtest::scan_options(false));
    const std::string batch = batchtest::unique_batch("long");
    const std::string longName = batch + std::string(252 - batch.size(), 'x');
    const HostRun r = run_host("--template " + b.jsonPath + " --card-type 10 --out " + b.save() + " --batch " + longName +
                                   " " + b.scans[0] + " " + b.scans[1],
                               Stderr::Kept);
    EXPECT_EQ(r.status, 0);
    const std::string said = all_of(r);
    EXPECT_NE(said.find("log: none, the file name " + longName.substr(0, 16) + "...log is 256 bytes, longer than the 255"),
              std::string::npos)
        << said;
}

}  // namespace
