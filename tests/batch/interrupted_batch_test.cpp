// A batch killed midway (kill -9) and papers of one number read at the same moment (two batches of
// one name): no file under a final name is ever cut, a re-run gives whole, correct papers in new
// folders, and no two readings share a paper folder.
#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "batch/processing_entry.h"
#include "child_batch.h"
#include "generated_batch.h"
#include "generated_driver.h"
#include "tests/child_process.h"

namespace fs = boost::filesystem;
namespace sg = quarn::sheetgen;
using batchtest::GeneratedBatch;
using batchtest::GeneratedDriver;
using batchtest::PaperSeen;

namespace {

constexpr unsigned kKilledWorkers = 2;
// The child is frozen at least this often before it is killed, and not before this many paper
// folders are there: killed in the middle of the batch, not at its start.
constexpr int kProbesBeforeKill = 25;
constexpr size_t kFoldersBeforeKill = 3;
constexpr int kMaxPauseUs = 6000;

sg::SheetLayout gray_standard() { return batchtest::child_sheet_layout(batchtest::kGrayStandardSheet); }

std::set<std::string> paper_folders(const std::string& batchDir) {
    std::set<std::string> folders;
    boost::system::error_code ec;
    for (fs::directory_iterator it(batchDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (fs::is_directory(it->path(), ec) && name != "error" && name != "analysis") folders.insert(it->path().string());
    }
    return folders;
}

// Checks the files under final names not checked before; returns the ones that are not whole.
std::vector<std::string> new_cut_files(const std::string& batchDir, std::set<std::string>& whole) {
    std::vector<std::string> finals, cut;
    batchtest::list_output_files(batchDir, finals);
    for (const std::string& file : finals) {
        if (whole.count(file)) continue;
        const std::string problem = batchtest::image_problem(file);
        if (problem.empty()) {
            whole.insert(file);
        } else {
            cut.push_back(file + ": " + problem);
        }
    }
    return cut;
}

// The child is frozen again and again at random moments while it writes its papers; every file
// under a final name must then be whole. Killed while frozen, it can leave only temporary names.
TEST(InterruptedBatch, KilledMidwayLeavesNoCutFileAndARerunGivesWholePapersInNewFolders) {
    GeneratedBatch b(gray_standard());
    ASSERT_EQ(b.paramCode, 0);
    sg::ScanOptions options;
    options.colour = false;
    for (uint64_t seed = 31; seed <= 36; ++seed) b.add_paper(seed, options);
    const std::string batch = batchtest::unique_batch("killed");
    batchtest::ChildLimits limits;
    limits.workers = kKilledWorkers;
    quarntest::ChildProcess child = batchtest::start_batch_child(b, batchtest::kGrayStandardSheet, batch, limits,
                                                                 quarntest::ChildOutput::kDiscarded);
    ASSERT_TRUE(child.started()) << child.start_error();
    const std::string batchDir = b.batch_dir(batch);

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pause(0, kMaxPauseUs);
    std::set<std::string> whole;
    std::vector<std::string> cut;
    bool killed = false;
    for (int probes = 1;; ++probes) {
        ::usleep(static_cast<useconds_t>(pause(rng)));
        ::kill(child.pid(), SIGSTOP);
        if (!WIFSTOPPED(child.wait(WUNTRACED))) break;  // ended by itself
        const std::vector<std::string> found = new_cut_files(batchDir, whole);
        cut.insert(cut.end(), found.begin(), found.end());
        if (!cut.empty() || (probes >= kProbesBeforeKill && paper_folders(batchDir).size() >= kFoldersBeforeKill)) {
            ::kill(child.pid(), SIGKILL);
            child.wait();
            killed = true;
            break;
        }
        ::kill(child.pid(), SIGCONT);
    }
    ASSERT_TRUE(killed) << "the batch ended before it was killed";
    EXPECT_TRUE(cut.empty()) << cut.front();
    EXPECT_TRUE(new_cut_files(batchDir, whole).empty());
    const std::set<std::string> killedFolders = paper_folders(batchDir);

    // The same batch again, in this process: every paper whole and right, beside the killed run's.
    std::vector<PaperSeen> seen;
    ASSERT_EQ(b.run(batch, b.gen.card_type(), seen), 0);
    ASSERT_EQ(seen.size(), b.papers.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        const result::SinglePaperInfo& rec = seen[i].record;
        const sg::PaperTruth& truth = b.papers[i].truth;
        SCOPED_TRACE("paper " + std::to_string(i + 1));
        EXPECT_EQ(rec.nStatus, 0);
        EXPECT_EQ(killedFolders.count(rec.strPaperPath), 0u) << rec.strPaperPath;
        EXPECT_EQ(rec.strBarCode, truth.barcode);
        if (truth.studentNumber.find(' ') == std::string::npos) {
            EXPECT_EQ(rec.strStuNumber, truth.studentNumber);
        }
        EXPECT_EQ(rec.vecUrlAPath.size(), b.pages.size());
        for (const std::string& p : rec.vecUrlAPath) EXPECT_EQ(batchtest::image_problem(p), "") << p;
        EXPECT_FALSE(rec.vecSubjRes.empty());
        for (const result::SubjectiveResult& s : rec.vecSubjRes)
            EXPECT_EQ(batchtest::image_problem(s.strImgPath), "") << s.strImgPath;
    }
}

// Releases every waiting thread at once when the last one arrives.
class StartLine {
public:
    explicit StartLine(size_t count) : left_(count) {}
    void arrive_and_wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--left_ == 0) {
            cv_.notify_all();
            return;
        }
        cv_.wait(lock, [&] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    size_t left_;
};

// Papers of one number read into one batch folder at the same moment, as two batches of one name
// started together read them: each reading takes a folder of its own.
TEST(InterruptedBatch, PapersOfOneNumberReadAtOnceNeverShareAFolder) {
    constexpr size_t kReaders = 8;
    constexpr size_t kRounds = 4;
    TempFolder shared;
    const std::string outDir = shared / "batch";
    std::vector<std::unique_ptr<GeneratedDriver>> drivers;
    std::vector<std::unique_ptr<CPaperParse>> parsers;
    for (size_t r = 0; r < kReaders; ++r) {
        drivers.push_back(std::make_unique<GeneratedDriver>(gray_standard()));
        drivers.back()->outDir = outDir;
        std::vector<uint64_t> seeds;
        for (size_t k = 0; k < kRounds; ++k) seeds.push_back(100 + r * kRounds + k);
        parsers.push_back(drivers.back()->make(seeds));
    }
    const int pages = drivers.front()->gen.page_count();
    for (size_t round = 0; round < kRounds; ++round) {
        StartLine start(kReaders);
        std::vector<std::thread> readers;
        for (size_t r = 0; r < kReaders; ++r) {
            readers.emplace_back([&, r] {
                start.arrive_and_wait();
                parsers[r]->next(static_cast<int>(round + 1) * pages - 1, 1, false);
            });
        }
        for (std::thread& t : readers) t.join();
    }

    std::set<std::string> folders;
    for (const auto& d : drivers) {
        ASSERT_EQ(d->papers.size(), kRounds);
        for (const result::SinglePaperInfo& paper : d->papers) {
            EXPECT_EQ(paper.nStatus, 0);
            EXPECT_TRUE(folders.insert(paper.strPaperPath).second) << paper.strPaperPath << " taken twice";
        }
    }
    EXPECT_EQ(folders.size(), kReaders * kRounds);
    EXPECT_EQ(folders.count(outDir + "/00001"), 1u);
}

}  // namespace
