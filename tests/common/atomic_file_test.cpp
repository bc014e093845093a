#include "common/atomic_file.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The temporary name and its limits, seen from outside: the names created and moved in a folder,
// as inotify reports them. Where no inotify instance can be had (a limit of the machine) the tests
// that need one are skipped.
using FolderEvent = std::pair<uint32_t, std::string>;  // IN_CREATE, IN_MOVED_FROM or IN_MOVED_TO

class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0) error_ = std::string("no inotify instance to watch the folder with: ") + std::strerror(errno);
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

    // The events since the watch began or since the last call, in order.
    std::vector<FolderEvent> events() {
        std::vector<FolderEvent> events;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (const char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                events.emplace_back(e->mask & (IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO), e->len ? e->name : "");
                p += sizeof(inotify_event) + e->len;
            }
        }
        return events;
    }

private:
    int fd_;
    std::string error_;
};

std::string pid_text() { return std::to_string(::getpid()); }

// The temporary name ".<stem>.<process id>-<n>.part" of this process.
std::string temporary_name(const std::string& stem, long long n) {
    return "." + stem + "." + pid_text() + "-" + std::to_string(n) + ".part";
}

// The stem and n of a temporary name of this process; false for any other name.
bool parse_temporary_name(const std::string& name, std::string& stem, long long& n) {
    const std::string middle = "." + pid_text() + "-";
    const std::string tail = ".part";
    const size_t at = name.rfind(middle);
    if (name.empty() || name[0] != '.' || at == std::string::npos || at < 1 || name.size() < tail.size() ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const size_t from = at + middle.size();
    if (from + tail.size() >= name.size()) return false;
    const std::string digits = name.substr(from, name.size() - tail.size() - from);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
    stem = name.substr(1, at - 1);
    n = std::stoll(digits);
    return true;
}

// The n that the next temporary name of this process takes, learnt from one write of `name`.
long long next_temporary_number(const TempFolder& dir, const std::string& name, FolderWatch& watch) {
    EXPECT_EQ(quarn::write_file_atomically(dir / name, "probe", 5, Existing::kReplace), FileWrite::kWritten);
    const std::vector<FolderEvent> events = watch.events();
    std::string stem;
    long long n = -1;
    EXPECT_TRUE(!events.empty() && parse_temporary_name(events.front().second, stem, n));
    return n + 1;
}

// The bytes are written under ".<name>.<process id>-<n>.part" in the target's folder (the name
// docs/records.md tells hosts to clean up after a crash), and that name is moved onto the target.
TEST(AtomicFile, WritesUnderAHiddenPartNameAndMovesItOntoTheTarget) {
    TempFolder dir;
    FolderWatch watch(dir.str());
    if (!watch.ok()) GTEST_SKIP() << watch.error();
    EXPECT_EQ(quarn::write_image_atomically(dir / "img_1.jpg", test_page(), {}, Existing::kReplace),
              FileWrite::kWritten);
    const std::vector<FolderEvent> events = watch.events();
    ASSERT_EQ(events.size(), 3u);
    std::string stem;
    long long n = -1;
    EXPECT_EQ(events[0].first, static_cast<uint32_t>(IN_CREATE));
    EXPECT_TRUE(parse_temporary_name(events[0].second, stem, n)) << events[0].second;
    EXPECT_EQ(stem, "img_1.jpg");
    EXPECT_EQ(events[1], FolderEvent(IN_MOVED_FROM, events[0].second));
    EXPECT_EQ(events[2], FolderEvent(IN_MOVED_TO, "img_1.jpg"));
}

// A name as long as a file name may be (255 bytes) is written: its temporary name keeps room for
// any process id (7 digits) and counter (20 digits). One byte longer fails and leaves nothing.
TEST(AtomicFile, ANameOfTheLongestLengthIsWritten) {
    constexpr size_t kMaxName = 255;
    constexpr size_t kMaxPidDigits = 7;
    constexpr size_t kMaxCounterDigits = 20;
    TempFolder dir;
    const std::string longest = std::string(kMaxName - 4, 'n') + ".jpg";
    FolderWatch watch(dir.str());
    if (!watch.ok()) GTEST_SKIP() << watch.error();
    EXPECT_EQ(quarn::write_file_atomically(dir / longest, "x", 1, Existing::kKeep), FileWrite::kWritten);
    const std::vector<FolderEvent> events = watch.events();
    std::string stem;
    long long n = -1;
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(parse_temporary_name(events.front().second, stem, n)) << events.front().second;
    EXPECT_EQ(longest.compare(0, stem.size(), stem), 0);
    EXPECT_LE(temporary_name(stem, 0).size() - pid_text().size() - 1 + kMaxPidDigits + kMaxCounterDigits, kMaxName);
    EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{longest});

    std::string error;
    EXPECT_EQ(quarn::write_file_atomically(dir / (longest + "x"), "x", 1, Existing::kKeep, &error),
              FileWrite::kFailed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{longest});
}

// A stale temporary name (left by an earlier process of the same id) is never written into: a
// write tries up to 100 fresh names. With the next 99 taken it writes under the 100th; with the
// next 100 taken it fails, and every stale file stays as it was.
TEST(AtomicFile, AStaleTemporaryNameIsNeverWrittenInto) {
    constexpr long long kAttempts = 100;
    TempFolder dir;
    const std::string name = "img_1.jpg";
    auto make_stale = [&](long long from, long long count) {
        for (long long k = from; k < from + count; ++k) write_text(dir / temporary_name(name, k), "stale");
    };
    FolderWatch watch(dir.str());
    if (!watch.ok()) GTEST_SKIP() << watch.error();
    long long next = next_temporary_number(dir, name, watch);
    make_stale(next, kAttempts - 1);
    EXPECT_EQ(quarn::write_file_atomically(dir / name, "whole", 5, Existing::kReplace), FileWrite::kWritten);
    EXPECT_EQ(read_all(dir / name), "whole");

    next += kAttempts;
    make_stale(next, kAttempts);
    std::string error;
    EXPECT_EQ(quarn::write_file_atomically(dir / name, "again", 5, Existing::kReplace, &error), FileWrite::kFailed);
    EXPECT_NE(error.find("cannot create a temporary file"), std::string::npos) << error;
    EXPECT_EQ(read_all(dir / name), "whole");
    EXPECT_EQ(names_in(dir.str()).size(), static_cast<size_t>(2 * kAttempts));
    for (long long k = next - kAttempts; k < next + kAttempts; ++k) {
        if (k == next - 1) continue;  // the name the second write took
        EXPECT_EQ(read_all(dir / temporary_name(name, k)), "stale") << k - next;
    }
}

// A written file, and a copy, get the mode any new file gets (0666 less the umask), as with a
// plain open: a host that serves the page images to other users can read them.
TEST(AtomicFile, WrittenFilesHaveTheModeOfANewFile) {
    TempFolder dir;
    const mode_t saved = ::umask(002);
    const FileWrite written = quarn::write_file_atomically(dir / "a.bin", "a", 1, Existing::kReplace);
    const FileWrite copied = quarn::copy_file_atomically(dir / "a.bin", dir / "b.bin");
    ::umask(saved);
    ASSERT_EQ(written, FileWrite::kWritten);
    ASSERT_EQ(copied, FileWrite::kWritten);
    for (const char* name : {"a.bin", "b.bin"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0664u) << name;
    }
}

}  // namespace
