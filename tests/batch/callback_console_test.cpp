// What the host prints from its callback while the paper workers read on: no console line of the
// library lands inside it, and the console still shows every line of the batch's log file, in the
// file's order, also when the callback throws and the call ends early.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "batch/processing_entry.h"
#include "batch_log.h"
#include "generated_batch.h"

namespace {

namespace sg = quarn::sheetgen;
using batchtest::GeneratedBatch;

constexpr unsigned kWorkers = 8;
constexpr int kPapers = 12;
// One record line of the host: many small writes, each flushed, with a pause between them, so
// that the workers have ample time to log while it is half written.
constexpr int kPieces = 150;
constexpr auto kPause = std::chrono::microseconds(60);

// Standard output and standard error both go to one file while it is alive, as both go to one
// terminal.
class ConsoleToFile {
public:
    explicit ConsoleToFile(const std::string& path) {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~ConsoleToFile() {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
    }
    ConsoleToFile(const ConsoleToFile&) = delete;
    ConsoleToFile& operator=(const ConsoleToFile&) = delete;

private:
    int savedOut_ = -1;
    int savedErr_ = -1;
};

std::string record_line(int paperNo) {
    std::string line = "record " + std::to_string(paperNo);
    for (int k = 0; k < kPieces; ++k) line += " f" + std::to_string(k);
    return line + " end";
}

struct PrintingHost {
    int throwAt = 0;  // the paper whose callback throws after printing; 0: none
    int calls = 0;
    static int callback(result::SinglePaperInfo& paper, void* user) {
        auto* self = static_cast<PrintingHost*>(user);
        ++self->calls;
        std::printf("record %d", paper.nPaperNo);
        std::fflush(stdout);
        for (int k = 0; k < kPieces; ++k) {
            std::printf(" f%d", k);
            std::fflush(stdout);
            std::this_thread::sleep_for(kPause);
        }
        std::printf(" end\n");
        std::fflush(stdout);
        if (paper.nPaperNo == self->throwAt) throw std::runtime_error("host failed");
        return 0;
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "" when the lists are equal, else where they first differ (the lists are long).
std::string first_difference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    for (size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
        const std::string g = k < got.size() ? got[k] : "(none)";
        const std::string w = k < want.size() ? want[k] : "(none)";
        if (g != w) return "line " + std::to_string(k + 1) + ":\n  got  " + g + "\n  want " + w;
    }
    return "";
}

bool is_library_line(const std::string& line) {
    static const std::regex prefix(R"(^\[\d\d:\d\d:\d\d\.\d{3} \d+\] \[[A-Za-z]+\] \[)");
    return std::regex_search(line, prefix);
}

class CallbackConsole : public testing::TestWithParam<int> {};

TEST_P(CallbackConsole, NoLibraryLineInsideTheHostsOutputAndNoneLost) {
    const int throwAt = GetParam();
    sg::SheetLayout layout = sg::standard_layout();
    layout.colour = false;
    GeneratedBatch b(layout);
    ASSERT_EQ(b.paramCode, 0);
    sg::ScanOptions options;
    options.colour = false;
    for (int p = 0; p < kPapers; ++p) b.add_paper(200 + static_cast<uint64_t>(p), options);

    PrintingHost host;
    host.throwAt = throwAt;
    const std::string batch = batchtest::unique_batch("console");
    const std::string consolePath = b.dir / "console.txt";
    const std::string dateBefore = quarn::local_date_string();
    bool threw = false;
    {
        const ConsoleToFile console(consolePath);
        try {
            quarn::processing_images(batch.c_str(), b.save().c_str(), b.pages, b.subj, b.scans, LOG_INFO, false,
                                     CARD_GRAY, &PrintingHost::callback, &host, kWorkers);
        } catch (const std::runtime_error&) {
            threw = true;
        }
    }
    const int callbacks = throwAt > 0 ? throwAt : kPapers;
    EXPECT_EQ(threw, throwAt > 0);
    ASSERT_EQ(host.calls, callbacks);

    // Every line that is not the library's is one whole record line of the host, in paper order.
    const std::vector<std::string> console = lines_of(batchtest::read_all(consolePath));
    std::vector<std::string> hostLines, libraryLines;
    for (const std::string& line : console) (is_library_line(line) ? libraryLines : hostLines).push_back(line);
    std::vector<std::string> expected;
    for (int p = 1; p <= callbacks; ++p) expected.push_back(record_line(p));
    EXPECT_EQ(first_difference(hostLines, expected), "");

    // The console shows the log file's lines, in its order, from the batch banner on.
    const std::vector<std::string> file = lines_of(batchtest::read_all(batchtest::log_of(batch, dateBefore)));
    ASSERT_FALSE(file.empty());
    size_t banner = 0;
    while (banner < libraryLines.size() && libraryLines[banner] != file.front()) ++banner;
    const std::vector<std::string> shown(libraryLines.begin() + static_cast<std::ptrdiff_t>(banner), libraryLines.end());
    EXPECT_EQ(first_difference(shown, file), "");
}

INSTANTIATE_TEST_SUITE_P(Callbacks, CallbackConsole, testing::Values(0, 5),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("AllReturn")
                                                    : "ThrowsAtPaper" + std::to_string(info.param);
                         });

}  // namespace
