// The host program's words for a paper that came back: every status the library gives has its
// own, and the summary of a batch counts the papers by status and names each one not read.
#include "host/paper_outcome.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "../batch/temp_folder.h"
#include "../source_files.h"
#include "batch/output_names.h"

namespace {

// The registration statuses the records declare, read from their header so that a status added
// there is not left without words.
std::set<int> declared_statuses() {
    const std::string text = quarn_test::read_source("common/registration_records.h");
    std::set<int> statuses;
    const std::regex status(R"(constexpr int32_t kStatus\w+ = (\d+);)");
    for (std::sregex_iterator it(text.begin(), text.end(), status), end; it != end; ++it)
        statuses.insert(std::stoi((*it)[1]));
    return statuses;
}

TEST(PaperOutcome, EveryStatusHasItsOwnWords) {
    std::set<int> statuses = declared_statuses();
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(quarnhost::kStatusNotWritten, quarn::kOutputFolderUnmakeable);
    statuses.insert(quarnhost::kStatusNotWritten);
    std::set<std::string> words;
    for (int status : statuses) {
        const std::string text = quarnhost::paper_status_text(status);
        EXPECT_EQ(text.find("does not know"), std::string::npos) << status;
        words.insert(text);
    }
    EXPECT_EQ(words.size(), statuses.size());
    EXPECT_NE(quarnhost::paper_status_text(12345).find("does not know"), std::string::npos);
}

// A file that begins as a JPEG does.
void write_jpeg_start(const std::string& path) { std::ofstream(path, std::ios::binary) << "\xFF\xD8\xFF\xE0 scan"; }

TEST(PaperOutcome, SummaryCountsByStatusAndNamesThePageWithoutAScanAndTheCopies) {
    TempFolder dir;
    const std::string folder = dir / "00002";
    boost::filesystem::create_directories(folder);
    std::ofstream(folder + "/img_1.jpg") << "page";
    boost::filesystem::create_directories(dir / "scans");
    const std::string b1 = dir / "scans/b1.jpg", b2 = dir / "scans/b2.jpg";
    write_jpeg_start(b1);
    write_jpeg_start(b2);

    result::SinglePaperInfo good;
    good.nPaperNo = 1;
    result::SinglePaperInfo bad;
    bad.nPaperNo = 2;
    bad.nStatus = analysis::kStatusNotMatched;
    bad.nPageCount = 2;
    bad.strPaperPath = folder;
    bad.vecScanPaths = {b1, b2};
    bad.vecUrlAPath = {"out/error/b1.jpg", "out/error/b2.jpg"};

    quarnhost::BatchSummary summary;
    summary.add(good);
    summary.add(bad);
    std::ostringstream out;
    summary.write(out);
    EXPECT_EQ(out.str(),
              "1 paper(s) read, 1 not read\n"
              "  status 0 (read): 1 paper(s)\n"
              "  status 8 (" + quarnhost::paper_status_text(8) + "): 1 paper(s)\n"
              "  paper 2: status 8 (" + quarnhost::paper_status_text(8) + ")\n"
              "    template pages without a registered scan: 2\n"
              "    scans: " + b1 + ", " + b2 + "\n"
              "    copies in error/: out/error/b1.jpg, out/error/b2.jpg\n");
}

// A scan that is no image fails its page as one that matched no template page; the summary names
// it with the reason, and not the scan that is an image.
TEST(PaperOutcome, NamesTheScanThatIsNoImage) {
    TempFolder dir;
    const std::string page = dir / "p1.jpg", text = dir / "p2.jpg";
    write_jpeg_start(page);
    std::ofstream(text) << "not a scan\n";
    result::SinglePaperInfo paper;
    paper.nPaperNo = 4;
    paper.nStatus = analysis::kStatusNotMatched;
    paper.nPageCount = 2;
    paper.vecScanPaths = {page, text};
    EXPECT_EQ(quarnhost::describe_outcome(quarnhost::paper_outcome(paper), "  "),
              "paper 4: status 8 (" + quarnhost::paper_status_text(8) + ")\n"
              "  unreadable scans: " + text + " (not an image: its first bytes match no image format)\n"
              "  scans: " + page + ", " + text + "\n");
}

// Status 7 comes to a paper whose pages all registered: the summary names what the record points
// at that is not on disk, never a page "without a registered scan".
TEST(PaperOutcome, NamesTheFilesNotWrittenOfAPaperOfStatus7) {
    TempFolder dir;
    const std::string folder = dir / "00003";
    boost::filesystem::create_directories(folder);
    const std::string img1 = folder + "/img_1.jpg", img2 = folder + "/img_2.jpg";
    struct Case {
        const char* what;
        bool folderMade;
        std::vector<std::string> onDisk;
        std::string said;
    };
    const std::string missingFolder = dir / "00004";
    const Case cases[] = {
        {"a page image not written", true, {img1}, "  files not written: " + img2 + "\n"},
        {"every named file there", true, {img1, img2},
         "  files not written: none the record names (an answer area or a stack; the log's \"not written\" lines "
         "name it)\n"},
        {"no paper folder", false, {},
         "  paper folder not made: " + missingFolder + "\n  files not written: " + missingFolder + "/img_1.jpg, " +
             missingFolder + "/img_2.jpg\n"},
    };
    for (const Case& c : cases) {
        boost::filesystem::remove(img1);
        boost::filesystem::remove(img2);
        for (const std::string& f : c.onDisk) std::ofstream(f) << "page";
        const std::string paperFolder = c.folderMade ? folder : missingFolder;
        result::SinglePaperInfo paper;
        paper.nPaperNo = 3;
        paper.nStatus = quarnhost::kStatusNotWritten;
        paper.nPageCount = 2;
        paper.strPaperPath = paperFolder;
        paper.vecScanPaths = {dir / "s1.jpg", dir / "s2.jpg"};
        paper.vecUrlAPath = {paperFolder + "/img_1.jpg", paperFolder + "/img_2.jpg"};
        EXPECT_EQ(quarnhost::describe_outcome(quarnhost::paper_outcome(paper), "  "),
                  "paper 3: status 7 (" + quarnhost::paper_status_text(7) + ")\n" + c.said + "  scans: " + dir / "s1.jpg" +
                      ", " + dir / "s2.jpg" + "\n")
            << c.what;
    }
}

}  // namespace
