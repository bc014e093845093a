// The paper driver on scans whose registration is given: folders, page images, cuts, statuses,
// the "error" copies, the merge and the callback.
#include "batch/paper_parse.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/card_types.h"
#include "temp_folder.h"

namespace fs = boost::filesystem;

namespace {

// Runs the paper driver without real registration: a test supplies the match results itself, then
// checks the record given to the callback and the files left on disk. Driver writes small scans to
// a temporary folder, and make() builds a parser with their images and paths loaded. The usual
// order is to change templates or folders first, call make(), fill vecMatchResults, and then call
// next(), whose callback appends the record to Driver::papers. Two later tests leave that path:
// one makes construction fail, the other calls parse_choices on a drawn page.
constexpr int kW = 200;
constexpr int kH = 120;

// The box is given by its centre, so 100, 60, 50, 40 covers x 75 to 125 and y 40 to 80. The
// question number is the id less 100: id 105 holds question 5.
preinfo::BoxInfo answer_area(int id, const char* name, double cx, double cy, double w, double h, bool cut = false,
                             int part = 1) {
    preinfo::BoxInfo b;
    b.nID = id;
    b.name = name;
    b.vecIds = {id - 100};
    b.box = {cx, cy, w, h};
    b.isCut = cut;
    b.partIndex = part;
    return b;
}

std::vector<preinfo::PaperTemplateInfo> two_pages() {
    std::vector<preinfo::PaperTemplateInfo> tp(2);
    for (int i = 0; i < 2; ++i) {
        tp[i].index = i;
        tp[i].width = kW;
        tp[i].height = kH;
    }
    // The fractional size tells truncation from rounding: 40.7 by 20.9 must come back as 40 by 20,
    // where rounding would give 41 by 21.
    tp[0].vecBoxInfo.push_back(answer_area(105, "5_6", 50.5, 40.5, 40.7, 20.9, true, 2));
    tp[0].vecBoxInfo.push_back(answer_area(107, "7", 120, 60, 30, 30));
    // Of the three areas only 107 gets a score box, so its result alone should carry four cell
    // values. The box covers x 60 to 140 and y 92 to 108, inside the page.
    preinfo::SocringArea score;
    score.valid = true;
    score.cellCount = 4;
    score.scoreType = 1;
    score.box = {100, 100, 80, 16};
    tp[0].vecBoxInfo[1].scoreBox = score;
    tp[1].vecBoxInfo.push_back(answer_area(108, "8", 100, 60, 50, 40));
    return tp;
}

// The transform is the identity in both directions, so template coordinates are also scan pixels
// and the size of a crop can be worked out from the template box.
analysis::MatchResult registered_to(int page) {
    analysis::MatchResult r;
    r.mathed = true;
    r.templateIndex = page;
    r.orientation = analysis::ORIENT_UPRIGHT;
    // The number of points marks the page: one for page index 0, two for index 1. A test can then
    // tell which match result a location came from.
    r.location.vecLocationPoint.resize(static_cast<size_t>(page + 1));
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    std::copy(identity, identity + 6, r.affine);
    std::copy(identity, identity + 6, r.affineInv);
    return r;
}

// Leaves mathed at its default, so the page counts as unregistered whatever its status, 0
// included.
analysis::MatchResult unregistered(int status) {
    analysis::MatchResult r;
    r.status = status;
    return r;
}

// Copies the record, so that a test can read it after next() has returned. The user pointer must
// be a vector of records, as Driver::papers is.
int collect(result::SinglePaperInfo& paper, void* user) {
    static_cast<std::vector<result::SinglePaperInfo>*>(user)->push_back(paper);
    return 0;
}

// A driver over scans written into a temporary folder, with the batch folder and its "error".
struct Driver {
    // Must stay ahead of outDir, whose initializer uses it: members are initialised in the order
    // of declaration.
    TempFolder dir;
    std::vector<preinfo::PaperTemplateInfo> templates = two_pages();
    preinfo::SubjChiInfo subj{false, false, {}, {}};
    std::vector<result::SinglePaperInfo> papers;
    std::string outDir = dir / "batch";
    std::vector<std::string> scans;

