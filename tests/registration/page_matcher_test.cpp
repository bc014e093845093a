// Template preparation, feature lookups by page and the geometry helpers of the page matcher.
#include "registration/page_matcher.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "synthetic_page.h"

namespace {

using quarn::test::apply;

// A failed write is only recorded here, and the path is returned all the same, so the caller's
// later steps fail too. The files share one temporary directory, so each caller needs a file name
// of its own or it overwrites another's image.
std::string write_page(const std::string& name, const cv::Mat& img)
{
    const std::string path = ::testing::TempDir() + name;
    EXPECT_TRUE(cv::imwrite(path, img));
    return path;
}

// Takes everything but the index and image path from the synthetic page. A blank or missing image
// therefore still comes with the full page's anchor areas, and differences in the features come
// from the image alone.
preinfo::PaperTemplateInfo page_info(int index, const std::string& path, const quarn::test::SyntheticPage& p)
{
    preinfo::PaperTemplateInfo info = p.info;
    info.index = index;
    info.pageName = path;
    return info;
}

// Makes the page and its image file once for the whole suite, as the tests only read them.
// Anything that changes the shared page would leak into the tests run after it.
class Preparation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        page = new quarn::test::SyntheticPage(quarn::test::make_synthetic_page(900, 1200, 5));
        // Needs the page of the line before, since its image is what gets written.
        path = new std::string(write_page("registration_prep_page.png", page->image));
    }
    static void TearDownTestSuite()
    {
        delete page;
        delete path;
    }
    static quarn::test::SyntheticPage* page;
    static std::string* path;
};
quarn::test::SyntheticPage* Preparation::page = nullptr;
std::string* Preparation::path = nullptr;

TEST_F(Preparation, CardTypesWithoutTemplateImagesCopyThePagesOnly)
{
    // The image path leads nowhere, so a result of 0 shows that these card types never depend on
    // reading it. A new matcher for each type keeps one set-up from filling in for the next.
    for (int cardType : {16, 17, 26, 1, 5, 9}) {
        CPageMatcher m;
        std::vector<preinfo::PaperTemplateInfo> pages = {page_info(0, "/nonexistent/page.png", *page)};
        EXPECT_EQ(m.init(pages, cardType), 0) << cardType;
        EXPECT_EQ(m.vecTpPages.size(), 1u);
        EXPECT_TRUE(m.vecAreaFeatures.empty());
        EXPECT_TRUE(m.vecBlockFeatures.empty());
    }
}

TEST_F(Preparation, MissingImageStopsAfterTheEarlierPages)
{
    CPageMatcher m;
    std::vector<preinfo::PaperTemplateInfo> pages = {page_info(0, *path, *page), page_info(1, "/nonexistent/p1.png", *page),
                                                    page_info(2, *path, *page)};
    // All three pages are copied, but features end with the page before the failure. Page 2 has no
    // entry although its own image can be read.
    EXPECT_EQ(m.init(pages, 10), -1);
    EXPECT_EQ(m.vecTpPages.size(), 3u);
    // Asserted rather than expected, because the lines below index entry 0.
    ASSERT_EQ(m.vecAreaFeatures.size(), 1u);
    ASSERT_EQ(m.vecBlockFeatures.size(), 1u);
    EXPECT_EQ(m.vecAreaFeatures[0].size(), 2u);
    EXPECT_GT(m.vecBlockFeatures[0].size(), 5u);
}

