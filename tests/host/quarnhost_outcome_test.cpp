// What the host program says when a batch ends: the papers by status and each paper not read,
// the paper's status after a second reading, the log file or why there is none, and a template
// named without a folder. What it says of the entries of a scan folder it did not take, of a
// scan that is no image, and of a batch under a file-size limit.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "../batch/reprocessing_batch.h"
#include "host/batch_run.h"
#include "host/paper_outcome.h"
#include "host_run.h"

namespace {

using quarnhost_test::HostRun;
using quarnhost_test::LimitedRun;
using quarnhost_test::run_host;
using quarnhost_test::run_under_file_limit;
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

// A scan folder holding, beside the scans, a note, a sub-folder, a named pipe with an image name
// and a text file named like a scan (the second page of paper 2): the host names each entry it
// did not take and why before the batch, and the closing summary names the text file unreadable
// rather than leaving it at "a page matched no template page".
TEST(QuarnHostOutcome, NamesTheEntriesItSkippedAndAScanThatIsNoImage) {
    batchtest::GeneratedBatch b{batchtest::gray_layout()};
    b.add_paper(94, batchtest::scan_options(false));
    b.add_scan(b.gen.make_paper(95, 2, batchtest::scan_options(false), false).scans.at(0));
    const std::string scans = b.dir / "scans";
    const std::string text = scans + "/x.jpg";  // after s1.jpg .. s3.jpg in name order
    std::ofstream(text) << "not a scan\n";
    std::ofstream(scans + "/readme.txt") << "scanned on the second floor\n";
    boost::filesystem::create_directories(scans + "/sub");
    ASSERT_EQ(::mkfifo((scans + "/pipe.jpg").c_str(), 0600), 0);

    const HostRun r = run_host("--template " + b.jsonPath + " --card-type 10 --out " + b.save() + " --batch " +
                                   batchtest::unique_batch("hostskip") + " " + scans,
                               Stderr::Kept);
    EXPECT_EQ(r.status, quarnhost::kExitPapersNotRead);
    const std::string said = all_of(r);
    const std::string prefix = tvk::get_module_dir() + "quarnhost: skipped " + scans;
    const std::string skipped[] = {
        prefix + "/pipe.jpg: not a regular file (a named pipe)\n",
        prefix + "/readme.txt: not an image file name (a scan folder gives its .jpg, .jpeg, .png, .tif, .tiff and "
                 ".bmp files)\n",
        prefix + "/sub: a folder (folders inside a scan folder are not read)\n",
        "4 scan(s) (3 skipped), 2 page(s) per paper\n",
        "  paper 2: status 8 (",
        "    unreadable scans: " + text + " (not an image: its first bytes match no image format)\n",
    };
    size_t at = 0;
    for (const std::string& line : skipped) {
        const size_t found = said.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\nafter " << at << " in\n" << said;
        if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_EQ(said.find("unreadable scans: " + b.scans[2]), std::string::npos) << said;
}

// Well below the smallest file a paper of the generated sheet writes (its answer areas are
// several KiB, its page images tens of KiB), so that every paper fails to write its files.
constexpr rlim_t kTinyFileSize = 4096;

// Under a file-size limit, as `ulimit -f` sets it, the host is not killed on the first write past
// it: every paper comes back with status 7, no temporary file stays behind, and the summary names
// the page images that are not there instead of pages "without a registered scan".
TEST(QuarnHostOutcome, UnderAFileSizeLimitEveryPaperComesBackAndItsFilesNotWrittenAreNamed) {
    TwoPapers t;
    batchtest::GeneratedBatch& b = t.b;
    b.add_paper(96, batchtest::scan_options(false));
    const std::vector<std::string> args = {"--template", b.jsonPath, "--card-type", "10", "--out", b.save(), "--batch",
                                           batchtest::unique_batch("hostfsize"), b.dir / "scans"};
    const std::string program = tvk::get_module_dir() + "quarnhost";
    const LimitedRun r = run_under_file_limit(program, args, kTinyFileSize);
    std::string said;
    std::vector<rapidjson::Document> records;
    for (const std::string& line : r.lines) {
        said += line + "\n";
        if (line.empty() || line[0] != '{') continue;
        records.emplace_back();
        records.back().Parse(line.c_str());
        ASSERT_FALSE(records.back().HasParseError()) << line;
    }
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << said;
    EXPECT_EQ(r.status, quarnhost::kExitPapersNotRead) << said;
    ASSERT_EQ(records.size(), b.papers.size()) << said;
    for (size_t i = 0; i < records.size(); ++i) {
        const rapidjson::Document& d = records[i];
        EXPECT_EQ(d["nPaperNo"].GetInt(), static_cast<int>(i + 1));
        // Paper 2's marks are hidden: it does not register (its copies in error/ fail under the
        // limit too).
        if (i == 1) {
            EXPECT_EQ(d["nStatus"].GetInt(), 8) << said;
            continue;
        }
        EXPECT_EQ(d["nStatus"].GetInt(), quarnhost::kStatusNotWritten) << said;
        std::string pages;
        for (const auto& url : d["vecUrlAPath"].GetArray()) pages += (pages.empty() ? "" : ", ") + std::string(url.GetString());
        EXPECT_NE(said.find("  paper " + std::to_string(i + 1) + ": status 7 (" +
                            quarnhost::paper_status_text(quarnhost::kStatusNotWritten) + ")\n    files not written: " +
                            pages + "\n    scans: "),
                  std::string::npos)
            << said;
    }
    for (boost::filesystem::recursive_directory_iterator it(b.save()), end; it != end; ++it)
        EXPECT_NE(it->path().extension(), ".part") << it->path();

    // The JSON lines themselves written to a file under the limit: the host says they are lost
    // and does not end as if they had been written.
    const LimitedRun lost = run_under_file_limit(program, args, kTinyFileSize, b.dir / "papers.jsonl");
    std::string lostSaid;
    for (const std::string& line : lost.lines) lostSaid += line + "\n";
    ASSERT_TRUE(lost.exited) << "ended by signal " << lost.signal << "\n" << lostSaid;
    EXPECT_EQ(lost.status, quarnhost::kExitOutputLost) << lostSaid;
    EXPECT_NE(lostSaid.find("standard output could not be written from paper 1 on (File too large): the JSON lines "
                            "of those papers are lost\n"),
              std::string::npos)
        << lostSaid;
}

}  // namespace
