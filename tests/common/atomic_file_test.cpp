#include "common/atomic_file.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/batch/temp_folder.h"
#include "tests/child_process.h"

namespace {

namespace fs = boost::filesystem;
using quarn::Existing;
using quarn::FileWrite;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every file name in the folder: a temporary name left behind shows up here.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

cv::Mat test_page() {
    cv::Mat img(120, 90, CV_8UC3, cv::Scalar(250, 250, 250));
    cv::rectangle(img, cv::Rect(10, 20, 40, 30), cv::Scalar(0, 0, 200), cv::FILLED);
    return img;
}

TEST(AtomicFile, WritesAWholeImageAndLeavesNoTemporaryName) {
    TempFolder dir;
    const std::string path = dir / "img_1.jpg";
    std::string error;
    ASSERT_EQ(quarn::write_image_atomically(path, test_page(), {cv::IMWRITE_JPEG_QUALITY, 50}, Existing::kReplace,
                                            &error),
              FileWrite::kWritten)
        << error;
    const cv::Mat back = cv::imread(path);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.size(), cv::Size(90, 120));
    EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{"img_1.jpg"});
}

TEST(AtomicFile, ReplacesOrKeepsAFileUnderTheFinalName) {
    TempFolder dir;
    const std::string path = dir / "a.bin";
    write_text(path, "old");
    EXPECT_EQ(quarn::write_file_atomically(path, "new!", 4, Existing::kKeep), FileWrite::kTaken);
    EXPECT_EQ(read_all(path), "old");
    EXPECT_EQ(quarn::write_file_atomically(path, "new!", 4, Existing::kReplace), FileWrite::kWritten);
    EXPECT_EQ(read_all(path), "new!");
    EXPECT_EQ(quarn::write_file_atomically(dir / "b.bin", "b", 1, Existing::kKeep), FileWrite::kWritten);
    EXPECT_EQ(read_all(dir / "b.bin"), "b");
    EXPECT_EQ(names_in(dir.str()), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST(AtomicFile, RefusesWhatCannotBeEncodedOrPlaced) {
    TempFolder dir;
    struct Case {
        const char* what;
        std::string path;
        cv::Mat img;
    };
    const Case cases[] = {
        {"empty image", dir / "empty.jpg", cv::Mat()},
        {"extension without an encoder", dir / "page.nosuch", test_page()},
        {"no extension", dir / "page", test_page()},
        {"missing folder", dir / "missing/page.jpg", test_page()},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(quarn::write_image_atomically(c.path, c.img, {}, Existing::kReplace, &error), FileWrite::kFailed)
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": the reason goes on one log line";
        EXPECT_FALSE(fs::exists(c.path)) << c.what;
    }
    EXPECT_TRUE(names_in(dir.str()).empty());
}

constexpr rlim_t kWriteFileLimit = 1000;  // bytes: far below the noise images' JPEG files
constexpr int kBothWritesFailed = 0;

// The child of the test below: a new image and one over an existing file, under a file-size limit,
// in the folder it is given.
int write_under_limit(const quarntest::ChildArgs& args) {
    const fs::path dir = args.at(0);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kWriteFileLimit, kWriteFileLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    cv::Mat noise(400, 400, CV_8UC3);
    cv::randu(noise, 0, 255);
    const FileWrite fresh = quarn::write_image_atomically((dir / "img_1.jpg").string(), noise,
                                                          {cv::IMWRITE_JPEG_QUALITY, 90}, Existing::kReplace);
    const FileWrite over = quarn::write_image_atomically((dir / "img_2.jpg").string(), noise,
                                                         {cv::IMWRITE_JPEG_QUALITY, 90}, Existing::kReplace);
    return fresh == FileWrite::kFailed && over == FileWrite::kFailed ? kBothWritesFailed : 1;
}

const quarntest::ChildMode kWriteUnderLimit("write-under-limit", &write_under_limit);

// A write that runs into a file-size limit fails as on a full disk: in a child process, so that
// the limit stays there.
TEST(AtomicFile, AWriteCutShortLeavesNothing) {
    TempFolder dir;
    write_text(dir / "img_2.jpg", "earlier");
    quarntest::ChildProcess child("write-under-limit", {dir.str()}, quarntest::ChildOutput::kInherited);
    ASSERT_TRUE(child.started()) << child.start_error();
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kBothWritesFailed);
    EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{"img_2.jpg"});
    EXPECT_EQ(read_all(dir / "img_2.jpg"), "earlier");
}

