// Questions cut into several answer areas: the groups of parts found from the templates, the
// stacks of generated papers against their truth, and the stacking of hand-made part files.
#include "batch/multi_part_answers.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "batch/output_names.h"
#include "batch_log.h"
#include "common/date_util.h"
#include "common/logger.h"
#include "generated_batch.h"
#include "generated_driver.h"
#include "tests/child_process.h"

namespace fs = boost::filesystem;
namespace sg = quarn::sheetgen;
using batchtest::GeneratedDriver;

namespace {

template <class Item>
Item part(int32_t id, std::vector<int32_t> numbers, bool cut, int32_t partIndex, int32_t group = -1) {
    Item item;
    item.nID = id;
    item.vecIds = numbers;
    item.isCut = cut;
    item.partIndex = partIndex;
    if constexpr (std::is_same_v<Item, preinfo::SubjectiveChooseField>) item.key.groupIndex = group;
    return item;
}

using Box = preinfo::BoxInfo;
using Fill = preinfo::QuestionCompletion;
using Choose = preinfo::SubjectiveChooseField;

TEST(CombinInfo, PartsMeetAcrossListsAndPagesByTheirNumbers) {
    std::vector<CombinInfo> combin;
    // Page 1: question 30 in an answer area and a fill-in area, an uncut 32, a lone cut 33.
    collect_combin_info(std::vector<Box>{part<Box>(1, {30}, true, 1), part<Box>(2, {32}, false, 1),
                                         part<Box>(3, {33}, true, 1)},
                        combin);
    collect_combin_info(std::vector<Fill>{part<Fill>(4, {30}, true, 2)}, combin);
    // Page 2: the last part of 30, and optional areas of 50/51 by two editors, cut.
    collect_combin_info(std::vector<Box>{part<Box>(5, {30}, true, 3)}, combin);
    collect_combin_info(std::vector<Choose>{part<Choose>(6, {50, 51}, true, 1, 0), part<Choose>(7, {50, 51}, true, 1, 1),
                                            part<Choose>(8, {50, 51}, true, 2, 0), part<Choose>(9, {50, 51}, false, 3, 0)},
                        combin);
    // Page 3: a further part of editor 1's area.
    collect_combin_info(std::vector<Choose>{part<Choose>(10, {50, 51}, true, 2, 1)}, combin);

    ASSERT_EQ(combin.size(), 4u);
    EXPECT_EQ(combin[0].vecQtNos, std::vector<int32_t>{30});
    EXPECT_EQ(combin[0].vecItemIds, (std::vector<int32_t>{1, 4, 5}));
    EXPECT_EQ(combin[0].vecParts, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(combin[0].vecGroups.empty());
    EXPECT_EQ(combin[1].vecItemIds, std::vector<int32_t>{3});  // a cut item without partner
    EXPECT_EQ(combin[2].vecItemIds, (std::vector<int32_t>{6, 8}));
    EXPECT_EQ(combin[2].vecGroups, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(combin[3].vecItemIds, (std::vector<int32_t>{7, 10}));
    EXPECT_EQ(combin[3].vecGroups, (std::vector<int32_t>{1, 1}));
}

const result::SubjectiveResult* stack_of(const result::SinglePaperInfo& paper, int32_t firstPart) {
    for (const result::SubjectiveResult& r : paper.vecSubjRes)
        if (r.nId == firstPart && r.nPart == -1) return &r;
    return nullptr;
}

std::vector<int> marked_cells(const std::vector<int32_t>& values) {
    std::vector<int> marked;
    for (size_t k = 0; k < values.size(); ++k)
        if (values[k] > 0) marked.push_back(static_cast<int>(k));
    return marked;
}

const sg::ScoreTruth& score_truth(const sg::PaperTruth& truth, int32_t nID) {
    return *std::find_if(truth.scores.begin(), truth.scores.end(), [&](const sg::ScoreTruth& s) { return s.nID == nID; });
}

TEST(MultiPartAnswers, StacksOfAGeneratedPaperMatchTheirParts) {
    GeneratedDriver d(sg::optional_groups_layout());
    auto p = d.make({9});
    d.run(*p);
    ASSERT_EQ(d.papers.size(), 1u);
    const result::SinglePaperInfo& paper = d.papers[0];
    ASSERT_EQ(paper.nStatus, 0);
    const std::vector<preinfo::PaperTemplateInfo>& pages = d.model.pages;
    const preinfo::BoxInfo& q30a = pages[0].vecBoxInfo[0];
    const preinfo::QuestionCompletion& q30b = pages[0].vecQuestionCompletion[0];
    const preinfo::BoxInfo& q31a = pages[0].vecBoxInfo[1];
    const preinfo::BoxInfo& q31b = pages[1].vecBoxInfo[0];
    const preinfo::SubjectiveChooseField& q70a = pages[1].vecSubjectiveChooseField[2];
    const preinfo::SubjectiveChooseField& q70b = pages[1].vecSubjectiveChooseField[3];

    // The stacks come first, in the order of the questions' first parts.
    ASSERT_GE(paper.vecSubjRes.size(), 3u);
    EXPECT_EQ(paper.vecSubjRes[0].nId, q30a.nID);
    EXPECT_EQ(paper.vecSubjRes[1].nId, q31a.nID);
    EXPECT_EQ(paper.vecSubjRes[2].nId, q70a.nID);

    // 30: an answer area over a narrower fill-in area, both part files replaced by the stack.
    const result::SubjectiveResult* s30 = stack_of(paper, q30a.nID);
    ASSERT_NE(s30, nullptr);
    EXPECT_EQ(s30->strImgName, "30.jpg");
    EXPECT_EQ(s30->nKind, preinfo::QUE_NORMAL);
    EXPECT_EQ(s30->nQtNo, 30);
    EXPECT_EQ(s30->vecPartIds, (std::vector<int32_t>{q30a.nID, q30b.nID}));
    const int w1 = static_cast<int>(q30a.box.width), h1 = static_cast<int>(q30a.box.height);
    const int w2 = static_cast<int>(q30b.box.width), h2 = static_cast<int>(q30b.box.height);
    EXPECT_EQ(s30->nWidth, std::max(w1, w2));
    EXPECT_EQ(s30->nHeight, h1 + h2);
    const cv::Mat img = cv::imread(s30->strImgPath, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(img.size(), cv::Size(std::max(w1, w2), h1 + h2));
    ASSERT_EQ(img.type(), CV_8UC3);
    // White right of the narrower part (a JPEG block away from its frame); the part itself starts
    // with its frame.
    const cv::Rect beside(w2 + 8, h1 + 8, w1 - w2 - 16, h2 - 16);
    double lowest = 0;
    cv::minMaxLoc(img(beside).reshape(1), &lowest);
    EXPECT_GT(lowest, 240);
    EXPECT_LT(cv::mean(img(cv::Rect(0, h1, 3, h2)))[0], 200);
    EXPECT_FALSE(fs::exists(fs::path(paper.strPaperPath) / "30_1.jpg"));
    EXPECT_FALSE(fs::exists(fs::path(paper.strPaperPath) / "30_2.jpg"));
    // The parts' score cells as the marker marked them.
    for (int32_t id : {q30a.nID, q30b.nID}) {
        ASSERT_EQ(s30->mapPartScores.count(id), 1u) << id;
        EXPECT_EQ(marked_cells(s30->mapPartScores.at(id)), score_truth(d.fillings[0].truth, id).markedCells) << id;
    }

    // 31, mark type 4, on two pages: the stack and both parts, their files kept.
    const result::SubjectiveResult* s31 = stack_of(paper, q31a.nID);
    ASSERT_NE(s31, nullptr);
    EXPECT_EQ(s31->vecPartIds, (std::vector<int32_t>{q31a.nID, q31b.nID}));
    EXPECT_EQ(s31->nHeight, static_cast<int>(q31a.box.height) + static_cast<int>(q31b.box.height));
    EXPECT_EQ(s31->nMarkType, 0);
    for (const char* name : {"31.jpg", "31_1.jpg", "31_2.jpg"})
        EXPECT_TRUE(fs::exists(fs::path(paper.strPaperPath) / name)) << name;
    for (int32_t id : {q31a.nID, q31b.nID}) {
        const auto kept = std::find_if(paper.vecSubjRes.begin() + 3, paper.vecSubjRes.end(),
                                       [&](const result::SubjectiveResult& r) { return r.nId == id; });
        ASSERT_NE(kept, paper.vecSubjRes.end()) << id;
        EXPECT_EQ(kept->vecPartIds, std::vector<int32_t>{id});
        EXPECT_EQ(kept->mapPartScores.size(), 1u);
    }

    // 70/71: the cut optional area, renamed after its question, then stacked.
    const result::SubjectiveResult* s70 = stack_of(paper, q70a.nID);
    ASSERT_NE(s70, nullptr);
    EXPECT_TRUE(s70->nQtNo == 70 || s70->nQtNo == 71) << s70->nQtNo;
    EXPECT_EQ(s70->strImgName, std::to_string(s70->nQtNo) + ".jpg");
    EXPECT_EQ(s70->vecPartIds, (std::vector<int32_t>{q70a.nID, q70b.nID}));
    EXPECT_FALSE(fs::exists(fs::path(paper.strPaperPath) / (std::to_string(s70->nQtNo) + "_1.jpg")));

    // Every other area is taken over as cut, carrying its own identifier and cells.
    for (size_t k = 3; k < paper.vecSubjRes.size(); ++k) {
        const result::SubjectiveResult& r = paper.vecSubjRes[k];
        EXPECT_NE(r.nPart, -1);
        EXPECT_EQ(r.vecPartIds, std::vector<int32_t>{r.nId});
        EXPECT_EQ(r.mapPartScores.at(r.nId), r.vecCellValues);
    }
}

// Every file a record points at is there, decodes, and holds the area the record describes.
void expect_files_decode(const result::SinglePaperInfo& paper) {
    for (const std::string& path : paper.vecUrlAPath) EXPECT_FALSE(cv::imread(path).empty()) << path;
    for (const result::SubjectiveResult& r : paper.vecSubjRes)
        EXPECT_EQ(cv::imread(r.strImgPath).size(), cv::Size(r.nWidth, r.nHeight)) << r.strImgPath;
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An area of another question that carries the name of a stack: the stack takes the next free
// name, the area keeps its file.
TEST(MultiPartAnswers, StackNeverReplacesAnotherAreasFile) {
    GeneratedDriver d(sg::optional_groups_layout());
    auto p = d.make({9});
    const sg::OptionalTruth& split = *std::find_if(d.fillings[0].truth.optional.begin(), d.fillings[0].truth.optional.end(),
                                                   [](const sg::OptionalTruth& t) { return t.split; });
    ASSERT_EQ(split.chosen.size(), 1u);
    const size_t member = static_cast<size_t>(split.chosen.front());
    for (preinfo::BoxInfo& box : d.model.pages[0].vecBoxInfo)
        if (box.nID == split.memberIds.at(member)) box.name = "30";  // read at run time
    d.run(*p);
    ASSERT_EQ(d.papers.size(), 1u);
    const result::SinglePaperInfo& paper = d.papers[0];
    ASSERT_EQ(paper.nStatus, 0);
    const auto area = std::find_if(paper.vecSubjRes.begin(), paper.vecSubjRes.end(), [&](const result::SubjectiveResult& r) {
        return r.vecQtNos == std::vector<int32_t>{split.numbers.at(member)};
    });
    ASSERT_NE(area, paper.vecSubjRes.end());
    EXPECT_EQ(area->strImgName, "30.jpg");
    const result::SubjectiveResult* s30 = stack_of(paper, d.model.pages[0].vecBoxInfo[0].nID);
    ASSERT_NE(s30, nullptr);
    // 30_1.jpg and 30_2.jpg are the parts, there until the stack is written.
    EXPECT_EQ(s30->strImgName, "30_3.jpg");
    for (const char* name : {"30_1.jpg", "30_2.jpg"}) EXPECT_FALSE(fs::exists(fs::path(paper.strPaperPath) / name));
    EXPECT_NE(area->nHeight, s30->nHeight);  // so that the sizes tell the two files apart
    expect_files_decode(paper);
}

// A generated paper read without the stacking step: its areas as cut, all on disk, and the groups
// of parts that the step takes.
struct CutPaper {
    GeneratedDriver d{sg::optional_groups_layout()};
    std::unique_ptr<CPaperParse> p;
    std::vector<CombinInfo> combin;
    std::vector<result::SinglePaperInfo> pages = std::vector<result::SinglePaperInfo>(1);

    explicit CutPaper(uint64_t seed) : p(d.make({seed})) {
        combin.swap(p->vecCombinInfo);
        d.run(*p);
        for (result::SubjectiveResult r : d.papers.at(0).vecSubjRes) {
            r.vecPartIds.clear();
            r.mapPartScores.clear();
            pages[0].vecSubjRes.push_back(r);
        }
    }
    const std::string& folder() const { return d.papers.at(0).strPaperPath; }
};

constexpr uint64_t kCutSeed = 9;
constexpr rlim_t kStackFileLimit = 1000;  // bytes: far below any stack of the sheet
constexpr int kStackFailedAsCut = 0;
constexpr int kStackStatusNot7 = 1;
constexpr int kStackPartsNotAsCut = 2;

// The child of the test below: the stacking step of the cut paper under a file-size limit, on the
// part files in the folder it is given. The paper and its parts are made again from their seed
// (in a folder of the child's own) and then read from the given folder, where the test cut them.
int stack_under_limit(const quarntest::ChildArgs& args) {
    CutPaper cut(kCutSeed);
    for (result::SubjectiveResult& r : cut.pages[0].vecSubjRes)
        r.strImgPath = (fs::path(args.at(0)) / fs::path(r.strImgPath).filename()).string();
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kStackFileLimit, kStackFileLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    result::SinglePaperInfo paper;
    std::vector<result::SinglePaperInfo> pages = cut.pages;
    cut.p->combin_subjective(paper, pages, cut.combin);
    bool asCut = paper.vecSubjRes.size() == cut.pages[0].vecSubjRes.size();
    for (size_t k = 0; asCut && k < paper.vecSubjRes.size(); ++k)
        asCut = paper.vecSubjRes[k].strImgPath == cut.pages[0].vecSubjRes[k].strImgPath &&
                paper.vecSubjRes[k].vecPartIds == std::vector<int32_t>{paper.vecSubjRes[k].nId};
    if (paper.nStatus != quarn::kOutputFolderUnmakeable) return kStackStatusNot7;
    return asCut ? kStackFailedAsCut : kStackPartsNotAsCut;
}

const quarntest::ChildMode kStackUnderLimit("stack-under-limit", &stack_under_limit);

// A stack that meets a full disk (a file-size limit, in a child process so that the limit stays
// there): the paper fails, and every part stays in the record and on disk as cut.
TEST(MultiPartAnswers, StackThatCannotBeWrittenKeepsItsParts) {
    CutPaper cut(kCutSeed);
    ASSERT_EQ(cut.d.papers.at(0).nStatus, 0);
    const std::vector<std::string> before = names_in(cut.folder());
    ASSERT_TRUE(std::count(before.begin(), before.end(), "30_1.jpg"));
    ASSERT_FALSE(std::count(before.begin(), before.end(), "30.jpg"));
    quarntest::ChildProcess child("stack-under-limit", {cut.folder()}, quarntest::ChildOutput::kInherited);
    ASSERT_TRUE(child.started()) << child.start_error();
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kStackFailedAsCut) << "1: status not 7, 2: parts not kept as cut";
    EXPECT_EQ(names_in(cut.folder()), before);  // no stack, no temporary file, every part
    for (const result::SubjectiveResult& r : cut.pages[0].vecSubjRes)
        EXPECT_EQ(cv::imread(r.strImgPath).size(), cv::Size(r.nWidth, r.nHeight)) << r.strImgPath;

    // Without the limit the same step stacks and gives the parts up.
    result::SinglePaperInfo paper;
    cut.p->combin_subjective(paper, cut.pages, cut.combin);
    EXPECT_EQ(paper.nStatus, 0);
    EXPECT_NE(stack_of(paper, cut.d.model.pages[0].vecBoxInfo[0].nID), nullptr);
    EXPECT_FALSE(fs::exists(fs::path(cut.folder()) / "30_1.jpg"));
}

// Part files written by hand: gray levels tell the parts apart in the stack.
struct PartFiles {
    TempFolder dir;
    std::vector<result::SinglePaperInfo> pages = std::vector<result::SinglePaperInfo>(1);

    void add(int32_t id, const std::string& name, cv::Size size, int gray, int channels = 1, int32_t markType = 0) {
        result::SubjectiveResult r;
        r.nId = id;
        r.bCut = true;
        r.nMarkType = markType;
        r.vecCellValues = {id};
        r.strImgName = name;
        r.strImgPath = dir / name;
        cv::imwrite(r.strImgPath, cv::Mat(size, CV_8UC(channels), cv::Scalar::all(gray)));
        pages[0].vecSubjRes.push_back(r);
    }

    // The paper step on the parts 1 and 2 of one question.
    result::SinglePaperInfo combine() {
        std::vector<preinfo::PaperTemplateInfo> templates(1);
        preinfo::SubjChiInfo subj{false, false, {}, {}};
        CPaperParse parser(templates, subj, dir.str(), "model", 0, false, nullptr, nullptr);
        CombinInfo parts;
        parts.vecQtNos = {7};
        parts.vecItemIds = {1, 2};
        result::SinglePaperInfo paper;
        parser.combin_subjective(paper, pages, {parts});
        return paper;
    }
};

TEST(StackPartImages, StacksInListOrderOnWhite) {
    PartFiles f;
    f.add(12, "7_2.png", {30, 10}, 40);  // listed first although it is the second part
    f.add(11, "7_1.png", {50, 20}, 120);
    std::vector<result::SubjectiveResult> out;
    ASSERT_EQ(stack_part_images({11, 12}, f.pages, out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].strImgName, "7.jpg");
    EXPECT_EQ(out[0].strImgPath, f.dir / "7.jpg");
    EXPECT_EQ(out[0].nId, 12);
    EXPECT_EQ(out[0].vecPartIds, (std::vector<int32_t>{12, 11}));
    EXPECT_EQ(out[0].mapPartScores.at(11), std::vector<int32_t>{11});
    const cv::Mat img = cv::imread(out[0].strImgPath, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(img.size(), cv::Size(50, 30));
    EXPECT_EQ(img.channels(), 1);
    EXPECT_NEAR(img.at<uchar>(5, 10), 40, 8);
    EXPECT_NEAR(img.at<uchar>(5, 45), 255, 8);  // right of the narrower first part
    EXPECT_NEAR(img.at<uchar>(20, 45), 120, 8);
    EXPECT_FALSE(fs::exists(f.dir / "7_1.png"));
    EXPECT_FALSE(fs::exists(f.dir / "7_2.png"));
}

TEST(StackPartImages, NamesWithoutACommonTextNeverMakeDotJpg) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool taken;  // the fallback name exists already
        std::string expected;
    };
    const Case cases[] = {
        {"different texts", {"7_1.png", "8_2.png"}, false, "parts_1.jpg"},
        {"empty common text", {"_1.png", "_2.png"}, false, "parts_1.jpg"},
        {"a name without _", {"7.png", "7_2.png"}, false, "parts_1.jpg"},
        {"fallback taken", {"7_1.png", "8_2.png"}, true, "parts_1_1.jpg"},
    };
    for (const Case& c : cases) {
        PartFiles f;
        for (size_t k = 0; k < c.names.size(); ++k) f.add(static_cast<int32_t>(k + 1), c.names[k], {20, 10}, 100, 3);
        if (c.taken) std::ofstream(f.dir / "parts_1.jpg") << "earlier";
        std::vector<result::SubjectiveResult> out;
        ASSERT_EQ(stack_part_images({1, 2}, f.pages, out), 0) << c.what;
        EXPECT_EQ(out[0].strImgName, c.expected) << c.what;
        EXPECT_FALSE(fs::exists(f.dir / ".jpg")) << c.what;
        EXPECT_EQ(cv::imread(out[0].strImgPath).size(), cv::Size(20, 20)) << c.what;
        if (c.taken) {
            EXPECT_EQ(fs::file_size(f.dir / "parts_1.jpg"), 7u) << c.what;
        }
    }
}

TEST(StackPartImages, PartsWithoutImagesStayAsCut) {
    PartFiles f;
    f.add(1, "7_1.png", {20, 10}, 100);
    f.add(2, "7_2.png", {20, 10}, 100, 1, 4);
    std::vector<result::SubjectiveResult> out;
    EXPECT_EQ(stack_part_images({}, f.pages, out), -1);
    for (const char* name : {"7_1.png", "7_2.png"}) fs::remove(f.dir / name);
    EXPECT_EQ(stack_part_images({1, 2}, f.pages, out), -1);
    EXPECT_TRUE(out.empty());

    // Through the paper step: with nothing stacked, the parts keep their records and scores.
    const result::SinglePaperInfo paper = f.combine();
    ASSERT_EQ(paper.vecSubjRes.size(), 2u);
    EXPECT_EQ(paper.vecSubjRes[0].vecPartIds, std::vector<int32_t>{1});
    EXPECT_EQ(paper.vecSubjRes[1].mapPartScores.at(2), std::vector<int32_t>{2});
    EXPECT_TRUE(f.pages[0].vecSubjRes.empty());
}

// A stack taller than a JPEG image can be: not written, logged, and the parts kept as cut.
TEST(StackPartImages, StackTooTallForJpegKeepsItsParts) {
    PartFiles f;
    f.add(1, "7_1.png", {4, 33000}, 100);
    f.add(2, "7_2.png", {4, 33000}, 100);
    std::vector<result::SubjectiveResult> out;
    const std::string log = f.dir / "stack.log";
    quarn::install_log_sinks({quarn::make_file_sink(log)});
    EXPECT_EQ(stack_part_images({1, 2}, f.pages, out), kStackNotWritten);
    EXPECT_TRUE(out.empty());

    const result::SinglePaperInfo paper = f.combine();
    quarn::install_log_sinks({quarn::make_console_sink()});
    EXPECT_EQ(paper.nStatus, quarn::kOutputFolderUnmakeable);
    ASSERT_EQ(paper.vecSubjRes.size(), 2u);
    for (const result::SubjectiveResult& r : paper.vecSubjRes) {
        EXPECT_EQ(r.vecPartIds, std::vector<int32_t>{r.nId});
        EXPECT_EQ(cv::imread(r.strImgPath, cv::IMREAD_UNCHANGED).rows, 33000) << r.strImgPath;
    }
    EXPECT_EQ(names_in(f.dir.str()), (std::vector<std::string>{"7_1.png", "7_2.png", "stack.log"}));
    const std::string text = batchtest::read_all(log);
    const std::string line = "] [Error] [stack_part_images:";
    ASSERT_EQ(batchtest::count_of(text, line), 2u) << text;
    const size_t at = text.find("] " + f.dir / "7.jpg" + " stacked image could not be written: ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string rest = text.substr(at, text.find('\n', at) - at);  // the reason, on the same line
    const std::string end = "; its parts stay as cut";
    EXPECT_EQ(rest.compare(rest.size() - std::min(rest.size(), end.size()), end.size(), end), 0) << text;
}

// Answer-area names that the entry accepts, however odd, lead every renamed, stacked and drawn file
// into the batch folder.
TEST(MultiPartAnswers, OddAreaNamesStayInsideTheBatchFolder) {
    batchtest::GeneratedBatch b(sg::optional_groups_layout());
    ASSERT_EQ(b.paramCode, 0);
    b.pages[0].vecBoxInfo[0].name = "_";         // 30, first part: _30 shares nothing with 30
    b.pages[0].vecQuestionCompletion[0].name = "30";
    b.pages[1].vecSubjectiveChooseField[2].name = "70_71_0 .";  // the cut optional area
    b.pages[1].vecSubjectiveChooseField[3].name = "70_71_0 .";
    b.add_paper(31, sg::ScanOptions());
    std::vector<batchtest::PaperSeen> seen;
    const std::string batch = batchtest::unique_batch("names");
    ASSERT_EQ(b.run(batch, b.gen.card_type(), seen), 0);
    ASSERT_EQ(seen.size(), 1u);
    const result::SinglePaperInfo& paper = seen[0].record;
    ASSERT_EQ(paper.nStatus, 0);
    EXPECT_EQ(paper.vecSubjRes[0].strImgName, "parts_" + std::to_string(b.pages[0].vecBoxInfo[0].nID) + ".jpg");
    const fs::path batchDir = b.batch_dir(batch);
    for (const result::SubjectiveResult& r : paper.vecSubjRes) {
        EXPECT_EQ(fs::path(r.strImgPath).parent_path(), fs::path(paper.strPaperPath)) << r.strImgPath;
        EXPECT_NE(r.strImgName, ".jpg");
    }
    // The save folder holds the dated batch folder and nothing else.
    for (fs::recursive_directory_iterator it(b.save()), end; it != end; ++it) {
        if (!fs::is_regular_file(it->path())) continue;
        const std::string rel = fs::relative(it->path(), batchDir).string();
        EXPECT_NE(rel.rfind("..", 0), 0u) << it->path();
    }
}

}  // namespace
