#include "batch_log.h"
#include "batch/aix_log_helper.h"

#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "common/logger.h"

namespace fs = boost::filesystem;

namespace {

using batchtest::read_all;

TEST(AixLogHelper, TakesTheFirstFreeFileNameOfTheDay) {
    const std::string b = batchtest::unique_batch("names");
    std::string files[4];
    for (std::string& f : files) f = AixLogHelper(b.c_str(), LOG_INFO, true).logFile;
    const std::string d = AixLogHelper(b.c_str(), LOG_INFO, true).logDir;
    EXPECT_EQ(files[0], d + "/" + b + ".log");
    EXPECT_EQ(files[1], d + "/" + b + "_1.log");
    EXPECT_EQ(files[2], d + "/" + b + "_2.log");
    EXPECT_EQ(files[3], d + "/" + b + "_3.log");

    // A name that already ends in "_1" gets its own counter.
    const std::string b1 = batchtest::remember_batch(b + "_1");
    EXPECT_EQ(AixLogHelper(b1.c_str(), LOG_INFO, true).logFile, d + "/" + b1 + "_1.log");
}

// Batches of one name that start at the same moment (as two host processes may) get a file each.
TEST(AixLogHelper, BatchesOfOneNameStartingAtOnceGetAFileEach) {
    constexpr int kStarts = 6;
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        const std::string b = batchtest::unique_batch("race");
        std::vector<std::string> files(kStarts);
        std::atomic<int> waiting{kStarts};
        std::vector<std::thread> starts;
        for (int k = 0; k < kStarts; ++k) {
            starts.emplace_back([&, k] {
                // Every thread waits for the others, so that they all look for a name at once.
                for (--waiting; waiting.load() > 0;) std::this_thread::yield();
                files[static_cast<size_t>(k)] = AixLogHelper(b.c_str(), LOG_INFO, true).logFile;
            });
        }
        for (std::thread& t : starts) t.join();
        const std::set<std::string> distinct(files.begin(), files.end());
        EXPECT_EQ(distinct.size(), files.size()) << "round " << round;
        // In one process the starts replace each other's sinks, so the lines go to the file
        // installed last; the files themselves are what two processes would each write.
        for (const std::string& f : files) EXPECT_TRUE(fs::is_regular_file(f)) << f;
    }
}

TEST(AixLogHelper, MakesTheDatedFolderBesideTheProgramAndWritesTheBanner) {
    const std::string b = batchtest::unique_batch("banner");
    std::string file;
    {
        AixLogHelper log(b.c_str(), LOG_TRACE, true);
        file = log.logFile;
        EXPECT_EQ(log.batchName, b);
        ASSERT_EQ(log.dateString.size(), 8u);
        EXPECT_EQ(log.logDir, log.moduleDir + "log_dll/" + log.dateString);
        EXPECT_EQ(log.dateString.find_first_not_of("0123456789"), std::string::npos) << log.dateString;
        QLOG(Debug) << "after the banner";
    }
    // The file sink outlives the helper until the next batch installs its own.
    QLOG(Info) << "still the same file";
    const std::string text = read_all(file);
    // "[HH:MM:SS.mmm TID] [Info] [AixLogHelper:LINE] -----------------batch :B start---..."
    const std::string banner = "-----------------batch :" + b + " start--------------------\n";
    const size_t at = text.find(banner);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string prefix = text.substr(0, at);
    EXPECT_EQ(prefix.find('\n'), std::string::npos) << "the banner is the first line";
    EXPECT_EQ(prefix.substr(0, 1), "[");
    EXPECT_EQ(prefix.substr(3, 1), ":");
    EXPECT_EQ(prefix.substr(9, 1), ".");
    EXPECT_EQ(prefix.substr(13, 1), " ");
    EXPECT_NE(prefix.find("] [Info] [AixLogHelper:"), std::string::npos) << prefix;
    EXPECT_NE(text.find("] after the banner\n"), std::string::npos);
    EXPECT_NE(text.find("] still the same file\n"), std::string::npos);
}

TEST(AixLogHelper, ConsoleSinkWritesStandardOutput) {
    const std::string b = batchtest::unique_batch("console");
    AixLogHelper log(b.c_str(), LOG_INFO, true);
    testing::internal::CaptureStdout();
    QLOG(Info) << "to the console";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Info] [TestBody:"), std::string::npos) << out;
    EXPECT_NE(out.find("to the console"), std::string::npos);
}

}  // namespace
