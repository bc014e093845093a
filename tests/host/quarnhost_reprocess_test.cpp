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

// A parse failure is reported with EXPECT because gtest's ASSERT macros need a function that
// returns void. The caller therefore still gets a document after a failure, one that holds no
// record to look fields up in.
rapidjson::Document parsed(const std::string& line) {
    rapidjson::Document d;
    d.Parse(line.c_str());
    EXPECT_FALSE(d.HasParseError()) << line;
    return d;
}

// A gray batch with one paper that the batch entry cannot register (a heavy tilt), its anchor
// file as sheetgen writes it, and the start of the host's command line.
struct FailedPaper {
    // Declared before the other members because the initialiser of the anchor file's path reads
    // its folder, and members are initialised in the order of their declaration.
    batchtest::GeneratedBatch b{batchtest::gray_layout()};
    // Not owned here. It gives the tests the truth to compare with: the student number, the filled
    // pages and where each scan's marks lie.
    const sg::GeneratedPaper* paper = nullptr;
    std::string anchors = b.dir / "anchors.json";
    std::string args;

    // The paper comes first, since the anchors are worked out from its scans. The list of anchors
    // follows the order of the scans, while the template page for each is looked up by the scan's
    // own truth and not by its position.
    FailedPaper() {
        paper = &batchtest::add_damaged_paper(b, 81, sg::damage_options(sg::Damage::HeavyTilt),
                                              batchtest::scan_options(false));
        std::vector<sg::HandAnchors> pages;
        for (const sg::GeneratedScan& scan : paper->scans)
            pages.push_back(sg::hand_marked_anchors(b.pages[static_cast<size_t>(scan.truth.templatePage)], scan.truth,
                                                    9, 2));
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a test starts the host on it.
        std::ofstream(anchors) << sg::hand_anchors_json(pages, false);
        // Ends in a space, so that a test can append its batch name, mode and scans directly.
        args = "--template " + b.jsonPath + " --card-type 10 --out " + b.save() + " ";
    }

    // The first two scans are the two pages of the paper made above. Scans a test adds later start
    // at index 2 and are not part of this text.
    std::string scans() const { return b.scans[0] + " " + b.scans[1]; }
};

// The same two scans are read twice under different batch names. The first run has to fail, or the
// success of the self mode would prove nothing about papers the batch entry cannot register.
TEST(QuarnHostReprocess, SelfModePrintsThePapersRecord) {
    FailedPaper f;
    const auto batch = run_host(f.args + "--batch " + batchtest::unique_batch("hostbatch") + " " + f.scans());
    ASSERT_EQ(batch.status, quarnhost::kExitPapersNotRead);
    // An ASSERT, because the next statement reads the first line and must not run when there is
    // none.
    ASSERT_EQ(batch.lines.size(), 1u);
    EXPECT_NE(parsed(batch.lines[0])["nStatus"].GetInt(), 0);

    const auto self =
        run_host(f.args + "--batch " + batchtest::unique_batch("hostself") + " --reprocess self " + f.scans());
    EXPECT_EQ(self.status, 0);
    ASSERT_EQ(self.lines.size(), 1u);
    const rapidjson::Document d = parsed(self.lines[0]);
    EXPECT_EQ(d["nStatus"].GetInt(), 0);
    // Status 0 alone would also fit a paper registered wrongly; the student number shows that the
    // fields were read from the right places.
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
        // The record counts pages from 0, unlike the host's messages, which call the same second
        // page "page 2".
        EXPECT_EQ(d["nPageIndex"].GetInt(), static_cast<int>(i));
        EXPECT_TRUE(fs::exists(d["strImgPath"].GetString()));
        // One entry is expected for each box, completion question and chosen-question field of the
        // template page, so the expected size is the sum of three lists.
        EXPECT_EQ(d["vecErBoxes"].Size(), f.b.pages[i].vecBoxInfo.size() + f.b.pages[i].vecQuestionCompletion.size() +
                                              f.b.pages[i].vecSubjectiveChooseField.size());
    }
    // The student number is looked for in the record of the first page only.
    EXPECT_EQ(parsed(hand.lines[0])["erFillNumber"]["strNumber"].GetString(), f.paper->truth.studentNumber);
}

