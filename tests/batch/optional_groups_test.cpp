// Optional-question groups: the choice of every group of generated papers against their truth,
// the answer-area files kept, deleted and renamed; and the group steps on hand-made records for
// what the generator does not draw (rows past the group's numbers, shared readings, exact limits).
#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch_log.h"
#include "common/logger.h"
#include "generated_batch.h"
#include "generated_driver.h"

namespace fs = boost::filesystem;
namespace sg = quarn::sheetgen;
using batchtest::GeneratedDriver;

namespace {

constexpr int32_t kSplitCode = 14;
constexpr int32_t kMergeCode = 13;

std::vector<int32_t> ints(const std::vector<int>& v) { return std::vector<int32_t>(v.begin(), v.end()); }

// The choice a merge group must report: the number of the filled bubble of every row that reads
// the group, in page and list order (one bubble per row).
std::vector<int32_t> expected_merge_choice(const preinfo::XX& group, const sg::PaperTruth& truth) {
    std::vector<int32_t> out;
    for (const sg::OptionalTruth& t : truth.optional)
        if (!t.split && ints(t.numbers) == group.vecIds && !t.chosen.empty())
            out.push_back(t.numbers[static_cast<size_t>(t.chosen.front())]);
    return out;
}

const result::SubjChiRes* find_group(const result::SinglePaperInfo& paper, const std::vector<int32_t>& numbers,
                                     int32_t code) {
    for (const result::SubjChiRes& r : paper.vecSubjChiRes)
        if (r.vecQtNos == numbers && r.nCode == code) return &r;
    return nullptr;
}

std::vector<const result::SubjectiveResult*> results_of(const result::SinglePaperInfo& paper,
                                                        const std::vector<int32_t>& numbers) {
    std::vector<const result::SubjectiveResult*> out;
    for (const result::SubjectiveResult& r : paper.vecSubjRes)
        if (r.vecQtNos == numbers) out.push_back(&r);
    return out;
}

bool exists_in(const result::SinglePaperInfo& paper, const std::string& name) {
    return fs::exists(fs::path(paper.strPaperPath) / name);
}

// Every file a record points at is there, decodes, and holds the area the record describes.
void expect_files_decode(const result::SinglePaperInfo& paper) {
    for (const std::string& path : paper.vecUrlAPath) EXPECT_FALSE(cv::imread(path).empty()) << path;
    for (const result::SubjectiveResult& r : paper.vecSubjRes)
        EXPECT_EQ(cv::imread(r.strImgPath).size(), cv::Size(r.nWidth, r.nHeight)) << r.strImgPath;
}

// The answer area of a split group's member on the first page.
preinfo::BoxInfo& member_area(sg::TemplateModel& model, const sg::OptionalTruth& split, size_t member) {
    for (preinfo::BoxInfo& box : model.pages[0].vecBoxInfo)
        if (box.nID == split.memberIds.at(member)) return box;
    throw std::logic_error("no area of the member");
}

const sg::OptionalTruth& split_truth(const sg::PaperTruth& truth) {
    return *std::find_if(truth.optional.begin(), truth.optional.end(), [](const sg::OptionalTruth& t) { return t.split; });
}

// Every group of the optional-groups sheet against the paper's truth, and the files left.
void expect_groups_match_truth(const result::SinglePaperInfo& paper, const sg::PaperTruth& truth,
                               const preinfo::SubjChiInfo& groups) {
    SCOPED_TRACE("paper " + std::to_string(paper.nPaperNo));
    ASSERT_EQ(paper.nStatus, 0);
    // Split groups first, then the merge groups in their order.
    ASSERT_EQ(paper.vecSubjChiRes.size(), groups.vecSplit.size() + groups.vecMerge.size());
    EXPECT_EQ(paper.vecSubjChiRes.front().nCode, kSplitCode);

    for (const sg::OptionalTruth& t : truth.optional) {
        if (!t.split) continue;
        const result::SubjChiRes* r = find_group(paper, ints(t.numbers), kSplitCode);
        ASSERT_NE(r, nullptr);
        std::vector<int32_t> chosen;
        for (int i : t.chosen) chosen.push_back(t.numbers[static_cast<size_t>(i)]);
        EXPECT_EQ(r->vecChosen, chosen);
        EXPECT_EQ(r->nSelect, 1);
        EXPECT_EQ(r->nTotal, 3);
        // Only the chosen members' answer areas stay, in the record and on disk.
        for (size_t i = 0; i < t.numbers.size(); ++i) {
            const bool kept = std::find(t.chosen.begin(), t.chosen.end(), static_cast<int>(i)) != t.chosen.end();
            const int number = t.numbers[i];
            EXPECT_EQ(results_of(paper, {number}).size(), kept ? 1u : 0u) << number;
            EXPECT_EQ(exists_in(paper, std::to_string(number) + ".jpg"), kept) << number;
        }
    }

    for (const preinfo::XX& group : groups.vecMerge) {
        const result::SubjChiRes* r = find_group(paper, group.vecIds, kMergeCode);
        ASSERT_NE(r, nullptr);
        const std::vector<int32_t> expected = expected_merge_choice(group, truth);
        EXPECT_EQ(r->vecChosen, expected);
        EXPECT_EQ(r->nTotal, group.total);
        EXPECT_EQ(r->nSelect, group.select);
        // Each area is named after the question answered in it; no area keeps the group's name.
        const std::vector<const result::SubjectiveResult*> areas = results_of(paper, group.vecIds);
        ASSERT_EQ(areas.size(), expected.size());
        for (size_t k = 0; k < areas.size(); ++k) {
            EXPECT_EQ(areas[k]->nQtNo, expected[k]);
            EXPECT_EQ(areas[k]->strImgName, std::to_string(expected[k]) + ".jpg");
            EXPECT_TRUE(fs::exists(areas[k]->strImgPath)) << areas[k]->strImgPath;
        }
    }
    for (const preinfo::XX& group : groups.vecMerge) {
        std::string prefix;
        for (int32_t q : group.vecIds) prefix += std::to_string(q) + "_";
        for (fs::directory_iterator it(paper.strPaperPath), end; it != end; ++it)
            EXPECT_NE(it->path().filename().string().rfind(prefix, 0), 0u) << it->path();
    }
}

TEST(OptionalGroups, EveryGroupOfGeneratedPapersMatchesItsTruth) {
    GeneratedDriver d(sg::optional_groups_layout());
    auto p = d.make({3, 4, 5});
    d.run(*p);
    ASSERT_EQ(d.papers.size(), 3u);
    // The sheet reads a split group of three, a group of two areas, a strided question of two
    // columns and a group whose area is cut in two.
    ASSERT_EQ(d.model.subjChi.vecSplit.size(), 1u);
    ASSERT_EQ(d.model.subjChi.vecMerge.size(), 4u);
    EXPECT_TRUE(d.model.subjChi.vecMerge[2].notFirst);
    for (size_t k = 0; k < d.papers.size(); ++k) expect_groups_match_truth(d.papers[k], d.fillings[k].truth, d.model.subjChi);
    // Each paper read its own bubbles: the driver's records keep no paper's choice.
    for (const MergeTT& rec : p->vecMergeTT)
        EXPECT_TRUE(std::all_of(rec.vecChosen.begin(), rec.vecChosen.end(), [](int c) { return c == -1; }));
}

TEST(OptionalGroups, ScannedBatchReportsTheTruthsChoices) {
    batchtest::GeneratedBatch b(sg::optional_groups_layout());
    ASSERT_EQ(b.paramCode, 0);
    ASSERT_TRUE(b.subj.isSplit);  // listed by the host beside what the document holds
    sg::ScanOptions options;
    for (uint64_t seed : {21u, 22u}) b.add_paper(seed, options);
    std::vector<batchtest::PaperSeen> seen;
    ASSERT_EQ(b.run(batchtest::unique_batch("groups"), b.gen.card_type(), seen), 0);
    ASSERT_EQ(seen.size(), 2u);
    for (size_t k = 0; k < seen.size(); ++k) expect_groups_match_truth(seen[k].record, b.papers[k].truth, b.subj);
}

TEST(OptionalGroups, PaperWithAFailedPageKeepsEveryAreaAsCut) {
    GeneratedDriver d(sg::optional_groups_layout());
    auto p = d.make({3});
    p->vecMatchResults[1] = batchtest::registered_as_is(0);  // both images on the first page
    d.run(*p);
    ASSERT_EQ(d.papers.size(), 1u);
    const result::SinglePaperInfo& paper = d.papers[0];
    EXPECT_EQ(paper.nStatus, 8);
    EXPECT_TRUE(paper.vecSubjChiRes.empty());
    EXPECT_TRUE(paper.vecSubjRes.empty());
    for (const char* name : {"40.jpg", "41.jpg", "42.jpg", "50_51_52_0.jpg", "50_51_52_1.jpg", "30_1.jpg", "30_2.jpg",
                             "31_1.jpg"})
        EXPECT_TRUE(exists_in(paper, name)) << name;
}

// A student who answered a member of a split group but marked no bubble: the choice is completed
// with the first member, as the group record says, but no member's answer is deleted.
TEST(OptionalGroups, SplitGroupWithoutAMarkKeepsEveryMembersFile) {
    GeneratedDriver d(sg::optional_groups_layout());
    auto p = d.make({3});
    for (const SpliteTT& rec : p->vecSpliteTT)
        for (size_t j = 0; j < rec.vecRects.size(); ++j)
            cv::rectangle(p->vecTotalImages[static_cast<size_t>(rec.vecPages[j])], rec.vecRects[j],
                          cv::Scalar::all(255), cv::FILLED);
    const std::string log = d.dir / "groups.log";
    quarn::install_log_sinks({quarn::make_file_sink(log)});
    d.run(*p);
    quarn::install_log_sinks({quarn::make_console_sink()});
    ASSERT_EQ(d.papers.size(), 1u);
    const result::SinglePaperInfo& paper = d.papers[0];
    ASSERT_EQ(paper.nStatus, 0);
    const result::SubjChiRes* r = find_group(paper, {40, 41, 42}, kSplitCode);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->vecChosen, std::vector<int32_t>{40});
    EXPECT_EQ(results_of(paper, {40}).size(), 1u);
    EXPECT_TRUE(results_of(paper, {41}).empty());
    EXPECT_TRUE(results_of(paper, {42}).empty());
    for (const char* name : {"40.jpg", "41.jpg", "42.jpg"})
        EXPECT_FALSE(cv::imread((fs::path(paper.strPaperPath) / name).string()).empty()) << name;
    expect_files_decode(paper);
    const std::string text = batchtest::read_all(log);
    EXPECT_EQ(batchtest::count_of(text, "] [Warn] [split_choice:"), 1u) << text;
    EXPECT_EQ(batchtest::count_of(text, "] optional group 40_41_42: 0 of 1 choices read from marks, completed as 40; "
                                        "the files of its other answer areas are kept"),
              1u)
        << text;