// The pages are read and their windows described on several threads; what comes out is what one
// thread gives describing them in turn, record for record and in the same order.
TEST_F(Preparation, FeaturesAreThoseOfOneThreadInTurn)
{
    // cv::Mat takes rows first, so this is 900 wide and 1200 high, the size asked of the synthetic
    // page.
    const std::string blank = write_page("registration_prep_blank.png", cv::Mat(1200, 900, CV_8UC1, cv::Scalar(255)));
    std::vector<preinfo::PaperTemplateInfo> pages = {page_info(0, *path, *page), page_info(1, blank, *page),
                                                    page_info(2, *path, *page)};
    CPageMatcher m;
    ASSERT_EQ(m.init(pages, 10), 0);
    ASSERT_EQ(m.vecAreaFeatures.size(), pages.size());
    ASSERT_EQ(m.vecBlockFeatures.size(), pages.size());

    // A failed ASSERT leaves only this lambda, not the test, so the remaining pages are still
    // compared. The size checks must come before the loops that index both lists.
    auto same = [](const std::vector<LocationAreaFeatures>& got, const std::vector<LocationAreaFeatures>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].lcArea.nID, want[k].lcArea.nID) << k;
            EXPECT_EQ(got[k].lcArea.box.centerx, want[k].lcArea.box.centerx) << k;
            EXPECT_EQ(got[k].ptOrigin, want[k].ptOrigin) << k;
            ASSERT_EQ(got[k].vecKeyPts.size(), want[k].vecKeyPts.size()) << k;
            for (size_t j = 0; j < got[k].vecKeyPts.size(); ++j) EXPECT_EQ(got[k].vecKeyPts[j].pt, want[k].vecKeyPts[j].pt);
            // The infinity norm is the largest single difference, so 0 means every descriptor
            // value is identical, not merely close.
            EXPECT_EQ(cv::norm(got[k].matDescriptors, want[k].matDescriptors, cv::NORM_INF), 0) << k;
            // Only the presence of the index is checked, not its contents.
            EXPECT_TRUE(got[k].index != nullptr) << k;
        }
    };
    // The reference matcher is never initialised: its two methods are called directly, page after
    // page, with the blocks found by the first feeding the second.
    CPageMatcher one;
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        const cv::Mat gray = cv::imread(pages[p].pageName, cv::IMREAD_GRAYSCALE);
        std::vector<LocationAreaFeatures> areas, blockFeatures;
        one.compute_area_features(gray, pages[p].vecLocationArea, areas);
        std::vector<preinfo::LocationArea> blocks;
        one.find_text_blocks(gray, pages[p], blocks);
        one.compute_area_features(gray, blocks, blockFeatures);
        same(m.vecAreaFeatures[p], areas);
        same(m.vecBlockFeatures[p], blockFeatures);
    }
    // Two empty lists would also compare equal, so this makes sure that page 0 really had blocks
    // to compare.
    EXPECT_GT(m.vecBlockFeatures[0].size(), 5u);
    EXPECT_TRUE(m.vecAreaFeatures[1].empty());
}

// Lookups by page index stay on the page's own entry: pages without one (a failed set-up, or a
// card type that prepares none) give no features instead of another page's or a read past the end.
TEST_F(Preparation, FeatureLookupsNeverLeaveThePage)
{
    CPageMatcher m;
    std::vector<preinfo::PaperTemplateInfo> pages = {page_info(0, *path, *page), page_info(1, "/nonexistent/p1.png", *page),
                                                    page_info(2, *path, *page)};
    ASSERT_EQ(m.init(pages, 10), -1);
    // Only page 0 has an entry. Index 1 is the page that failed, 2 a readable page after it, and 7
    // no page at all.
    EXPECT_FALSE(m.page_features(m.vecAreaFeatures, 0).empty());
    EXPECT_TRUE(m.page_features(m.vecAreaFeatures, 1).empty());
    EXPECT_TRUE(m.page_features(m.vecBlockFeatures, 2).empty());
    EXPECT_TRUE(m.page_features(m.vecAreaFeatures, 7).empty());

    // Matching page 2 on a scan of it adds no pair.
    const quarn::test::SyntheticScan scan = quarn::test::make_synthetic_scan(*page, 1, 1.0, 0, 0, 0);
    std::vector<cv::Point2d> k, v;
    std::vector<int> l;
    std::vector<preinfo::LocationArea> found;
    // Both calls append to the same lists, so one check after them covers areas and text blocks
    // alike.
    m.match_lc_areas(scan.image, m.vecTpPages[2], m.vecAreaFeatures, 1.0, 1, k, v, l, found, 0);
    m.match_text_blocks(scan.image, m.vecTpPages[2], m.vecBlockFeatures, 1.0, 1, k, v, l, found, 0);
    EXPECT_TRUE(k.empty());
    EXPECT_TRUE(found.empty());

    CPageMatcher none;
    // Succeeds with the same missing image that gave -1 above, because card type 16 prepares no
    // features.
    ASSERT_EQ(none.init(pages, 16), 0);
    none.match_lc_areas(scan.image, none.vecTpPages[0], none.vecAreaFeatures, 1.0, 1, k, v, l, found, 0);
    EXPECT_TRUE(k.empty());
}