TEST(AtomicFile, CopiesRegularFilesOnly) {
    TempFolder dir;
    fs::create_directories(dir / "error");
    write_text(dir / "scan.png", std::string(3'000'000, 'x') + "end");
    fs::create_symlink(dir / "scan.png", dir / "linked.png");
    fs::create_symlink("/dev/zero", dir / "zero.png");

    EXPECT_EQ(quarn::copy_file_atomically(dir / "scan.png", dir / "error/scan.png"), FileWrite::kWritten);
    EXPECT_EQ(read_all(dir / "error/scan.png"), read_all(dir / "scan.png"));
    EXPECT_EQ(quarn::copy_file_atomically(dir / "linked.png", dir / "error/linked.png"), FileWrite::kWritten);
    EXPECT_EQ(read_all(dir / "error/linked.png"), read_all(dir / "scan.png"));
    EXPECT_EQ(quarn::copy_file_atomically(dir / "linked.png", dir / "error/scan.png"), FileWrite::kTaken);

    std::string error;
    EXPECT_EQ(quarn::copy_file_atomically(dir / "zero.png", dir / "error/zero.png", &error), FileWrite::kFailed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(quarn::copy_file_atomically(dir / "nosuch.png", dir / "error/nosuch.png"), FileWrite::kFailed);
    EXPECT_EQ(quarn::copy_file_atomically(dir.str(), dir / "error/folder.png"), FileWrite::kFailed);
    EXPECT_EQ(names_in(dir / "error"), (std::vector<std::string>{"linked.png", "scan.png"}));
}

TEST(AtomicFile, RenamesOntoAFreeNameOnly) {
    TempFolder dir;
    write_text(dir / "21_22_0.jpg", "area");
    write_text(dir / "22.jpg", "other");
    fs::create_directories(dir / "21.jpg");
    struct Case {
        const char* what;
        std::string target;
        FileWrite expected;
    };
    const Case cases[] = {
        {"a file there", dir / "22.jpg", FileWrite::kTaken},
        {"a folder there", dir / "21.jpg", FileWrite::kTaken},
        {"missing folder", dir / "missing/22.jpg", FileWrite::kFailed},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(quarn::rename_file_atomically(dir / "21_22_0.jpg", c.target, &error), c.expected) << c.what;
        EXPECT_EQ(error.empty(), c.expected != FileWrite::kFailed) << c.what;
        EXPECT_EQ(read_all(dir / "21_22_0.jpg"), "area") << c.what;
    }
    EXPECT_EQ(read_all(dir / "22.jpg"), "other");
    EXPECT_TRUE(fs::is_directory(dir / "21.jpg"));

    EXPECT_EQ(quarn::rename_file_atomically(dir / "21_22_0.jpg", dir / "22_1.jpg"), FileWrite::kWritten);
    EXPECT_EQ(read_all(dir / "22_1.jpg"), "area");
    EXPECT_EQ(quarn::rename_file_atomically(dir / "21_22_0.jpg", dir / "23.jpg"), FileWrite::kFailed);  // gone
    EXPECT_EQ(names_in(dir.str()), (std::vector<std::string>{"21.jpg", "22.jpg", "22_1.jpg"}));
}

TEST(AtomicFile, NumberedPathsKeepTheExtension) {
    EXPECT_EQ(quarn::numbered_path("/p/30.jpg", 0), "/p/30.jpg");
    EXPECT_EQ(quarn::numbered_path("/p/30.jpg", 1), "/p/30_1.jpg");
    EXPECT_EQ(quarn::numbered_path("/p/22_2.jpg", 12), "/p/22_2_12.jpg");
    EXPECT_EQ(quarn::numbered_path("/p.d/area", 2), "/p.d/area_2");  // a dot of the folder is no extension
}

}  // namespace
