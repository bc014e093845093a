// Batches whose output cannot all be written: a disk that fills up during the batch (a file-size
// limit in a child process), an "error" folder that takes no files, a scan linked to an endless
// device. Every paper is called back; a paper whose files are not all there does not come back
// with status 0, and no file under its final name is cut.
#include <array>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "batch_log.h"
#include "child_batch.h"
#include "common/date_util.h"
#include "common/logger.h"
#include "generated_batch.h"
#include "generated_driver.h"

namespace fs = boost::filesystem;
namespace sg = quarn::sheetgen;
using batchtest::ChildBatch;
using batchtest::ChildLimits;
using batchtest::ChildPaper;
using batchtest::GeneratedBatch;
using batchtest::GeneratedDriver;

namespace {

// Between the sizes of the generated sheet's answer areas (below 25 KB) and those of its page
// images and scans (above 60 KB): the page images and the copies cannot be written, the areas can.
constexpr rlim_t kLimitBetweenAreasAndPages = 40 * 1024;
// Guards the test machine should a copy of an endless device be tried.
constexpr rlim_t kGuardLimit = 64 * 1024 * 1024;
constexpr int kStatusNonZero = -1;
constexpr size_t kPapers = 4;
constexpr size_t kFailedPaper = 3;  // paper 4: its second page is a blank sheet

enum class Setup { None, ScanLinkedToZero, ReadOnlyError };

struct FaultCase {
    const char* what;
    ChildLimits limits;
    Setup setup;
    std::array<int, kPapers> status;  // kStatusNonZero: any status but 0
    // Whether the failed paper's entries stay on its scans (their copies could not be made).
    std::array<bool, 2> failedPaperOnScans;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

ChildLimits limits(unsigned workers, rlim_t fileSize, int fromPaper, bool unprivileged = false) {
    ChildLimits l;
    l.workers = workers;
    l.fileSize = fileSize;
    l.limitFromPaper = fromPaper;
    l.unprivileged = unprivileged;
    return l;
}

// Papers 1 to 3 are whole; paper 4 has a blank sheet for its second page, so that its scans are
// copied into "error".
struct FaultBatch {
    GeneratedBatch b{batchtest::child_sheet_layout(batchtest::kGrayStandardSheet)};
    std::vector<const sg::GeneratedPaper*> truth;  // by paper; none for paper 4

    FaultBatch() {
        sg::ScanOptions options;
        options.colour = false;
        b.papers.reserve(kPapers);
        truth.push_back(&b.add_paper(21, options));
        truth.push_back(&b.add_paper(22, options));
        truth.push_back(&b.add_paper(23, options));
        const sg::GeneratedPaper failed = b.gen.make_paper(24, 4, options, false);
        b.add_scan(failed.scans[0]);
        b.add_scan(b.gen.bad_scan(sg::ScanCase::Blank, 24, options));
        truth.push_back(nullptr);
    }

    std::vector<std::string> failed_scans() const {
        return {b.scans[2 * kFailedPaper], b.scans[2 * kFailedPaper + 1]};
    }
};

bool same_bytes(const std::string& a, const std::string& b) { return batchtest::read_all(a) == batchtest::read_all(b); }

// Whether one line of the output carries both texts.
bool logged(const std::string& output, const std::string& tag, const std::string& text) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.find(tag) != std::string::npos && line.find(text) != std::string::npos) return true;
    return false;
}

class OutputFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(OutputFaults, EveryPaperComesBackAndNoneWithMissingOrCutFilesHasStatus0) {
    const FaultCase& c = GetParam();
    FaultBatch f;
    ASSERT_EQ(f.b.paramCode, 0);
    const std::string batch = batchtest::unique_batch("faults");
    const std::vector<std::string> failedScans = f.failed_scans();
    if (c.setup == Setup::ScanLinkedToZero) {
        fs::remove(failedScans[1]);
        fs::create_symlink("/dev/zero", failedScans[1]);
    }
    if (c.setup == Setup::ReadOnlyError) {
        // The batch folder made beforehand, open to the unprivileged child but for its "error".
        const std::string batchDir = batchtest::dated(f.b.save(), quarn::local_date_string(), batch);
        fs::create_directories(fs::path(batchDir) / "error");
        for (fs::path p = batchDir; p != fs::path(f.b.dir.str()); p = p.parent_path()) ::chmod(p.c_str(), 0777);
        ::chmod(f.b.dir.str().c_str(), 0755);
        ::chmod((fs::path(batchDir) / "error").c_str(), 0555);
    }
    // A disk that fills up: the failed paper's scans do not fit.
    if (c.limits.fileSize < kGuardLimit) {
        for (const std::string& scan : failedScans) ASSERT_GT(fs::file_size(scan), c.limits.fileSize) << scan;
    }

    const ChildBatch run = batchtest::run_batch_in_child(f.b, batchtest::kGrayStandardSheet, batch, c.limits);
    if (run.skipped) GTEST_SKIP() << "cannot run the batch as an unprivileged user: " << run.skipReason;
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(run.papers.size(), kPapers) << run.output;
    const std::string batchDir = f.b.batch_dir(batch);