TEST_F(Preparation, LookupFollowsThePageIndexNotThePosition)
{
    // A blank second page: its entry has no anchor-area features.
    const std::string blank = write_page("registration_blank_page.png", cv::Mat(1200, 900, CV_8UC1, cv::Scalar(255)));
    CPageMatcher m;
    // Index 1 stands first and index 0 second. If position were taken for index, the two
    // expectations below would come out swapped.
    std::vector<preinfo::PaperTemplateInfo> pages = {page_info(1, blank, *page), page_info(0, *path, *page)};
    ASSERT_EQ(m.init(pages, 10), 0);
    EXPECT_TRUE(m.page_features(m.vecAreaFeatures, 1).empty());
    EXPECT_EQ(m.page_features(m.vecAreaFeatures, 0).size(), 2u);
}

TEST(AreaFeatures, WindowAtTheCornerIsCutAtTheBorder)
{
    cv::Mat img(400, 400, CV_8UC1, cv::Scalar(255));
    cv::RNG rng(3);
    quarn::test::draw_words(img, cv::Rect(0, 0, 160, 90), rng, 0.7);
    preinfo::LocationArea area;
    // Boxes are given by centre and size, so this one spans x 0 to 140 and y 0 to 80. It touches
    // both borders, and any margin around it has to be cut there.
    area.box = {70, 40, 140, 80};
    area.nID = 100123;
    area.vecIds = {4};
    CPageMatcher m;
    std::vector<LocationAreaFeatures> out;
    preinfo::LocationArea blank;
    blank.box = {300, 300, 40, 40};
    m.compute_area_features(img, {area, blank}, out);
    ASSERT_EQ(out.size(), 1u);  // the blank item yields no keypoint and is dropped
    EXPECT_EQ(out[0].ptOrigin, cv::Point(0, 0));
    EXPECT_EQ(out[0].lcArea.nID, 100123);
    // The record keeps the area's nID but not its vecIds, which went in holding one entry.
    EXPECT_TRUE(out[0].lcArea.vecIds.empty());
    EXPECT_EQ(out[0].matDescriptors.rows, static_cast<int>(out[0].vecKeyPts.size()));
}

// Text blocks on a plain page: one striped bar per case, half-size width given.
struct BlockCase {
    const char* what;
    int halfWidth;
    int halfHeight;
    int stripePeriod;  // full-size pixels between dark stripes of width 2
    // Empty where the bar must give no block at all.
    std::vector<int> pieceWidths;  // full-size widths of the emitted blocks
};

