#include "common/logger.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void log_one_line_of_each_severity() {
    QLOG(Trace) << "t";
    QLOG(Debug) << "d";
    QLOG(Info) << "i " << 3;
    QLOG(Notice) << "n";
    QLOG(Warn) << "w";
    QLOG(Error) << "e";
    QLOG(Fatal) << "f";
}

// Runs first: the logger has its initial sink only until a test installs others.
TEST(Logger, BeforeAnySinksAreInstalledLinesGoToStandardError) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QLOG(Info) << "before the first batch";
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(err.find("] before the first batch\n"), std::string::npos) << err;
    EXPECT_EQ(out.find("before the first batch"), std::string::npos) << out;
}

TEST(Logger, WritesTheLineFormatWithSeverityNamesAndFunctionLine) {
    const std::string path = "logger_test.log";
    std::remove(path.c_str());
    quarn::install_log_sinks({quarn::make_file_sink(path)});
    log_one_line_of_each_severity();
    quarn::install_log_sinks({quarn::make_console_sink()});

    const std::string text = read_all(path);
    const char* names[] = {"Trace", "Debug", "Info", "Notice", "Warn", "Error", "Fatal"};
    for (const char* name : names) {
        // "[HH:MM:SS.mmm TID] [Name] [log_one_line_of_each_severity:LINE] "
        const std::string tag = std::string("] [") + name + "] [log_one_line_of_each_severity:";
        const size_t at = text.find(tag);
        ASSERT_NE(at, std::string::npos) << name << " in:\n" << text;
        const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const std::string stamp = text.substr(start, at - start);  // "[HH:MM:SS.mmm TID"
        ASSERT_GE(stamp.size(), 15u) << stamp;
        EXPECT_EQ(stamp[0], '[');
        EXPECT_EQ(stamp[3], ':');
        EXPECT_EQ(stamp[6], ':');
        EXPECT_EQ(stamp[9], '.');
        EXPECT_EQ(stamp[13], ' ');
        EXPECT_NE(stamp.find_first_of("0123456789", 14), std::string::npos);
        const size_t lineEnd = text.find("] ", at + tag.size());
        ASSERT_NE(lineEnd, std::string::npos);
        const std::string lineNo = text.substr(at + tag.size(), lineEnd - at - tag.size());
        EXPECT_FALSE(lineNo.empty());
        EXPECT_EQ(lineNo.find_first_not_of("0123456789"), std::string::npos) << lineNo;
    }
    EXPECT_NE(text.find("] i 3\n"), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
