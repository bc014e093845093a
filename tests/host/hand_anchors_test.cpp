// The host program's anchor file: its sides, the template's own anchors where it has none, and
// what is wrong with a file that cannot be taken.
#include "host/hand_anchors.h"

#include <fstream>

#include <gtest/gtest.h>

#include "../batch/temp_folder.h"

namespace {

std::vector<preinfo::PaperTemplateInfo> one_page() {
    std::vector<preinfo::PaperTemplateInfo> pages(1);
    preinfo::LocationPoint p;
    p.box = {50, 60, 20, 20};
    pages[0].vecLocationPoint = {p, p, p};
    preinfo::LocationCrossPoint c;
    c.box.centerx = 500;
    c.sign = 15;
    pages[0].vecLocationCrossPoint = {c};
    return pages;
}

std::string read(const std::string& text, quarnhost::HandAnchorFile& out) {
    TempFolder dir;
    const std::string path = dir / "anchors.json";
    std::ofstream(path) << text;
    return quarnhost::read_hand_anchors(path, one_page(), out);
}

TEST(HandAnchorFile, ReadsBothSidesAndTakesTheTemplatesOwnWhereItHasNone) {
    quarnhost::HandAnchorFile f;
    ASSERT_EQ(read(R"({"pages": [
        {"scan": {"points": [[10, 20, 8, 9]], "areas": [[100, 200, 30, 40]], "crosses": [[7, 8, 12]]}},
        {"scan": {"points": []}, "template": {"crosses": [[1.5, 2.5, 3]]}}]})",
                   f),
              "");
    ASSERT_EQ(f.scanSide.size(), 2u);
    ASSERT_EQ(f.templateSide.size(), 2u);
    const analysis::LocationResult& scan = f.scanSide[0];
    ASSERT_EQ(scan.vecLocationPoint.size(), 1u);
    EXPECT_EQ(scan.vecLocationPoint[0].box.centerx, 10);
    EXPECT_EQ(scan.vecLocationPoint[0].box.height, 9);
    EXPECT_EQ(scan.vecLocationArea[0].box.width, 30);
    EXPECT_EQ(scan.vecLocationCrossPoint[0].sign, 12);
    EXPECT_EQ(f.templateSide[0].vecLocationPoint.size(), 3u);  // the page's own
    EXPECT_EQ(f.templateSide[0].vecLocationCrossPoint[0].sign, 15);
    EXPECT_TRUE(f.templateSide[1].vecLocationPoint.empty());  // given, though empty of points
    EXPECT_EQ(f.templateSide[1].vecLocationCrossPoint[0].box.centery, 2.5);
}

TEST(HandAnchorFile, SaysWhatIsWrong) {
    struct Case {
        const char* text;
        const char* said;
    };
    const Case cases[] = {
        {"", "not JSON"},
        {"[1, 2]", "no \"pages\" list"},
        {R"({"pages": [{"template": {}}]})", "page 1: no \"scan\" side"},
        {R"({"pages": [{"scan": {"points": [[1, 2, 3, "4"]]}}]})", "something other than a number"},
        {R"({"pages": [{"scan": {"crosses": [[1, 2, 3, 4]]}}]})", "not a list of 3 numbers"},
        {R"({"pages": [{"scan": {"areas": 5}}]})", "\"areas\" is not a list"},
        {R"({"pages": [{"scan": {"crosses": [[1, 2, 1e300]]}}]})", "arms"},
        {R"({"pages": [{"scan": {}}, {"scan": 3}]})", "page 2: a side is not an object"},
    };
    for (const Case& c : cases) {
        quarnhost::HandAnchorFile f;
        const std::string error = read(c.text, f);
        EXPECT_NE(error.find(c.said), std::string::npos) << c.text << " gave: " << error;
    }
}

// A file of a million nested brackets is refused as a file that is not JSON, not read by recursion.
TEST(HandAnchorFile, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    constexpr size_t kDepth = 1000000;
    quarnhost::HandAnchorFile f;
    const std::string error = read("{\"pages\": " + std::string(kDepth, '['), f);
    EXPECT_NE(error.find("not JSON"), std::string::npos) << error;
    EXPECT_NE(error.find("line 1, column " + std::to_string(kDepth + 11)), std::string::npos) << error;
}