// Status 2 goes with arguments or an anchor file the host turns down, status 3 with a code
// returned by the re-processing entry, which the expected text quotes. Several cases share a
// status, so the text is what tells one reason from another.
TEST(QuarnHostReprocess, ExitStatusTellsWhatWentWrong) {
    FailedPaper f;
    // The inner list has three numbers where a box takes four, so the file fails while it is being
    // read.
    std::ofstream(f.b.dir / "broken.json") << "{\"pages\": [{\"scan\": {\"points\": [[1, 2, 3]]}}]}";
    // This file is well formed and gets past the reader. Each page has a single point on the scan
    // side, fewer than the 3 a side needs, so the entry itself returns 10.
    std::ofstream(f.b.dir / "far.json") << "{\"pages\": [{\"scan\": {\"points\": [[5000, 5000, 9, 9]]}},"
                                           " {\"scan\": {\"points\": [[5000, 5000, 9, 9]]}}]}";
    struct Case {
        const char* what;
        std::string args;
        int status;
        const char* said;
    };
    const std::string batch = "--batch " + batchtest::unique_batch("hostcodes") + " ";
    // With two pages per paper, one scan and three scans are both refused with 6. The third scan
    // is the first one given again, so that only the count is wrong.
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
    // EXPECT keeps the loop going after a failed case, and the case's name in the message tells
    // which one it was.
    for (const Case& c : cases) {
        const auto r = run_host(c.args, Stderr::Kept);
        EXPECT_EQ(r.status, c.status) << c.what;
        std::string all;
        for (const std::string& line : r.lines) all += line + "\n";
        EXPECT_NE(all.find(c.said), std::string::npos) << c.what << ":\n" << all;
    }
}

// Everything the host said, standard output and standard error, as one text.
std::string said(const quarnhost_test::HostRun& r) {
    // Each line gets its newline back, so a test can look for text that runs from one line into
    // the next.
    std::string all;
    for (const std::string& line : r.lines) all += line + "\n";
    return all;
}

// A page that the self mode cannot register (tilted by 35 degrees on a larger bed) is named in
// the summary with a pointer to the hand mode; a paper the self mode reads gets no pointer.
TEST(QuarnHostReprocess, SelfModePointsToTheHandModeWhenAPageStaysUnregistered) {
    FailedPaper f;
    sg::DamageOptions steep = sg::damage_options(sg::Damage::HeavyTilt);
    // Only the angle differs from the damage of the first paper, which the self mode can read.
    steep.tiltDeg = 35;
    batchtest::add_damaged_paper(f.b, 82, steep, batchtest::scan_options(false));
    const std::string pointer = "a page stays unregistered: mark its anchors on the scan and read the paper with "
                                "--reprocess hand";

    // Scans 2 and 3 are the pages of the steep paper, as the first paper took 0 and 1.
    const auto tilted = run_host(f.args + "--batch " + batchtest::unique_batch("hostselfsteep") + " --reprocess self " +
                                     f.b.scans[2] + " " + f.b.scans[3],
                                 Stderr::Kept);
    EXPECT_EQ(tilted.status, quarnhost::kExitPapersNotRead);
    EXPECT_NE(said(tilted).find("template pages without a registered scan: 1, 2"), std::string::npos) << said(tilted);
    EXPECT_NE(said(tilted).find(pointer), std::string::npos) << said(tilted);

    const auto read = run_host(
        f.args + "--batch " + batchtest::unique_batch("hostselfread") + " --reprocess self " + f.scans(), Stderr::Kept);
    EXPECT_EQ(read.status, 0);
    // Looks for the option alone and not the whole sentence, so a pointer in other words would be
    // noticed too.
    EXPECT_EQ(said(read).find("--reprocess hand"), std::string::npos) << said(read);
}