    // Makes the batch folder and its "error" folder before any parser exists. A count of 0 writes
    // no scans, which is enough for a test that brings its own page.
    explicit Driver(size_t imageCount) {
        fs::create_directories(fs::path(outDir) / "error");
        for (size_t i = 0; i < imageCount; ++i) {
            cv::Mat scan(kH, kW, CV_8UC1, cv::Scalar(255));
            // Each scan shows its own index, so two scans of one driver differ in their pixels.
            cv::putText(scan, std::to_string(i), {20, 60}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(0), 2);
            scans.push_back(dir / ("scan_" + std::to_string(i) + ".png"));
            cv::imwrite(scans.back(), scan);
        }
    }

    // The parser is handed the address of papers, so the Driver must outlive it and stay where it
    // is. The output folder is a parameter so that a test can pass an empty or unusable one.
    std::unique_ptr<CPaperParse> make(const std::string& out) {
        auto p = std::make_unique<CPaperParse>(templates, subj, out, "model", scans.size(), false, &collect, &papers);
        for (size_t i = 0; i < scans.size(); ++i) {
            // Images and paths are assigned by index, not appended, so this relies on the
            // constructor having sized both vectors from the image count.
            p->vecTotalImages[i] = cv::imread(scans[i], cv::IMREAD_GRAYSCALE);
            p->vecImagePaths[i] = scans[i];
        }
        return p;
    }
};

// File names follow the template page while the record's lists follow the scans: scan 0 matched
// page index 1, so it is written as img_2.jpg yet stands first in vecUrlAPath.
TEST(PaperParse, RegisteredPaperWritesPageImagesAndCutsIntoItsFolder) {
    Driver d(2);
    auto p = d.make(d.outDir);
    // Scans arrive as page 2, then page 1.
    p->vecMatchResults[0] = registered_to(1);
    p->vecMatchResults[1] = registered_to(0);
    // The arguments are the index of the paper's last image, the paper number and whether it is
    // the last paper. With two pages, a last index of 1 takes images 0 and 1.
    EXPECT_EQ(p->next(1, 1, true), 0);

    ASSERT_EQ(d.papers.size(), 1u);
    const result::SinglePaperInfo& paper = d.papers[0];
    const std::string folder = d.outDir + "/00001";
    EXPECT_EQ(paper.nStatus, 0);
    EXPECT_EQ(paper.nPaperNo, 1);
    EXPECT_TRUE(paper.bLast);
    EXPECT_EQ(paper.nPageCount, 2);
    EXPECT_EQ(paper.nPageId, -1);
    EXPECT_EQ(paper.strPaperPath, folder);
    EXPECT_EQ(paper.vecScanPaths, d.scans);
    ASSERT_EQ(paper.vecUrlAPath.size(), 2u);
    EXPECT_EQ(paper.vecUrlAPath[0], folder + "/img_2.jpg");
    EXPECT_EQ(paper.vecUrlAPath[1], folder + "/img_1.jpg");
    for (const std::string& page : paper.vecUrlAPath) {
        // For a file that is missing or unreadable imread returns an empty Mat, so the size check
        // also shows that the page was written.
        const cv::Mat img = cv::imread(page);
        EXPECT_EQ(img.size(), cv::Size(kW, kH)) << page;
    }
    EXPECT_EQ(paper.vecLocation.size(), 2u);
    // Two points mark the result for page index 1, which scan 0 was given, so locations are in
    // scan order too.
    EXPECT_EQ(paper.vecLocation[0].vecLocationPoint.size(), 2u);
    EXPECT_TRUE(fs::is_empty(d.outDir + "/error"));

    // The cut item, a question of one part, comes first as its stack; then the other areas in page
    // order: scan order, page 2's area before page 1's.
    ASSERT_EQ(paper.vecSubjRes.size(), 3u);
    const result::SubjectiveResult& cut = paper.vecSubjRes[0];
    EXPECT_EQ(cut.strImgName, "5.jpg");
    EXPECT_EQ(cut.strImgPath, folder + "/5.jpg");
    EXPECT_EQ(cut.nWidth, 40);
    EXPECT_EQ(cut.nHeight, 20);
    EXPECT_TRUE(cut.bCut);
    // The stack stands for the whole question, hence part -1; the ids of the areas in it are in
    // vecPartIds, here 105 alone.
    EXPECT_EQ(cut.nPart, -1);
    EXPECT_EQ(cut.nQtNo, 5);
    EXPECT_EQ(cut.vecPartIds, std::vector<int32_t>{105});
    EXPECT_TRUE(cut.vecCellValues.empty());  // no valid score box, no score task
    EXPECT_EQ(cv::imread(cut.strImgPath).size(), cv::Size(40, 20));
    // This would be the part's own file, from its name 5_6 and part index 2; only the stack is
    // written.
    EXPECT_FALSE(fs::exists(folder + "/5_6_2.jpg"));
    EXPECT_EQ(paper.vecSubjRes[1].strImgName, "8.jpg");
    EXPECT_EQ(paper.vecSubjRes[2].strImgName, "7.jpg");
    EXPECT_EQ(paper.vecSubjRes[2].vecCellValues.size(), 4u);
    // The scores are keyed by area id, and at() throws if 107 is absent, so a lost entry also
    // fails the test.
    EXPECT_EQ(paper.vecSubjRes[2].mapPartScores.at(107).size(), 4u);

    // Each paper's images are released once it has been handed on.
    EXPECT_TRUE(p->vecTotalImages[0].empty());
    EXPECT_TRUE(p->vecImagePaths[1].empty());
}

// The copy flag is kept apart from the status because a paper with status 0 can still be copied to
// "error".
struct StatusCase {
    const char* what;
    analysis::MatchResult first, second;
    int32_t status;
    bool copied;
};

// Two scans on one page give 8, and an unregistered page passes on its own status, such as 1 or
// 64. Copying depends on registration and not on the status: an unregistered page with status 0
// leaves the paper at 0 but still sends it to "error".
TEST(PaperParse, PaperStatusAndErrorCopies) {
    const StatusCase cases[] = {
        {"both on one page", registered_to(0), registered_to(0), 8, true},
        {"second unregistered", registered_to(0), unregistered(1), 1, true},
        {"first unregistered before a duplicate", unregistered(64), registered_to(0), 64, true},
        {"unregistered with status 0 still copies", registered_to(1), unregistered(0), 0, true},
        {"distinct pages", registered_to(1), registered_to(0), 0, false},
    };
    for (const StatusCase& c : cases) {
        Driver d(2);
        auto p = d.make(d.outDir);
        p->vecMatchResults[0] = c.first;
        p->vecMatchResults[1] = c.second;
        p->next(1, 1, false);
        ASSERT_EQ(d.papers.size(), 1u) << c.what;
        const result::SinglePaperInfo& paper = d.papers[0];
        EXPECT_EQ(paper.nStatus, c.status) << c.what;
        EXPECT_FALSE(paper.bLast);
        // One bad page sends the whole paper to "error", so both scans are looked for there.
        for (size_t k = 0; k < 2; ++k) {
            const std::string copy = d.outDir + "/error/scan_" + std::to_string(k) + ".png";
            EXPECT_EQ(fs::exists(copy), c.copied) << c.what;
            if (c.copied) {
                EXPECT_EQ(paper.vecUrlAPath[k], copy) << c.what;
            }
        }
        // Answer areas travel only with a paper whose pages all registered apart.
        if (c.status != 0) {
            EXPECT_TRUE(paper.vecSubjRes.empty()) << c.what;
        }
    }
}

TEST(PaperParse, UnregisteredPageWritesNothingAndKeepsItsBatchIndex) {
    Driver d(2);
    auto p = d.make(d.outDir);
    p->vecMatchResults[0] = registered_to(0);
    p->vecMatchResults[1] = unregistered(8);
    // Paper number 3 on images 0 and 1 shows that the folder name comes from the number and not
    // from the image indexes.
    p->next(1, 3, false);
    const std::string folder = d.outDir + "/00003";
    EXPECT_TRUE(fs::exists(folder + "/img_1.jpg"));
    EXPECT_FALSE(fs::exists(folder + "/img_2.jpg"));
    // The page that registered is written; the paper's entries point at the "error" copies.
    EXPECT_EQ(d.papers[0].vecUrlAPath[0], d.outDir + "/error/scan_0.png");
    EXPECT_EQ(d.papers[0].nStatus, 8);
}

// A file of the scan's name already in "error" is kept; the scan is copied beside it unless that
// file holds the scan's own bytes (its copy from an earlier run of the batch).
TEST(PaperParse, ErrorCopyNeverReplacesAnotherFileOfItsName) {
    struct Case {
        const char* what;
        bool earlierCopyIsThisScan;
        const char* pointedTo;
        // Scan 0 is copied as well. With another file of the name, the folder holds scan_0, the
        // old scan_1 and the new scan_1_1, which makes 3; with the scan's own earlier copy it
        // holds 2.
        long filesInError;
    };
    const Case cases[] = {
        {"another scan of the name", false, "scan_1_1.png", 3},
        {"this scan's earlier copy", true, "scan_1.png", 2},
    };
    for (const Case& c : cases) {
        Driver d(2);
        const std::string existing = d.outDir + "/error/scan_1.png";
        if (c.earlierCopyIsThisScan) {
            fs::copy_file(d.scans[1], existing);
        } else {
            // The temporary stream is closed at the end of this statement, so the text is on disk
            // before the size is read.
            std::ofstream(existing) << "earlier";
        }
        const uintmax_t existingSize = fs::file_size(existing);
        auto p = d.make(d.outDir);
        p->vecMatchResults[0] = registered_to(0);
        p->vecMatchResults[1] = unregistered(8);
        p->next(1, 1, false);
        const std::string copy = d.outDir + "/error/" + c.pointedTo;
        EXPECT_EQ(d.papers[0].vecUrlAPath[1], copy) << c.what;
        EXPECT_EQ(fs::file_size(existing), existingSize) << c.what;
        EXPECT_EQ(fs::file_size(copy), fs::file_size(d.scans[1])) << c.what;
        // A default-constructed directory_iterator is the end position, so the distance is the
        // number of entries.
        EXPECT_EQ(std::distance(fs::directory_iterator(d.outDir + "/error"), fs::directory_iterator()), c.filesInError)
            << c.what;
    }
}

TEST(PaperParse, MissingScanOfAFailedPaperIsNotCopiedAndEndsNothing) {
    Driver d(2);
    auto p = d.make(d.outDir);
    p->vecImagePaths[1] = d.dir / "gone.jpg";
    // An empty Mat is what imread gives for a file that is not there, so image and path agree.
    p->vecTotalImages[1] = cv::Mat();
    p->vecMatchResults[0] = registered_to(0);
    p->vecMatchResults[1] = unregistered(8);
    EXPECT_NO_THROW(p->next(1, 1, false));
    ASSERT_EQ(d.papers.size(), 1u);
    EXPECT_FALSE(fs::exists(d.outDir + "/error/gone.jpg"));
    // The copy that cannot be made does not hold back the paper's other scan.
    EXPECT_TRUE(fs::exists(d.outDir + "/error/scan_0.png"));
}

// "%05d", then "_" and a counter from 00000 while the name is taken.
TEST(PaperParse, RepeatedPaperNumberGetsACounter) {
    struct Case {
        std::vector<std::string> taken;
        const char* folder;
    };
    // The last row has a gap: 00001 is taken but 00000 is free, and the free one is used. The
    // search starts at zero and does not continue from the highest counter.
    const Case cases[] = {
        {{}, "00001"},
        {{"00001"}, "00001_00000"},
        {{"00001", "00001_00000"}, "00001_00001"},
        {{"00001", "00001_00001"}, "00001_00000"},
    };
    for (const Case& c : cases) {
        Driver d(2);
        for (const std::string& taken : c.taken) fs::create_directories(d.outDir + "/" + taken);
        auto p = d.make(d.outDir);
        p->vecMatchResults[0] = registered_to(0);
        p->vecMatchResults[1] = registered_to(1);
        p->next(1, 1, false);
        EXPECT_EQ(d.papers[0].strPaperPath, d.outDir + "/" + c.folder);
        EXPECT_TRUE(fs::exists(d.outDir + "/" + c.folder + "/img_2.jpg")) << c.folder;
    }
}

// A paper that cannot have its folder is not a success, whatever it read; the batch goes on.
TEST(PaperParse, PaperFolderThatCannotBeMadeGivesANonZeroStatus) {
    Driver d(2);
    const std::string file = d.dir / "a-file";
    std::ofstream(file) << "x";
    // The batch folder would lie below a regular file, so no directory can be created there.
    auto p = d.make(file + "/batch");
    p->vecMatchResults[0] = registered_to(0);
    p->vecMatchResults[1] = registered_to(1);
    EXPECT_NO_THROW(p->next(1, 1, false));
    ASSERT_EQ(d.papers.size(), 1u);
    // Both pages registered apart, which would otherwise give 0; the missing folder turns it into
    // 7.
    EXPECT_EQ(d.papers[0].nStatus, 7);
    EXPECT_EQ(fs::file_size(file), 1u);
}

// Three pages counted back from last index 1 give -1, 0 and 1. The negative index is held at 0, so
// scan 0 stands twice in the record.
TEST(PaperParse, PaperIndexesCountBackFromTheLastImage) {
    Driver d(2);
    d.templates.resize(3);
    d.templates[2] = d.templates[1];
    d.templates[2].index = 2;
    auto p = d.make(d.outDir);
    p->next(1, 1, false);  // last index below the page count: 0, 0, 1
    ASSERT_EQ(d.papers.size(), 1u);
    EXPECT_EQ(d.papers[0].vecScanPaths, (std::vector<std::string>{d.scans[0], d.scans[0], d.scans[1]}));
}

TEST(PaperParse, BoxPastThePageEdgeIsCutOnThePage) {
    Driver d(2);
    d.templates[1].vecBoxInfo[0].box = {5, 40, 20, 10};  // left edge at -5
    auto p = d.make(d.outDir);
    p->vecMatchResults[0] = registered_to(0);
    p->vecMatchResults[1] = registered_to(1);
    EXPECT_NO_THROW(p->next(1, 1, false));
    // Cut items come first and the other areas follow in scan order, so the last result is the
    // area of page 2, the one moved here.
    const result::SubjectiveResult& area = d.papers[0].vecSubjRes.back();
    // The record keeps the template width of 20, while the image holds only what lies on the page:
    // x from -5 to 15 leaves 15 columns.
    EXPECT_EQ(area.nWidth, 20);
    EXPECT_EQ(cv::imread(area.strImgPath).size(), cv::Size(15, 10));
}

TEST(PaperParse, WithoutABatchFolderNothingIsWritten) {
    Driver d(2);
    auto p = d.make("");
    p->vecMatchResults[0] = registered_to(0);
    p->vecMatchResults[1] = registered_to(1);
    p->next(1, 1, false);
    ASSERT_EQ(d.papers.size(), 1u);
    EXPECT_EQ(d.papers[0].nStatus, 7);
    EXPECT_TRUE(d.papers[0].strPaperPath.empty());
    // The list keeps one empty entry for each scan, so its indexes still match the scans.
    EXPECT_EQ(d.papers[0].vecUrlAPath, (std::vector<std::string>{"", ""}));
    // Names joined to an empty folder would end up at the file system root or in the working
    // directory, so both places are checked.
    EXPECT_FALSE(fs::exists("/00001"));
    EXPECT_FALSE(fs::exists("img_1.jpg"));
}

}  // namespace

