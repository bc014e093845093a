// The batch entry's codes and refusals: what is written and what is not.
#include "batch_log.h"
#include "quarncore.h"

#include <fstream>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "common/date_util.h"
#include "common/module_dir.h"
#include "generated_batch.h"
#include "temp_folder.h"

namespace fs = boost::filesystem;

namespace {

using batchtest::log_of;
using batchtest::read_all;

// Gives the batch entry input it has to refuse and checks the code returned, that no paper was
// reported and that the save folder was never made. The callback adds to an int through the user
// pointer, so a count of 0 shows it did not run. The first two tests use small templates and scan
// paths that do not exist; the last changes one anchor area of a generated batch. Where the log
// matters, the date is read before the call and used to find it.
int count_calls(result::SinglePaperInfo&, void* user) {
    ++*static_cast<int*>(user);
    return 0;
}

// The pages are bare, with an index from 0 and a size but no areas. A count of 0 gives the empty
// template list that code 4 stands for.
std::vector<preinfo::PaperTemplateInfo> pages(size_t n) {
    std::vector<preinfo::PaperTemplateInfo> tp(n);
    for (size_t i = 0; i < n; ++i) {
        tp[i].index = static_cast<int32_t>(i);
        tp[i].width = 100;
        tp[i].height = 100;
    }
    return tp;
}

// A false batch or save means that an empty string is passed for it.
struct CodeCase {
    const char* what;
    bool batch, save;
    size_t pageCount, imageCount;
    int code;
};

TEST(ProcessingEntry, InputCodesEndTheCallWithoutCallbackOrFoldersButWithTheLog) {
    // Each row spoils one input, so the code has a single cause. In the last, 7 images do not
    // divide into papers of 2 pages.
    const CodeCase cases[] = {
        {"empty batch name", false, true, 2, 2, 2},
        {"empty save path", true, false, 2, 2, 3},
        {"no template pages", true, true, 0, 2, 4},
        {"no images", true, true, 2, 0, 5},
        {"7 images for 2 pages", true, true, 2, 7, 6},
    };
    for (const CodeCase& c : cases) {
        TempFolder dir;
        const std::string save = dir / "out";
        const std::string batch = c.batch ? batchtest::unique_batch("codes") : batchtest::remember_batch("");
        // Read before the call, so that the log is looked for under the day the call began even if
        // midnight passes meanwhile.
        const std::string dateBefore = quarn::local_date_string();
        std::vector<std::string> images(c.imageCount, dir / "missing.jpg");
        preinfo::SubjChiInfo subj{false, false, {}, {}};
        int calls = 0;
        const int code = api_processing_images(batch.c_str(), c.save ? save.c_str() : "", pages(c.pageCount), subj,
                                               images, LOG_INFO, false, CARD_RERUN_GRAY, &count_calls, &calls);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(calls, 0) << c.what;
        EXPECT_FALSE(fs::exists(save)) << c.what;
        if (!c.batch) continue;
        const std::string text = read_all(log_of(batch, dateBefore));
        EXPECT_NE(text.find("[Debug] [api_processing_images:"), std::string::npos) << c.what;
        EXPECT_NE(text.find("] -----------------batch :" + batch + " start--------------------\n"), std::string::npos)
            << c.what;
        EXPECT_NE(text.find("] api_processing_images get in!\n"), std::string::npos) << c.what;
        EXPECT_NE(text.find("] batch size " + std::to_string(c.imageCount) + " time const : "), std::string::npos)
            << c.what;
        // The line break after the number matters: without it a return of 20 would pass for 2.
        EXPECT_NE(text.find("] api_processing_images return " + std::to_string(c.code) + "\n"), std::string::npos)
            << c.what;
        EXPECT_EQ(text.find("save path: "), std::string::npos) << c.what;
    }
}

// A bad batch name gives 2 and a bad item name 20. Both kinds of slash are refused in either name.
TEST(ProcessingEntry, NamesThatLeaveTheirFolderAreRefusedBeforeAnythingIsWritten) {
    struct NameCase {
        const char* batch;
        const char* itemName;
        int code;
    };
    const NameCase cases[] = {
        {"../escape", "7", 2},   {"a/b", "7", 2},        {"a\\b", "7", 2},       {"..", "7", 2},
        {".", "7", 2},           {"fine", "../../x", 20}, {"fine", "sub/7", 20}, {"fine", "..\\7", 20},
        // A line break or a tab would split the log file's name and the lines that name a file.
        {"two\nlines", "7", 2}, {"tab\there", "7", 2},  {"bell\a", "7", 2},     {"del\x7f", "7", 2},
        {"fine", "7\n8", 20},   {"fine", "7\t8", 20},
    };
    for (const NameCase& c : cases) {
        TempFolder dir;
        const std::string save = dir / "out";
        // One page and one image make the counts valid, and the area lies well inside the page, so
        // the name is all there is to refuse.
        auto tp = pages(1);
        preinfo::BoxInfo area;
        area.nID = 100001;
        area.name = c.itemName;
        area.box = {50, 50, 10, 10};
        tp[0].vecBoxInfo.push_back(area);
        preinfo::SubjChiInfo subj{false, false, {}, {}};
        std::vector<std::string> images{dir / "missing.jpg"};
        // A bad batch name is passed exactly as listed; "fine" in the table is replaced by a name
        // from unique_batch.
        const std::string batch = c.code == 2 ? c.batch : batchtest::unique_batch("fine");
        const std::string dateBefore = quarn::local_date_string();
        int calls = 0;
        EXPECT_EQ(api_processing_images(batch.c_str(), save.c_str(), tp, subj, images, LOG_INFO, false,
                                        CARD_RERUN_GRAY, &count_calls, &calls),
                  c.code)
            << c.batch << " " << c.itemName;
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(fs::exists(save));
        // Code 20 leaves no log, unlike codes 3 to 6 in the test above.
        if (c.code == 20) {
            EXPECT_FALSE(fs::exists(log_of(batch, dateBefore)));
        }
    }
    // From log_dll, "../escape" leads to the module folder, so a log there would mean that the
    // name had been used as a path.
    EXPECT_FALSE(fs::exists(tvk::get_module_dir() + "escape.log"));
    EXPECT_FALSE(fs::exists(tvk::get_module_dir() + "log_dll/escape.log"));
}

// The document sheet registers by four anchor areas per page. One moved to a left edge of -100
// (its centre still inside the page) once registered 3 of 20 papers wrongly, with status 0 and
// wrong student numbers; the batch refuses it before any scan is read.
TEST(ProcessingEntry, AnAnchorAreaLeftOfItsPageRefusesTheTemplate) {
    batchtest::GeneratedBatch b(quarn::sheetgen::document_layout());
    ASSERT_EQ(b.paramCode, 0);
    // A good paper is added so that the call cannot end for want of images.
    b.add_paper(31, quarn::sheetgen::ScanOptions());
    ASSERT_FALSE(b.pages[0].vecLocationArea.empty());
    preinfo::CenterBox& area = b.pages[0].vecLocationArea[0].box;
    area.centerx = -100 + area.width / 2;  // what "x": -100 reads as
    // Holds only if the area is at least 200 wide. It keeps the case to the point: the centre is
    // not negative though the left edge is.
    ASSERT_GE(area.centerx, 0);
    std::vector<batchtest::PaperSeen> seen;
    EXPECT_EQ(b.run(batchtest::unique_batch("leftarea"), b.gen.card_type(), seen), 20);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(fs::exists(b.save()));
}

}  // namespace
