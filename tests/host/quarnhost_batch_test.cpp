// The host program as a user runs it: a generated batch, its JSON lines and exit statuses.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "../batch/generated_batch.h"
#include "common/module_dir.h"

namespace fs = boost::filesystem;

namespace {

struct HostRun {
    int status;
    std::vector<std::string> lines;
};

// Runs the host program from the programs' folder (the test's working folder).
HostRun run_host(const std::string& args) {
    HostRun r{-1, {}};
    FILE* pipe = ::popen((tvk::get_module_dir() + "quarnhost " + args + " 2>/dev/null").c_str(), "r");
    if (!pipe) return r;
    char buf[1 << 16];
    std::string all;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) all.append(buf, n);
    const int st = ::pclose(pipe);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1) r.lines.push_back(all.substr(at, nl - at));
    return r;
}

TEST(QuarnHostBatch, PrintsOneJsonLinePerPaperOfAFolder) {
    quarn::sheetgen::SheetLayout layout = quarn::sheetgen::standard_layout();
    layout.colour = false;
    batchtest::GeneratedBatch b(layout);
    b.add_paper(41, quarn::sheetgen::ScanOptions());
    b.add_paper(42, quarn::sheetgen::ScanOptions());
    const HostRun r = run_host("--template " + b.jsonPath + " --card-type 10 --out " + b.save() + " --batch hosttest " +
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

TEST(QuarnHostBatch, ExitStatusTellsWhatWentWrong) {
    quarn::sheetgen::SheetLayout layout = quarn::sheetgen::standard_layout();
    layout.colour = false;
    batchtest::GeneratedBatch b(layout);
    b.add_paper(43, quarn::sheetgen::ScanOptions());
    const std::string tpl = "--template " + b.jsonPath + " --card-type 10 ";
    const std::string out = " --out " + b.save() + " ";
    struct Case {
        const char* what;
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"help", "--help", 0},
        {"no template", "--card-type 10", 2},
        {"batch without images", tpl + out + "--batch x", 2},
        {"unreadable template", "--template " + (b.dir / "none.json") + " --card-type 10", 1},
        {"one scan for two pages", tpl + out + "--batch x " + b.scans[0], 3},
        {"batch name with a slash", tpl + out + "--batch a/b " + b.scans[0] + " " + b.scans[1], 3},
    };
    for (const Case& c : cases) EXPECT_EQ(run_host(c.args).status, c.status) << c.what;
    EXPECT_FALSE(fs::exists(b.save()));

    // A template page image that cannot be read makes the call throw.
    fs::remove(b.dir / "template/page2.png");
    EXPECT_EQ(run_host(tpl + out + "--batch x " + b.scans[0] + " " + b.scans[1]).status, 4);
}

}  // namespace
