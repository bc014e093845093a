// The host program's re-processing modes on failed papers of a generated batch: the self mode's
// paper record, the hand mode's page records from an anchor file, and the statuses of bad input.
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "../batch/batch_log.h"
#include "../batch/reprocessing_batch.h"
#include "host/batch_run.h"
#include "host_run.h"

namespace fs = boost::filesystem;

namespace {

using quarnhost_test::run_host;
using quarnhost_test::Stderr;
namespace sg = quarn::sheetgen;

rapidjson::Document parsed(const std::string& line) {
    rapidjson::Document d;
    d.Parse(line.c_str());
    EXPECT_FALSE(d.HasParseError()) << line;
    return d;
}

// A gray batch with one paper that the batch entry cannot register (a heavy tilt), its anchor
// file as sheetgen writes it, and the start of the host's command line.
struct FailedPaper {
    batchtest::GeneratedBatch b{batchtest::gray_layout()};
    const sg::GeneratedPaper* paper = nullptr;
    std::string anchors = b.dir / "anchors.json";
    std::string args;

    FailedPaper() {
        paper = &batchtest::add_damaged_paper(b, 81, sg::damage_options(sg::Damage::HeavyTilt),
                                              batchtest::scan_options(false));
        std::vector<sg::HandAnchors> pages;
        for (const sg::GeneratedScan& scan : paper->scans)
            pages.push_back(sg::hand_marked_anchors(b.pages[static_cast<size_t>(scan.truth.templatePage)], scan.truth,
                                                    9, 2));
        std::ofstream(anchors) << sg::hand_anchors_json(pages, false);
        args = "--template " + b.jsonPath + " --card-type 10 --out " + b.save() + " ";
    }

    std::string scans() const { return b.scans[0] + " " + b.scans[1]; }
};

TEST(QuarnHostReprocess, SelfModePrintsThePapersRecord) {
    FailedPaper f;
    const auto batch = run_host(f.args + "--batch " + batchtest::unique_batch("hostbatch") + " " + f.scans());
    ASSERT_EQ(batch.status, quarnhost::kExitPapersNotRead);
    ASSERT_EQ(batch.lines.size(), 1u);
    EXPECT_NE(parsed(batch.lines[0])["nStatus"].GetInt(), 0);

    const auto self =
        run_host(f.args + "--batch " + batchtest::unique_batch("hostself") + " --reprocess self " + f.scans());
    EXPECT_EQ(self.status, 0);
    ASSERT_EQ(self.lines.size(), 1u);
    const rapidjson::Document d = parsed(self.lines[0]);
    EXPECT_EQ(d["nStatus"].GetInt(), 0);
    EXPECT_EQ(d["strStuNumber"].GetString(), f.paper->truth.studentNumber);
}

TEST(QuarnHostReprocess, HandModePrintsOneRecordPerPage) {
    FailedPaper f;
    const auto hand = run_host(f.args + "--batch " + batchtest::unique_batch("hosthand") + " --reprocess hand --anchors " +
                               f.anchors + " " + f.scans());
    EXPECT_EQ(hand.status, 0);
    ASSERT_EQ(hand.lines.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const rapidjson::Document d = parsed(hand.lines[i]);
        EXPECT_EQ(d["nPageIndex"].GetInt(), static_cast<int>(i));
        EXPECT_TRUE(fs::exists(d["strImgPath"].GetString()));
        EXPECT_EQ(d["vecErBoxes"].Size(), f.b.pages[i].vecBoxInfo.size() + f.b.pages[i].vecQuestionCompletion.size() +
                                              f.b.pages[i].vecSubjectiveChooseField.size());
    }
    EXPECT_EQ(parsed(hand.lines[0])["erFillNumber"]["strNumber"].GetString(), f.paper->truth.studentNumber);
}

TEST(QuarnHostReprocess, ExitStatusTellsWhatWentWrong) {
    FailedPaper f;
    std::ofstream(f.b.dir / "broken.json") << "{\"pages\": [{\"scan\": {\"points\": [[1, 2, 3]]}}]}";
    std::ofstream(f.b.dir / "far.json") << "{\"pages\": [{\"scan\": {\"points\": [[5000, 5000, 9, 9]]}},"
                                           " {\"scan\": {\"points\": [[5000, 5000, 9, 9]]}}]}";
    struct Case {
        const char* what;
        std::string args;
        int status;
        const char* said;
    };
    const std::string batch = "--batch " + batchtest::unique_batch("hostcodes") + " ";
    const Case cases[] = {
        {"unknown mode", f.args + batch + "--reprocess again " + f.scans(), 2, "--reprocess takes self or hand"},
        {"hand without anchors", f.args + batch + "--reprocess hand " + f.scans(), 2, "needs --anchors"},
        {"anchors without hand", f.args + batch + "--anchors " + f.anchors + " " + f.scans(), 2, "goes with"},
        {"reprocess without a batch", "--template " + f.b.jsonPath + " --card-type 10 --reprocess self", 2,
         "--reprocess needs"},
        {"anchor file that is not there", f.args + batch + "--reprocess hand --anchors none.json " + f.scans(), 2,
         "cannot read none.json"},
        {"broken anchor file", f.args + batch + "--reprocess hand --anchors " + (f.b.dir / "broken.json") + " " +
                                   f.scans(),
         2, "not a list of 4 numbers"},
        {"one scan for two pages", f.args + batch + "--reprocess self " + f.b.scans[0], 3, "returned 6"},
        {"three scans for two pages", f.args + batch + "--reprocess self " + f.scans() + " " + f.b.scans[0], 3,
         "returned 6"},
        {"too few anchors", f.args + batch + "--reprocess hand --anchors " + (f.b.dir / "far.json") + " " +
                                f.scans(),
         3, "returned 10"},
    };
    for (const Case& c : cases) {
        const auto r = run_host(c.args, Stderr::Kept);
        EXPECT_EQ(r.status, c.status) << c.what;
        std::string all;
        for (const std::string& line : r.lines) all += line + "\n";
        EXPECT_NE(all.find(c.said), std::string::npos) << c.what << ":\n" << all;
    }
}

}  // namespace