    // With its bubble read, the choice gives up the other members' files.
    GeneratedDriver read(sg::optional_groups_layout());
    auto q = read.make({3});
    read.run(*q);
    const sg::OptionalTruth& split = split_truth(read.fillings[0].truth);
    ASSERT_EQ(split.chosen.size(), 1u);
    for (size_t i = 0; i < split.numbers.size(); ++i)
        EXPECT_EQ(exists_in(read.papers[0], std::to_string(split.numbers[i]) + ".jpg"),
                  static_cast<int>(i) == split.chosen.front())
            << split.numbers[i];
}

// An area that carries the name of the question a merge group's area is renamed after: neither
// replaces the other.
TEST(OptionalGroups, RenamedAreaNeverReplacesAnotherAreasFile) {
    GeneratedDriver d(sg::optional_groups_layout());
    auto p = d.make({4});
    const sg::PaperTruth& truth = d.fillings[0].truth;
    const preinfo::XX& group = d.model.subjChi.vecMerge[0];
    const std::vector<int32_t> expected = expected_merge_choice(group, truth);
    ASSERT_FALSE(expected.empty());
    const std::string taken = std::to_string(expected[0]);
    const sg::OptionalTruth& split = split_truth(truth);
    ASSERT_EQ(split.chosen.size(), 1u);
    const int32_t kept = split.numbers.at(static_cast<size_t>(split.chosen.front()));
    member_area(d.model, split, static_cast<size_t>(split.chosen.front())).name = taken;  // read at run time
    d.run(*p);
    ASSERT_EQ(d.papers.size(), 1u);
    const result::SinglePaperInfo& paper = d.papers[0];
    ASSERT_EQ(paper.nStatus, 0);
    const std::vector<const result::SubjectiveResult*> member = results_of(paper, {kept});
    ASSERT_EQ(member.size(), 1u);
    EXPECT_EQ(member[0]->strImgName, taken + ".jpg");
    const std::vector<const result::SubjectiveResult*> areas = results_of(paper, group.vecIds);
    ASSERT_EQ(areas.size(), expected.size());
    EXPECT_EQ(areas[0]->nQtNo, expected[0]);
    EXPECT_EQ(areas[0]->strImgName, taken + "_1.jpg");
    EXPECT_NE(member[0]->nHeight, areas[0]->nHeight);  // so that the sizes tell the two files apart
    expect_files_decode(paper);
}