    for (size_t i = 0; i < run.papers.size() && i < kPapers; ++i) {
        const ChildPaper& paper = run.papers[i];
        SCOPED_TRACE("paper " + std::to_string(i + 1));
        EXPECT_EQ(paper.number, static_cast<int>(i + 1));
        if (c.status[i] == kStatusNonZero) {
            EXPECT_NE(paper.status, 0);
        } else {
            EXPECT_EQ(paper.status, c.status[i]);
        }
        if (paper.status == 0) {
            for (const std::string& p : paper.pageImages) EXPECT_EQ(batchtest::image_problem(p), "") << p;
            for (const std::string& p : paper.areas) EXPECT_EQ(batchtest::image_problem(p), "") << p;
            EXPECT_FALSE(paper.areas.empty());
        }
        if (paper.status == 7) {
            // What was read on the pages is still there; the answer areas travel only with status 0.
            ASSERT_NE(f.truth[i], nullptr);
            EXPECT_EQ(paper.barcode, f.truth[i]->truth.barcode);
            EXPECT_TRUE(paper.areas.empty());
            ASSERT_FALSE(paper.pageImages.empty());
            EXPECT_TRUE(logged(run.output, "] [Error] [write_img:", "] " + paper.pageImages[0] + " not written: "))
                << run.output;
        }
    }

    // The failed paper points at its copies in "error", or at its scans where no copy could be made.
    ASSERT_EQ(run.papers.size(), kPapers);
    const ChildPaper& failed = run.papers[kFailedPaper];
    ASSERT_EQ(failed.pageImages.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const std::string& entry = failed.pageImages[k];
        if (c.failedPaperOnScans[k]) {
            EXPECT_EQ(entry, failedScans[k]);
            EXPECT_TRUE(logged(run.output, "] [Error] [copy_scans_to_error:", "] " + failedScans[k] + " not copied to error: "))
                << run.output;
        } else {
            EXPECT_EQ(fs::path(entry).parent_path(), fs::path(batchDir) / "error");
            EXPECT_TRUE(same_bytes(entry, failedScans[k])) << entry;
        }
    }

    // Nothing cut or empty under a final name, and no temporary file left behind.
    std::vector<std::string> finals, temporaries;
    batchtest::list_output_files(batchDir, finals, &temporaries);
    for (const std::string& file : finals) EXPECT_EQ(batchtest::image_problem(file), "") << file;
    EXPECT_TRUE(temporaries.empty()) << temporaries.front();
}

INSTANTIATE_TEST_SUITE_P(
    Batches, OutputFaults,
    testing::Values(
        // Papers 1 and 2 are written whole; then the disk "fills": paper 3's page images (not its
        // smaller answer areas) and paper 4's copies cannot be written.
        FaultCase{"disk full after paper 2", limits(1, kLimitBetweenAreasAndPages, 2), Setup::None,
                  {0, 0, 7, kStatusNonZero}, {true, true}},
        FaultCase{"no file can be written, four workers", limits(4, 0, 0), Setup::None,
                  {7, 7, 7, kStatusNonZero}, {true, true}},
        FaultCase{"scan linked to an endless device", limits(4, kGuardLimit, 0), Setup::ScanLinkedToZero,
                  {0, 0, 0, kStatusNonZero}, {false, true}},
        FaultCase{"read-only error folder", limits(1, kGuardLimit, 0, true), Setup::ReadOnlyError,
                  {0, 0, 0, kStatusNonZero}, {true, true}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// An answer area that cannot be written (its name is longer than a file name may be) fails its
// paper before the steps that act only on papers of status 0: no drawing, no group choices, no
// stacking, and so no file of the paper is deleted or renamed. The page readings stay.
TEST(OutputFaults, AnswerAreaThatCannotBeWrittenFailsThePaperBeforeDrawingAndGroups) {
    GeneratedDriver d(sg::optional_groups_layout());
    preinfo::PaperTemplateInfo& page = d.model.pages[0];
    ASSERT_FALSE(page.vecBoxInfo.empty());
    preinfo::BoxInfo& unwritable = page.vecBoxInfo.front();
    unwritable.name = std::string(300, 'q');
    auto p = d.make({3}, true);
    const std::string log = d.dir / "faults.log";
    quarn::install_log_sinks({quarn::make_file_sink(log)});
    d.run(*p);
    quarn::install_log_sinks({quarn::make_console_sink()});

    ASSERT_EQ(d.papers.size(), 1u);
    const result::SinglePaperInfo& paper = d.papers[0];
    EXPECT_EQ(paper.nStatus, 7);
    EXPECT_TRUE(paper.vecSubjRes.empty());
    EXPECT_TRUE(paper.vecSubjChiRes.empty());
    EXPECT_TRUE(fs::is_empty(fs::path(d.outDir) / "analysis"));
    EXPECT_EQ(paper.vecUrlAPath.size(), 2u);
    for (const std::string& url : paper.vecUrlAPath) EXPECT_EQ(batchtest::image_problem(url), "") << url;
    // Every other answer area is on disk as it was cut.
    for (const preinfo::PaperTemplateInfo& tp : d.model.pages) {
        auto expect_cut = [&](const auto& items) {
            for (const auto& item : items) {
                if (item.name == unwritable.name) continue;
                const std::string name = item.name + (item.isCut ? "_" + std::to_string(item.partIndex) : "") + ".jpg";
                EXPECT_EQ(batchtest::image_problem(paper.strPaperPath + "/" + name), "") << name;
            }
        };
        expect_cut(tp.vecBoxInfo);
        expect_cut(tp.vecQuestionCompletion);
        expect_cut(tp.vecSubjectiveChooseField);
    }
    const std::string text = batchtest::read_all(log);
    const std::string path = paper.strPaperPath + "/" + unwritable.name +
                             (unwritable.isCut ? "_" + std::to_string(unwritable.partIndex) : "") + ".jpg";
    EXPECT_NE(text.find("] [Error] [write_img:"), std::string::npos) << text;
    EXPECT_NE(text.find("] " + path + " not written: rename failed: File name too long\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] paper status: 7\n"), std::string::npos);
}

}  // namespace
