// Papers read on several workers against the same batch read one paper after another: the same
// records in the same order on the calling thread, the same files and the same log lines, on a
// batch with every case that makes one paper depend on the one before (duplicates with and
// without the re-run) and every kind of bad scan.
#include "batch/processing_entry.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "batch_log.h"
#include "common/date_util.h"
#include "generated_batch.h"
#include "host/paper_json.h"

namespace fs = boost::filesystem;
namespace sg = quarn::sheetgen;
using batchtest::GeneratedBatch;
using batchtest::PaperSeen;

namespace {

constexpr unsigned kManyWorkers = 8;

void write_file(const std::string& path, const std::vector<uchar>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gray standard sheet, two pages; papers in this order:
//   1 whole                    2 page 1 twice (a duplicate)   3 whole, after a duplicate
//   4 a truncated scan         5 blank and other sheet (-1 and -1, a duplicate)
//   6 after a duplicate: a blank scan with the file name of paper 4's truncated one, in another
//     folder (both go to "error", where the first copy of a name stays), and a whole page
struct MixedBatch {
    GeneratedBatch b{[] {
        sg::SheetLayout layout = sg::standard_layout();
        layout.colour = false;
        return layout;
    }()};

    MixedBatch() {
        sg::ScanOptions options;
        options.colour = false;
        sg::ScanOptions clean = sg::ScanOptions::clean();
        clean.colour = false;
        b.add_paper(41, options);
        b.add_scan(b.gen.make_paper(42, 2, clean, false).scans[0]);
        b.add_scan(b.gen.make_paper(43, 2, clean, false).scans[0]);
        b.add_paper(44, options);
        b.add_scan(b.gen.bad_scan(sg::ScanCase::Truncated, 45, options));
        const std::string truncatedName = fs::path(b.scans.back()).filename().string();
        b.add_scan(b.gen.make_paper(46, 4, options, false).scans[1]);
        b.add_scan(b.gen.bad_scan(sg::ScanCase::Blank, 47, options));
        b.add_scan(b.gen.bad_scan(sg::ScanCase::OtherSheet, 48, options));
        const std::string sameName = b.dir / ("other/" + truncatedName);
        write_file(sameName, b.gen.bad_scan(sg::ScanCase::Blank, 50, options).bytes);
        b.scans.push_back(sameName);
        b.add_scan(b.gen.make_paper(51, 6, options, false).scans[1]);
    }
};

struct Outcome {
    int code = -1;
    std::vector<PaperSeen> seen;
    std::string batch;
    std::string save;
    std::string batchDir;
    std::string log;
};

std::string replace_all(std::string s, const std::string& what, const std::string& with);

Outcome run(MixedBatch& m, CARD_TYPE type, unsigned workers) {
    Outcome o;
    o.batch = batchtest::unique_batch("workers");
    o.save = m.b.dir / ("out-" + std::to_string(workers));
    const std::string dateBefore = quarn::local_date_string();
    o.code = quarn::processing_images(o.batch.c_str(), o.save.c_str(), m.b.pages, m.b.subj, m.b.scans, LOG_INFO, false,
                                      type, &batchtest::collect_paper, &o.seen, workers);
    o.batchDir = batchtest::dated(o.save, dateBefore, o.batch);
    o.log = batchtest::read_all(batchtest::log_of(o.batch, dateBefore));
    return o;
}

// A text of the run with its own folder and batch name taken out.
std::string normalised(const Outcome& o, const std::string& text) {
    return replace_all(replace_all(replace_all(text, o.batchDir, "<out>"), o.save, "<save>"), o.batch, "<batch>");
}

std::string replace_all(std::string s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// Every file under the save path, by relative path, with its bytes.
std::map<std::string, std::string> files_under(const std::string& root) {
    std::map<std::string, std::string> files;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (fs::is_directory(it->path())) {
            files[rel + "/"] = "";
            continue;
        }
        std::ifstream in(it->path().string(), std::ios::binary);
        files[rel] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// The log's lines without what differs from run to run: the time and thread of each line, the
// folders, the batch name and the measured milliseconds. Sorted: lines of papers read at once
// interleave.
std::vector<std::string> comparable_lines(const Outcome& o) {
    static const std::regex stamp(R"(^\[[0-9:.]+ [0-9]+\] )");
    static const std::regex timing(R"((time: |time const : |单张平均: )[-+0-9.e]+)");
    std::vector<std::string> lines;
    std::istringstream in(normalised(o, o.log));
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::regex_replace(std::regex_replace(line, stamp, ""), timing, "$1#"));
    std::sort(lines.begin(), lines.end());
    return lines;
}

class PaperWorkers : public testing::TestWithParam<CARD_TYPE> {};

TEST_P(PaperWorkers, ManyWorkersGiveTheRecordsFilesAndLinesOfOne) {
    MixedBatch m;
    ASSERT_EQ(m.b.paramCode, 0);
    const Outcome one = run(m, GetParam(), 1);
    const Outcome many = run(m, GetParam(), kManyWorkers);

    ASSERT_EQ(one.code, 0);
    ASSERT_EQ(many.code, 0);
    ASSERT_EQ(one.seen.size(), 6u);
    ASSERT_EQ(many.seen.size(), one.seen.size());
    for (size_t k = 0; k < one.seen.size(); ++k) {
        EXPECT_EQ(many.seen[k].record.nPaperNo, static_cast<int>(k + 1));
        EXPECT_EQ(many.seen[k].record.bLast, k + 1 == many.seen.size());
        EXPECT_EQ(many.seen[k].thread, std::this_thread::get_id()) << "paper " << k + 1;
        EXPECT_EQ(normalised(many, quarnhost::paper_to_json(many.seen[k].record)),
                  normalised(one, quarnhost::paper_to_json(one.seen[k].record)))
            << "paper " << k + 1;
    }
    // The bad papers are what they should be, so that the comparison covers them.
    EXPECT_EQ(one.seen[1].record.nStatus, 8);
    EXPECT_NE(one.seen[3].record.nStatus, 0);
    EXPECT_NE(one.seen[4].record.nStatus, 0);
    EXPECT_NE(one.seen[5].record.nStatus, 0);
    for (size_t k : {0u, 2u}) EXPECT_EQ(one.seen[k].record.nStatus, 0) << "paper " << k + 1;

    EXPECT_EQ(files_under(many.batchDir), files_under(one.batchDir));
    EXPECT_EQ(comparable_lines(many), comparable_lines(one));
    const bool rerun = card_has(GetParam(), CARD_DUPLICATE_RERUN);
    EXPECT_EQ(batchtest::count_of(many.log, " !!! WARING  RETRY!!!"), rerun ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(DuplicateHandling, PaperWorkers, testing::Values(CARD_RERUN_GRAY, CARD_GRAY),
                         [](const testing::TestParamInfo<CARD_TYPE>& info) {
                             return info.param == CARD_RERUN_GRAY ? std::string("Rerun") : std::string("NoRerun");
                         });

// A callback that is slow on the first paper and throws on the third: the papers come back in
// order on the calling thread while the workers run ahead, and the exception leaves the call
// with no paper after it called back (and no worker left running: the test would not end).
struct SlowThenThrowing {
    std::vector<PaperSeen> seen;
    static int callback(result::SinglePaperInfo& paper, void* user) {
        auto* self = static_cast<SlowThenThrowing*>(user);
        self->seen.push_back({paper, std::this_thread::get_id()});
        if (paper.nPaperNo == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (paper.nPaperNo == 3) throw std::runtime_error("host failed");
        return 0;
    }
};

TEST(PaperWorkers, CallbackRunsOnTheCallingThreadInPaperOrderAndItsExceptionEndsTheCall) {
    sg::SheetLayout layout = sg::standard_layout();
    layout.colour = false;
    GeneratedBatch b(layout);
    ASSERT_EQ(b.paramCode, 0);
    sg::ScanOptions options;
    options.colour = false;
    for (uint64_t seed = 61; seed < 66; ++seed) b.add_paper(seed, options);

    SlowThenThrowing host;
    const std::string batch = batchtest::unique_batch("order");
    EXPECT_THROW(quarn::processing_images(batch.c_str(), b.save().c_str(), b.pages, b.subj, b.scans, LOG_INFO, false,
                                          CARD_RERUN_GRAY, &SlowThenThrowing::callback, &host, 4),
                 std::runtime_error);
    ASSERT_EQ(host.seen.size(), 3u);
    for (size_t k = 0; k < host.seen.size(); ++k) {
        EXPECT_EQ(host.seen[k].record.nPaperNo, static_cast<int>(k + 1));
        EXPECT_EQ(host.seen[k].record.nStatus, 0);
        EXPECT_EQ(host.seen[k].thread, std::this_thread::get_id());
    }
}

}  // namespace
