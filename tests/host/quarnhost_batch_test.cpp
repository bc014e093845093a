// The host program as a user runs it: a generated batch, its JSON lines and exit statuses.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "../batch/batch_log.h"
#include "host_run.h"
#include "../batch/generated_batch.h"
#include "../batch/temp_folder.h"
#include "common/date_util.h"
#include "common/module_dir.h"

namespace fs = boost::filesystem;

namespace {

using quarnhost_test::HostRun;
using quarnhost_test::run_host;
using quarnhost_test::Stderr;

TEST(QuarnHostBatch, PrintsOneJsonLinePerPaperOfAFolder) {
    quarn::sheetgen::SheetLayout layout = quarn::sheetgen::standard_layout();
    layout.colour = false;
    batchtest::GeneratedBatch b(layout);
    b.add_paper(41, quarn::sheetgen::ScanOptions());
    b.add_paper(42, quarn::sheetgen::ScanOptions());
    const HostRun r = run_host("--template " + b.jsonPath + " --card-type 10 --out " + b.save() + " --batch " + batchtest::unique_batch("hosttest") + " " +
                           (b.dir / "scans"));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    for (size_t i = 0; i < r.lines.size(); ++i) {
        rapidjson::Document d;
        d.Parse(r.lines[i].c_str());
        ASSERT_FALSE(d.HasParseError()) << r.lines[i];
        EXPECT_EQ(d["nPaperNo"].GetInt(), static_cast<int>(i + 1));
        EXPECT_EQ(d["nStatus"].GetInt(), 0);
        EXPECT_EQ(d["strBarCode"].GetString(), b.papers[i].truth.barcode);
    }
}

// A copy of the host program in a folder of its own, with its own model folder and a
// "lib_config.ini" that turns drawing on: the programs' folder, which the tests share, keeps its
// configuration.
TEST(QuarnHostBatch, PrintsGroupsAndStacksAndDrawsEveryPageWithDrawingOn) {
    quarn::sheetgen::SheetLayout layout = quarn::sheetgen::standard_layout();
    layout.colour = false;
    batchtest::GeneratedBatch b(layout);
    b.add_paper(45, quarn::sheetgen::ScanOptions());
    b.add_paper(46, quarn::sheetgen::ScanOptions());
    TempFolder host;
    const fs::path program = fs::path(host.str()) / "quarnhost";
    fs::copy_file(tvk::get_module_dir() + "quarnhost", program);
    fs::permissions(program, fs::owner_all);
    fs::create_directories(host / "model");
    for (const char* f : {"red.tif", "bc.pcd", "frozen_graph.pb"})
        fs::copy_file(fs::path(tvk::get_module_dir()) / "model" / f, fs::path(host / "model") / f);
    std::ofstream(host / "lib_config.ini") << "[DrawOut]\ndraw = 1\n";

    const std::string batch = batchtest::unique_batch("hostdraw");
    const HostRun r = run_host("--template " + b.jsonPath + " --card-type 10 --out " + b.save() + " --batch " + batch +
                                   " " + (b.dir / "scans"),
                               Stderr::Dropped, program.string());
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    for (size_t i = 0; i < r.lines.size(); ++i) {
        rapidjson::Document d;
        d.Parse(r.lines[i].c_str());
        ASSERT_FALSE(d.HasParseError()) << r.lines[i];
        ASSERT_EQ(d["nStatus"].GetInt(), 0);
        // The optional group 25/26 with the question the student marked.
        const quarn::sheetgen::OptionalTruth& group = b.papers[i].truth.optional.at(0);
        ASSERT_EQ(d["vecSubjChiRes"].Size(), 1u);
        const auto& choice = d["vecSubjChiRes"][0];
        EXPECT_EQ(choice["nCode"].GetInt(), 13);
        EXPECT_EQ(choice["vecQtNos"].Size(), 2u);
        ASSERT_EQ(choice["vecChosen"].Size(), 1u);
        EXPECT_EQ(choice["vecChosen"][0].GetInt(), group.numbers.at(static_cast<size_t>(group.chosen.at(0))));
        // Question 24, cut over both pages, first as one stack with both parts' cells.
        const auto& stack = d["vecSubjRes"][0];
        EXPECT_STREQ(stack["strImgName"].GetString(), "24.jpg");
        EXPECT_EQ(stack["nPart"].GetInt(), -1);
        EXPECT_EQ(stack["vecPartIds"].Size(), 2u);
        EXPECT_EQ(stack["mapPartScores"].MemberCount(), 2u);
    }
    const fs::path analysis = fs::path(b.save()) / quarn::local_date_string() / batch / "analysis";
    for (const std::string& scan : b.scans)
        EXPECT_TRUE(fs::exists(analysis / fs::path(scan).filename())) << scan;
}

TEST(QuarnHostBatch, ExitStatusTellsWhatWentWrong) {
    quarn::sheetgen::SheetLayout layout = quarn::sheetgen::standard_layout();
    layout.colour = false;
    batchtest::GeneratedBatch b(layout);
    b.add_paper(43, quarn::sheetgen::ScanOptions());
    const std::string tpl = "--template " + b.jsonPath + " --card-type 10 ";
    const std::string out = " --out " + b.save() + " ";
    const std::string x = "--batch " + batchtest::unique_batch("x") + " ";
    struct Case {
        const char* what;
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"help", "--help", 0},
        {"no template", "--card-type 10", 2},
        {"batch without images", tpl + out + x, 2},
        {"unreadable template", "--template " + (b.dir / "none.json") + " --card-type 10", 1},
        {"one scan for two pages", tpl + out + x + b.scans[0], 3},
        {"batch name with a slash", tpl + out + "--batch a/b " + b.scans[0] + " " + b.scans[1], 3},
        {"scan folder that is not there", tpl + out + x + (b.dir / "no-such-folder"), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(run_host(c.args).status, c.status) << c.what;
    EXPECT_FALSE(fs::exists(b.save()));

    // A scan folder that is not there is named, not counted as a scan.
    const HostRun missing = run_host(tpl + out + x + (b.dir / "no-such-folder"), Stderr::Kept);
    EXPECT_EQ(missing.status, 2);
    std::string said;
    for (const std::string& line : missing.lines) said += line + "\n";
    EXPECT_NE(said.find("no-such-folder: no such file or folder"), std::string::npos) << said;

    // A template page image that cannot be read makes the call throw.
    fs::remove(b.dir / "template/page2.png");
    EXPECT_EQ(run_host(tpl + out + x + b.scans[0] + " " + b.scans[1]).status, 4);
}

// A scan folder the host may not list is refused with its reason, like one that is not there,
// instead of ending the host with an exception. Root may list any folder, so as root the host
// runs as "nobody", from a copy of the host and its library in a folder that user can enter (the
// checkout may lie under one that only its owner can); the host stops before the library reads
// anything beside it.
TEST(QuarnHostBatch, AScanFolderThatCannotBeListedIsRefused) {
    quarn::sheetgen::SheetLayout layout = quarn::sheetgen::standard_layout();
    layout.colour = false;
    batchtest::GeneratedBatch b(layout);
    std::string host = tvk::get_module_dir() + "quarnhost";
    std::string asUser;
    TempFolder copy;
    if (::geteuid() == 0) {
        for (const char* file : {"quarnhost", "libquarncore.so.1"})
            fs::copy_file(tvk::get_module_dir() + file, copy / file);
        fs::permissions(copy.str(), fs::perms(0755));
        host = copy / "quarnhost";
        asUser = "LD_LIBRARY_PATH=" + copy.str() + " setpriv --reuid=65534 --regid=65534 --clear-groups ";
        if (std::system((asUser + "test -r " + b.jsonPath).c_str()) != 0 ||
            std::system((asUser + "test -x " + host).c_str()) != 0)
            GTEST_SKIP() << "the user nobody cannot reach the temporary folder " << copy.str();
    }
    const std::string locked = b.dir / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::no_perms);
    const HostRun r = run_host("--template " + b.jsonPath + " --card-type 10 --out " + b.save() + " --batch " +
                                   batchtest::unique_batch("locked") + " " + locked,
                               Stderr::Kept, asUser + host);
    fs::permissions(locked, fs::owner_all);
    std::string said;
    for (const std::string& line : r.lines) said += line + "\n";
    EXPECT_EQ(r.status, 2) << said;
    EXPECT_NE(said.find(locked + ": a folder that cannot be listed (Permission denied)"), std::string::npos) << said;
}

// The log file the host names is the one the library wrote, also when a newer file of a similar
// name (another batch starting with the same name) lies beside it.
TEST(QuarnHostBatch, NamesTheLogFileTheLibraryWrote) {
    quarn::sheetgen::SheetLayout layout = quarn::sheetgen::standard_layout();
    layout.colour = false;
    batchtest::GeneratedBatch b(layout);
    b.add_paper(44, quarn::sheetgen::ScanOptions());
    const std::string batch = batchtest::unique_batch("hostlog");
    const std::string dateBefore = quarn::local_date_string();
    const fs::path logFolder = fs::path(tvk::get_module_dir()) / "log_dll" / dateBefore;
    fs::create_directories(logFolder);
    const fs::path other = logFolder / (batch + "-other.log");
    std::ofstream(other.string()) << "another batch\n";
    fs::last_write_time(other, std::time(nullptr) + 3600);

    const HostRun r = run_host("--template " + b.jsonPath + " --card-type 10 --out " + b.save() + " --batch " + batch +
                                   " " + b.scans[0] + " " + b.scans[1],
                               Stderr::Kept);
    fs::remove(other);
    EXPECT_EQ(r.status, 0);
    std::string named;
    for (const std::string& line : r.lines)
        if (line.compare(0, 5, "log: ") == 0) named = line.substr(5);
    const std::set<std::string> expected = {(logFolder / (batch + ".log")).string(),
                                            tvk::get_module_dir() + "log_dll/" + quarn::local_date_string() + "/" +
                                                batch + ".log"};
    EXPECT_EQ(expected.count(named), 1u) << named;
    EXPECT_NE(batchtest::read_all(named).find("-----------------batch :" + batch + " start"), std::string::npos);
}

}  // namespace