namespace {

// The score reader needs every model file; without one the driver is not built and the
// processing call ends with the reader's text.
TEST(PaperParse, MissingModelFileEndsConstructionWithTheReadersText) {
    TempFolder model;
    // Just these two files are copied, so the reader meets a missing one. The source path is
    // relative: the test has to run where a "model" folder is found.
    for (const char* f : {"red.tif", "bc.pcd"}) fs::copy_file(fs::path("model") / f, fs::path(model.str()) / f);
    std::vector<preinfo::PaperTemplateInfo> templates = two_pages();
    preinfo::SubjChiInfo subj{false, false, {}, {}};
    // The text is thrown as a plain C string and not as a std::exception, so the handler has to
    // name that type.
    try {
        CPaperParse p(templates, subj, model.str(), model.str(), 2, false, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_NE(std::string(text).find("not exist"), std::string::npos) << text;
    }
}

}  // namespace

namespace {

// A one-answer question of four bubbles in a row, numbered qtNo, with bubble `filled` inked.
preinfo::_QuestionChoice drawn_question(cv::Mat& page, int id, int qtNo, int top, int filled) {
    preinfo::_QuestionChoice q;
    q.nID = id;
    q.vecIds = {qtNo};
    q.boxType = preinfo::TT_XZT;
    q.nOptions = 4;
    const char* labels[] = {"A", "B", "C", "D"};
    for (int k = 0; k < 4; ++k) {
        preinfo::TtItem opt;
        opt.optName = labels[k];
        // The box takes a centre and the drawing a corner. For k = 1 and top 20 the rectangle
        // starts at 50, 20 and the box is centred at 60, 26.
        opt.box = {20.0 + 30 * k + 10, top + 6.0, 20, 12};
        cv::rectangle(page, cv::Rect(20 + 30 * k, top, 20, 12), cv::Scalar(120), 1);
        if (k == filled) cv::rectangle(page, cv::Rect(20 + 30 * k, top, 20, 12), cv::Scalar(30), cv::FILLED);
        q.vecOptions.push_back(opt);
    }
    // The bubbles span x 20 to 130, with their middle at 75; a width of 130 leaves 10 pixels free
    // on either side.
    q.box = {20 + 55.0, top + 6.0, 130, 16};
    return q;
}

}  // namespace

TEST(PaperParse, QuestionsSharingANumberKeepTheirOwnMarks) {
    Driver d(0);
    auto parser = d.make(d.outDir);
    cv::Mat page(kH, kW, CV_8UC1, cv::Scalar(255));
    // Both questions have number 1 but different ids, with bubble 1 (B) and bubble 3 (D) inked.
    // Marks gathered by number alone would mix the two.
    std::vector<preinfo::_QuestionChoice> questions = {drawn_question(page, 100001, 1, 20, 1),
                                                       drawn_question(page, 100002, 1, 60, 3)};
    std::vector<result::ChoiceResult> out;
    parser->parse_choices(page, questions, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].nId, 100001);
    EXPECT_EQ(out[0].vecLabels, std::vector<std::string>{"B"});
    EXPECT_EQ(out[1].nId, 100002);
    EXPECT_EQ(out[1].vecLabels, std::vector<std::string>{"D"});
}