// The instantiated cases run as Cases/TextBlocks, so the plain TEST cases named TextBlocks do not
// clash with them and do not use this fixture.
class TextBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(TextBlocks, LongLinesAreCutAndOddComponentsDropped)
{
    const BlockCase& c = GetParam();
    cv::Mat img(600, 1800, CV_8UC1, cv::Scalar(255));
    const int x0 = 100, y0 = 200;
    // The last stripe is trimmed to end with the bar. The tooWide bar runs from 100 to 2100, past
    // the image's 1800 columns, so only 1700 pixels of it are drawn.
    for (int x = x0; x < x0 + 2 * c.halfWidth; x += c.stripePeriod)
        cv::rectangle(img, cv::Rect(x, y0, std::min(2, x0 + 2 * c.halfWidth - x), 2 * c.halfHeight), cv::Scalar(0), cv::FILLED);
    preinfo::PaperTemplateInfo info;
    info.width = img.cols;
    info.height = img.rows;
    std::vector<preinfo::LocationArea> blocks;
    CPageMatcher m;
    EXPECT_EQ(m.find_text_blocks(img, info, blocks), 0);
    ASSERT_EQ(blocks.size(), c.pieceWidths.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Widths are compared in full-size pixels. For line650 the bar is 1300 wide, cut into
        // three pieces of 400 and a rest of 100; for line605 it is 1210, and the rest of 10 gives
        // no block.
        EXPECT_NEAR(blocks[i].box.width, c.pieceWidths[i], 4) << i;
        // Text blocks are found in the image rather than listed in the template, and carry -1 in
        // place of an area's number.
        EXPECT_EQ(blocks[i].nID, -1);
    }
}

// The closing lambda names each case after its label; GoogleTest requires these names to be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBlocks,
    ::testing::Values(BlockCase{"line650", 650, 15, 6, {400, 400, 400, 100}}, BlockCase{"line605", 605, 15, 6, {400, 400, 400}},
                      BlockCase{"short", 150, 15, 6, {300}}, BlockCase{"low", 2, 15, 6, {}},
                      BlockCase{"tooWide", 1000, 15, 6, {}}, BlockCase{"sparse", 100, 10, 40, {}},
                      BlockCase{"solid", 120, 12, 2, {}}),
    [](const ::testing::TestParamInfo<BlockCase>& i) { return std::string(i.param.what); });

// Images too small to halve hold no text: no blocks, and no error from the resizing.
TEST(TextBlocks, ImagesTooSmallToHalveHaveNone)
{
    CPageMatcher m;
    preinfo::PaperTemplateInfo info;
    info.width = 1;
    info.height = 1;
    // Half of one pixel is no whole pixel, and cv::resize throws on an empty target size. The last
    // two images are too small in one direction only.
    for (const cv::Mat& img : {cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)), cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0)),
                               cv::Mat(1, 400, CV_8UC1, cv::Scalar(0)), cv::Mat(400, 1, CV_8UC1, cv::Scalar(0))}) {
        std::vector<preinfo::LocationArea> blocks;
        EXPECT_EQ(m.find_text_blocks(img, info, blocks), 0);
        EXPECT_TRUE(blocks.empty());
    }
}

TEST(TextBlocks, KnownItemsAreBlankedFirst)
{
    cv::Mat img(600, 1200, CV_8UC1, cv::Scalar(255));
    cv::RNG rng(8);
    quarn::test::draw_words(img, cv::Rect(100, 100, 500, 60), rng, 0.8);
    preinfo::PaperTemplateInfo info;
    info.width = img.cols;
    info.height = img.rows;
    CPageMatcher m;
    std::vector<preinfo::LocationArea> before;
    m.find_text_blocks(img, info, before);
    // Without blocks found beforehand, the empty result at the end would prove nothing.
    ASSERT_FALSE(before.empty());
    preinfo::CodeInfo code;
    // Centre (350, 130) with size 500 x 60 covers x 100 to 600 and y 100 to 160, exactly the
    // rectangle the words were drawn in.
    code.box = {350, 130, 500, 60};
    info.vecCodeInfo.push_back(code);
    std::vector<preinfo::LocationArea> after;
    m.find_text_blocks(img, info, after);
    EXPECT_TRUE(after.empty());
}

