// Code reader: the threshold sweep, zbar and ZXing decoding of generated code boxes (clean, noisy,
// low contrast, colour), the fall-back to ZXing, the GB2312 conversion and the diagnostic.
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/template_items.h"
#include "marks/code_reader.h"
#include "marks/mat_source.h"
#include "tests/marks/code_drawing.h"
#include "tests/marks/generated_pages.h"

namespace {

const std::string kBarText = "20261226-0042";
const std::string kQrText = "\xE5\xAD\xA6\xE5\x8F\xB7 A-12";     // "学号 A-12" in UTF-8
const std::string kQrTextGb = "\xD1\xA7\xBA\xC5 A-12";           // the same in GB2312
const std::string kNoGbText = "id \xF0\x9F\x98\x80";             // an emoji has no GB2312 form

cv::Mat add_noise(const cv::Mat& img, double sigma, unsigned seed) {
    cv::Mat noise(img.size(), CV_32FC(img.channels()));
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.f, float(sigma));
    for (auto it = noise.begin<float>(); it != noise.end<float>(); ++it)
        *it = n(rng);
    cv::Mat f, out;
    img.convertTo(f, CV_32F);
    cv::add(f, noise.reshape(1, img.rows).reshape(img.channels()), f);
    f.convertTo(out, CV_8U);
    return out;
}

// Maps black to `ink` and white to `paper`.
cv::Mat recolour(const cv::Mat& code, int ink, int paper) {
    cv::Mat out;
    code.convertTo(out, CV_8U, (paper - ink) / 255.0, ink);
    return out;
}

}  // namespace