struct MarkingCase {
    const char* what;
    sg::ChooseMarking marking;
};

class RowMarking : public testing::TestWithParam<MarkingCase> {};

// Rows left blank or filled twice still give every row a distinct question of its group, and
// never one past the group's numbers.
TEST_P(RowMarking, CompletionGivesEveryRowAQuestion) {
    sg::SheetLayout layout = sg::optional_groups_layout();
    for (sg::PageLayout& page : layout.pages)
        for (sg::OptionalLayout& group : page.optional) group.marking = GetParam().marking;
    GeneratedDriver d(layout);
    auto p = d.make({7});
    d.run(*p);
    ASSERT_EQ(d.papers.size(), 1u);
    const result::SinglePaperInfo& paper = d.papers[0];
    ASSERT_EQ(paper.nStatus, 0);
    const bool twice = GetParam().marking == sg::ChooseMarking::Double;
    for (const sg::OptionalTruth& t : d.fillings[0].truth.optional)
        if (!t.split && !t.states.empty()) {
            EXPECT_EQ(t.chosen.size(), twice ? 2u : 0u);
        }
    const std::vector<std::vector<int32_t>> blank = {{50, 51}, {60}, {61}, {70}};
    for (size_t g = 0; g < d.model.subjChi.vecMerge.size(); ++g) {
        const preinfo::XX& group = d.model.subjChi.vecMerge[g];
        const result::SubjChiRes* r = find_group(paper, group.vecIds, kMergeCode);
        ASSERT_NE(r, nullptr) << g;
        const size_t rows = g == 0 ? 2u : 1u;
        ASSERT_EQ(r->vecChosen.size(), rows) << g;
        EXPECT_EQ(std::set<int32_t>(r->vecChosen.begin(), r->vecChosen.end()).size(), rows) << g;
        for (int32_t q : r->vecChosen) {
            EXPECT_NE(std::find(group.vecIds.begin(), group.vecIds.end(), q), group.vecIds.end()) << q;
            EXPECT_TRUE(exists_in(paper, std::to_string(q) + ".jpg")) << q;
        }
        if (GetParam().marking == sg::ChooseMarking::Blank) {
            EXPECT_EQ(r->vecChosen, blank[g]) << g;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RowMarking,
                         testing::Values(MarkingCase{"blank", sg::ChooseMarking::Blank},
                                         MarkingCase{"double", sg::ChooseMarking::Double}),
                         [](const testing::TestParamInfo<MarkingCase>& info) { return std::string(info.param.what); });

// A driver over one empty template page, for the group steps on hand-made records.
struct RecordDriver {
    TempFolder dir;
    std::vector<preinfo::PaperTemplateInfo> templates = std::vector<preinfo::PaperTemplateInfo>(1);
    preinfo::SubjChiInfo subj{false, false, {}, {}};
    CPaperParse parser{templates, subj, dir / "batch", "model", 0, false, nullptr, nullptr};

    // A page record holding one cut area per name, each with its file.
    result::SinglePaperInfo page_with(const std::vector<std::pair<std::string, std::vector<int32_t>>>& areas) {
        result::SinglePaperInfo page;
        for (const auto& [name, numbers] : areas) {
            result::SubjectiveResult r;
            r.strImgName = name;
            r.strImgPath = dir / name;
            r.vecQtNos = numbers;
            std::ofstream(r.strImgPath) << name;
            page.vecSubjRes.push_back(r);
        }
        return page;
    }
};

MergeTT merge_record(std::vector<int32_t> numbers, int32_t total, int32_t select, std::vector<int> chosen,
                     std::vector<int32_t> groups) {
    MergeTT rec;
    rec.nTotal = rec.nOptCount = total;
    rec.nSelect = select;
    for (size_t j = 0; j < chosen.size(); ++j) {
        rec.vecItemIds.push_back(static_cast<int32_t>(j));
        rec.vecQtLists.push_back(numbers);
        rec.vecGroups.push_back(groups[j]);
        rec.vecRects.emplace_back();
        rec.vecPages.push_back(0);
        rec.vecOptSizes.emplace_back();
    }
    rec.vecChosen = chosen;
    return rec;
}

struct MergeCase {
    const char* what;
    MergeTT rec;
    std::vector<int32_t> chosen;      // the group's result
    std::vector<std::string> before;  // area files of the page
    std::vector<std::string> after;   // their names afterwards
    std::vector<std::string> others = {};  // files of areas of other questions, there before
};

TEST(OptionalGroupRecords, MergeChoiceCompletesAndRenames) {
    const MergeCase cases[] = {
        {"read row", merge_record({21, 22}, 2, 1, {1}, {0}), {22}, {"21_22_0.jpg"}, {"22.jpg"}},
        {"unread row takes the first free question", merge_record({21, 22}, 2, 1, {-1}, {0}), {21}, {"21_22_0.jpg"},
         {"21.jpg"}},
        {"a bubble past the group's numbers is skipped", merge_record({21, 22}, 3, 1, {2}, {0}), {}, {"21_22_0.jpg"},
         {"21_22_0.jpg"}},
        {"two rows on one question", merge_record({21, 22}, 2, 2, {1, 1}, {0, 1}), {22, 21},
         {"21_22_0.jpg", "21_22_1.jpg"}, {"22.jpg", "21.jpg"}},
        {"more rows than questions", merge_record({21, 22}, 2, 3, {-1, -1, -1}, {0, 1, 2}), {21, 22},
         {"21_22_0.jpg", "21_22_1.jpg", "21_22_2.jpg"}, {"21.jpg", "22.jpg", "21_22_2.jpg"}},
        // The key is the whole start of an area's name: 21_22_10 is the area of group index 10,
        // 121_22_0 one of questions 121 and 22.
        {"the key ends at a part index or the extension", merge_record({21, 22}, 2, 1, {0}, {1}), {21},
         {"21_22_1_2.jpg", "21_22_10.jpg"}, {"21_2.jpg", "21_22_10.jpg"}},
        {"the key starts the name", merge_record({21, 22}, 2, 1, {1}, {0}), {22},
         {"21_22_0.jpg", "121_22_0.jpg", "21_22_01.jpg"}, {"22.jpg", "121_22_0.jpg", "21_22_01.jpg"}},
        // A renamed area takes the next free name rather than replace a file.
        {"the question's name is taken", merge_record({21, 22}, 2, 1, {1}, {0}), {22}, {"21_22_0.jpg"}, {"22_1.jpg"},
         {"22.jpg"}},
        {"two rows left on one question", merge_record({21, 22}, 2, 3, {1, 1, 1}, {0, 1, 2}), {22, 21, 22},
         {"21_22_0.jpg", "21_22_1.jpg", "21_22_2.jpg"}, {"22.jpg", "21.jpg", "22_1.jpg"}},
    };
    for (const MergeCase& c : cases) {
        RecordDriver d;
        std::vector<std::pair<std::string, std::vector<int32_t>>> areas;
        for (const std::string& name : c.before) areas.push_back({name, {21, 22}});
        for (const std::string& name : c.others) std::ofstream(d.dir / name) << name;
        std::vector<result::SinglePaperInfo> pages = {d.page_with(areas)};
        result::SinglePaperInfo paper;
        std::vector<SpliteTT> splite;
        std::vector<MergeTT> merge = {c.rec};
        d.parser.set_subj_chi_res(paper, pages, splite, merge);
        ASSERT_EQ(paper.vecSubjChiRes.size(), 1u) << c.what;
        const result::SubjChiRes& r = paper.vecSubjChiRes[0];
        EXPECT_EQ(r.nCode, kMergeCode) << c.what;
        EXPECT_EQ(r.vecQtNos, (std::vector<int32_t>{21, 22})) << c.what;
        EXPECT_EQ(r.vecChosen, c.chosen) << c.what;
        for (size_t k = 0; k < c.after.size(); ++k) {
            const result::SubjectiveResult& area = pages[0].vecSubjRes[k];
            EXPECT_EQ(area.strImgName, c.after[k]) << c.what;
            EXPECT_EQ(area.strImgPath, d.dir / c.after[k]) << c.what;
            EXPECT_EQ(batchtest::read_all(area.strImgPath), c.before[k]) << c.what << " " << c.after[k];
        }
        for (const std::string& name : c.others) EXPECT_EQ(batchtest::read_all(d.dir / name), name) << c.what;
    }
}

TEST(OptionalGroupRecords, SplitChoiceRemovesTheOtherMembers) {
    RecordDriver d;
    std::vector<result::SinglePaperInfo> pages = {d.page_with({{"1.jpg", {1}}, {"2.jpg", {2}}, {"3.jpg", {3}}})};
    SpliteTT rec;
    rec.nTotal = 3;
    rec.nSelect = 1;
    rec.vecQtLists = {{1}, {2}, {3}};
    rec.vecRatios = {0.1, 0.7, 0.1};
    SpliteTT empty;  // a group whose bubbles are on no page
    empty.nTotal = 2;
    empty.nSelect = 1;
    std::vector<SpliteTT> splite = {rec, empty};
    std::vector<MergeTT> merge = {MergeTT()};  // a merge group without rows gives nothing
    result::SinglePaperInfo paper;
    d.parser.set_subj_chi_res(paper, pages, splite, merge);
    ASSERT_EQ(paper.vecSubjChiRes.size(), 2u);
    EXPECT_EQ(paper.vecSubjChiRes[0].nCode, kSplitCode);
    EXPECT_EQ(paper.vecSubjChiRes[0].vecQtNos, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(paper.vecSubjChiRes[0].vecChosen, std::vector<int32_t>{2});
    ASSERT_EQ(pages[0].vecSubjRes.size(), 1u);
    EXPECT_EQ(pages[0].vecSubjRes[0].strImgName, "2.jpg");
    EXPECT_FALSE(fs::exists(d.dir / "1.jpg"));
    EXPECT_TRUE(fs::exists(d.dir / "2.jpg"));
    EXPECT_FALSE(fs::exists(d.dir / "3.jpg"));
    EXPECT_TRUE(paper.vecSubjChiRes[1].vecQtNos.empty());
    EXPECT_TRUE(paper.vecSubjChiRes[1].vecChosen.empty());
}

TEST(OptionalGroupRecords, LaterColumnTakesTheReadingOfItsFirstColumn) {
    RecordDriver d;
    MergeTT later = merge_record({22, 24}, 2, 1, {-1}, {0});
    later.notFirst = true;
    later.vecFirstIds = {21, 23};
    std::vector<MergeTT> merge = {later, merge_record({21, 23}, 2, 1, {0}, {0}), merge_record({21, 23}, 2, 1, {1}, {0})};
    std::vector<SpliteTT> splite;
    d.parser.share_choose_marks(&splite, &merge);
    EXPECT_EQ(merge[0].vecChosen, std::vector<int>{1});  // the last matching record wins

    // A later column is never read on the page itself.
    cv::Mat page(40, 100, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, cv::Rect(0, 0, 100, 40), cv::Scalar(0), cv::FILLED);
    merge[0].vecRects[0] = cv::Rect(0, 0, 60, 20);
    merge[0].vecOptSizes[0] = cv::Size(20, 20);
    d.parser.parse_choose_marks(page, "", d.templates[0], &splite, &merge, 0);
    EXPECT_EQ(merge[0].vecChosen, std::vector<int>{1});
}

TEST(OptionalGroupRecords, SplitBubbleReadAtTheLimitCountsAsUnread) {
    RecordDriver d;
    // Boxes of 10 x 10: 40 dark pixels are a ratio of exactly 0.4, 41 are above it.
    cv::Mat page(20, 40, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(0, 0, 10, 4)).setTo(0);
    page(cv::Rect(20, 0, 10, 4)).setTo(0);
    page.at<uchar>(5, 20) = 0;
    SpliteTT rec;
    rec.vecQtLists = {{1}, {2}};
    rec.vecRects = {cv::Rect(0, 0, 10, 10), cv::Rect(20, 0, 10, 10)};
    rec.vecPages = {0, 0};
    rec.vecRatios = {0, 0};
    std::vector<SpliteTT> splite = {rec};
    std::vector<MergeTT> merge;
    d.parser.parse_choose_marks(page, "", d.templates[0], &splite, &merge, 0);
    EXPECT_EQ(splite[0].vecRatios[0], 0.0);
    EXPECT_DOUBLE_EQ(splite[0].vecRatios[1], 0.41);
    // Another page's reading leaves the entries of this page alone.
    d.parser.parse_choose_marks(cv::Mat(20, 40, CV_8UC1, cv::Scalar(255)), "", d.templates[0], &splite, &merge, 1);
    EXPECT_DOUBLE_EQ(splite[0].vecRatios[1], 0.41);
}

}  // namespace