// An anchor area is matched in a window that grows with the scan's scale: at twice the size a
// wide area whose print sits at its two ends would otherwise show only its blank middle.
TEST(AnchorAreas, WindowFollowsTheScanScale)
{
    cv::Mat img(800, 1000, CV_8UC1, cv::Scalar(255));
    cv::RNG rng(12);
    // Print fills 110 pixels at each end, leaving 280 blank between. At scale 2 that gap is 560
    // scan pixels, so a window still 500 wide around the centre would hold no print.
    const cv::Rect box(250, 300, 500, 120);
    quarn::test::draw_words(img, cv::Rect(box.x, box.y, 110, box.height), rng, 0.8);
    quarn::test::draw_words(img, cv::Rect(box.x + box.width - 110, box.y, 110, box.height), rng, 0.8);
    quarn::test::SyntheticPage page;
    page.image = img;
    page.info.width = img.cols;
    page.info.height = img.rows;
    page.info.pageName = write_page("registration_wide_area.png", img);
    preinfo::LocationArea area;
    area.box = {box.x + box.width / 2.0, box.y + box.height / 2.0, double(box.width), double(box.height)};
    page.info.vecLocationArea.push_back(area);
    CPageMatcher m;
    ASSERT_EQ(m.init({page.info}, 10), 0);
    // One upright scan and one turned by a quarter, where the window's width and height change
    // places.
    for (int code : {1, 2}) {
        const quarn::test::SyntheticScan scan = quarn::test::make_synthetic_scan(page, code, 2.0, 0.3, 10, 6);
        std::vector<cv::Point2d> k, v;
        std::vector<int> l;
        std::vector<preinfo::LocationArea> found;
        // The 3 at the end is the label to start from, which the page's first area gets unchanged.
        m.match_lc_areas(scan.image, m.vecTpPages[0], m.vecAreaFeatures, 2.0, code, k, v, l, found, 3);
        ASSERT_EQ(k.size(), 1u) << code;
        EXPECT_EQ(l[0], 3);
        // Dividing by the scale turns the distance into template pixels, so the limit is 3 of
        // those, or 6 on the scan.
        EXPECT_LE(cv::norm(apply(scan.toScan, k[0]) - v[0]) / 2.0, 3.0);
    }
}

TEST(AnchorPoints, CandidatesOfOneMarkShareItsLabel)
{
    cv::Mat scan(800, 800, CV_8UC1, cv::Scalar(255));
    cv::rectangle(scan, cv::Rect(380, 380, 20, 20), cv::Scalar(0), cv::FILLED);
    cv::rectangle(scan, cv::Rect(470, 300, 21, 19), cv::Scalar(0), cv::FILLED);
    cv::rectangle(scan, cv::Rect(300, 480, 30, 30), cv::Scalar(0), cv::FILLED);  // too large
    cv::rectangle(scan, cv::Rect(300, 300, 20, 20), cv::Scalar(0), 2);             // too light
    preinfo::PaperTemplateInfo tp;
    tp.width = 800;
    tp.height = 800;
    preinfo::LocationPoint pt;
    // The template mark's centre, which at scale 1 and code 1 is also where the first square lies
    // on the scan.
    pt.box = {390, 390, 20, 20};
    tp.vecLocationPoint.push_back(pt);
    CPageMatcher m;
    std::vector<cv::Point2d> k, v;
    std::vector<int> l;
    std::vector<preinfo::LocationPoint> found;
    m.match_lc_points(scan, tp, 1.0, 1, k, v, l, found, 7);
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(found.size(), 2u);
    // Both squares are candidates for the single template point. The shared label is what tells a
    // later step that they are alternatives and not two separate marks.
    EXPECT_EQ(l, (std::vector<int>{7, 7}));
    // Centres of the two accepted squares: 470 + 21 / 2 = 480.5 and 300 + 19 / 2 = 309.5.
    std::vector<cv::Point2d> expected = {{390, 390}, {480.5, 309.5}};
    for (const cv::Point2d& e : expected) {
        bool hit = false;
        // Looks through all the results, so the order in which candidates are reported does not
        // matter.
        for (const cv::Point2d& got : v) hit = hit || cv::norm(got - e) <= 1.0;
        EXPECT_TRUE(hit) << e;
    }
}