TEST(HandAnchorFile, SyntaxErrorIsPlacedByLineAndColumn) {
    quarnhost::HandAnchorFile f;
    const std::string error = read("{\"pages\": [\n  {\"scan\": {\"points\": [[1, 2, 3, 4],]}}]}", f);
    EXPECT_NE(error.find("line 2, column 37"), std::string::npos) << error;
}

// The skeleton of an anchor file reads back as the template's own anchors on both sides, one
// anchor a line so that each can be edited or deleted.
TEST(HandAnchorFile, SkeletonReadsBackAsTheTemplatesOwnAnchorsOnBothSides) {
    std::vector<preinfo::PaperTemplateInfo> pages = one_page();
    pages[0].vecLocationPoint[1].box = {1157.5, 71, 24, 24};
    preinfo::LocationArea area;
    area.box = {974.5, 88.5, 177, 71};
    pages[0].vecLocationArea = {area};
    pages.push_back(pages[0]);
    pages[1].vecLocationCrossPoint.clear();
    const std::string skeleton = quarnhost::anchor_skeleton(pages);
    EXPECT_NE(skeleton.find("\n        [1157.5, 71, 24, 24],\n"), std::string::npos) << skeleton;
    EXPECT_NE(skeleton.find("\"crosses\": []\n"), std::string::npos) << skeleton;

    TempFolder dir;
    const std::string path = dir / "anchors.json";
    std::ofstream(path) << skeleton;
    quarnhost::HandAnchorFile f;
    ASSERT_EQ(quarnhost::read_hand_anchors(path, {}, f), "");
    ASSERT_EQ(f.scanSide.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        for (const analysis::LocationResult* side : {&f.scanSide[i], &f.templateSide[i]}) {
            ASSERT_EQ(side->vecLocationPoint.size(), 3u);
            EXPECT_EQ(side->vecLocationPoint[1].box.centerx, 1157.5);
            EXPECT_EQ(side->vecLocationArea.at(0).box.height, 71);
            EXPECT_EQ(side->vecLocationCrossPoint.size(), i == 0 ? 1u : 0u);
        }
    }
    EXPECT_EQ(f.scanSide[0].vecLocationCrossPoint[0].sign, 15);
}

// Every area of a file is matched by its features, so a file of many copies of one area would
// keep the hand entry busy for minutes: a side may hold kMaxAnchorsPerSide anchors and no more,
// and a file with more is refused with its page, side and count.
TEST(HandAnchorFile, ASideWithMoreAnchorsThanAPageMayHoldIsRefused) {
    // One side of a page: `points` anchor points, `areas` copies of one area and one cross.
    const auto side = [](size_t points, size_t areas) {
        std::string text = "{\"points\": [";
        for (size_t i = 0; i < points; ++i) text += (i ? ", " : "") + std::string("[10, 20, 8, 8]");
        text += "], \"areas\": [";
        for (size_t i = 0; i < areas; ++i) text += (i ? ", " : "") + std::string("[100, 200, 30, 40]");
        return text + "], \"crosses\": [[7, 8, 12]]}";
    };
    const size_t most = quarnhost::kMaxAnchorsPerSide;
    const std::string fine = "{\"scan\": " + side(3, 0) + "}";
    const struct {
        const char* name;
        std::string text;
        std::string said;  // empty: taken
    } cases[] = {
        {"as many as a side may hold", "{\"pages\": [{\"scan\": " + side(1, most - 2) + ", \"template\": " +
                                           side(most - 1, 0) + "}]}",
         ""},
        {"800 copies of one area on the scan side", "{\"pages\": [{\"scan\": " + side(0, 800) + "}]}",
         "page 1: the \"scan\" side holds 801 anchors, more than the " + std::to_string(most) + " a side"},
        {"one more than a side may hold, template side of page 2",
         "{\"pages\": [" + fine + ", {\"scan\": " + side(3, 0) + ", \"template\": " + side(most, 0) + "}]}",
         "page 2: the \"template\" side holds " + std::to_string(most + 1) + " anchors"},
    };
    for (const auto& c : cases) {
        quarnhost::HandAnchorFile f;
        const std::string error = read(c.text, f);
        if (c.said.empty()) {
            EXPECT_EQ(error, "") << c.name;
            ASSERT_EQ(f.scanSide.size(), 1u) << c.name;
            EXPECT_EQ(f.scanSide[0].vecLocationArea.size(), most - 2) << c.name;
        } else {
            EXPECT_NE(error.find(c.said), std::string::npos) << c.name << " gave: " << error;
        }
    }
}

}  // namespace
