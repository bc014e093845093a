// Broken scans and unusable output folders: the call goes on, marks the pages unregistered and
// writes nothing outside the save path and the log folder.
#include "quarncore.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch_log.h"
#include "child_batch.h"
#include "odd_scans.h"
#include "reprocessing_batch.h"
#include "temp_folder.h"

namespace fs = boost::filesystem;

namespace {

constexpr int kW = 300;
constexpr int kH = 400;

int collect(result::SinglePaperInfo& paper, void* user) {
    static_cast<std::vector<result::SinglePaperInfo>*>(user)->push_back(paper);
    return 0;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A BMP header that claims 100000 x 100000 pixels and carries none of them.
std::string huge_bmp_header() {
    std::string h(54, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) h[at + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
    };
    h[0] = 'B';
    h[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 100000);
    put32(22, 100000);
    h[26] = 1;
    h[28] = 24;
    return h;
}

// One template page with an image and an answer area; five scans that cannot be read.
struct BadBatch {
    TempFolder dir;
    std::vector<preinfo::PaperTemplateInfo> templates{1};
    preinfo::SubjChiInfo subj{false, false, {}, {}};
    std::vector<std::string> scans;

    BadBatch() {
        cv::Mat page(kH, kW, CV_8UC3, cv::Scalar::all(255));
        cv::rectangle(page, {20, 20, 40, 40}, cv::Scalar::all(0), cv::FILLED);
        const std::string tpImage = dir / "page1.png";
        cv::imwrite(tpImage, page);
        templates[0].width = kW;
        templates[0].height = kH;
        templates[0].pageName = tpImage;
        preinfo::BoxInfo area;
        area.nID = 100001;
        area.name = "1";
        area.box = {150, 200, 100, 100};
        templates[0].vecBoxInfo.push_back(area);

        std::vector<uchar> jpeg;
        cv::imencode(".jpg", page, jpeg);
        write_bytes(dir / "truncated.jpg", std::string(jpeg.begin(), jpeg.begin() + 200));
        write_bytes(dir / "zero.jpg", "");
        write_bytes(dir / "text.jpg", "this is not an image\n");
        write_bytes(dir / "huge.bmp", huge_bmp_header());
        scans = {dir / "truncated.jpg", dir / "zero.jpg", dir / "text.jpg", dir / "missing.jpg", dir / "huge.bmp"};
    }
};

TEST(BadInput, UnreadableScansAreUnregisteredPagesAndTheBatchGoesOn) {
    for (CARD_TYPE type : {CARD_RERUN_COLOUR, CARD_RERUN_GRAY}) {
        BadBatch b;
        const std::string save = b.dir / "out";
        std::vector<result::SinglePaperInfo> papers;
        int code = -1;
        ASSERT_NO_THROW(code = api_processing_images(batchtest::unique_batch("bad").c_str(), save.c_str(), b.templates, b.subj, b.scans, LOG_INFO,
                                                     false, type, &collect, &papers))
            << type;
        EXPECT_EQ(code, 0);
        ASSERT_EQ(papers.size(), b.scans.size()) << type;
        for (size_t i = 0; i < papers.size(); ++i) {
            EXPECT_EQ(papers[i].nPaperNo, static_cast<int>(i + 1));
            EXPECT_NE(papers[i].nStatus, 0) << b.scans[i];
            EXPECT_TRUE(papers[i].vecSubjRes.empty());
        }
        EXPECT_TRUE(papers.back().bLast);
        // Every scan that exists is copied into "error"; the missing one is not.
        for (const std::string& scan : b.scans) {
            const fs::path copy = fs::path(papers[0].strPaperPath).parent_path() / "error" / fs::path(scan).filename();
            EXPECT_EQ(fs::exists(copy), fs::exists(scan)) << copy;
        }
    }
}

// The generated scan re-encoded in another format and cut: the image library reads the header,
// fails on the data and hands back an empty image that still has the colour type.
void write_cut(const batchtest::GeneratedBatch& b, size_t scan, const char* ext) {
    std::vector<uchar> bytes;
    ASSERT_TRUE(cv::imencode(ext, cv::imread(b.scans[scan], cv::IMREAD_COLOR), bytes));
    write_bytes(b.scans[scan], std::string(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
}

// Every record of status 0 names only files that are there and decode.
void expect_complete_files(const result::SinglePaperInfo& rec) {
    if (rec.nStatus != 0) return;
    std::vector<std::string> files = rec.vecUrlAPath;
    for (const result::SubjectiveResult& s : rec.vecSubjRes) files.push_back(s.strImgPath);
    for (const std::string& f : files) EXPECT_FALSE(cv::imread(f).empty()) << f;
}

// A cut PNG or BMP in a colour card type is an unreadable scan like any other: its paper fails,
// the papers after it are read and called back, in the batch entry and in the two re-processing
// entries.
TEST(BadInput, CutPngOrBmpScanFailsItsPaperInAColourBatch) {
    namespace sg = quarn::sheetgen;
    batchtest::GeneratedBatch b(sg::standard_layout());
    ASSERT_EQ(b.paramCode, 0);
    for (uint64_t seed : {11u, 12u, 13u}) b.add_paper(seed, batchtest::scan_options(true), false);
    const size_t n = b.pages.size();
    write_cut(b, 0, ".png");
    write_cut(b, n + 1, ".bmp");

    std::vector<batchtest::PaperSeen> seen;
    ASSERT_EQ(b.run(batchtest::unique_batch("cut-colour"), b.gen.card_type(), seen), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0].record.nStatus, 0);
    EXPECT_NE(seen[1].record.nStatus, 0);
    EXPECT_EQ(seen[2].record.nStatus, 0);
    for (const batchtest::PaperSeen& p : seen) expect_complete_files(p.record);

    std::vector<batchtest::PaperSeen> self;
    ASSERT_EQ(batchtest::run_self(b, batchtest::unique_batch("cut-self"), batchtest::scans_of(b, 0), b.gen.card_type(),
                                  self),
              0);
    ASSERT_EQ(self.size(), 1u);
    EXPECT_NE(self[0].record.nStatus, 0);

    std::vector<analysis::LocationResult> templateSide, scanSide;
    batchtest::hand_anchors_of(b, 0, 1.0, templateSide, scanSide);
    std::vector<eapi::SingleErrorPaperInfo> out;
    EXPECT_EQ(batchtest::run_hand(b, batchtest::unique_batch("cut-hand"), batchtest::scans_of(b, 0), templateSide,
                                  scanSide, b.gen.card_type(), out),
              9);
}

// Whether one line of the text carries both parts.
bool logged(const std::string& text, const std::string& a, const std::string& b) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    return false;
}

// A named pipe, two devices and a scan larger than the limit, each a page of its own paper among
// good ones: the batch neither waits for the pipe nor decodes the large scan, each of these
// papers comes back unread (status 8: a page matched no template page) with a Warn line naming its
// file, and the good papers around them are read. Nothing of the pipe or the devices is copied
// into "error", and every status-0 record names only whole files.
TEST(BadInput, PipesDevicesAndHugeScansFailTheirPaperAndTheBatchGoesOn) {
    namespace sg = quarn::sheetgen;
    batchtest::GeneratedBatch b(sg::standard_layout());
    ASSERT_EQ(b.paramCode, 0);
    const size_t kPapers = 6;
    for (uint64_t seed = 41; seed < 41 + kPapers; ++seed) b.add_paper(seed, batchtest::scan_options(true), false);
    const size_t n = b.pages.size();
    batchtest::GuardedPipe pipe(b.dir / "scans/pipe.jpg");
    ASSERT_TRUE(pipe.made());
    // The size of the scan that once took 3.7 GB to fail its paper. Only its header: a valid one
    // (scan_reader_test) would cost gigabytes of decoding and registration should the limit fail.
    const std::string huge = b.dir / "scans/huge.png";
    const std::vector<uchar> header = batchtest::png_header(30000, 30000);
    write_bytes(huge, std::string(header.begin(), header.end()));
    const struct {
        size_t paper;
        std::string scan;
        const char* what;
    } odd[] = {
        {1, pipe.path(), " is a named pipe, not a regular file: not read"},
        {2, "/dev/zero", " is a character device, not a regular file: not read"},
        {3, "/dev/null", " is a character device, not a regular file: not read"},
        {4, huge, " is 30000 x 30000 pixels, more than a scan may be"},
    };
    for (const auto& o : odd) b.scans[o.paper * n + o.paper % n] = o.scan;

    const std::string batch = batchtest::unique_batch("odd-files");
    std::vector<batchtest::PaperSeen> seen;
    ASSERT_EQ(b.run(batch, b.gen.card_type(), seen), 0);
    EXPECT_FALSE(pipe.was_opened()) << "the batch opened the named pipe and waited for a writer";
    ASSERT_EQ(seen.size(), kPapers);
    for (size_t i = 0; i < kPapers; ++i) {
        const result::SinglePaperInfo& rec = seen[i].record;
        EXPECT_EQ(rec.nPaperNo, static_cast<int>(i + 1));
        const bool good = i == 0 || i == kPapers - 1;
        EXPECT_EQ(rec.nStatus, good ? 0 : 8) << "paper " << i + 1;
        if (rec.nStatus != 0) continue;
        std::vector<std::string> files = rec.vecUrlAPath;
        for (const result::SubjectiveResult& area : rec.vecSubjRes) files.push_back(area.strImgPath);
        EXPECT_FALSE(rec.vecSubjRes.empty());
        for (const std::string& f : files) EXPECT_EQ(batchtest::image_problem(f), "") << f;
    }
    EXPECT_TRUE(seen.back().record.bLast);

    const std::string log = batchtest::read_all(b.log_file(batch));
    for (const auto& o : odd) EXPECT_TRUE(logged(log, "[Warn]", "] " + o.scan + o.what)) << o.scan << " in:\n" << log;
    std::vector<std::string> finals, temporaries;
    batchtest::list_output_files(b.batch_dir(batch), finals, &temporaries);
    EXPECT_TRUE(temporaries.empty()) << temporaries.front();
    const fs::path errorDir = fs::path(b.batch_dir(batch)) / "error";
    for (const char* name : {"pipe.jpg", "zero", "null"}) EXPECT_FALSE(fs::exists(errorDir / name)) << name;
    EXPECT_TRUE(fs::exists(errorDir / "huge.png"));
}

TEST(BadInput, UnmakeableBatchFolderIsACodeBeforeAnyScanIsRead) {
    BadBatch b;
    const std::string file = b.dir / "a-file";
    write_bytes(file, "x");
    const std::string save = file + "/out";
    const std::string batch = batchtest::unique_batch("unwritable");
    const std::string dateBefore = quarn::local_date_string();
    std::vector<result::SinglePaperInfo> papers;
    EXPECT_EQ(api_processing_images(batch.c_str(), save.c_str(), b.templates, b.subj, b.scans, LOG_INFO, false,
                                    CARD_RERUN_GRAY, &collect, &papers),
              7);
    EXPECT_TRUE(papers.empty());
    EXPECT_FALSE(fs::exists("/00001"));
    EXPECT_FALSE(fs::exists("/error"));
    const std::string log = batchtest::read_all(batchtest::log_of(batch, dateBefore));
    EXPECT_NE(log.find("] api_processing_images return 7\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(" start process "), std::string::npos) << log;
}

// Two failed papers whose scans have one file name (two scanner folders) each get their own copy
// in "error", and each record points at its own.
TEST(BadInput, FailedScansOfOneFileNameGetACopyEach) {
    BadBatch b;
    b.scans.clear();
    for (const char* folder : {"left", "right"}) {
        fs::create_directories(b.dir / folder);
        cv::Mat blank(kH, kW, CV_8UC1, cv::Scalar(folder[0] == 'l' ? 250 : 200));
        b.scans.push_back(b.dir / (std::string(folder) + "/scan.png"));
        cv::imwrite(b.scans.back(), blank);
    }
    std::vector<result::SinglePaperInfo> papers;
    ASSERT_EQ(api_processing_images(batchtest::unique_batch("same-name").c_str(), (b.dir / "out").c_str(), b.templates,
                                    b.subj, b.scans, LOG_INFO, false, CARD_RERUN_GRAY, &collect, &papers),
              0);
    ASSERT_EQ(papers.size(), 2u);
    const fs::path errorDir = fs::path(papers[0].strPaperPath).parent_path() / "error";
    EXPECT_EQ(papers[0].vecUrlAPath, std::vector<std::string>{(errorDir / "scan.png").string()});
    EXPECT_EQ(papers[1].vecUrlAPath, std::vector<std::string>{(errorDir / "scan_1.png").string()});
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(papers[i].nStatus, 0);
        const cv::Mat copy = cv::imread(papers[i].vecUrlAPath[0], cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(copy.empty()) << papers[i].vecUrlAPath[0];
        EXPECT_EQ(cv::norm(copy, cv::imread(b.scans[i], cv::IMREAD_GRAYSCALE), cv::NORM_INF), 0) << i;
    }
}

TEST(BadInput, UnreadableTemplateImageThrowsTheMatcherText) {
    BadBatch b;
    b.templates[0].pageName = b.dir / "no-such-page.png";
    const std::string save = b.dir / "out";
    std::vector<result::SinglePaperInfo> papers;
    try {
        api_processing_images(batchtest::unique_batch("tpl").c_str(), save.c_str(), b.templates, b.subj, b.scans, LOG_INFO, false, CARD_RERUN_GRAY,
                              &collect, &papers);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "BatchConfig pageMatcher.init failed!");
    }
    EXPECT_TRUE(papers.empty());
    EXPECT_FALSE(fs::exists(save));
}

TEST(BadInput, TemplateBoxOutsideItsPageIsCode20) {
    BadBatch b;
    b.templates[0].vecBoxInfo[0].box = {kW - 10.0, 200, 40, 40};  // right edge past the page
    const std::string save = b.dir / "out";
    std::vector<result::SinglePaperInfo> papers;
    EXPECT_EQ(api_processing_images(batchtest::unique_batch("box").c_str(), save.c_str(), b.templates, b.subj, b.scans, LOG_INFO, false,
                                    CARD_RERUN_GRAY, &collect, &papers),
              20);
    EXPECT_TRUE(papers.empty());
    EXPECT_FALSE(fs::exists(save));
}

}  // namespace