TEST(Geometry, SegmentAngleIsBetweenZeroAndNinety)
{
    EXPECT_FLOAT_EQ(segment_angle({0, 0}, {10, 10}), 45.0f);
    EXPECT_FLOAT_EQ(segment_angle({10, 10}, {0, 0}), 45.0f);
    EXPECT_FLOAT_EQ(segment_angle({0, 5}, {30, 5}), 0.0f);
    // The ends share their x, so the slope has a zero divisor; the angle must still come out as
    // 90.
    EXPECT_NEAR(segment_angle({4, 0}, {4, 30}), 90.0f, 1e-4);
    // A segment sloping the other way gives 45 too, not -45 or 135.
    EXPECT_NEAR(segment_angle({0, 10}, {10, 0}), 45.0f, 1e-4);
}

TEST(Geometry, ExpectedPositionFollowsTheOrientationCode)
{
    // Template point (100, 50) of a 1000 x 1400 page at scale 0.5.
    struct Case {
        int code;
        cv::Point2d at;
    };
    // Mirrored coordinates count from the last pixel and are scaled afterwards. For code 2, y is
    // (1000 - 1 - 100) * 0.5 = 449.5, and for code 4, y is (1400 - 1 - 50) * 0.5 = 674.5. Codes 2
    // and 8 also swap x and y.
    for (const Case c : {Case{1, {50, 25}}, Case{2, {25, 449.5}}, Case{4, {449.5, 674.5}}, Case{8, {674.5, 50}}}) {
        const cv::Point2d p = quarn::expected_scan_point(100, 50, 1000, 1400, 0.5, c.code);
        EXPECT_DOUBLE_EQ(p.x, c.at.x) << c.code;
        EXPECT_DOUBLE_EQ(p.y, c.at.y) << c.code;
    }
}

TEST(Geometry, PointWindowAtScaleOneHalf)
{
    // K = 200, half = 100: columns and rows 400 to 600.
    const cv::Rect r = quarn::window_around(500, 500, 100, 100, 2000, 2000);
    // Both end pixels belong to the window, hence 201 and not 200.
    EXPECT_EQ(r, cv::Rect(400, 400, 201, 201));
    // Cut at the image: columns -70 to 130 become 0 to 130, which is 131, and rows 1890 to 2090
    // become 1890 to 1999, which is 110.
    EXPECT_EQ(quarn::window_around(30, 1990, 100, 100, 2000, 2000), cv::Rect(0, 1890, 131, 110));
}

TEST(Geometry, MapPointAndEigenConversion)
{
    const cv::Mat A = (cv::Mat_<double>(2, 3) << 2, 0, 5, 0, 3, -1);
    // The matrix gives x' = 2x + 5 and y' = 3y - 1, so (1, 2) goes to (7, 5). The double and float
    // overloads are checked separately.
    EXPECT_EQ(map_point(A, cv::Point2d(1, 2)), cv::Point2d(7, 5));
    EXPECT_EQ(map_point(A, cv::Point2f(1, 2)), cv::Point2f(7, 5));
    CPageMatcher m;
    EXPECT_DOUBLE_EQ(m.point_distance({0, 0}, {3, 4}), 5.0);
    Eigen::MatrixXi e(2, 3);
    // Eigen stores columns one after another by default, while cv::Mat stores rows. Copying the
    // memory as it lies would put 5 at (1, 0) and 2 at (0, 2), which the checks below would catch.
    e << 1, 2, 3, 4, 5, 6;
    const cv::Mat c = eigen_to_mat(e);
    // Must hold before the elements are read with at<int>, which trusts the caller about the type.
    ASSERT_EQ(c.type(), CV_32S);
    EXPECT_EQ(c.rows, 2);
    EXPECT_EQ(c.at<int>(1, 0), 4);
    EXPECT_EQ(c.at<int>(0, 2), 3);
}

TEST(PageMatcher, LutMarksGreyLevelsBelow170)
{
    CPageMatcher m;
    EXPECT_EQ(m.nLutThresh, 170);
    // The threshold itself counts as light: 169 is the last level marked with 255, and 170 already
    // maps to 0.
    EXPECT_EQ(m.matLut.at<uchar>(0, 169), 255);
    EXPECT_EQ(m.matLut.at<uchar>(0, 170), 0);
}

}  // namespace
