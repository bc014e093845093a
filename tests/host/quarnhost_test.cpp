// Runs the host program, which sees the library only through libquarncore.so, on the full
// generated sheet template.
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "common/module_dir.h"
#include "../template/template_fixture.h"

namespace {

// Starts the quarnhost binary through a shell and checks its exit status and the text it prints.
// The tests share run(), which hands back a HostRun with both. The table test takes the sound
// template, replaces one piece of its text, writes it with its page images to a fresh folder, and
// compares the host's warnings in order with those the case lists. The expected places hold line
// and column numbers of the sound template's text, so a line added to or taken from that template
// shifts them.
struct HostRun {
    int status = -1;
    std::string output;
};

// The arguments go to the shell as they stand, so a caller must quote a path itself. Standard
// error is merged into the output, which lets the tests look for warnings and listings in one
// string. A status of -1 means that the pipe could not be opened or that the command did not end
// by a normal exit; a binary that is not found shows up as the shell's 127 instead.
HostRun run(const std::string& args) {
    HostRun r;
    // The folder and the program name are joined without a separator, so get_module_dir() has to
    // end in a slash.
    const std::string command = tvk::get_module_dir() + "quarnhost " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    // pclose waits for the command and returns a packed wait status, not the exit code, so it has
    // to be unpacked before a test can compare it with 6 or 2. It comes after the read loop has
    // met the end of the output; closing earlier could break the pipe while the host is still
    // writing.
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(QuarnHost, PrintsWhatTheReaderUnderstood) {
    quarn_test::TempFolder folder;
    const std::string path = folder.write("sheet.json", quarn_test::to_text(quarn_test::full_document()));
    const HostRun r = run("--template '" + path + "' --card-type 6");
    // It names page images that are not there and holds answer areas without "cut": printed, with
    // the status that says a batch would not take it.
    EXPECT_EQ(r.status, 6) << r.output;
    EXPECT_NE(r.output.find("api_param_json returned 0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("pages: 2"), std::string::npos);
    // This listing counts pages from 0, while the warnings in the table below count them from 1.
    // The image is expected with the path of the template's own folder in front.
    EXPECT_NE(r.output.find("page 0: 1000 x 1400, image \"" + folder.path() + "/p1.jpg\""), std::string::npos);
    EXPECT_NE(r.output.find("merged optional-question groups: 3"), std::string::npos);
    EXPECT_NE(r.output.find("score boxes: 12"), std::string::npos);
}

// Keeps three outcomes apart by status: 1 for a template that cannot be read, 0 for a request for
// help, and 2 for a command line that names no template.
TEST(QuarnHost, ReadFailureAndUsage) {
    EXPECT_EQ(run("--template /nonexistent/sheet.json --card-type 5").status, 1);
    const HostRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage:"), std::string::npos);
    EXPECT_EQ(run("--card-type 5").status, 2);
}

// A sound two-page template for card type 6, with its page images; each case below changes it in
// one place.
constexpr const char* kSoundTemplate = R"({"pages": [
 {"pageNo": 1, "pageName": "page1.png",
  "imge": {"width": 400, "height": 300},
  "location": [{"x": 10, "y": 10, "width": 20, "height": 20}, {"x": 370, "y": 10, "width": 20, "height": 20},
               {"x": 10, "y": 270, "width": 20, "height": 20}],
  "absent": {"x": 300, "y": 60, "width": 30, "height": 20},
  "questions": [
   {"type": 0, "id": "1",
    "opt": [{"optName": "A", "x": 50, "y": 60, "width": 20, "height": 14}, {"optName": "B", "x": 80, "y": 60, "width": 20, "height": 14}]},
   {"type": 1, "id": "21",
    "cut": {"x": 40, "y": 100, "width": 300, "height": 120},
    "scorebox": {"type": 1, "limit": 5, "x": 200, "y": 105, "width": 120, "height": 20}}]},
 {"pageNo": 2, "pageName": "page2.png",
  "imge": {"width": 400, "height": 300},
  "location": [{"x": 12, "y": 12, "width": 20, "height": 20}, {"x": 370, "y": 10, "width": 20, "height": 20},
               {"x": 10, "y": 270, "width": 20, "height": 20}],
  "questions": [
   {"type": 3, "id": "22",
    "cut": {"x": 40, "y": 100, "width": 300, "height": 60}}]}
]}
)";

// The state of page1.png in a case. Missing writes no file at all, while NotAnImage writes a file
// that exists but cannot be decoded, so the host has to give two different reasons.
enum class PageImage { Written, Missing, NotAnImage };

// The place must stand directly after "warning: ", while the phrase may stand anywhere in the
// line. An empty phrase therefore checks nothing more, and a case can put its whole text into the
// place.
struct Warned {
    std::string place;   // the warning's place, after "warning: "
    std::string phrase;  // a part of what follows it
};

// One change to the sound template and what the host must say of it. With an empty `from` the text
// stays as it is and the case varies the card type or the page image. An empty list of warnings
// means that the host must give none.
struct MistakeCase {
    const char* what;
    std::string from, to;  // the first `from` of the sound template becomes `to`
    int cardType;
    PageImage image1;
    std::vector<Warned> warnings;  // every warning the host gives, in order
    int status;                    // of --template alone: 0 a batch takes the template, 6 it does not
};

const std::string kPage1 = "page 1 of \"pages\" (line 2, column 2)";
const std::string kPage2 = "page 2 of \"pages\" (line 13, column 2)";
// This place quotes the question's "id". Where a case turns the "id" into a number, the host
// leaves that part out, so such a case spells its place from kPage1 or kPage2 instead.
const std::string kChoice1 = kPage1 + ", question 1 of its \"questions\" (line 8, column 4, \"id\" \"1\")";
const std::string kArea21 = kPage1 + ", question 2 of its \"questions\" (line 10, column 4, \"id\" \"21\")";

TEST(QuarnHost, WarnsOfTheTemplateMistakesABatchFailsOnOrDropsDataFor) {
    // The status does not follow from there being a warning: where a batch would run but lose
    // data, the host warns and still ends with 0. Since the first match is replaced, the order of
    // the template's text matters: "type": 1, stands in question 21 and again in its score box,
    // and the case with the unknown type changes the question and leaves the score box alone.
    const MistakeCase cases[] = {
        {"sound", "", "", 6, PageImage::Written, {}, 0},
        {"missing page image", "", "", 6, PageImage::Missing,
         {{kPage1 + ", \"pageName\" at line 2, column 16",
           "the page image \"DIR/page1.png\" cannot be read (No such file or directory): card type 6 reads every page "
           "image before the first scan, and a batch fails there (\"BatchConfig pageMatcher.init failed!\", exit status 4)"}},
         6},
        {"page image that is no image", "", "", 10, PageImage::NotAnImage,
         {{kPage1 + ", \"pageName\" at line 2, column 16", "cannot be read (it is no image the library can decode)"},
          {"card type 10 reads the scans in gray", "score box"}},
         6},
        {"page images not read by a printed-mark card type", "", "", 5, PageImage::Missing, {}, 0},
        {"choice question without \"opt\"",
         "\"opt\": [{\"optName\": \"A\", \"x\": 50, \"y\": 60, \"width\": 20, \"height\": 14}, {\"optName\": \"B\", \"x\": 80, "
         "\"y\": 60, \"width\": 20, \"height\": 14}]",
         "\"marktype\": 0", 6, PageImage::Written,
         {{kChoice1 + ", \"type\" at line 8, column 5",
           "a choice question (type 0) without an \"opt\" list: the reader drops it, and no paper's record holds it"}},
         0},
        {"choice question whose \"id\" is a number", "\"id\": \"1\"", "\"id\": 1", 6, PageImage::Written,
         {{kPage1 + ", question 1 of its \"questions\" (line 8, column 4), \"id\" at line 8, column 16",
           "its \"id\" is a number, not a text: the choice question has no question numbers, and no paper's record "
           "holds it"}},
         0},
        {"fill-in area on the second page whose \"id\" is a number", "\"id\": \"22\"", "\"id\": 22", 6, PageImage::Written,
         {{kPage2 + ", question 1 of its \"questions\" (line 18, column 4), \"id\" at line 18, column 16",
           "a fill-in area (type 3) without question numbers (its \"id\" is a number, not a text) ends the reading: this "
           "page and every later one are left out (1 of 2 pages read)"}},
         0},
        {"a question type the reader does not know", "\"type\": 1,", "\"type\": \"7\",", 6, PageImage::Written,
         {{kArea21 + ", \"type\" at line 10, column 5",
           "the \"type\" \"7\" is none the reader knows (0, 5, 8 choice, 1 answer area, 3 fill-in, 2, 4 optional): the "
           "reader drops the question with its answer area and its score box"}},
         0},
        {"absence box outside the page", "\"x\": 300, \"y\": 60", "\"x\": 390, \"y\": 60", 6, PageImage::Written,
         {{kPage1 + ", \"absent\" at line 6, column 3",
           "the absence box (left 390, top 60, width 30, height 20) does not lie inside the page (400 x 300): its right "
           "edge 420 is not inside the page's width 400; a batch reads it only where it lies on the page, and a paper "
           "marked absent reads as not absent"}},
         0},
        {"\"imge\" of another size than the page image", "\"width\": 400, \"height\": 300}",
         "\"width\": 400, \"height\": 320}", 6, PageImage::Written,
         {{kPage1 + ", \"imge\" at line 3, column 3",
           "\"imge\" gives 400 x 320 but the page image \"DIR/page1.png\" is 400 x 300: a batch registers the scans on "
           "the image but writes each page at the \"imge\" size"}},
         0},
        {"page without anchors",
         "[{\"x\": 12, \"y\": 12, \"width\": 20, \"height\": 20}, {\"x\": 370, \"y\": 10, \"width\": 20, \"height\": 20},\n"
         "               {\"x\": 10, \"y\": 270, \"width\": 20, \"height\": 20}]",
         "[]", 6, PageImage::Written,
         {{kPage2,
           "the page has no anchors (no valid box in \"location\" or \"LocAreas\", nothing in \"locCross\"): card type 6 "
           "registers a scan by the anchors of its page, so a batch registers this page's scans only by the print it "
           "finds on the page image (a scan it cannot register fails its paper, status 8), and the hand mode refuses the "
           "page (code 10)"}},
         0},
        {"score boxes read in gray", "", "", 10, PageImage::Written,
         {{"card type 10 reads the scans in gray, in which no score mark is found: the 1 score box(es) (the first: " +
               kArea21 + ", \"scorebox\" at line 12, column 5) come back with every cell 0 (\"no score\") for every "
               "paper; card type 6 reads them in colour",
           ""}},
         0},
        {"anchor point left of the page", "{\"x\": 10, \"y\": 270", "{\"x\": -1, \"y\": 270", 6, PageImage::Written,
         {{"a batch refuses this template with code 20",
           "page 1 (400 x 300): anchor point #3 (item 100002), left -1, top 270, width 20, height 20: its left edge -1 "
           "lies left of the page (below 0)"}},
         6},
        {"first page's answer area whose \"id\" is a number: no pages", "\"id\": \"21\"", "\"id\": 21", 6,
         PageImage::Written,
         {{kPage1 + ", question 2 of its \"questions\" (line 10, column 4), \"id\" at line 10, column 16",
           "an answer area (type 1) without question numbers (its \"id\" is a number, not a text) ends the reading: "
           "this page and every later one are left out (0 of 2 pages read)"},
          {"the template has no pages (\"pages\" at line 1, column 2)", "a batch refuses it with code 4"}},
         6},
    };
    // Each case gets a folder of its own, so a page image written for one case cannot hide that it
    // is missing in the next.
    for (const MistakeCase& c : cases) {
        quarn_test::TempFolder folder;
        std::string text = kSoundTemplate;
        if (!c.from.empty()) {
            const size_t at = text.find(c.from);
            // Without this check, an edit to the sound template that removes the searched text
            // would go unnoticed as the cause of a failing case.
            ASSERT_NE(at, std::string::npos) << c.what;
            text.replace(at, c.from.size(), c.to);
        }
        const std::string path = folder.write("t.json", text);
        // cv::Mat takes rows before columns, so this is 400 wide and 300 high, as "imge" says.
        // With the two swapped, the sound case would no longer have images of the stated size.
        const cv::Mat blank(300, 400, CV_8UC1, cv::Scalar(255));
        if (c.image1 == PageImage::Written) {
            ASSERT_TRUE(cv::imwrite(folder.path() + "/page1.png", blank)) << c.what;
        } else if (c.image1 == PageImage::NotAnImage) {
            folder.write("page1.png", "not an image");
        }
        // The second page's image is written in every case, so a warning about an unreadable image
        // can come from page 1 alone.
        ASSERT_TRUE(cv::imwrite(folder.path() + "/page2.png", blank)) << c.what;

        const HostRun r = run("--template '" + path + "' --card-type " + std::to_string(c.cardType));
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        // Lines without ": warning: " are the ordinary listing and are passed over; the warnings
        // keep the order in which they were printed.
        std::vector<std::string> warnings;
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);)
            if (line.find(": warning: ") != std::string::npos) warnings.push_back(line);
        // This has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << c.what << "\n" << r.output;
        for (size_t i = 0; i < warnings.size(); ++i) {
            std::string phrase = c.warnings[i].phrase;
            // The temporary folder's path is known only at run time, so the expected phrases write
            // DIR for it. Places are not expanded this way.
            for (size_t at; (at = phrase.find("DIR")) != std::string::npos;) phrase.replace(at, 3, folder.path());
            // With start position 0, rfind can match only at the beginning, so this is a prefix
            // test: the line must open with the template's path, then ": warning: " and the place.
            EXPECT_EQ(warnings[i].rfind(path + ": warning: " + c.warnings[i].place, 0), 0u) << c.what << "\n" << warnings[i];
            EXPECT_NE(warnings[i].find(phrase), std::string::npos) << c.what << "\n" << warnings[i];
        }
    }
}

}  // namespace