TEST(CodeSweep, ThresholdOrder) {
    struct Case {
        int step, maxTry;
        std::vector<int> order;
    } cases[] = {
        {5, 10, {170, 175, 165, 180, 160, 185, 155, 190, 150, 195, 145}},
        {50, 10, {170, 220, 120, 70}},
        {100, 10, {170, 70}},
        {5, 1, {170, 175}},
        {5, 0, {170}},
        {5, -1, {}},
        // 230 itself is not past the upper bound but ends the sweep.
        {20, 100, {170, 190, 150, 210, 130}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quarn::threshold_sweep_order(c.step, c.maxTry), c.order) << c.step << " " << c.maxTry;
}

TEST(CodeText, Gb2312Conversion) {
    char out[quarn::kCodeTextBuffer] = {0};
    ASSERT_EQ(utf8_to_gb2312(kQrText.data(), kQrText.size(), out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), kQrTextGb);

    char small[4] = {0};
    EXPECT_EQ(utf8_to_gb2312("abc", 3, small, sizeof(small)), 0);
    EXPECT_EQ(std::string(small), "abc");
    char tight[3] = {0};
    EXPECT_EQ(utf8_to_gb2312("abc", 3, tight, sizeof(tight)), -1);  // no room for the terminator
    EXPECT_EQ(utf8_to_gb2312(kNoGbText.data(), kNoGbText.size(), out, sizeof(out)), -1);
    EXPECT_EQ(utf8_to_gb2312("\xC3", 1, out, sizeof(out)), -1);     // not UTF-8

    std::string text;
    EXPECT_TRUE(quarn::code_text_to_gb2312(kQrText.data(), kQrText.size(), text));
    EXPECT_EQ(text, kQrTextGb);
    EXPECT_FALSE(quarn::code_text_to_gb2312(kNoGbText.data(), kNoGbText.size(), text));
    const std::string tooLong(quarn::kCodeTextBuffer, 'a');
    EXPECT_FALSE(quarn::code_text_to_gb2312(tooLong.data(), tooLong.size(), text));
}

TEST(CodeRead, CleanCodesThroughBothReaders) {
    const cv::Mat qr = quarn::test::draw_qr(kQrText);
    const cv::Mat bar = quarn::test::draw_code128(kBarText);
    EXPECT_EQ(decode_by_zbar(qr, kZbarQrCode), std::vector<std::string>{kQrTextGb});
    EXPECT_EQ(decode_by_zbar(bar, kZbarCode128), std::vector<std::string>{kBarText});
    EXPECT_EQ(decode_by_zxing(qr, kZxingQrCode), kQrTextGb);
    EXPECT_EQ(decode_by_zxing(bar, kZxingCode128), kBarText);
    // Only the symbology asked for is enabled.
    EXPECT_TRUE(decode_by_zbar(qr, kZbarCode128).empty());
    EXPECT_TRUE(decode_by_zbar(bar, kZbarQrCode).empty());
    EXPECT_EQ(decode_by_zxing(bar, kZxingQrCode), "");
    // Any other hint reads nothing.
    EXPECT_EQ(decode_by_zxing(qr, 7), "");
}

// Code boxes cut out of a page as a scanner delivers them.
TEST(CodeRead, ReadCodesOnDegradedBoxes) {
    const cv::Mat qr = quarn::test::draw_qr(kQrText);
    const cv::Mat bar = quarn::test::draw_code128(kBarText);
    struct Case {
        const char* name;
        cv::Mat region;
        int symbology;
        std::string text;
    };
    cv::Mat colourQr, colourBar;
    cv::cvtColor(recolour(qr, 40, 230), colourQr, cv::COLOR_GRAY2BGR);
    colourQr = colourQr.mul(cv::Scalar(0.7, 1.0, 1.0));  // yellowish paper, dark ink
    cv::cvtColor(recolour(bar, 30, 220), colourBar, cv::COLOR_GRAY2BGR);
    colourBar = colourBar.mul(cv::Scalar(1.0, 0.85, 0.8));
    cv::Mat page(400, 500, CV_8UC1, cv::Scalar(245));
    qr.copyTo(page(cv::Rect(100, 80, qr.cols, qr.rows)));
    const Case cases[] = {
        {"noisy QR", add_noise(qr, 35, 1), kZbarQrCode, kQrTextGb},
        {"noisy bar code", add_noise(bar, 30, 2), kZbarCode128, kBarText},
        {"low-contrast QR", recolour(qr, 150, 200), kZbarQrCode, kQrTextGb},
        {"low-contrast bar code", recolour(bar, 160, 205), kZbarCode128, kBarText},
        {"colour QR", colourQr, kZbarQrCode, kQrTextGb},
        {"colour bar code", colourBar, kZbarCode128, kBarText},
        {"QR region of a page", page(cv::Rect(90, 70, qr.cols + 20, qr.rows + 20)), kZbarQrCode, kQrTextGb},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_codes(c.region, c.symbology, 5, 10), std::vector<std::string>{c.text}) << c.name;
}

// Bars one grey level darker than the paper: neither the scan nor the stretched copy shows an
// edge zbar takes, and only the threshold 165 (the third of the sweep) separates them.
TEST(CodeRead, ThresholdSweepFindsANearlyInvisibleCode) {
    const cv::Mat bar = recolour(quarn::test::draw_code128(kBarText), 165, 166);
    EXPECT_TRUE(decode_by_zbar_morph(bar, kZbarCode128).empty());
    EXPECT_TRUE(read_codes(bar, kZbarCode128, 5, 1).empty());  // 170 and 175 only
    EXPECT_EQ(read_codes(bar, kZbarCode128, 5, 2), std::vector<std::string>{kBarText});
}

// Bands of rows cut from clean bar codes, white rows between them: zbar reads each row of a band
// as a scan line of its own. A band is a text and its height in rows.
cv::Mat bands_of_codes(const std::vector<std::pair<std::string, int>>& bands) {
    constexpr int kGap = 6;
    cv::Mat image(0, 400, CV_8UC1);
    for (const auto& band : bands) {
        const cv::Mat code = quarn::test::draw_code128(band.first);
        for (int r = 0; r < band.second; ++r) image.push_back(code.row(code.rows / 2));
        image.push_back(cv::Mat(kGap, code.cols, CV_8UC1, cv::Scalar(255)));
    }
    return image;
}

// A bar code text counts once it has been read on two lines, over the scans of one region, and
// on more lines than any other text.
TEST(CodeRead, BarCodeTextNeedsTwoLinesAndTheLead) {
    using Scan = std::vector<quarn::CodeSymbol>;
    struct Case {
        const char* name;
        std::vector<Scan> scans;
        std::string leader;
    } cases[] = {
        {"nothing read", {{}, {}}, ""},
        {"one line", {{{"A", 1}}}, ""},
        {"one line in each of two scans", {{{"A", 1}}, {}, {{"A", 1}}}, "A"},
        {"two lines in one scan", {{{"A", 2}}}, "A"},
        {"one line each of two texts", {{{"A", 1}}, {{"B", 1}}}, ""},
        {"even", {{{"B", 2}, {"A", 2}}}, ""},
        {"the lead", {{{"B", 2}, {"A", 28}}}, "A"},
        {"the lead taken over", {{{"B", 2}}, {{"A", 3}}}, "A"},
        {"no text", {{{"", 5}}}, ""},
    };
    for (const Case& c : cases) {
        quarn::Code128Tally tally;
        for (const Scan& scan : c.scans) tally.add(scan);
        EXPECT_EQ(tally.leader(), c.leader) << c.name;
    }

    // Through the reader: two texts in one box, the one on more lines is the box's.
    const std::string other = "20261226-0043";
    const cv::Mat region = bands_of_codes({{other, 3}, {kBarText, 6}});
    ASSERT_EQ(decode_by_zbar(region, kZbarCode128).size(), 2u);
    EXPECT_EQ(read_codes(region, kZbarCode128, 5, 10), std::vector<std::string>{kBarText});
}

// Paper 6 of `sheetgen --papers 100 --seed 11`: zbar reads its bar code "QN6318463035" on one
// scan line of the plain box as "$N6318463002" (two wrong characters whose check character still
// adds up) and on no other line. The box is read right (here on one line each of two thresholds)
// or not read, never read wrong.
TEST(CodeRead, BarCodeMisreadOnOneLineIsNotTaken) {
    const quarn::sheetgen::SheetGenerator gen;
    const preinfo::PaperTemplateInfo page = gen.template_model().pages[0];
    quarn::sheetgen::PaperTruth truth;
    const cv::Mat gray = quarn::test::batch_page(gen, 11, 6, 0, &truth);
    ASSERT_FALSE(gray.empty());
    ASSERT_EQ(truth.barcode, "QN6318463035");
    for (const preinfo::CodeInfo& code : page.vecCodeInfo) {
        if (code.boxType != preinfo::STU_BARCODE)
            continue;
        const cv::Mat region = gray(quarn::test::item_rect(code.box));
        ASSERT_EQ(decode_by_zbar(region, kZbarCode128), std::vector<std::string>{"$N6318463002"});
        const std::vector<std::string> texts = read_codes(region, kZbarCode128, 5, 10);
        EXPECT_TRUE(texts.empty() || texts == std::vector<std::string>{truth.barcode}) << texts.front();
        const std::string text = quarn::read_code_box(region, code.boxType);
        EXPECT_TRUE(text.empty() || text == truth.barcode) << text;
    }
}

TEST(CodeRead, TextWithoutGb2312FormIsDropped) {
    const cv::Mat qr = quarn::test::draw_qr(kNoGbText);
    EXPECT_TRUE(decode_by_zbar(qr, kZbarQrCode).empty());
    EXPECT_TRUE(read_codes(qr, kZbarQrCode, 5, 10).empty());
    EXPECT_EQ(decode_by_zxing(qr, kZxingQrCode), "");
}

TEST(CodeRead, UnreadableRegions) {
    EXPECT_TRUE(read_codes(cv::Mat(), kZbarQrCode, 5, 10).empty());
    EXPECT_TRUE(read_codes(cv::Mat(30, 30, CV_8UC2, cv::Scalar::all(0)), kZbarQrCode, 5, 10).empty());
    EXPECT_TRUE(read_codes(cv::Mat(30, 30, CV_8UC1, cv::Scalar(255)), kZbarQrCode, 5, 10).empty());
    EXPECT_TRUE(decode_by_zbar(cv::Mat(), kZbarQrCode).empty());
    EXPECT_EQ(decode_by_zxing(cv::Mat(), kZxingQrCode), "");
    EXPECT_EQ(decode_by_zxing(cv::Mat(30, 30, CV_16UC1, cv::Scalar(0)), kZxingQrCode), "");
}

TEST(CodeRead, CodeBoxFallsBackToZxing) {
    const cv::Mat bar = quarn::test::draw_code128(kBarText);
    const cv::Mat qr = quarn::test::draw_qr(kQrText);
    EXPECT_EQ(quarn::read_code_box(bar, preinfo::STU_BARCODE), kBarText);
    EXPECT_EQ(quarn::read_code_box(qr, preinfo::STU_QRCODE), kQrTextGb);
    EXPECT_EQ(quarn::read_code_box(qr, preinfo::STU_QKBJ), "");
    EXPECT_EQ(quarn::read_code_box(qr, preinfo::STU_BARCODE), "");

    const cv::Mat hard = quarn::test::zbar_unreadable_qr(kQrText);
    ASSERT_TRUE(read_codes(hard, kZbarQrCode, 5, 10).empty());
    EXPECT_EQ(quarn::read_code_box(hard, preinfo::STU_QRCODE), kQrTextGb);
}

TEST(CodeReadDiagnostic, PrintsBothReadersAndSurvivesWithoutDisplay) {
    const std::string path = ::testing::TempDir() + "marks_code_read_test_qr_" + std::to_string(getpid()) + ".png";
    cv::imwrite(path, quarn::test::draw_qr(kQrText));
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::internal::CaptureStdout();
    EXPECT_EQ(code_read_test(path), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("img size : ("), std::string::npos) << out;
    EXPECT_NE(out.find("zxing code res is : " + kQrTextGb), std::string::npos) << out;
    EXPECT_NE(out.find("zbar code res is : " + kQrTextGb), std::string::npos) << out;
    EXPECT_NE(out.find("catch error!"), std::string::npos) << out;

    testing::internal::CaptureStdout();
    EXPECT_EQ(code_read_test("no_such_file.png"), 0);
    const std::string missing = testing::internal::GetCapturedStdout();
    EXPECT_NE(missing.find("img size : (0,0)"), std::string::npos) << missing;
    EXPECT_NE(missing.find("zbar code res is null"), std::string::npos) << missing;
    EXPECT_NE(missing.find("catch error!"), std::string::npos) << missing;
    std::remove(path.c_str());
}

TEST(CodeRead, MatSourceCopiesARegionAsGrey) {
    cv::Mat page(20, 30, CV_8UC3, cv::Scalar(10, 20, 30));
    page(cv::Rect(5, 5, 1, 1)).setTo(cv::Scalar(255, 255, 255));
    const cv::Mat region = page(cv::Rect(4, 4, 6, 3));  // not continuous
    const std::shared_ptr<MatSource> source = MatSource::create(region);
    EXPECT_EQ(source->getWidth(), 6);
    EXPECT_EQ(source->getHeight(), 3);
    const std::vector<uint8_t> matrix = source->getMatrix();
    ASSERT_EQ(matrix.size(), 18u);
    EXPECT_EQ(matrix[7], 255);  // row 1, column 1
    const uint8_t grey = matrix[0];
    EXPECT_EQ(grey, 22);  // 0.114 x 10 + 0.587 x 20 + 0.299 x 30, rounded
    EXPECT_EQ(source->getRow(1, {}), std::vector<uint8_t>({grey, 255, grey, grey, grey, grey}));
    EXPECT_TRUE(source->getRow(3, {}).empty());
    EXPECT_THROW(MatSource::create(cv::Mat(3, 3, CV_16UC1)), std::invalid_argument);
}