// When the hand entry returns 10 or 12 the host names the page that ended it: one whose pairs
// were too few (its scan turned a quarter, the anchors marked right on it), one whose pairs lie
// on the top half of the page only, and one with fewer than 3 anchors in the file.
TEST(QuarnHostReprocess, HandModeNamesThePageWhosePairsWereTooFew) {
    FailedPaper f;
    sg::ScanParams turned;
    turned.orientation = 2;
    turned.colour = false;
    // The second page is scanned again with the new parameters and added behind the paper's own
    // two scans, which keep their indices.
    f.b.add_scan(f.b.gen.scan_page_with(f.paper->filledPages[1], 1, turned));
    const std::string turnedScan = f.b.scans.back();

    const auto marked = [&](size_t page, const sg::ScanTruth& truth) {
        return sg::hand_marked_anchors(f.b.pages[page], truth, 9, 2);
    };
    sg::HandAnchors topHalf = marked(1, f.paper->scans[1].truth);
    const double half = f.b.pages[1].height / 2.0;
    // The template and scan lists are paired by index, so an entry is erased from both or from
    // neither, judged by its centre on the template page. Walking from the back keeps the indices
    // still to be visited valid: with 3 entries it visits 2, 1, 0, and an empty list is left
    // alone. The lambda is generic because it is applied to points, areas and cross points alike.
    const auto keep_top = [&](auto& tpList, auto& scanList) {
        for (size_t i = tpList.size(); i-- > 0;) {
            if (tpList[i].box.centery <= half) continue;
            tpList.erase(tpList.begin() + static_cast<long>(i));
            scanList.erase(scanList.begin() + static_cast<long>(i));
        }
    };
    keep_top(topHalf.templateSide.vecLocationPoint, topHalf.scanSide.vecLocationPoint);
    keep_top(topHalf.templateSide.vecLocationArea, topHalf.scanSide.vecLocationArea);
    keep_top(topHalf.templateSide.vecLocationCrossPoint, topHalf.scanSide.vecLocationCrossPoint);
    // Only the scan side is cut down to one anchor. The template side stays full, and its count
    // over all three kinds appears in the expected message.
    sg::HandAnchors one = marked(1, f.paper->scans[1].truth);
    one.scanSide.vecLocationPoint.resize(1);
    one.scanSide.vecLocationArea.clear();
    one.scanSide.vecLocationCrossPoint.clear();
    const size_t templateAnchors = one.templateSide.vecLocationPoint.size() + one.templateSide.vecLocationArea.size() +
                                   one.templateSide.vecLocationCrossPoint.size();

    // Page 1 has its full anchors in every case, so that the page the host names can only be the
    // second.
    const sg::HandAnchors first = marked(0, f.paper->scans[0].truth);
    // Each expected text joins the line with the returned code to the line naming the page, so the
    // two must follow each other directly. The scan's path is part of the message for too few
    // pairs or too little cover, but not for too few anchors in the file.
    const struct {
        const char* name;
        sg::HandAnchors second;
        std::string secondScan;
        std::string said;
    } cases[] = {
        {"a scan turned a quarter", marked(1, f.b.papers[0].scans[1].truth), turnedScan,
         "returned 10: a page with fewer than 3 anchors, or fewer than 3 usable anchor pairs\n  page 2 (" + turnedScan +
             "): fewer than 3 anchor pairs"},
        {"anchors on the top half only", topHalf, f.b.scans[1],
         "returned 12: the usable anchor pairs of a page cover fewer than 3 quarters of the page\n  page 2 (" +
             f.b.scans[1] + "): its anchor pairs cover fewer than 3 quarters"},
        {"one anchor in the file", one, f.b.scans[1],
         "returned 10: a page with fewer than 3 anchors, or fewer than 3 usable anchor pairs\n  page 2: 1 anchor(s) on "
         "the scan side and " + std::to_string(templateAnchors) + " on the template side; each side needs 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is written anew for each case; opening it this way empties it first.
        std::ofstream(f.b.dir / "named.json") << sg::hand_anchors_json({first, c.second}, true);
        const auto r = run_host(f.args + "--batch " + batchtest::unique_batch("hostnamed") + " --reprocess hand --anchors " +
                                    (f.b.dir / "named.json") + " " + f.b.scans[0] + " " + c.secondScan,
                                Stderr::Kept);
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(said(r).find(c.said), std::string::npos) << said(r);
    }
}

// An anchor file with 800 copies of one area on a page is refused before the hand entry runs,
// as an anchor file that cannot be taken, naming the page and the count.
TEST(QuarnHostReprocess, AnAnchorFileWithMoreAnchorsThanAPageMayHoldIsRefused) {
    FailedPaper f;
    std::string areas;
    // The separator goes before each entry but the first, which keeps the list valid JSON.
    for (int i = 0; i < 800; ++i) areas += (i ? ", " : "") + std::string("[974.5, 88.5, 177, 71]");
    // Only the template side of page 1 is overfull, its scan side holding one area, so the message
    // has to name the side as well as the page.
    std::ofstream(f.b.dir / "copies.json") << "{\"pages\": [{\"scan\": {\"areas\": [[861, 179, 151, 61]]}, \"template\": "
                                              "{\"areas\": [" + areas + "]}}, {\"scan\": {}}]}";
    const auto r = run_host(f.args + "--batch " + batchtest::unique_batch("hostcopies") + " --reprocess hand --anchors " +
                                (f.b.dir / "copies.json") + " " + f.scans(),
                            Stderr::Kept);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(said(r).find("page 1: the \"template\" side holds 800 anchors"), std::string::npos) << said(r);
    // The entry's name must not appear in the output at all, which together with status 2 instead
    // of 3 shows that the file was refused before the call.
    EXPECT_EQ(said(r).find("api_processing_error_images_hand"), std::string::npos) << said(r);
}

}  // namespace
